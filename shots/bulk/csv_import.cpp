#include "shots/bulk/csv_import.h"

#include "core/base/clock.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "core/logging/log_file_writer.h"
#include "core/store/ShotNameMapping.h"
#include "shots/creation/placeholder_files.h"
#include "shots/creation/take_numbering.h"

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

constexpr int SHOT_NAME_LIMIT = 50;
constexpr qint64 ORDER_NUMBER_BOUND = 999990;

const char* const SHOT_COLUMNS[] = {"shot_name",  "section",  "description", "image_prompt",
                                    "colour_scheme_image", "time_of_day", "location", "country",
                                    "year",       "video_prompt"};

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
    const core::CsvData data = core::parse_csv(file.readAll());
    if (!data.ok) {
        csv.error = data.error;
        return csv;
    }
    if (data.header.isEmpty()) {
        csv.error = QStringLiteral("No columns to parse from file");
        return csv;
    }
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
    const qint64 seconds = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    const qint64 fraction = micros - seconds * 1000000;
    return QString(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                   QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) +
                   QLatin1Char('Z'));
}

void log_import_failure(const QString& project_path, const QString& error)
{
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

void bind_optional(SQLite::Statement& statement, int index, const std::optional<QString>& value)
{
    if (value) {
        core::bind_text(statement, index, *value);
    } else {
        statement.bind(index);
    }
}

// Adds the mapping entries of the committed shots with one read and one write of the file.
void record_mapping(const QString& project_path, const std::vector<std::pair<qint64, QString>>& shots)
{
    if (shots.empty()) {
        return;
    }
    const core::ShotNameMapping mapping(project_path);
    QString error;
    std::optional<core::Json> map = mapping._load_mapping(&error);
    if (map && map->is_object() && map->contains("mapping") && (*map)["mapping"].is_object()) {
        const std::string now = core::clock::utc_iso_micros().toStdString();
        core::Json& entries = (*map)["mapping"];
        for (const auto& [shot_id, name] : shots) {
            core::Json entry = core::Json::object();
            entry["shot_name"] = name.toStdString();
            entry["last_updated"] = now;
            entry["folder_path"] = QStringLiteral("media/%1").arg(shot_id).toStdString();
            entries[QString::number(shot_id).toStdString()] = std::move(entry);
        }
        if (mapping._save_mapping(*map, QString(), &error)) {
            return;
        }
    }
    // The file could not be taken in one go: the entry-by-entry path reports each failure itself.
    for (const auto& [shot_id, name] : shots) {
        mapping.update_mapping(shot_id, name);
    }
}

QString file_name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QStringList required_import_columns()
{
    return {QStringLiteral("order_number"), QStringLiteral("shot_name"), QStringLiteral("section"),
            QStringLiteral("description"), QStringLiteral("image_prompt"), QStringLiteral("colour_scheme_image"),
            QStringLiteral("time_of_day"), QStringLiteral("location"), QStringLiteral("country"),
            QStringLiteral("year"), QStringLiteral("video_prompt")};
}

CsvValidationResult validate_csv_for_import(const QString& csv_file_path)
{
    CsvValidationResult result;
    const ShotsCsv csv = read_shots_csv(csv_file_path);
    if (!csv.ok) {
        result.error = csv.error;
        return result;
    }
    const QStringList required = required_import_columns();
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
    bool any_name = csv.rows.empty();
    QStringList too_long;
    QStringList blank;
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const auto name = csv.cell(row, name_column);
        if (!name) {
            continue;
        }
        any_name = true;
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

CsvImportResult import_shots_from_csv(const QString& project_path, const QString& db_path,
                                      const QString& csv_file_path)
{
    CsvImportResult result;
    CreatedMedia created;
    std::vector<std::pair<qint64, QString>> imported;
    try {
        QString error;
        if (!core::check_own_write(project_path, &error)) {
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
        if (!csv.rows.empty() && columns[0] < 0) {
            fail(QStringLiteral("The file has no 'shot_name' column"));
        }
        auto db = core::open_database(db_path, core::DbOpen::ReadWrite, &error);
        if (!db) {
            fail(error);
        }
        qint64 next_order = 1;
        {
            SQLite::Statement max(*db, "SELECT MAX(order_number) FROM shots WHERE order_number < ?");
            max.bind(1, static_cast<int64_t>(ORDER_NUMBER_BOUND));
            if (max.executeStep() && !max.getColumn(0).isNull()) {
                next_order = std::max<qint64>(0, max.getColumn(0).getInt64()) + 1;
            }
        }
        const QString stamp = core::clock::utc_iso_micros();
        const QString media = QDir(project_path).filePath(QStringLiteral("media"));

        SQLite::Transaction transaction(*db);
        SQLite::Statement insert_shot(*db, "INSERT INTO shots (order_number, shot_name, section, description, "
                                           "image_prompt, colour_scheme_image, time_of_day, location, country, year, "
                                           "video_prompt, created_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement insert_take(*db, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred, "
                                           "created_date) VALUES (?, ?, ?, ?, ?, ?)");
        if (!csv.rows.empty()) {
            if (!QFileInfo(media).exists()) {
                if (!QDir().mkpath(media)) {
                    fail(QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(media)));
                }
                created.add_folder(media);
            }
            if (!QFileInfo(media).isDir() || !core::is_inside(project_path, media)) {
                fail(QStringLiteral("The media folder is not a folder inside the project: %1").arg(media));
            }
        }
        static const struct
        {
            const char* file;
            const char* take_type;
        } takes[] = {{"base_01.png", "base_image"}, {"video_01.mp4", "final_video"}, {"video_01.png", "video_workflow"}};

        for (size_t row = 0; row < csv.rows.size(); ++row) {
            insert_shot.reset();
            insert_shot.bind(1, static_cast<int64_t>(next_order + qint64(row)));
            for (size_t c = 0; c < std::size(SHOT_COLUMNS); ++c) {
                if (columns[c] < 0) {
                    core::bind_text(insert_shot, int(c) + 2, QString(QLatin1String("")));
                } else {
                    bind_optional(insert_shot, int(c) + 2, csv.cell(row, columns[c]));
                }
            }
            core::bind_text(insert_shot, 12, stamp);
            insert_shot.exec();
            const qint64 shot_id = db->getLastInsertRowid();
            const QString name = csv.cell(row, columns[0]).value_or(QString());
            imported.emplace_back(shot_id, name);

            const QString folder = QDir(media).filePath(QString::number(shot_id));
            // A folder left behind is taken as it is, but never through a symbolic link: the
            // placeholders would be written wherever the link points.
            if (QFileInfo(folder).isSymLink()) {
                fail(QStringLiteral("Cannot create folder %1: a symbolic link stands in its place")
                         .arg(QDir::toNativeSeparators(folder)));
            }
            if (!QFileInfo(folder).isDir()) {
                if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink() ||
                    !QDir(media).mkdir(QString::number(shot_id))) {
                    fail(QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder)));
                }
                created.add_folder(folder);
            }
            for (const auto& take : takes) {
                const QString file = QLatin1String(take.file);
                const QString path = QDir(folder).filePath(file);
                bool made = false;
                if (QFileInfo(path).isSymLink()) {
                    fail(QStringLiteral("Error creating file %1: a symbolic link stands in its place")
                             .arg(QDir::toNativeSeparators(path)));
                }
                if (!ensure_placeholder_file(path, &made, &error)) {
                    fail(QStringLiteral("Error creating file %1: %2").arg(QDir::toNativeSeparators(path), error));
                }
                if (made) {
                    created.add_file(path);
                }
                const QString take_type = QLatin1String(take.take_type);
                insert_take.reset();
                core::bind_text(insert_take, 1,
                                generate_uuid_take_id(shot_id, take_type, QFileInfo(file).completeBaseName()));
                insert_take.bind(2, static_cast<int64_t>(shot_id));
                core::bind_text(insert_take, 3, take_type);
                core::bind_text(insert_take, 4, QString(QStringLiteral("media/%1/").arg(shot_id) + file));
                insert_take.bind(5, 0);
                core::bind_text(insert_take, 6, stamp);
                insert_take.exec();
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        // Nothing was committed: take back exactly the folders and files this import made.
        created.remove_all();
        result = CsvImportResult{};
        result.error = QString::fromUtf8(e.what());
        log_import_failure(project_path, result.error);
        return result;
    }
    record_mapping(project_path, imported);
    result.success = true;
    result.imported_count = int(imported.size());
    for (const auto& shot : imported) {
        result.imported_shots << shot.second;
    }
    return result;
}

void process_csv_import(QWidget* page, const QString& project_path, const QString& db_path,
                        const QString& csv_file_path, const PageHooks& hooks)
{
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
                QMessageBox details(page);
                details.setIcon(QMessageBox::Information);
                details.setWindowTitle(QStringLiteral("Validation Details"));
                details.setTextFormat(Qt::RichText);
                details.setText(validation.details);
                core::dialogs::run_message_box(details);
            }
            return;
        }
        const QString summary =
            QString(QStringLiteral("<div style='font-size: 14px; font-weight: bold;'>Import Summary:</div>"
                                   "<div style='font-size: 14px;'><b>File:</b> ") +
                    file_name.toHtmlEscaped() +
                    QStringLiteral("</div><div style='font-size: 14px;'><b>Shots to Import:</b> ") +
                    QString::number(validation.shot_count) +
                    QStringLiteral("</div><div style='font-size: 14px;'><b>Project:</b> ") +
                    QFileInfo(QDir::cleanPath(project_path)).fileName().toHtmlEscaped() +
                    QStringLiteral("</div><br><div style='font-size: 14px;'>**⚠️ Warning:** This action cannot be "
                                   "undone. Please confirm all details are correct before proceeding.</div>"));
        QMessageBox confirm(page);
        confirm.setIcon(QMessageBox::Question);
        confirm.setWindowTitle(QStringLiteral("Confirm Import"));
        confirm.setTextFormat(Qt::RichText);
        confirm.setText(summary);
        auto* import_button = new QPushButton(QStringLiteral("Import"));
        import_button->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white;"));
        confirm.addButton(import_button, QMessageBox::AcceptRole);
        confirm.addButton(new QPushButton(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        core::dialogs::run_message_box(confirm);
        if (confirm.clickedButton() != import_button) {
            event(QStringLiteral("❌ CSV import cancelled by user"), QStringLiteral("info"));
            return;
        }
        event(QStringLiteral("📤 Importing shots from CSV..."), QStringLiteral("processing"));
        log(QString(QStringLiteral("Starting CSV import: ") + file_name), QStringLiteral("INFO"));
        const CsvImportResult result = import_shots_from_csv(project_path, db_path, csv_file_path);
        if (result.success) {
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
        const QString error = QString::fromUtf8(e.what());
        log(QStringLiteral("Exception during CSV import: %1. Error: %2").arg(file_name, error), QStringLiteral("ERROR"));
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
        const QString error = QString::fromUtf8(e.what());
        core::dialogs::critical(page, QStringLiteral("Import Error"),
                                QString(QStringLiteral("Error importing CSV: ") + error));
        if (hooks.update_event_info) {
            hooks.update_event_info(QString(QStringLiteral("❌ Error importing CSV: ") + error), QStringLiteral("error"));
        }
    }
}

} // namespace shots
