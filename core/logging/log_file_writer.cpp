#include "core/logging/log_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <stdexcept>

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

bool append_locked(const QString& path, const QString& line, bool may_rotate, QString* error)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    if (may_rotate) {
        const LogRotation rule = rotation_for_locked(canonical_key(path));
        if (rule.max_bytes > 0 && rule.backup_count > 0) {
            const QFileInfo info(path);
            const qint64 size = info.isFile() ? info.size() : 0;
            // An empty file is never set aside, even for a line longer than the limit.
            if (size > 0 && size + bytes.size() >= rule.max_bytes && !rotate_locked(path, rule, error))
                return false;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString project_log_path(const QString& project_path)
{
    return QDir(project_path).filePath(QStringLiteral("logs/project_log.log"));
}

void set_log_rotation(const QString& log_file_path, LogRotation rotation)
{
    QMutexLocker locker(&writer_mutex());
    rotation_rules().insert(canonical_key(log_file_path), rotation);
}

LogRotation log_rotation_for(const QString& log_file_path)
{
    QMutexLocker locker(&writer_mutex());
    return rotation_for_locked(canonical_key(log_file_path));
}

bool append_log_line(const QString& log_file_path, const QString& line, QString* error)
{
    QMutexLocker locker(&writer_mutex());
    return append_locked(log_file_path, line, true, error);
}

bool append_log_line_no_rotation(const QString& log_file_path, const QString& line, QString* error)
{
    QMutexLocker locker(&writer_mutex());
    return append_locked(log_file_path, line, false, error);
}

void ensure_one_folder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        throw std::runtime_error(QString("Cannot create folder " + folder + ": a file of that name exists").toStdString());
    if (!QDir().mkdir(folder))
        throw std::runtime_error(QString("Cannot create folder " + folder).toStdString());
}

void ensure_log_file_open(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QString("Cannot open log file " + path + ": " + file.errorString()).toStdString());
}

} // namespace core
