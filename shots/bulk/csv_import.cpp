/*
 * Turns a CSV file into new shots: the file is chosen, validated, confirmed by the user and then
 * written to the database with its placeholder media. Validation and import each read the file for
 * themselves through the same reader, so both apply the same parsing rules and nothing is carried
 * over from the first pass. The database rows go into one transaction, while the created folders
 * and files are tracked beside it, so a failure can undo both. The name mapping is updated only
 * after the commit.
 */
#include "shots/bulk/csv_import.h"

#include "core/base/clock.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/logging/log_file_writer.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_store.h"
#include "core/store/shots_csv_import.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

// Counted in code points, not UTF-16 units. The message in validate_csv_for_import spells out 50
// as text, so both have to change together.
constexpr int SHOT_NAME_LIMIT = 50;
// Shots numbered at or above this are left out when the next number is chosen, so a few very high
// numbers don't push the imported rows behind them.
constexpr qint64 ORDER_NUMBER_BOUND = 999990;

// The order is a contract with import_shots_from_csv: entry 0 is the name, and entries 1 to 9 line
// up with the nine field pointers in its texts array.
const char* const SHOT_COLUMNS[] = {"shot_name",   "section",  "description", "image_prompt", "colour_scheme_image",
                                    "time_of_day", "location", "country",     "year",         "video_prompt"};

// The shots CSV as read: every cell as its text; a cell that is empty or missing is no value.
struct ShotsCsv
{
    bool ok = false;
    QString error;
    QStringList header;
    std::vector<QStringList> rows;

    // The cell of `column` in `row`; no value for an empty or missing cell or an absent column.
    std::optional<QString> cell(size_t row, qsizetype column) const
    {
        // A row may have fewer cells than the header, and indexOf gives -1 for an absent column;
        // both bounds are tested before the cell is touched.
        if (column < 0 || column >= rows[row].size() || rows[row][column].isEmpty()) {
            return std::nullopt;
        }
        return rows[row][column];
    }
};

ShotsCsv read_shots_csv(const QString& path)
{
    ShotsCsv csv;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        csv.error = QStringLiteral("%1: %2").arg(file.errorString(), path);
        return csv;
    }
    // A spreadsheet's "CSV UTF-8" starts with a byte-order mark: it is no part of the header.
    const core::CsvData data = core::parse_csv(core::drop_utf8_byte_order_mark(file.readAll()));
    if (!data.ok) {
        csv.error = data.error;
        return csv;
    }
    if (data.header.isEmpty()) {
        csv.error = QStringLiteral("No columns to parse from file");
        return csv;
    }
    // Only rows longer than the header are refused; shorter ones pass, and cell() reports their
    // absent cells as no value. The row number counts data rows from 1: with 10 columns and 11
    // cells in the second row the text reads "Expected 10 fields in data row 2, saw 11".
    for (size_t i = 0; i < data.rows.size(); ++i) {
        if (data.rows[i].size() > data.header.size()) {
            csv.error = QStringLiteral("Error tokenizing data. Expected %1 fields in data row %2, saw %3")
                            .arg(QString::number(data.header.size()), QString::number(i + 1),
                                 QString::number(data.rows[i].size()));
            return csv;
        }
    }
    csv.ok = true;
    csv.header = data.header;
    csv.rows = data.rows;
    return csv;
}

qsizetype code_points(const QString& text)
{
    // QString::size() counts UTF-16 units, so an emoji outside the Basic Multilingual Plane would
    // count as 2; in UCS-4 it counts as 1.
    return text.toUcs4().size();
}

bool is_blank(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace()) {
            return false;
        }
    }
    return true;
}

// "%Y-%m-%dT%H:%M:%S.%fZ" in UTC, always with six fraction digits.
QString utc_stamp_with_micros()
{
    const auto now = core::clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Rounds down for times before the epoch too, where plain division would round towards zero.
    // With micros = -1 this gives seconds = -1 and fraction = 999999, so the fraction stays within
    // 0 to 999999.
    const qint64 seconds = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    const qint64 fraction = micros - seconds * 1000000;
    return QString(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                   QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + QLatin1Char('Z'));
}

