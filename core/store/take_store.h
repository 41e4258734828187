#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite
{
class Database;
class Statement;
} // namespace SQLite

// Queries and changes of the takes table on an open connection. Each function throws the
// library's exception on a database failure.
namespace core
{

// The shot's takes, all of them or only those of one take type, in the order they were stored.
std::vector<Take> takes_of_shot(SQLite::Database& db, qint64 shot_id,
                                const std::optional<QString>& take_type = std::nullopt);
// Every take's take_id, shot_id, take_type and file_path, in stored order (starred and
// created_date are not read, so that a database made before those columns existed reads too).
std::vector<Take> all_takes(SQLite::Database& db);
// Every take's take_id and file_path, in stored order; the other fields stay empty, so that a takes
// table that lacks their columns (a damaged project under validation) still reads.
std::vector<Take> all_take_files(SQLite::Database& db);
// The shot's takes with every column as stored (SELECT *), in the table's column order.
RecordList take_records_of_shot(SQLite::Database& db, qint64 shot_id);
// The stored file_path values (NULL ones left out) of the takes of one type of every shot bearing
// exactly `shot_name`.
QStringList take_paths_of_shots_named(SQLite::Database& db, const QString& shot_name, const QString& take_type);
// The number of takes rows of every shot bearing exactly `shot_name`.
qint64 count_takes_of_shots_named(SQLite::Database& db, const QString& shot_name);

enum class TakeConflict {
    Replace, // a row with the same take_id is replaced
    Fail,    // a row with the same take_id fails the insert
};
void insert_take(SQLite::Database& db, const Take& take, TakeConflict conflict);

// The takes insert prepared once for many rows (an import): run() binds and runs it for each take.
// Lives no longer than its connection.
class TakeInsert final
{
public:
    TakeInsert(SQLite::Database& db, TakeConflict conflict);
    ~TakeInsert();
    Q_DISABLE_COPY_MOVE(TakeInsert)

    void run(const Take& take);

private:
    std::unique_ptr<SQLite::Statement> m_insert;
};

// Makes `take_id` the one starred take of its type for the shot: the shot's other takes of that
// type lose their star. False, changing nothing, when no take of that id, shot and type exists.
bool star_take(SQLite::Database& db, qint64 shot_id, const QString& take_id, const QString& take_type);
// The shot's starred take of the type (the first one, should there be several).
std::optional<Take> starred_take_record(SQLite::Database& db, qint64 shot_id, const QString& take_type);
// (shot_id, stored file_path) of every starred take of the type whose shot exists and whose
// file_path is not NULL, by shot_id.
std::vector<std::pair<qint64, QString>> starred_take_paths(SQLite::Database& db, const QString& take_type);
// True when a take of that take_id is stored.
bool take_exists(SQLite::Database& db, const QString& take_id);

// True when the takes table has its `starred` column.
bool has_starred_column(SQLite::Database& db);
// Adds `takes.starred` (INTEGER DEFAULT 0) to a database made before the column existed; true when
// it was added, false when it was there.
bool add_starred_column_if_missing(SQLite::Database& db);
// The same on the open project's database at `db_path`: read first, and only a database without the
// column is written, in one write transaction through the own-write check. True when the column was
// added, false when it was there; no value with `error` set when the database cannot be read, the
// write is refused or the change fails.
std::optional<bool> add_starred_column_if_missing(const QString& project_path, const QString& db_path,
                                                  QString* error = nullptr);

} // namespace core
