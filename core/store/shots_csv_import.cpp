#include "core/store/shots_csv_import.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_store.h"
#include "core/store/store_writer.h"
#include "core/store/transactions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace core
{
namespace
{

// The file read as the import sees it: a header (empty when the first line is empty) and the
// data rows (empty lines skipped).
struct ShotsCsv
{
    bool ok = false;
    QString error;
    bool any_row = false;
    QStringList header;
    std::vector<QStringList> rows;
};

ShotsCsv read_shots_csv(const QString& csv_file)
{
    ShotsCsv result;
    const QString path = QFileInfo(csv_file).isRelative() ? work_file(csv_file) : csv_file;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1: '%2'").arg(file.errorString(), QDir::toNativeSeparators(csv_file));
        return result;
    }
    // A spreadsheet's "CSV UTF-8" starts with a byte-order mark: it is no part of the header.
    const QByteArray bytes = drop_utf8_byte_order_mark(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    CsvData data = parse_csv(bytes);
    if (!data.ok) {
        result.error = data.error;
        return result;
    }
    result.ok = true;
    const bool first_line_empty = bytes.startsWith('\n') || bytes.startsWith('\r');
    if (first_line_empty) {
        // An empty first line is an empty header; every parsed row is then a data row.
        result.any_row = true;
        if (!data.header.isEmpty()) {
            result.rows.push_back(data.header);
        }
        result.rows.insert(result.rows.end(), data.rows.begin(), data.rows.end());
    } else {
        result.any_row = !data.header.isEmpty() || !data.rows.empty();
        result.header = data.header;
        result.rows = std::move(data.rows);
    }
    return result;
}

// Where each required column stands in the header (-1 when missing); with a repeated name
// the last one counts.
std::vector<qsizetype> column_positions(const QStringList& header)
{
    std::vector<qsizetype> positions;
    for (const QString& column : shots_csv_columns()) {
        positions.push_back(header.lastIndexOf(column));
    }
    return positions;
}

QString cell(const QStringList& row, qsizetype position)
{
    if (position < 0 || position >= row.size()) {
        return QString();
    }
    QString value = row.at(position);
    // A line break inside a quoted cell reads as a single LF.
    if (value.contains(QLatin1Char('\r'))) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return value;
}

bool is_blank(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!c.isSpace() && !(u >= 0x1c && u <= 0x1f)) {
            return false;
        }
    }
    return true;
}

// "%Y-%m-%dT%H:%M:%S.%fZ", always with six fraction digits.
QString import_time_text()
{
    using namespace std::chrono;
    const clock::TimePoint t = clock::now();
    const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    const qint64 micros = ((us % 1000000) + 1000000) % 1000000;
    QString text = clock::utc_iso_seconds(t);
    text.chop(1);
    return text + QStringLiteral(".%1Z").arg(micros, 6, 10, QLatin1Char('0'));
}

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// A value the row does not supply is stored as empty text, never as NULL.
QString text_or_empty(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QStringList shots_csv_columns()
{
    return {QStringLiteral("order_number"), QStringLiteral("shot_name"),    QStringLiteral("section"),
            QStringLiteral("description"),  QStringLiteral("image_prompt"), QStringLiteral("colour_scheme_image"),
            QStringLiteral("time_of_day"),  QStringLiteral("location"),     QStringLiteral("country"),
            QStringLiteral("year"),         QStringLiteral("video_prompt")};
}

std::pair<bool, QString> validate_csv_columns(const QString& csv_file, const QString& project_path)
{
    Q_UNUSED(project_path);
    const ShotsCsv csv = read_shots_csv(csv_file);
    if (!csv.ok) {
        return {false, QStringLiteral("Error reading CSV file: %1").arg(csv.error)};
    }
    if (!csv.any_row) {
        return {false, QStringLiteral("CSV file appears to be empty or malformed")};
    }
    const QStringList required = shots_csv_columns();
    QStringList missing;
    for (const QString& column : required) {
        if (!csv.header.contains(column)) {
            missing.append(column);
        }
    }
    if (!missing.isEmpty()) {
        return {false, QStringLiteral("Missing required columns: %1").arg(missing.join(QStringLiteral(", ")))};
    }
    QStringList extra;
    for (const QString& name : csv.header) {
        if (!required.contains(name) && name.toLower() != QLatin1String("length")) {
            extra.append(name);
        }
    }
    if (!extra.isEmpty()) {
        console(QStringLiteral("Warning: CSV contains extra columns that will be ignored: %1")
                    .arg(extra.join(QStringLiteral(", "))));
    }
    if (csv.rows.empty()) {
        return {false, QStringLiteral("CSV file contains no data rows")};
    }
    const qsizetype name_position = csv.header.lastIndexOf(QStringLiteral("shot_name"));
    QStringList empty_rows;
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        if (is_blank(cell(csv.rows[i], name_position))) {
            empty_rows.append(QString::number(i + 1));
        }
    }
    if (!empty_rows.isEmpty()) {
        return {false, QStringLiteral("Empty shot names found in rows: %1").arg(empty_rows.join(QStringLiteral(", ")))};
    }
    return {true, QStringLiteral("CSV file valid: %1 rows, all required columns present").arg(csv.rows.size())};
}

