#pragma once

#include <QString>

#include <memory>

namespace SQLite
{
class Database;
}

namespace core
{

// The one way into the open project's database for a user-started write: first the own-write
// check of the lock (no lock file, or a lock naming this process and host), then a read-write
// connection to an existing database (never created here). nullptr with `error` set to the lock
// refusal or the open failure.
std::unique_ptr<SQLite::Database> open_for_writing(const QString& project_path, const QString& db_path,
                                                   QString* error = nullptr);
// The same on <project_path>/data/shots.db.
std::unique_ptr<SQLite::Database> open_for_writing(const QString& project_path, QString* error = nullptr);
// The same, throwing std::runtime_error with the refusal or the open failure instead of nullptr.
std::unique_ptr<SQLite::Database> open_for_writing_or_throw(const QString& project_path);
std::unique_ptr<SQLite::Database> open_for_writing_or_throw(const QString& project_path, const QString& db_path);

} // namespace core
