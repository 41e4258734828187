#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The project log's entries of the File menu's file operations: "[<UTC time, microseconds>]
// [INFO] <text>" lines with the recorded file's path relative to the project folder, appended
// through the shared project-log writer (which owns the file's rotation). Best effort: a failure
// is returned, never thrown, and the recorded file is not touched.
namespace project::exports
{

// The lines of one entry, all with the same time stamp: appended in one write, so they land in
// one file. False with `error` when `logs` cannot be made (only that one folder is created, never
// the project folder), a recorded file does not lie below the project folder, or the write fails.
bool append_file_operation_entry(const QString& project_path, const QStringList& texts, QString* error);

// The recorded file's path below the project folder, in native form; no value when it does not
// lie below it (leading components compared, nothing resolved).
std::optional<QString> path_below_project(const QString& project_path, const QString& file_path);

// "Database backup created: <relative path>"
bool log_database_backup(const QString& project_path, const QString& backup_path, QString* error);
// The four-part entry of a table export (start, count, one line per file, completion).
bool log_csv_export(const QString& project_path, const QStringList& exported_files, QString* error);
// "Starred takes export completed: <relative path>"
bool log_starred_takes_export(const QString& project_path, const QString& exported_file, QString* error);

} // namespace project::exports
