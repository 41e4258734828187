#pragma once

#include "core/base/clock.h"

#include <QString>

#include <functional>
#include <optional>

// The boot log (logs/boot_up.log beside the program) and the project log
// (<project>/logs/project_log.log): one line per message,
//   "<YYYY-MM-DDTHH:MM:SS.mmmZ> [<LEVEL>] <logger name>: <message>"
// with size rotation into numbered backups (core/logging/log_file_writer.h). Safe to call from any
// thread; nothing is created until the first call.
namespace core
{

enum class LogLevel {
    Debug = 10,
    Info = 20,
    Warning = 30,
    Error = 40,
    Critical = 50,
};

// "debug", "info", "warning", "error", "critical" in any case; std::nullopt for any other name.
std::optional<LogLevel> log_level_from_name(const QString& name);
// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"
QString log_level_name(LogLevel level);

// The time stamp and line form shared by the boot log and the project log.
class UTCISO8601Formatter final
{
public:
    // The time in UTC with milliseconds cut (never rounded) and one "Z". The date format is ignored.
    static QString formatTime(clock::TimePoint created, const QString& datefmt = QString());
    static QString format(clock::TimePoint created, LogLevel level, const QString& logger_name, const QString& message);
};

// Where console records of the loggers go (standard error by default); tests capture them.
using LogConsoleSink = std::function<void(const QString& line)>;
LogConsoleSink set_log_console_sink(LogConsoleSink sink);
// Writes one formatted record line there, as the loggers' console output does.
void log_console(const QString& line);

// ---------------------------------------------------------------------------------------------
// Boot log

// The application logger "ZEPRA.ApplicationLogger": INFO and above to logs/boot_up.log (1 MiB,
// 2 backups) and to the console.
class ApplicationLogger final
{
public:
    // Creates the logs folder (one level) and opens boot_up.log; throws std::runtime_error when
    // either fails.
    ApplicationLogger();

    QString app_logs_dir;
    QString boot_log_file;

    void log_boot_message(const QString& message);
    void log_boot_separator();
    void log_boot_error(const QString& message);
    // One line straight into boot_up.log, without rotation and without the console.
    void fallback_boot_log(const QString& message, const QString& error);
};

// The one application logger, created on first use; throws what the creation throws.
ApplicationLogger& get_application_logger();

// Never throw and never report a failure to the caller.
void log_boot_message(const QString& message) noexcept;
void log_boot_error(const QString& message) noexcept;
void log_boot_separator() noexcept;
// One record into boot_up.log alone, not on the console: for a message printed elsewhere already.
// Records below INFO are dropped, as the boot log's level says. Never throws.
void log_boot_record_to_file(LogLevel level, const QString& message) noexcept;
// From now until the next separator, records of log_boot_record_to_file wait and are written right
// after that separator's three lines (at most MAX_HELD_BOOT_RECORDS of them; later ones are
// dropped): the program sets this before its application object exists, whose own warnings would
// otherwise stand before the run's separator and read as the end of the run before. The records
// carry the time at which they are written. A run that ends before its separator keeps them too:
// release_held_boot_records() at the program's end and on Qt's fatal message (qt_message_log.h),
// and while the hold lasts a termination or crash signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL; not those ignored) first appends them to boot_up.log,
// stamped with the time they were raised, and then takes the course it had before.
inline constexpr int MAX_HELD_BOOT_RECORDS = 200;
void hold_boot_records_until_separator() noexcept;
// Writes the held records at once and holds no more (at the program's end, when no separator came,
// and before Qt ends the program on a fatal message); the signals are given back.
void release_held_boot_records() noexcept;

// ---------------------------------------------------------------------------------------------
// Project log

// A handle on the shared logger "ZEPRA.ProjectLogger": records go through per-module child
// loggers ("ZEPRA.ProjectLogger.<module>"); INFO and above reach project_log.log (5 MiB, 10
// backups), WARNING and above also the console. Every construction points the shared logger at
// its own project's file, so the newest construction decides where records of all handles go.
class ProjectLogger final
{
public:
    // Creates <project>/logs (one level; the project folder must exist) and opens the log file;
    // throws std::runtime_error when either fails.
    explicit ProjectLogger(const QString& project_path);

    QString project_path;
    QString logs_dir;
    QString log_file;

    // `level` is a level name in any case; a name that is no level gives a fallback line.
    void log(const QString& level, const QString& module, const QString& message);
    void info(const QString& module, const QString& message);
    void warning(const QString& module, const QString& message);
    void error(const QString& module, const QString& message);
    // An INFO record whose message is "✅ " + message.
    void success(const QString& module, const QString& message);
    // One line straight into this handle's own log file, without rotation and without the console.
    void fallback_log(const QString& level, const QString& module, const QString& message,
                      const QString& original_error);
    // The last `max_lines` lines of this handle's log file (line ends as LF); the empty text for a
    // missing file; "Error reading log file: <error>" for an unreadable one or invalid UTF-8.
    QString get_log_content(int max_lines = 1000) const;
    // Deletes "project_log_*.log" files in logs_dir last modified before the cut-off.
    void clear_old_logs(int days_to_keep = 30);
};

// The one project logger of the process, created from the first folder given; later arguments
// are ignored. Throws std::runtime_error when it does not exist yet and cannot be created (also
// when no folder is given).
ProjectLogger& get_project_logger(const std::optional<QString>& project_path = std::nullopt);

// Logs one record; with a project folder through a handle made for this call (which repoints the
// shared logger), otherwise through the single project logger. Never throws; without a logger the
// message is dropped.
void log_message(const QString& level, const QString& module, const QString& message,
                 const std::optional<QString>& project_path = std::nullopt) noexcept;

// One record of the child logger of `module` into <project>/logs/project_log.log alone, not on the
// console (a message printed elsewhere already); records below INFO are dropped. Leaves the shared
// logger's file as it is. Never throws.
void log_project_record_to_file(const QString& project_path, LogLevel level, const QString& module,
                                const QString& message) noexcept;

// The metadata loader's entry: with console_verbosity "minimal" in the application config.json,
// messages containing "empty" or "placeholder" (any case) are dropped; the rest are logged under
// the module "Metadata" with the level in upper case. The setting is read again whenever the file
// changed.
void log_message_with_verbosity_filter(const QString& message, const QString& level = QStringLiteral("info"));

} // namespace core
