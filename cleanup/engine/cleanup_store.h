#pragma once

#include "core/store/shot_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

// The clean-up engine's queries and changes of the project database, on a connection the caller
// opened. Each function throws the library's exception on a database failure. A NULL text column
// comes back as a null QString.
namespace cleanup::store
{

qint64 count_takes(SQLite::Database& db);

// The takes whose shot exists (take_id, the shot's shot_id, take_type, file_path), ordered by
// shot id, then take type, then take id.
std::vector<core::Take> takes_of_existing_shots(SQLite::Database& db);

// shot_id and shot_name of every shot, by ascending shot_id.
std::vector<core::Shot> shots_by_id(SQLite::Database& db);

// A take found with the name of its shot.
struct TakeOfShot
{
    core::Take take;
    QString shot_name;
};
// The take and its shot's name; no value when no take has the id or its shot does not exist.
std::optional<TakeOfShot> find_take_with_shot(SQLite::Database& db, const QString& take_id);

// Deletes the take's row; returns the number of rows deleted.
int delete_take(SQLite::Database& db, const QString& take_id);

} // namespace cleanup::store
