#pragma once

#include <QString>

namespace core
{

// One process-wide, thread-safe writer per log file (keyed by its canonical path). It owns the
// file's rotation, so every part of the program that appends lines to a log goes through it.
// It keeps the files it writes open between lines (at most LOG_FILES_KEPT_OPEN, each closed once
// it got no line for ten seconds, all at exit) and reads the status of a file's path before each
// line: a file grown, emptied, renamed, removed or replaced by someone else is seen at once.

// "<project>/logs/project_log.log"
QString project_log_path(const QString& project_path);

// How backups are named: "<file>.1", "<file>.2", ... or "<file>.1.log", "<file>.2.log", ...
enum class BackupNames {
    Numbered,
    NumberedLog,
};

// Size rotation of one log file: before a line is written, when the file (a regular file that is
// not empty) plus the line with its line break would reach `max_bytes`, the file becomes backup 1
// (older backups move up by one, the last is dropped) and the line starts a new file. A file
// named "project_log.log" rotates at 5 MiB with 10 backups and "boot_up.log" at 1 MiB with 2
// backups unless a rule is set for it here; other files do not rotate.
struct LogRotation
{
    qint64 max_bytes = 0; // 0: never rotate
    int backup_count = 0; // 0: never rotate either
    BackupNames backup_names = BackupNames::Numbered;
};
void set_log_rotation(const QString& log_file_path, LogRotation rotation);
LogRotation log_rotation_for(const QString& log_file_path);

// Appends one line (a line break is added) to the log file, rotating it first when the rotation
// registered for that file asks for it. Returns false (and fills `error`) when the write failed.
bool append_log_line(const QString& log_file_path, const QString& line, QString* error = nullptr);

// Creates one folder level below an existing parent; an existing folder is accepted. Throws
// std::runtime_error when the folder cannot be made (a missing parent, a file of that name).
void ensure_one_folder(const QString& folder);
// Opens (and creates) the log file for appending, to find out at set-up that it can be written,
// and keeps it open for the lines to come; throws std::runtime_error when it cannot.
void ensure_log_file_open(const QString& path);

// How many log files the writer keeps open at most.
inline constexpr int LOG_FILES_KEPT_OPEN = 8;
// Closes the files the writer keeps open; the next line to each opens it again.
void close_log_files();

// The same without rotating (fallback lines written after a failed logging call).
bool append_log_line_no_rotation(const QString& log_file_path, const QString& line, QString* error = nullptr);

// Marks the calling thread as inside a log writer for its lifetime (scopes nest): the writer's
// own calls and the boot logger's creation, which hold a lock no second line may wait for.
class LogWriterScope final
{
public:
    LogWriterScope();
    ~LogWriterScope();
    Q_DISABLE_COPY_MOVE(LogWriterScope)
};
// True inside a LogWriterScope on the calling thread: a Qt message that a file call of the writer
// raises there must not be written to a log.
bool in_log_writer();

} // namespace core
