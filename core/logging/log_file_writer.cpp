#include "core/logging/log_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace core
{
namespace
{

constexpr qint64 PROJECT_LOG_MAX_BYTES = 5242880;
constexpr int PROJECT_LOG_BACKUPS = 10;
constexpr qint64 BOOT_LOG_MAX_BYTES = 1048576;
constexpr int BOOT_LOG_BACKUPS = 2;

// One lock for every log file: a line is a short append, and holding a single lock keeps the
// rotation of a file and the appends of all threads to it strictly ordered.
QMutex& writer_mutex()
{
    static QMutex mutex;
    return mutex;
}

thread_local int writer_depth = 0;

// The writer's lock, the calling thread marked as inside the writer while it holds it.
class WriterLock final
{
public:
    WriterLock() : m_locker(&writer_mutex()) {}
    Q_DISABLE_COPY_MOVE(WriterLock)

private:
    QMutexLocker<QMutex> m_locker;
    LogWriterScope m_scope;
};

QHash<QString, LogRotation>& rotation_rules()
{
    static QHash<QString, LogRotation> rules;
    return rules;
}

// The folder resolved through links (when it exists) joined with the file name, so two spellings
// of one file share one rule.
QString canonical_key(const QString& log_file_path)
{
    const QFileInfo info(log_file_path);
    const QString dir = info.absoluteDir().canonicalPath();
    if (dir.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QString(dir + QLatin1Char('/') + info.fileName());
}

LogRotation rotation_for_locked(const QString& key)
{
    const auto it = rotation_rules().constFind(key);
    if (it != rotation_rules().constEnd())
        return it.value();
    const QString name = QFileInfo(key).fileName();
    if (name == QLatin1String("project_log.log"))
        return {PROJECT_LOG_MAX_BYTES, PROJECT_LOG_BACKUPS};
    if (name == QLatin1String("boot_up.log"))
        return {BOOT_LOG_MAX_BYTES, BOOT_LOG_BACKUPS};
    return {};
}

bool replace_file(const QString& from, const QString& to, QString* error)
{
    if (QFile::exists(to) && !QFile::remove(to)) {
        if (error)
            *error = QString("Cannot remove " + to);
        return false;
    }
    if (!QFile::rename(from, to)) {
        if (error)
            *error = QString("Cannot rename " + from + " to " + to);
        return false;
    }
    return true;
}

QString backup_name(const QString& path, int number, BackupNames names)
{
    QString name = path + QLatin1Char('.') + QString::number(number);
    if (names == BackupNames::NumberedLog)
        name += QStringLiteral(".log");
    return name;
}

bool rotate_locked(const QString& path, const LogRotation& rule, QString* error)
{
    for (int n = rule.backup_count - 1; n >= 1; --n) {
        const QString source = backup_name(path, n, rule.backup_names);
        if (QFile::exists(source) && !replace_file(source, backup_name(path, n + 1, rule.backup_names), error))
            return false;
    }
    return replace_file(path, backup_name(path, 1, rule.backup_names), error);
}

// A log file held open between lines, so that a line costs one status read of its path and one
// write. The file stays in use while its path still names it (the same device and inode); one
// renamed, removed or replaced behind the writer's back (by the user, another program, a test) is
// closed, and its path opened again, as for a first line.
struct OpenLog
{
    QString path; // as the caller spells it
    QString key;  // canonical_key(path): its rotation rule
    std::unique_ptr<QFile> file;
    dev_t device = 0;
    ino_t inode = 0;
    std::chrono::steady_clock::time_point last_line;
};

// A file that got no line for this long is closed at the next line written to any log, so the
// writer does not keep holding the log of a project closed meanwhile.
constexpr std::chrono::seconds IDLE_CLOSE{10};

// Closed at exit with the rest of the process's static objects.
std::vector<OpenLog>& open_logs()
{
    static std::vector<OpenLog> logs;
    return logs;
}

bool status_of(const QString& path, struct stat* status)
{
    return ::stat(QFile::encodeName(path).constData(), status) == 0;
}

void close_idle_locked(std::chrono::steady_clock::time_point now)
{
    std::erase_if(open_logs(), [now](const OpenLog& log) { return now - log.last_line >= IDLE_CLOSE; });
}

void close_locked(const QString& path)
{
    std::erase_if(open_logs(), [&path](const OpenLog& log) { return log.path == path; });
}

// The open file of `path`, when it still is the file that the path names (`status`, or none
// when the path names nothing); else the stale one is closed and nullptr returned.
OpenLog* still_open_locked(const QString& path, const struct stat* status)
{
    std::vector<OpenLog>& logs = open_logs();
    const auto it = std::find_if(logs.begin(), logs.end(), [&path](const OpenLog& log) { return log.path == path; });
    if (it == logs.end())
        return nullptr;
    if (status && status->st_dev == it->device && status->st_ino == it->inode)
        return &*it;
    logs.erase(it);
    return nullptr;
}

// Opens the file for appending and keeps it, closing the one unused longest when
// LOG_FILES_KEPT_OPEN are open already.
OpenLog* open_locked(const QString& path, std::chrono::steady_clock::time_point now, QString* error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file->errorString();
        return nullptr;
    }
    struct stat status;
    if (::fstat(file->handle(), &status) != 0) {
        if (error)
            *error = QString("Cannot read the status of " + path);
        return nullptr;
    }
    std::vector<OpenLog>& logs = open_logs();
    if (logs.size() >= std::size_t(LOG_FILES_KEPT_OPEN)) {
        logs.erase(std::min_element(logs.begin(), logs.end(),
                                    [](const OpenLog& a, const OpenLog& b) { return a.last_line < b.last_line; }));
    }
    logs.push_back({path, canonical_key(path), std::move(file), status.st_dev, status.st_ino, now});
    return &logs.back();
}

bool append_locked(const QString& path, const QString& line, bool may_rotate, QString* error)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    const auto now = std::chrono::steady_clock::now();
    close_idle_locked(now);
    struct stat status;
    const bool exists = status_of(path, &status);
    OpenLog* open = still_open_locked(path, exists ? &status : nullptr);
    if (may_rotate) {
        const LogRotation rule = rotation_for_locked(open ? open->key : canonical_key(path));
        if (rule.max_bytes > 0 && rule.backup_count > 0) {
            const qint64 size = exists && S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
            // An empty file is never set aside, even for a line longer than the limit.
            if (size > 0 && size + bytes.size() >= rule.max_bytes) {
                close_locked(path); // the line goes to the new file
                open = nullptr;
                if (!rotate_locked(path, rule, error))
                    return false;
            }
        }
    }
    if (!open && !(open = open_locked(path, now, error)))
        return false;
    open->last_line = now;
    if (open->file->write(bytes) != bytes.size()) {
        if (error)
            *error = open->file->errorString();
        close_locked(path); // the next line opens the file again
        return false;
    }
    return true;
}

} // namespace

