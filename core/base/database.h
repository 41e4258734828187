#pragma once

#include "core/base/delay.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

// SQLite connections: one per operation, a 5-second busy wait, and no database created by accident.
// Only project creation opens with CreateIfMissing; everything else opens an existing file or fails.
namespace core
{

// How long a connection waits for another writer before a statement fails as busy.
constexpr int DB_BUSY_TIMEOUT_MS = 5000;
inline constinit Delay DB_BUSY_TIMEOUT{std::chrono::milliseconds(DB_BUSY_TIMEOUT_MS)};

enum class DbOpen {
    ReadWrite,       // the file must exist
    ReadOnly,        // the file must exist
    CreateIfMissing, // project creation only
};

// Opens a connection; returns nullptr and fills `error` on failure (a missing file included).
std::unique_ptr<SQLite::Database> open_database(const QString& path, DbOpen mode = DbOpen::ReadWrite,
                                                QString* error = nullptr);

// "<project>/data/shots.db"
QString project_db_path(const QString& project_path);

// A read-only connection to the database file (never created); throws std::runtime_error with the
// reason when it cannot be opened.
std::unique_ptr<SQLite::Database> open_reader(const QString& db_path);
// The same for <project>/data/shots.db.
std::unique_ptr<SQLite::Database> open_project_reader(const QString& project_path);

// Text of a column, "" for NULL; an initial byte-order mark stays a character of the text.
QString column_text(const SQLite::Column& column);

// Binds a QString as UTF-8 text.
void bind_text(SQLite::Statement& statement, int index, const QString& value);

} // namespace core
