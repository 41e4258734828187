#include "core/store/shots_csv_import.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "core/base/take_id.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/backup_files.h"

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
    const QByteArray bytes = file.readAll();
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

// Creates a placeholder file, or refreshes the times of an existing one. The shot folder has been
// checked to lie inside media_root; a symbolic link in its place must not lead out of it either.
void ensure_placeholder(const QString& media_root, const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !is_inside(media_root, info.symLinkTarget())) {
        fail(QStringLiteral("'%1' lies outside the project's media folder").arg(QDir::toNativeSeparators(path)));
    }
    if (info.exists()) {
        if (!info.isFile()) {
            fail(QStringLiteral("'%1' exists and is not a file").arg(QDir::toNativeSeparators(path)));
        }
        QString error;
        if (!store_detail::touch_file_times(path, &error)) {
            fail(error);
        }
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("%1: '%2'").arg(file.errorString(), QDir::toNativeSeparators(path)));
    }
}

struct TakeFile
{
    const char* take_type;
    const char* file_name;
    const char* stem;
};

constexpr TakeFile TAKE_FILES[] = {
    {"base_image", "base_01.png", "base_01"},
    {"final_video", "video_01.mp4", "video_01"},
    {"video_workflow", "video_01.png", "video_01"},
};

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
        QString error;
        // The import fills an existing project; it never creates the database.
        auto db = open_database(project_db_path(project_path), DbOpen::ReadWrite, &error);
        if (!db) {
            fail(error);
        }
        const ShotsCsv csv = read_shots_csv(csv_file);
        if (!csv.ok) {
            fail(csv.error);
        }
        const std::vector<qsizetype> positions = column_positions(csv.header);

        SQLite::Transaction transaction(*db);
        SQLite::Statement insert_shot(*db, "INSERT INTO shots (order_number, shot_name, section, description, "
                                           "image_prompt, colour_scheme_image, time_of_day, location, country, "
                                           "year, video_prompt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        imported_shots.reserve(csv.rows.size());
        for (const QStringList& row : csv.rows) {
            for (size_t c = 0; c < positions.size(); ++c) {
                bind_text(insert_shot, static_cast<int>(c) + 1, cell(row, positions[c]));
            }
            insert_shot.exec();
            insert_shot.reset();
            imported_shots.emplace_back(db->getLastInsertRowid(), cell(row, positions[1]));
        }

        const QString current_time = import_time_text();
        const QString media_root = QDir(project_path).filePath(QStringLiteral("media"));
        if (!imported_shots.empty() &&
            (!QDir().mkpath(media_root) || !QFileInfo(media_root).isDir() || !is_inside(project_path, media_root))) {
            fail(QStringLiteral("'%1' is not a folder inside the project").arg(QDir::toNativeSeparators(media_root)));
        }
        SQLite::Statement insert_take(*db, "INSERT OR REPLACE INTO takes (take_id, shot_id, take_type, file_path, "
                                           "starred, created_date) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& [shot_id, shot_name] : imported_shots) {
            if (is_blank(shot_name)) {
                continue;
            }
            const QString folder = QDir(media_root).filePath(QString::number(shot_id));
            if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir() || !is_inside(media_root, folder)) {
                fail(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)));
            }
            for (const TakeFile& take : TAKE_FILES) {
                ensure_placeholder(media_root, QDir(folder).filePath(QLatin1String(take.file_name)));
            }
            for (const TakeFile& take : TAKE_FILES) {
                bind_text(insert_take, 1, make_take_id(shot_id, QLatin1String(take.take_type), QLatin1String(take.stem)));
                insert_take.bind(2, static_cast<int64_t>(shot_id));
                insert_take.bind(3, take.take_type);
                bind_text(insert_take, 4, QStringLiteral("media/%1/%2").arg(shot_id).arg(QLatin1String(take.file_name)));
                insert_take.bind(5, 0);
                bind_text(insert_take, 6, current_time);
                insert_take.exec();
                insert_take.reset();
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        console(QStringLiteral("Error importing CSV data: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }

    // The mapping is written once, after the commit, so a failed import leaves no entries for
    // ids that the database hands out again. A mapping failure is reported and does not undo
    // the committed import.
    const ShotNameMapping mapping(project_path);
    QString error;
    std::optional<Json> map = mapping._load_mapping(&error);
    if (map && (!map->is_object() || !map->contains("mapping") || !(*map)["mapping"].is_object())) {
        error = QStringLiteral("the mapping file has no 'mapping' object");
        map.reset();
    }
    if (map) {
        Json& entries = (*map)["mapping"];
        for (const auto& [shot_id, shot_name] : imported_shots) {
            Json entry = Json::object();
            entry["shot_name"] = to_std(shot_name);
            entry["last_updated"] = to_std(clock::utc_iso_micros(clock::now()));
            entry["folder_path"] = to_std(QStringLiteral("media/%1").arg(shot_id));
            entries[to_std(QString::number(shot_id))] = std::move(entry);
        }
        if (!mapping._save_mapping(*map, QString(), &error)) {
            map.reset();
        }
    }
    if (!map) {
        console(QStringLiteral("Error updating mapping: %1").arg(error));
    }

    console(QStringLiteral("CSV data imported from: %1").arg(csv_file));
    console(QStringLiteral("Created media folders and placeholder files for %1 shots").arg(imported_shots.size()));
    console(QStringLiteral("Updated shot_name mapping for %1 shots").arg(imported_shots.size()));
    return true;
}

} // namespace core
