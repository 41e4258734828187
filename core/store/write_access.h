#pragma once

#include "core/base/database.h"

#include <QString>

namespace core
{

// The one way into the open project's database for a user-started write: first the own-write
// check of the lock (no lock file, or a lock naming this process and host), then a read-write
// connection to an existing database (never created here). nullptr with `error` set to the lock
// refusal or the open failure.
Connection open_for_writing(const QString& project_path, const QString& db_path, QString* error = nullptr);
// The same on <project_path>/data/shots.db.
Connection open_for_writing(const QString& project_path, QString* error = nullptr);
// The same, throwing std::runtime_error with the refusal or the open failure instead of nullptr.
Connection open_for_writing_or_throw(const QString& project_path);
Connection open_for_writing_or_throw(const QString& project_path, const QString& db_path);

} // namespace core
