#pragma once

#include <QString>

// The validation log logs/validation.log in the working folder: one line per message,
// "<UTC %Y-%m-%dT%H:%M:%SZ> - INFO - <message>", rotated before it would reach 1 MiB into
// validation.log.1.log and validation.log.2.log. Two channels write it through the one
// process-wide log writer (core/logging/log_file_writer.h), so any thread may call them: the
// validation run's, whose lines also go to the log console (standard error), and the attempt
// record's, whose lines go to the file only.
namespace validation::validation_log
{

inline constexpr qint64 MAX_BYTES = 1048576;
inline constexpr int BACKUP_COUNT = 2;

// The absolute paths of logs/validation.log and of the application's own logs/project_log.log.
QString log_file();
QString failure_log_file();

// Creates logs/ (one level) and the log file, and registers the rotation of the log (and no
// rotation for the failure log). False with `error` when the folder or the file cannot be made.
bool set_up(QString* error);

// "<UTC time> - INFO - <message>"
QString format_line(const QString& message);

// The run's channel: to the file, then to the log console. A line that cannot be written is
// reported on the log console and lost.
void write_run_line(const QString& message);

// The attempt record's channel: to the file only. False with `error` when the line was not written.
bool write_attempt_line(const QString& message, QString* error);

// Appends one line to the failure log, never rotated. False with `error` on failure.
bool append_failure_line(const QString& line, QString* error);

} // namespace validation::validation_log