bool populate_database_from_csv(const QString& csv_file, const QString& project_path)
{
    std::vector<std::pair<qint64, QString>> imported_shots;
    try {
        // The import fills an existing project; it never creates the database.
        auto db = store_detail::open_writer(project_db_path(project_path));
        const ShotsCsv csv = read_shots_csv(csv_file);
        if (!csv.ok) {
            fail(csv.error);
        }
        const std::vector<qsizetype> positions = column_positions(csv.header);

        ImmediateTransaction transaction(*db);
        ShotInsert insert_shot(*db);
        imported_shots.reserve(csv.rows.size());
        for (const QStringList& row : csv.rows) {
            // Every value is bound as text: the integer column order_number converts a number and
            // keeps any other text.
            NewShot shot;
            shot.order_number = text_or_empty(cell(row, positions[0]));
            shot.shot_name = text_or_empty(cell(row, positions[1]));
            ShotFields& f = shot.fields;
            QString* texts[] = {&f.section,  &f.description, &f.image_prompt, &f.colour_scheme_image, &f.time_of_day,
                                &f.location, &f.country,     &f.year,         &f.video_prompt};
            for (size_t c = 0; c < std::size(texts); ++c) {
                *texts[c] = text_or_empty(cell(row, positions[c + 2]));
            }
            imported_shots.emplace_back(insert_shot.run(shot), shot.shot_name);
        }

        PlaceholderOptions options;
        options.media = MediaFolder::CreateIfMissing;
        options.conflict = TakeConflict::Replace;
        options.created_date = import_time_text();
        // Folders and files made before a failure stay: the ids come again to the next shots.
        CreatedMedia created;
        PlaceholderWriter placeholders(*db, project_path, options, created);
        const std::vector<PlaceholderTake> takes = first_placeholder_takes(false);
        for (const auto& [shot_id, shot_name] : imported_shots) {
            if (!is_blank(shot_name)) {
                placeholders.write(shot_id, takes);
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        console(QStringLiteral("Error importing CSV data: %1").arg(error_text(e)));
        return false;
    }

    // The mapping is written once, after the commit, so a failed import leaves no entries for
    // ids that the database hands out again. A mapping failure is reported (by the mapping) and
    // does not undo the committed import, but it is not announced as done.
    const bool mapped = ShotNameMapping(project_path).add_entries(imported_shots);

    console(QStringLiteral("CSV data imported from: %1").arg(csv_file));
    console(QStringLiteral("Created media folders and placeholder files for %1 shots").arg(imported_shots.size()));
    if (mapped) {
        console(QStringLiteral("Updated shot_name mapping for %1 shots").arg(imported_shots.size()));
    }
    return true;
}

} // namespace core