void log_import_failure(const QString& project_path, const QString& error)
{
    // mkpath would create the whole missing path, so the project folder is tested first; a wrong
    // project path then leaves no stray folders and no log line.
    if (!QDir(project_path).exists() || !QDir(project_path).mkpath(QStringLiteral("logs"))) {
        return;
    }
    core::append_log_line(core::project_log_path(project_path),
                          QString(QStringLiteral("[") + utc_stamp_with_micros() +
                                  QStringLiteral("] [ERROR] CSV Import Failed: ") + error));
}

struct ImportFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw ImportFailure(text.toStdString());
}

QString file_name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Runs the checks from coarse to fine and returns at the first kind that fails: readable file,
// required columns, some name present, name length, blank names. Within a kind it gathers all
// offenders, so one report lists them together.
CsvValidationResult validate_csv_for_import(const QString& csv_file_path)
{
    CsvValidationResult result;
    const ShotsCsv csv = read_shots_csv(csv_file_path);
    if (!csv.ok) {
        result.error = csv.error;
        return result;
    }
    const QStringList required = core::shots_csv_columns();
    QStringList missing;
    for (const QString& column : required) {
        if (!csv.header.contains(column)) {
            missing << column;
        }
    }
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("Missing required columns");
        result.details = QString(QStringLiteral("<b>Required:</b> ") + bracketed_list(required).toHtmlEscaped() +
                                 QStringLiteral("<br><br><b>Found:</b> ") + bracketed_list(csv.header).toHtmlEscaped() +
                                 QStringLiteral("<br><br><b>Missing:</b> ") + bracketed_list(missing).toHtmlEscaped());
        return result;
    }
    const qsizetype name_column = csv.header.indexOf(QStringLiteral("shot_name"));
    // A file with a header and no rows counts as valid with 0 shots, so the test for missing names
    // must not fire for it.
    bool any_name = csv.rows.empty();
    QStringList too_long;
    QStringList blank;
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const auto name = csv.cell(row, name_column);
        // Single nameless rows are let through; only a file with rows but no name in any of them
        // is refused below.
        if (!name) {
            continue;
        }
        any_name = true;
        // A name that is both too long and blank, such as 60 spaces, is listed only as too long.
        if (code_points(*name) > SHOT_NAME_LIMIT) {
            too_long << *name;
        } else if (is_blank(*name)) {
            blank << *name;
        }
    }
    if (!any_name) {
        result.error = QStringLiteral("The shot_name column holds no text: every cell is empty");
        return result;
    }
    if (!too_long.isEmpty()) {
        result.error = QStringLiteral("Shot names too long");
        result.details = QString(QStringLiteral("Shot names exceed 50 character limit: ") +
                                 bracketed_list(too_long).toHtmlEscaped());
        return result;
    }
    if (!blank.isEmpty()) {
        result.error = QStringLiteral("Empty shot names found");
        result.details = QString(QStringLiteral("Empty shot names: ") + bracketed_list(blank).toHtmlEscaped());
        return result;
    }
    result.valid = true;
    result.shot_count = int(csv.rows.size());
    return result;
}

