/*
 * Names the two log files in the working folder, prepares them and appends lines to them. set_up
 * comes first: it makes the folder, registers the rotation rules and creates the validation log.
 * After that the run's channel writes to file and console, while the attempt and failure channels
 * write to a file and hand any error back to the caller.
 */
#include "validation/run/validation_log.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace validation::validation_log
{

QString log_file()
{
    return core::work_file(QStringLiteral("logs/validation.log"));
}

QString failure_log_file()
{
    return core::work_file(QStringLiteral("logs/project_log.log"));
}

bool set_up(QString* error)
{
    const QString logs = core::work_file(QStringLiteral("logs"));
    // mkdir makes one level only, so the working folder itself must already exist.
    if (!QFileInfo(logs).isDir() && !QDir().mkdir(logs)) {
        if (error) {
            *error = QStringLiteral("Cannot create folder ") + logs;
        }
        return false;
    }
    // Registered once the folder exists, so the rules are keyed by the folder's real path.
    core::set_log_rotation(log_file(), {MAX_BYTES, BACKUP_COUNT, core::BackupNames::NumberedLog});
    core::set_log_rotation(failure_log_file(), {});
    // Opened for appending, which creates a missing file and keeps the lines of an existing one.
    // Nothing is written; the file closes again on return.
    QFile file(log_file());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error) {
            *error = QStringLiteral("Cannot open %1: %2").arg(log_file(), file.errorString());
        }
        return false;
    }
    return true;
}

QString format_line(const QString& message)
{
    return core::clock::utc_iso_seconds() + QStringLiteral(" - INFO - ") + message;
}

void write_run_line(const QString& message)
{
    // Formatted once, so that the file and the console show the same time.
    const QString line = format_line(message);
    QString error;
    if (!core::append_log_line(log_file(), line, &error)) {
        core::log_console(QStringLiteral("--- Logging error --- cannot write %1: %2").arg(log_file(), error));
    }
    core::log_console(line);
}

bool write_attempt_line(const QString& message, QString* error)
{
    return core::append_log_line(log_file(), format_line(message), error);
}

// The line goes out as given, without the time and level that format_line adds, so the caller puts
// its own stamp in.
bool append_failure_line(const QString& line, QString* error)
{
    return core::append_log_line(failure_log_file(), line, error);
}

} // namespace validation::validation_log
