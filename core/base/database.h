#pragma once

#include "core/base/delay.h"

#include <QString>

#include <exception>
#include <memory>

namespace SQLite
{
class Column;
class Database;
class Statement;
} // namespace SQLite

// SQLite connections: one per operation, a 5-second busy wait, and no database created by accident.
// The doors of a feature are open_reader / try_open_reader below and the own-write entry of the
// store (core::open_for_writing, core/store/write_access.h); every other write goes through a store.
// Implemented in core/store/database.cpp: only core/store and the *_store files touch the SQLite
// library, which the StoreSymbols guard (tests/core/store) checks in the objects the build made.
namespace core
{

// How long a connection waits for another writer before a statement fails as busy.
constexpr int DB_BUSY_TIMEOUT_MS = 5000;
inline constinit Delay DB_BUSY_TIMEOUT{std::chrono::milliseconds(DB_BUSY_TIMEOUT_MS)};

// Closes a connection. Its own function, so that holding and dropping a connection uses no symbol
// of the SQLite library outside the store.
struct CloseConnection
{
    void operator()(SQLite::Database* db) const noexcept;
};
// One connection, closed when dropped.
using Connection = std::unique_ptr<SQLite::Database, CloseConnection>;

enum class DbOpen {
    ReadWrite,       // the file must exist
    ReadOnly,        // the file must exist
    CreateIfMissing, // project creation only
};

// The raw opener under every door: core/store's own (project creation, the own-write entry, the
// roll-back of an interrupted write, the deleted-shot register) and tests building fixtures. A
// product object outside core/store that calls it fails the StoreSymbols guard. Returns nullptr
// and fills `error` on failure (a missing file included).
Connection open_database(const QString& path, DbOpen mode = DbOpen::ReadWrite, QString* error = nullptr);

// "<project>/data/shots.db"
QString project_db_path(const QString& project_path);

// A read-only connection to the database file (never created); throws with the reason when it
// cannot be opened (a database error, is_database_error).
Connection open_reader(const QString& db_path);
// The same for <project>/data/shots.db.
Connection open_project_reader(const QString& project_path);
// The same, answering nullptr with `error` set instead of throwing.
Connection try_open_reader(const QString& db_path, QString* error = nullptr);

// True for a failure of the database itself: a connection that could not be opened, or a statement
// the engine refused; false for every other failure.
bool is_database_error(const std::exception& e);

// Sets the connection's busy wait (a test's shorter one, say).
void set_busy_timeout(SQLite::Database& db, int milliseconds);
// The engine's message for the connection's last failure.
QString last_error_message(SQLite::Database& db);

// Text of a column, "" for NULL; an initial byte-order mark stays a character of the text.
QString column_text(const SQLite::Column& column);

// Binds a QString as UTF-8 text.
void bind_text(SQLite::Statement& statement, int index, const QString& value);

} // namespace core