// Opens the database for writing, reads the file, maps columns to positions, then inserts a shot
// and its placeholder takes per row under one transaction. A failure up to the commit is thrown
// and ends in the catch block, which returns a fresh result with only the error set.
CsvImportResult import_shots_from_csv(const QString& project_path, const QString& db_path, const QString& csv_file_path)
{
    CsvImportResult result;
    // Declared outside the try block so the catch block can still reach it. By then the
    // transaction and the connection, which live inside the block, have already been destroyed.
    core::CreatedMedia created;
    std::vector<std::pair<qint64, QString>> imported;
    try {
        QString error;
        auto db = core::open_for_writing(project_path, db_path, &error);
        if (!db) {
            fail(error);
        }
        const ShotsCsv csv = read_shots_csv(csv_file_path);
        if (!csv.ok) {
            fail(csv.error);
        }
        std::vector<qsizetype> columns;
        for (const char* name : SHOT_COLUMNS) {
            columns.push_back(csv.header.indexOf(QLatin1String(name)));
        }
        // Only the name column is indispensable here; the other columns may be absent. Without
        // rows nothing would read it, so a file with no rows passes.
        if (!csv.rows.empty() && columns[0] < 0) {
            fail(QStringLiteral("The file has no 'shot_name' column"));
        }
        // The rows follow the highest order number below the bound (negative ones included).
        const qint64 next_order = core::max_order_number_below(*db, ORDER_NUMBER_BOUND).value_or(0) + 1;
        const QString stamp = core::clock::utc_iso_micros();

        core::PlaceholderOptions options;
        options.media = core::MediaFolder::CreateIfMissing;
        options.conflict = core::TakeConflict::Fail;
        options.created_date = stamp;
        const std::vector<core::PlaceholderTake> takes = core::first_placeholder_takes(false);

        core::ImmediateTransaction transaction(*db);
        // The two inserts are prepared once, and media/ is checked once, for the whole file.
        core::ShotInsert insert_shot(*db);
        // The writer notes in created what it makes on disk, which a database rollback can't undo.
        core::PlaceholderWriter placeholders(*db, project_path, options, created);
        for (size_t row = 0; row < csv.rows.size(); ++row) {
            // An absent column is stored as empty text, an empty cell as NULL.
            const auto value = [&](size_t c) {
                return columns[c] < 0 ? QStringLiteral("") : csv.cell(row, columns[c]).value_or(QString());
            };
            core::NewShot shot;
            // If the highest number so far is 12, next_order is 13 and the rows get 13, 14, 15 in
            // file order.
            shot.order_number = next_order + qint64(row);
            shot.shot_name = csv.cell(row, columns[0]).value_or(QString());
            core::ShotFields& f = shot.fields;
            QString* texts[] = {&f.section,  &f.description, &f.image_prompt, &f.colour_scheme_image, &f.time_of_day,
                                &f.location, &f.country,     &f.year,         &f.video_prompt};
            // The offset of 1 skips the name in SHOT_COLUMNS: texts[0], the section, takes
            // columns[1], and texts[8], the video prompt, takes columns[9].
            for (size_t c = 0; c < std::size(texts); ++c) {
                *texts[c] = value(c + 1);
            }
            shot.created_date = stamp;
            // The insert comes first because the new id is what ties the placeholder files, the
            // takes and the mapping entry to the shot.
            const qint64 shot_id = insert_shot.run(shot);
            imported.emplace_back(shot_id, shot.shot_name);
            placeholders.write(shot_id, takes);
        }
        transaction.commit();
    } catch (const std::exception& e) {
        // Nothing was committed: take back exactly the folders and files this import made.
        created.remove_all();
        result = CsvImportResult{};
        result.error = core::error_text(e);
        log_import_failure(project_path, result.error);
        return result;
    }
    // The mapping follows the committed rows; a failure there is printed by the mapping itself.
    core::ShotNameMapping(project_path).add_entries(imported);
    result.success = true;
    result.imported_count = int(imported.size());
    for (const auto& shot : imported) {
        result.imported_shots << shot.second;
    }
    return result;
}

