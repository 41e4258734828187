#include "shots/details/ShotDetailsManager.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/lock/own_write_check.h"
#include "shots/details/video_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace shots
{
namespace
{

// Failure of a lookup with its own text and the type name reported in "Error type: ".
struct LookupFailure : std::runtime_error
{
    LookupFailure(const QString& text, const char* type) : std::runtime_error(text.toStdString()), type_name(type) {}
    const char* type_name;
};

std::unique_ptr<SQLite::Database> open_or_throw(const QString& path, core::DbOpen mode)
{
    QString error;
    auto db = core::open_database(path, mode, &error);
    if (!db) {
        throw LookupFailure(error, "DatabaseError");
    }
    return db;
}

QVariant column_value(const SQLite::Column& column)
{
    if (column.isInteger()) {
        return QVariant::fromValue<qlonglong>(column.getInt64());
    }
    if (column.isFloat()) {
        return column.getDouble();
    }
    if (column.isText()) {
        return QString::fromUtf8(column.getText(), column.getBytes());
    }
    if (column.isBlob()) {
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    }
    return QVariant();
}

QStringList table_columns(SQLite::Database& db, const char* table)
{
    SQLite::Statement pragma(db, std::string("PRAGMA table_info(") + table + ")");
    QStringList names;
    while (pragma.executeStep()) {
        names.append(core::column_text(pragma.getColumn(1)));
    }
    return names;
}

Record row_record(SQLite::Statement& statement, const QStringList& columns)
{
    Record record;
    const int n = statement.getColumnCount();
    for (int i = 0; i < n && i < columns.size(); ++i) {
        record.append(columns.at(i), column_value(statement.getColumn(i)));
    }
    return record;
}

QString quoted_keys(const QStringList& keys)
{
    QStringList quoted;
    for (const QString& key : keys) {
        quoted.append(QLatin1Char('\'') + key + QLatin1Char('\''));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Decimal integer with optional sign and surrounding white space.
std::optional<qint64> parse_integer(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ShotDetailsManager::ShotDetailsManager(const QString& project_path, QObject* shots_table)
    : m_project_path(project_path), m_db_path(core::project_db_path(project_path)), m_shots_table(shots_table)
{
    upgrade_database();
}

bool ShotDetailsManager::validate_timecode_format(const QString& timecode)
{
    if (timecode.isEmpty()) {
        return false;
    }
    // "$" of the original check also matched before one final line feed.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-1][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-2][0-9]\\n?\\z"));
    return pattern.match(timecode).hasMatch();
}

void ShotDetailsManager::upgrade_database()
{
    try {
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadWrite);
        const QStringList columns = table_columns(*db, "takes");
        if (!columns.contains(QStringLiteral("starred"))) {
            db->exec("ALTER TABLE takes ADD COLUMN starred INTEGER DEFAULT 0");
            core::console(QStringLiteral("Added starred column to takes table"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error upgrading database: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool ShotDetailsManager::star_take(const QString& take_id, qint64 shot_id, QString* error)
{
    try {
        QString refusal;
        if (!core::check_own_write(m_project_path, &refusal)) {
            throw std::runtime_error(refusal.toStdString());
        }
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadWrite);
        SQLite::Transaction transaction(*db);
        SQLite::Statement clear(*db, "UPDATE takes SET starred = 0 WHERE shot_id = ? AND take_type = 'base_image'");
        clear.bind(1, static_cast<int64_t>(shot_id));
        clear.exec();
        // Only a base image of this very shot can become its starred take.
        SQLite::Statement set(*db,
                              "UPDATE takes SET starred = 1 WHERE take_id = ? AND shot_id = ? AND take_type = 'base_image'");
        core::bind_text(set, 1, take_id);
        set.bind(2, static_cast<int64_t>(shot_id));
        if (set.exec() == 0) {
            throw std::runtime_error(
                QStringLiteral("Take %1 is not a base image of shot %2").arg(take_id).arg(shot_id).toStdString());
        }
        transaction.commit();
        core::console(QStringLiteral("Starred take %1 for shot_id %2").arg(take_id).arg(shot_id));
        return true;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        core::console(QStringLiteral("Error starring take: %1").arg(text));
        if (error) {
            *error = text;
        }
        return false;
    }
}

std::optional<Record> ShotDetailsManager::get_starred_base_image(qint64 shot_id)
{
    try {
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadOnly);
        SQLite::Statement query(*db,
                                "SELECT * FROM takes WHERE shot_id = ? AND take_type = 'base_image' AND starred = 1");
        query.bind(1, static_cast<int64_t>(shot_id));
        if (!query.executeStep()) {
            return std::nullopt;
        }
        return row_record(query, table_columns(*db, "takes"));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starred base image: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

namespace
{

// Reads the takes of the found shot into `result` (shared by the two lookups).
void read_shot_and_takes(SQLite::Database& db, SQLite::Statement& shot_row, ShotInfoResult& result)
{
    result.shot_info = row_record(shot_row, table_columns(db, "shots"));
    core::console(QStringLiteral("Debug: Shot info retrieved successfully: %1").arg(quoted_keys(result.shot_info.keys())));
    if (!result.shot_info.contains(QStringLiteral("shot_id"))) {
        throw LookupFailure(QStringLiteral("shot_id"), "KeyError");
    }
    SQLite::Statement takes(db, "SELECT * FROM takes WHERE shot_id=?");
    const QVariant id = result.shot_info.value(QStringLiteral("shot_id"));
    if (id.isNull()) {
        takes.bind(1);
    } else {
        takes.bind(1, static_cast<int64_t>(id.toLongLong()));
    }
    QStringList take_columns;
    bool have_columns = false;
    while (takes.executeStep()) {
        if (!have_columns) {
            take_columns = table_columns(db, "takes");
            have_columns = true;
        }
        result.takes_info.append(row_record(takes, take_columns));
    }
    if (!have_columns) {
        table_columns(db, "takes");
    }
    core::console(QStringLiteral("Debug: Takes info retrieved successfully: %1 takes").arg(result.takes_info.size()));
}

void report_failure(const std::exception& e, bool connected, ShotInfoResult& result)
{
    const auto* failure = dynamic_cast<const LookupFailure*>(&e);
    const QString text = QString::fromUtf8(e.what());
    core::console(QStringLiteral("Database error in get_shot_info: %1").arg(text));
    core::console(QStringLiteral("Error type: %1")
                      .arg(QString::fromLatin1(failure ? failure->type_name
                                                       : (dynamic_cast<const SQLite::Exception*>(&e) ? "DatabaseError"
                                                                                                      : "Exception"))));
    std::fprintf(stderr, "get_shot_info failed: %s\n", e.what());
    if (connected) {
        core::console(QStringLiteral("Debug: Database connection closed"));
    }
    result = ShotInfoResult{};
    result.error = text;
}

void print_opening_lines(const QString& called_with, const QString& db_path)
{
    core::console(called_with);
    core::console(QStringLiteral("Debug: Database path: %1").arg(QDir::toNativeSeparators(db_path)));
    core::console(QStringLiteral("Debug: Database exists: %1")
                      .arg(QFileInfo::exists(db_path) ? QStringLiteral("True") : QStringLiteral("False")));
}

} // namespace

ShotInfoResult ShotDetailsManager::get_shot_info(const QString& shot_name)
{
    ShotInfoResult result;
    print_opening_lines(QStringLiteral("Debug: get_shot_info called with shot_name: %1").arg(shot_name), m_db_path);
    bool connected = false;
    try {
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadOnly);
        connected = true;
        core::console(QStringLiteral("Debug: Database connection established"));
        SQLite::Statement by_name(*db, "SELECT * FROM shots WHERE shot_name=?");
        core::bind_text(by_name, 1, shot_name);
        if (by_name.executeStep()) {
            read_shot_and_takes(*db, by_name, result);
        } else {
            const std::optional<qint64> id = parse_integer(shot_name);
            SQLite::Statement by_id(*db, "SELECT * FROM shots WHERE shot_id=?");
            if (id) {
                by_id.bind(1, static_cast<int64_t>(*id));
            }
            if (!id || !by_id.executeStep()) {
                throw LookupFailure(QStringLiteral("No shot found with name: %1").arg(shot_name), "ValueError");
            }
            core::console(QStringLiteral("Debug: Found shot by shot_id: %1").arg(*id));
            read_shot_and_takes(*db, by_id, result);
        }
        core::console(QStringLiteral("Debug: Database connection closed"));
        result.ok = true;
    } catch (const std::exception& e) {
        report_failure(e, connected, result);
    }
    return result;
}

ShotInfoResult ShotDetailsManager::get_shot_info_by_id(qint64 shot_id)
{
    ShotInfoResult result;
    print_opening_lines(QStringLiteral("Debug: get_shot_info called with shot_id: %1").arg(shot_id), m_db_path);
    bool connected = false;
    try {
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadOnly);
        connected = true;
        core::console(QStringLiteral("Debug: Database connection established"));
        SQLite::Statement by_id(*db, "SELECT * FROM shots WHERE shot_id=?");
        by_id.bind(1, static_cast<int64_t>(shot_id));
        if (!by_id.executeStep()) {
            throw LookupFailure(QStringLiteral("No shot found with ID: %1").arg(shot_id), "ValueError");
        }
        read_shot_and_takes(*db, by_id, result);
        core::console(QStringLiteral("Debug: Database connection closed"));
        result.ok = true;
    } catch (const std::exception& e) {
        report_failure(e, connected, result);
    }
    return result;
}

bool ShotDetailsManager::is_valid_image_file(const QString& file_path)
{
    return shots::is_valid_image_file(file_path);
}

std::optional<QString> ShotDetailsManager::_video_sidecar_or_thumbnail(const QString& video_path) const
{
    return video_sidecar_or_thumbnail(m_project_path, video_path);
}

QStringList ShotDetailsManager::get_all_shots_in_order()
{
    QStringList names;
    try {
        auto db = open_or_throw(m_db_path, core::DbOpen::ReadOnly);
        SQLite::Statement query(*db, "SELECT shot_name FROM shots ORDER BY order_number");
        while (query.executeStep()) {
            const SQLite::Column column = query.getColumn(0);
            names.append(column.isNull() ? QString() : core::column_text(column));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting shots list: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
    return names;
}

std::pair<std::optional<QString>, std::optional<QString>>
ShotDetailsManager::get_shot_navigation_info(const QString& current_shot_name)
{
    const QStringList all_shots = get_all_shots_in_order();
    qsizetype index = -1;
    for (qsizetype i = 0; i < all_shots.size(); ++i) {
        // A NULL name never equals a given name.
        if (!all_shots.at(i).isNull() && all_shots.at(i) == current_shot_name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return {std::nullopt, std::nullopt};
    }
    std::optional<QString> prev;
    std::optional<QString> next;
    if (index > 0) {
        prev = all_shots.at(index - 1);
    }
    if (index < all_shots.size() - 1) {
        next = all_shots.at(index + 1);
    }
    return {prev, next};
}

} // namespace shots