LogWriterScope::LogWriterScope()
{
    ++writer_depth;
}

LogWriterScope::~LogWriterScope()
{
    --writer_depth;
}

bool in_log_writer()
{
    return writer_depth > 0;
}

QString project_log_path(const QString& project_path)
{
    return QDir(project_path).filePath(QStringLiteral("logs/project_log.log"));
}

void set_log_rotation(const QString& log_file_path, LogRotation rotation)
{
    const WriterLock lock;
    rotation_rules().insert(canonical_key(log_file_path), rotation);
}

LogRotation log_rotation_for(const QString& log_file_path)
{
    const WriterLock lock;
    return rotation_for_locked(canonical_key(log_file_path));
}

bool append_log_line(const QString& log_file_path, const QString& line, QString* error)
{
    const WriterLock lock;
    return append_locked(log_file_path, line, true, error);
}

bool append_log_line_no_rotation(const QString& log_file_path, const QString& line, QString* error)
{
    const WriterLock lock;
    return append_locked(log_file_path, line, false, error);
}

void ensure_one_folder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        throw std::runtime_error(
            QString("Cannot create folder " + folder + ": a file of that name exists").toStdString());
    if (!QDir().mkdir(folder))
        throw std::runtime_error(QString("Cannot create folder " + folder).toStdString());
}

void ensure_log_file_open(const QString& path)
{
    const WriterLock lock;
    const auto now = std::chrono::steady_clock::now();
    close_idle_locked(now);
    struct stat status;
    const bool exists = status_of(path, &status);
    if (OpenLog* open = still_open_locked(path, exists ? &status : nullptr)) {
        open->last_line = now;
        return;
    }
    QString error;
    if (!open_locked(path, now, &error))
        throw std::runtime_error(QString("Cannot open log file " + path + ": " + error).toStdString());
}

void close_log_files()
{
    const WriterLock lock;
    open_logs().clear();
}

} // namespace core