// Drives the import from the user's side: validation, confirmation, the import itself, the table
// reload and the messages. A failed validation or a page that has gone returns without an event;
// cancelling, success and failure each end with one.
void process_csv_import(QWidget* page, const QString& project_path, const QString& db_path,
                        const QString& csv_file_path, const PageHooks& hooks)
{
    // Hooks may be empty, and calling an empty std::function throws, so both wrappers test first.
    const auto event = [&hooks](const QString& message, const QString& type) {
        if (hooks.update_event_info) {
            hooks.update_event_info(message, type);
        }
    };
    const auto log = [&hooks](const QString& message, const QString& type) {
        if (hooks.log_to_project_log) {
            hooks.log_to_project_log(message, type);
        }
    };
    const QString file_name = file_name_of(csv_file_path);
    try {
        const CsvValidationResult validation = validate_csv_for_import(csv_file_path);
        if (!validation.valid) {
            core::dialogs::critical(page, QStringLiteral("Validation Failed"),
                                    QString(QStringLiteral("CSV Validation Failed: ") + validation.error));
            if (!validation.details.isEmpty()) {
                core::dialogs::OwnedMessageBox details(QMessageBox::Information, QStringLiteral("Validation Details"),
                                                       QString(), QMessageBox::NoButton, page);
                details->setTextFormat(Qt::RichText);
                details->setText(validation.details);
                core::dialogs::run_message_box(details);
            }
            return;
        }
        // Names are escaped since the box shows rich text. cleanPath drops a trailing slash, with
        // which fileName() would be empty: /work/demo/ gives demo.
        const QString summary = QString(
            QStringLiteral("<div style='font-size: 14px; font-weight: bold;'>Import Summary:</div>"
                           "<div style='font-size: 14px;'><b>File:</b> ") +
            file_name.toHtmlEscaped() + QStringLiteral("</div><div style='font-size: 14px;'><b>Shots to Import:</b> ") +
            QString::number(validation.shot_count) +
            QStringLiteral("</div><div style='font-size: 14px;'><b>Project:</b> ") +
            QFileInfo(QDir::cleanPath(project_path)).fileName().toHtmlEscaped() +
            QStringLiteral("</div><br><div style='font-size: 14px;'>**⚠️ Warning:** This action cannot be "
                           "undone. Please confirm all details are correct before proceeding.</div>"));
        core::dialogs::OwnedMessageBox confirm(QMessageBox::Question, QStringLiteral("Confirm Import"), QString(),
                                               QMessageBox::NoButton, page);
        confirm->setTextFormat(Qt::RichText);
        confirm->setText(summary);
        // addButton hands the button to the box, so it isn't deleted here; the pointer is kept to
        // compare with clickedButton().
        auto* import_button = new QPushButton(QStringLiteral("Import"));
        import_button->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white;"));
        confirm->addButton(import_button, QMessageBox::AcceptRole);
        confirm->addButton(new QPushButton(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        // After that neither page nor the hooks may be used, so this leaves without reporting a
        // cancellation.
        if (!core::dialogs::run_message_box(confirm)) {
            return; // the page went while the box was open
        }
        if (confirm->clickedButton() != import_button) {
            event(QStringLiteral("❌ CSV import cancelled by user"), QStringLiteral("info"));
            return;
        }
        event(QStringLiteral("📤 Importing shots from CSV..."), QStringLiteral("processing"));
        log(QString(QStringLiteral("Starting CSV import: ") + file_name), QStringLiteral("INFO"));
        const CsvImportResult result = import_shots_from_csv(project_path, db_path, csv_file_path);
        if (result.success) {
            // The reload comes before the message box, so the table has been refreshed by the time
            // the box opens.
            if (hooks.load_initial_data) {
                hooks.load_initial_data();
            }
            log(QStringLiteral("Successfully imported %1 shots from CSV: %2")
                    .arg(QString::number(result.imported_count), file_name),
                QStringLiteral("SUCCESS"));
            core::dialogs::information(nullptr, QStringLiteral("Import Complete"),
                                       QStringLiteral("Successfully imported %1 shots!").arg(result.imported_count));
            event(QStringLiteral("✅ Successfully imported %1 shots from CSV").arg(result.imported_count),
                  QStringLiteral("success"));
        } else {
            log(QStringLiteral("Failed to import shots from CSV: %1. Error: %2").arg(file_name, result.error),
                QStringLiteral("ERROR"));
            core::dialogs::critical(page, QStringLiteral("Import Failed"),
                                    QString(QStringLiteral("Error importing shots: ") + result.error));
            event(QString(QStringLiteral("❌ Error importing shots: ") + result.error), QStringLiteral("error"));
        }
    } catch (const std::exception& e) {
        // Failures up to the commit come back through result.error; this block reports what is
        // thrown elsewhere, such as by the reload hook.
        const QString error = core::error_text(e);
        log(QStringLiteral("Exception during CSV import: %1. Error: %2").arg(file_name, error),
            QStringLiteral("ERROR"));
        core::dialogs::critical(page, QStringLiteral("Import Error"),
                                QString(QStringLiteral("Error importing shots: ") + error));
        event(QString(QStringLiteral("❌ Error importing shots: ") + error), QStringLiteral("error"));
    }
}

void import_csv(QWidget* page, const QString& project_path, const QString& db_path, const PageHooks& hooks)
{
    try {
        const QString path = core::dialogs::pick_open_file(page, QStringLiteral("Select CSV File to Import"), QString(),
                                                           QStringLiteral("CSV Files (*.csv);;All Files (*)"));
        if (path.isEmpty()) {
            return;
        }
        process_csv_import(page, project_path, db_path, path, hooks);
    } catch (const std::exception& e) {
        // process_csv_import reports its own exceptions, so this mainly covers the file dialog.
        const QString error = core::error_text(e);
        core::dialogs::critical(page, QStringLiteral("Import Error"),
                                QString(QStringLiteral("Error importing CSV: ") + error));
        if (hooks.update_event_info) {
            hooks.update_event_info(QString(QStringLiteral("❌ Error importing CSV: ") + error),
                                    QStringLiteral("error"));
        }
    }
}

} // namespace shots
