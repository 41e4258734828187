/*
 * Writes two kinds of log, the application's boot log and a per-project log, as UTC-stamped lines
 * that share one formatter. A record is formatted here, appended through the log file writer,
 * which handles rotation and open files, and in some cases copied to a console sink or the error
 * stream. Boot records go through one lazily created ApplicationLogger. Project records go to one
 * process-wide target path that each successful ProjectLogger construction repoints, so the logger
 * built last decides where the lines of all of them land. Failed appends are reported on the
 * console, exceptions lead to a fallback line written without rotation, and the noexcept free
 * functions swallow what is left.
 */
#include "core/logging/logging_manager.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/config/app_config.h"
#include "core/logging/held_boot_records.h"
#include "core/logging/log_file_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace core
{
namespace
{

const QString APP_LOGGER_NAME = QStringLiteral("ZEPRA.ApplicationLogger");
const QString PROJECT_LOGGER_NAME = QStringLiteral("ZEPRA.ProjectLogger");
// A row of 60 asterisks, framing the session start record in the boot log.
const QString SEPARATOR = QString(60, QLatin1Char('*'));

QMutex& sink_mutex()
{
    static QMutex mutex;
    return mutex;
}

LogConsoleSink& console_sink()
{
    static LogConsoleSink sink;
    return sink;
}

// Sends one line to the installed sink or, when there is none, to the error stream. Line and break
// go out in a single fwrite so that output of other threads does not split them.
void to_log_console(const QString& line)
{
    LogConsoleSink sink;
    {
        // The sink is copied under the lock but called after its release: the mutex is not
        // recursive, so a sink that itself logs to the console or installs another sink would
        // otherwise deadlock.
        QMutexLocker locker(&sink_mutex());
        sink = console_sink();
    }
    if (sink) {
        sink(line);
        return;
    }
    const QByteArray bytes = QString(line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A file output that cannot write reports it on the error stream and carries on, as a logging
// facility does; the caller's call still counts as done.
void report_output_failure(const QString& file, const QString& error)
{
    // Goes straight to the console and not through a log record, so a file that cannot be written
    // does not cause another attempt to write to it.
    to_log_console(QString("--- Logging error --- cannot write " + file + ": " + error));
}

// ---- boot log state
QMutex& boot_mutex()
{
    static QMutex mutex;
    return mutex;
}
// Guarded by boot_mutex(). Once set, the pointer is not reset, which is why
// get_application_logger() can hand out a reference that is used after the lock is gone.
std::unique_ptr<ApplicationLogger>& boot_instance()
{
    static std::unique_ptr<ApplicationLogger> instance;
    return instance;
}

// The line goes to the file, and to the console unless it was printed elsewhere already.
void boot_record(const ApplicationLogger& logger, LogLevel level, const QString& message, bool console = true)
{
    const QString line = UTCISO8601Formatter::format(clock::now(), level, APP_LOGGER_NAME, message);
    QString error;
    // A failed append comes back as false, not as an exception, so it is reported here and the
    // line still goes to the console below.
    if (!append_log_line(logger.boot_log_file, line, &error))
        report_output_failure(logger.boot_log_file, error);
    if (console)
        to_log_console(line);
}

// ---- project log state: the shared logger's file output, repointed by every construction
QMutex& setup_mutex()
{
    static QMutex mutex;
    return mutex;
}
QMutex& target_mutex()
{
    static QMutex mutex;
    return mutex;
}
// Path of the file that project_record() appends to, guarded by target_mutex(). Empty means no
// file output: before the first construction, or after one whose log file could not be opened.
QString& project_target()
{
    static QString target;
    return target;
}
QMutex& instance_mutex()
{
    static QMutex mutex;
    return mutex;
}
std::unique_ptr<ProjectLogger>& project_instance()
{
    static std::unique_ptr<ProjectLogger> instance;
    return instance;
}

QString project_line(LogLevel level, const QString& module, const QString& message)
{
    return UTCISO8601Formatter::format(clock::now(), level, QString(PROJECT_LOGGER_NAME + QLatin1Char('.') + module),
                                       message);
}

// Debug records are dropped, Info goes to the file only, Warning and above go to the file and the
// console. With an empty target, an Info record therefore leaves no trace.
void project_record(LogLevel level, const QString& module, const QString& message)
{
    if (level < LogLevel::Info)
        return;
    const QString line = project_line(level, module, message);
    QString target;
    {
        // Only the copy of the path is made under the lock, so a slow append does not hold up a
        // construction that wants to repoint the target.
        QMutexLocker locker(&target_mutex());
        target = project_target();
    }
    if (!target.isEmpty()) {
        QString error;
        if (!append_log_line(target, line, &error))
            report_output_failure(target, error);
    }
    if (level >= LogLevel::Warning)
        to_log_console(line);
}

// ---- verbosity setting, read again only when config.json changed
struct VerbosityCache
{
    bool valid = false;
    QString path;
    bool exists = false;
    qint64 mtime_ns = 0;
    qint64 size = 0;
    qint64 inode = 0;
    QString verbosity;
};

// Returns "normal" when the config file is missing, unreadable, not a JSON object or without the
// setting, and an empty string when the setting is not a string. Each call costs one stat; the
// file is parsed again only when path, existence, time, size or inode differ from the cached ones.
QString console_verbosity()
{
    static QMutex mutex;
    static VerbosityCache cache;
    const QString path = app_config_path();
    struct stat st;
    // The status is taken before the content is read. If the file changes in between, the cache
    // holds new content under the old status, and the next call sees the difference and reads
    // again; the reverse order could keep old content under the new status.
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    const qint64 mtime_ns = exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    const qint64 size = exists ? qint64(st.st_size) : 0;
    const qint64 inode = exists ? qint64(st.st_ino) : 0;
    QMutexLocker locker(&mutex);
    if (cache.valid && cache.path == path && cache.exists == exists && cache.mtime_ns == mtime_ns &&
        cache.size == size && cache.inode == inode)
        return cache.verbosity;
    QString verbosity = QStringLiteral("normal");
    if (exists) {
        const JsonReadResult read = read_app_config(path);
        if (read.ok() && read.value.is_object()) {
            const auto it = read.value.find(config_key::CONSOLE_VERBOSITY);
            if (it != read.value.end())
                verbosity = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        }
    }
    cache = {true, path, exists, mtime_ns, size, inode, verbosity};
    return verbosity;
}

} // namespace

// Ignores case but accepts no abbreviations or surrounding spaces: "Warning" is found, "warn"
// gives nullopt.
std::optional<LogLevel> log_level_from_name(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("debug"))
        return LogLevel::Debug;
    if (lower == QLatin1String("info"))
        return LogLevel::Info;
    if (lower == QLatin1String("warning"))
        return LogLevel::Warning;
    if (lower == QLatin1String("error"))
        return LogLevel::Error;
    if (lower == QLatin1String("critical"))
        return LogLevel::Critical;
    return std::nullopt;
}

QString log_level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("INFO");
}

QString UTCISO8601Formatter::formatTime(clock::TimePoint created, const QString& /*datefmt*/)
{
    return clock::utc_iso_millis(created);
}

// Yields "<UTC time> [INFO] ZEPRA.ApplicationLogger: BOOT: ..." for a boot record; a project
// record has its module appended to the logger name.
QString UTCISO8601Formatter::format(clock::TimePoint created, LogLevel level, const QString& logger_name,
                                    const QString& message)
{
    return QString(formatTime(created) + QStringLiteral(" [") + log_level_name(level) + QStringLiteral("] ") +
                   logger_name + QStringLiteral(": ") + message);
}

void log_console(const QString& line)
{
    to_log_console(line);
}

// Returns the previous sink so that the caller can put it back; an empty sink restores output to
// the error stream. A thread that copied the old sink just before the swap may still call it after
// this returns, so whatever that sink uses must live on for a while.
LogConsoleSink set_log_console_sink(LogConsoleSink sink)
{
    QMutexLocker locker(&sink_mutex());
    LogConsoleSink previous = std::move(console_sink());
    console_sink() = std::move(sink);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Boot log

ApplicationLogger::ApplicationLogger()
    : app_logs_dir(app_file(QStringLiteral("logs"))), boot_log_file(app_file(QStringLiteral("logs/boot_up.log")))
{
    // The folder must come first, since opening the file does not create it. Either step may
    // throw; then no instance is stored and the next get_application_logger() tries again.
    ensure_one_folder(app_logs_dir);
    ensure_log_file_open(boot_log_file);
}

void ApplicationLogger::log_boot_message(const QString& message)
{
    try {
        boot_record(*this, LogLevel::Info, QString("BOOT: " + message));
    } catch (const std::exception& e) {
        fallback_boot_log(message, error_text(e));
    }
}

void ApplicationLogger::log_boot_error(const QString& message)
{
    try {
        boot_record(*this, LogLevel::Error, QString("BOOT: " + message));
    } catch (const std::exception& e) {
        // The fallback line has no level field, so the level is put into the text.
        fallback_boot_log(QString("ERROR: " + message), error_text(e));
    }
}

void ApplicationLogger::log_boot_separator()
{
    try {
        const QString started = clock::utc_iso_seconds(clock::now());
        boot_record(*this, LogLevel::Info, QString("BOOT: " + SEPARATOR));
        boot_record(*this, LogLevel::Info, QString("BOOT: Application startup session started - " + started));
        boot_record(*this, LogLevel::Info, QString("BOOT: " + SEPARATOR));
    } catch (const std::exception& e) {
        fallback_boot_log(QString("SESSION START: " + SEPARATOR), error_text(e));
    }
}

// Last resort after an exception: skips the formatter and the rotation, and turns to the console
// when even this append fails.
void ApplicationLogger::fallback_boot_log(const QString& message, const QString& error)
{
    const QString line = QString(clock::utc_iso_seconds(clock::now()) + " [FALLBACK] BOOT: " + message +
                                 " (Logging error: " + error + ")");
    if (!append_log_line_no_rotation(boot_log_file, line))
        console(QString("CRITICAL: Cannot write boot log: " + message));
}

ApplicationLogger& get_application_logger()
{
    // Declared before the locker, so the thread is marked while it waits for the lock and until
    // after its release. A Qt message raised by the file calls during creation can then be
    // recognised with in_log_writer() and kept from asking for this same lock again.
    const LogWriterScope writing;
    QMutexLocker locker(&boot_mutex());
    if (!boot_instance())
        boot_instance() = std::make_unique<ApplicationLogger>();
    return *boot_instance();
}

void log_boot_message(const QString& message) noexcept
{
    try {
        get_application_logger().log_boot_message(message);
    } catch (...) {
    }
}

void log_boot_error(const QString& message) noexcept
{
    try {
        get_application_logger().log_boot_error(message);
    } catch (...) {
    }
}

void log_boot_separator() noexcept
{
    try {
        get_application_logger().log_boot_separator();
    } catch (...) {
    }
    // Stands outside the try and after the separator, so it runs even when the session header
    // could not be written.
    release_held_boot_records();
}

namespace logging_detail
{

void write_boot_record_to_file(LogLevel level, const QString& message) noexcept
{
    try {
        // The line gets the time of writing, not that of the original event. The record itself is
        // not echoed to the console, but a failed append is still reported there.
        boot_record(get_application_logger(), level, message, false);
    } catch (...) {
    }
}

QString boot_record_line(clock::TimePoint created, LogLevel level, const QString& message)
{
    return UTCISO8601Formatter::format(created, level, APP_LOGGER_NAME, message);
}

// Does not create the logger, so asking for the path makes neither folder nor file.
QString boot_log_path()
{
    {
        QMutexLocker locker(&boot_mutex());
        if (boot_instance())
            return boot_instance()->boot_log_file;
    }
    return app_file(QStringLiteral("logs/boot_up.log"));
}

} // namespace logging_detail

// ---------------------------------------------------------------------------------------------
// Project log

ProjectLogger::ProjectLogger(const QString& project_path_in)
    : project_path(project_path_in), logs_dir(QDir(project_path_in).filePath(QStringLiteral("logs"))),
      log_file(project_log_path(project_path_in))
{
    // Also rejects an empty path and a path that names a file, before anything is created or the
    // shared target is touched.
    if (!QFileInfo(project_path).isDir())
        throw std::runtime_error(QString("Project folder does not exist: " + project_path).toStdString());
    // Constructions run one at a time, so the target always matches the one that finished last.
    // target_mutex() is taken only for the assignment, which keeps logging threads from waiting on
    // the file work. If creating the folder throws, the earlier target stays in use.
    QMutexLocker setup(&setup_mutex());
    ensure_one_folder(logs_dir);
    // Records logged on other threads meanwhile still reach the earlier file; a file that cannot
    // be opened leaves the shared logger without a file output until a later construction.
    try {
        ensure_log_file_open(log_file);
    } catch (...) {
        QMutexLocker locker(&target_mutex());
        project_target().clear();
        throw;
    }
    QMutexLocker locker(&target_mutex());
    project_target() = log_file;
}

// Writes to the shared target, which is not necessarily this object's log_file: after loggers for
// A and then B are built, a line logged through A goes to B's file. An unknown level throws inside
// the try and so ends up as a fallback line that keeps the level as given.
void ProjectLogger::log(const QString& level, const QString& module, const QString& message)
{
    try {
        const std::optional<LogLevel> parsed = log_level_from_name(level);
        if (!parsed)
            throw std::invalid_argument(QString("Unknown log level: " + level).toStdString());
        project_record(*parsed, module, message);
    } catch (const std::exception& e) {
        fallback_log(level, module, message, error_text(e));
    }
}

void ProjectLogger::info(const QString& module, const QString& message)
{
    log(QStringLiteral("INFO"), module, message);
}

void ProjectLogger::warning(const QString& module, const QString& message)
{
    log(QStringLiteral("WARNING"), module, message);
}

void ProjectLogger::error(const QString& module, const QString& message)
{
    log(QStringLiteral("ERROR"), module, message);
}

void ProjectLogger::success(const QString& module, const QString& message)
{
    // There is no level for success; it is an Info record marked by a check mark, so it does not
    // reach the console.
    log(QStringLiteral("INFO"), module, QString(QString::fromUtf8("\u2705 ") + message));
}

// Unlike log(), appends to this object's own log_file, whatever the shared target is at the
// moment.
void ProjectLogger::fallback_log(const QString& level, const QString& module, const QString& message,
                                 const QString& original_error)
{
    const QString line = QString(clock::utc_iso_seconds(clock::now()) + " [" + level + "] " + module + ": " + message +
                                 " (Logging error: " + original_error + ")");
    if (!append_log_line_no_rotation(log_file, line))
        console(QString("CRITICAL: Cannot write log: " + message));
}

// Returns the last max_lines lines of the current file, without its backups. A missing file gives
// an empty string, while read errors come back as text in place of the content. They are checked
// before max_lines, so they show even for a limit of 0.
QString ProjectLogger::get_log_content(int max_lines) const
{
    QFile file(log_file);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return QString("Error reading log file: " + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString("Error reading log file: " + file.errorString());
    if (!is_valid_utf8(bytes))
        return QStringLiteral("Error reading log file: the file is not valid UTF-8");
    if (max_lines <= 0)
        return QString();
    QString text = QString::fromUtf8(bytes);
    // Pairs are replaced before single carriage returns; the other way round "\r\n" would become
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty())
        return text;
    // A final break makes split() add an empty last element that must not count as a line. For
    // "a\nb\nc\n" and max_lines 2 the split gives a, b, c and "", the last is removed, mid(1)
    // keeps b and c, and the result is "b\nc\n".
    const bool ends_with_break = text.endsWith(QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (ends_with_break)
        lines.removeLast();
    if (lines.size() > max_lines)
        lines = lines.mid(lines.size() - max_lines);
    QString result = lines.join(QLatin1Char('\n'));
    if (ends_with_break)
        result.append(QLatin1Char('\n'));
    return result;
}

void ProjectLogger::clear_old_logs(int days_to_keep)
{
    // The qint64 cast keeps the product from overflowing: 25 days are 2160000000 ms, more than a
    // 32-bit int holds. An entry modified exactly at the cutoff is kept.
    const QDateTime cutoff = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now().time_since_epoch()).count() -
        qint64(days_to_keep) * 24 * 60 * 60 * 1000);
    // QDir matches name filters without regard to case unless told otherwise; only names of the
    // exact pattern are set-aside logs.
    const QFileInfoList entries = QDir(logs_dir).entryInfoList(
        {QStringLiteral("project_log_*.log")},
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.fileTime(QFileDevice::FileModificationTime);
        if (!modified.isValid()) {
            // An entry that cannot be examined (a link to nothing, say) ends the pass like a
            // failed removal.
            const QString error = QString(entry.fileName() + ": cannot read its modification time");
            fallback_log(QStringLiteral("ERROR"), QStringLiteral("Logger"),
                         QString("Failed to cleanup old logs: " + error), error);
            return;
        }
        if (modified >= cutoff)
            continue;
        QFile file(entry.absoluteFilePath());
        if (!file.remove()) {
            const QString error = QString(entry.fileName() + ": " + file.errorString());
            fallback_log(QStringLiteral("ERROR"), QStringLiteral("Logger"),
                         QString("Failed to cleanup old logs: " + error), error);
            return;
        }
    }
}

// The path matters only for the first successful call; later calls return the existing instance
// whatever path they give. A constructor that throws leaves no instance, so a later call can try
// again.
ProjectLogger& get_project_logger(const std::optional<QString>& project_path)
{
    QMutexLocker locker(&instance_mutex());
    if (!project_instance()) {
        if (!project_path || project_path->isEmpty())
            throw std::runtime_error("No project folder given for the project logger");
        project_instance() = std::make_unique<ProjectLogger>(*project_path);
    }
    return *project_instance();
}

void log_message(const QString& level, const QString& module, const QString& message,
                 const std::optional<QString>& project_path) noexcept
{
    try {
        if (project_path && !project_path->isEmpty()) {
            // This temporary logger repoints the shared target, and the target stays there after
            // the object is gone: later records without a path go to this project's file too.
            ProjectLogger logger(*project_path);
            logger.log(level, module, message);
            return;
        }
        get_project_logger(project_path).log(level, module, message);
    } catch (...) {
    }
}

// Leaves the shared target alone and creates no folder, so it can write to a project without
// redirecting other records. If the logs folder is missing, the append fails and is reported on
// the console.
void log_project_record_to_file(const QString& project_path, LogLevel level, const QString& module,
                                const QString& message) noexcept
{
    if (level < LogLevel::Info || project_path.isEmpty())
        return;
    try {
        const QString file = project_log_path(project_path);
        QString error;
        if (!append_log_line(file, project_line(level, module, message), &error))
            report_output_failure(file, error);
    } catch (...) {
    }
}

void log_message_with_verbosity_filter(const QString& message, const QString& level)
{
    // Only the exact text "minimal" turns the filter on. It then drops the whole record, from the
    // file as well, when the message contains either word in any case, even inside a longer word.
    if (console_verbosity() == QLatin1String("minimal")) {
        const QString lower = message.toLower();
        if (lower.contains(QLatin1String("empty")) || lower.contains(QLatin1String("placeholder")))
            return;
    }
    log_message(level.toUpper(), QStringLiteral("Metadata"), message);
}

} // namespace core
