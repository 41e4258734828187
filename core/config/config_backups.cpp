#include "core/config/config_backups.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/config/config_state.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>

namespace core
{

namespace
{

const char* const BACKUP_FOLDER = "config_backups";
const char* const CONFIG_TEMPLATE = "templates/config.json.backup-template";
const char* const PROJECT_TEMPLATE = "templates/project_default";

class RecoveryError : public std::runtime_error
{
public:
    explicit RecoveryError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString last_component(const QString& text)
{
    const QStringList parts = QDir::fromNativeSeparators(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Reads a JSON object; throws RecoveryError with the reader's description otherwise.
Json read_object(const QString& path)
{
    const JsonReadResult read = read_json_file(path);
    if (!read.ok()) {
        throw RecoveryError(read.error);
    }
    if (!read.value.is_object()) {
        throw RecoveryError(QStringLiteral("'%1' does not hold a JSON object").arg(QFileInfo(path).fileName()));
    }
    return read.value;
}

// Replaces config.json by the template's object with project_path set (in place when present,
// else last); throws on failure.
void write_with_project_path(Json config, const QString& project_folder)
{
    config[config_key::PROJECT_PATH] = to_std(absolute_config_path(project_folder));
    QString error;
    if (!write_app_config(config, &error, work_config_path())) {
        throw RecoveryError(error);
    }
}

void recovery_failed(const QString& error)
{
    dialogs::critical(nullptr, QStringLiteral("Recovery Failed"), QStringLiteral("Error during recovery: ") + error);
}

// Copies the template tree into `target`, keeping each file's modification time. Files already
// present in the target are kept as they are (an existing project is never overwritten).
void copy_template_tree(const QString& source, const QString& target)
{
    const QDir source_dir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QFileInfo info = it.fileInfo();
        const QString to = QDir(target).filePath(source_dir.relativeFilePath(from));
        if (info.isDir()) {
            if (!QDir().mkpath(to)) {
                throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(to));
            }
            continue;
        }
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            continue;
        }
        if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(QFileInfo(to).absolutePath()));
        }
        QFile file(from);
        if (!file.copy(to)) {
            throw RecoveryError(QStringLiteral("Cannot copy '%1' to '%2': %3").arg(from, to, file.errorString()));
        }
        QFile copied(to);
        if (copied.open(QIODevice::ReadWrite)) {
            copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        }
    }
}

} // namespace

std::optional<QString> backup_config_file()
{
    const QString config = work_config_path();
    if (!QFileInfo::exists(config)) {
        return std::nullopt;
    }
    try {
        const QDir working(working_dir());
        const QString folder = QString::fromLatin1(BACKUP_FOLDER);
        if (!QFileInfo(working.filePath(folder)).isDir() && !working.mkdir(folder)) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(working.filePath(folder)));
        }
        const QString relative = folder + QStringLiteral("/config_backup_") + clock::local_stamp() +
                                 QStringLiteral(".json");
        QFile source(config);
        if (!source.open(QIODevice::ReadOnly)) {
            throw RecoveryError(source.errorString());
        }
        const QByteArray bytes = source.readAll();
        source.close();
        const QString target = working.filePath(relative);
        QString error;
        if (!write_file_atomic(target, bytes, &error)) {
            throw RecoveryError(error);
        }
        QFile::setPermissions(target, QFile::permissions(config));
        return QDir::toNativeSeparators(relative);
    } catch (const std::exception& e) {
        console(QStringLiteral("Warning: Could not backup config file: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void cleanup_old_config_backups(int retention_days)
{
    try {
        const QString folder = work_file(QString::fromLatin1(BACKUP_FOLDER));
        if (!QFileInfo::exists(folder)) {
            return;
        }
        const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now().time_since_epoch());
        const qint64 cutoff_ms = now_ms.count() - qint64(retention_days) * 24 * 60 * 60 * 1000;
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                             QDir::System,
                                                         QDir::NoSort);
        int deleted = 0;
        for (const QString& name : names) {
            if (name.size() < 19 || !name.startsWith(QLatin1String("config_backup_")) ||
                !name.endsWith(QLatin1String(".json"))) {
                continue;
            }
            const QString path = QDir(folder).filePath(name);
            const QString shown = QDir::toNativeSeparators(QString::fromLatin1(BACKUP_FOLDER) + QLatin1Char('/') + name);
            const QFileInfo info(path);
            const QDateTime modified = info.lastModified();
            if (!modified.isValid()) {
                console(QStringLiteral("Warning: Could not delete old config backup %1: cannot read its times").arg(shown));
                continue;
            }
            if (modified.toMSecsSinceEpoch() >= cutoff_ms) {
                continue;
            }
            if (info.isDir() && !info.isSymLink()) {
                console(QStringLiteral("Warning: Could not delete old config backup %1: Is a directory").arg(shown));
                continue;
            }
            QFile file(path);
            if (!file.remove()) {
                console(QStringLiteral("Warning: Could not delete old config backup %1: %2").arg(shown, file.errorString()));
                continue;
            }
            ++deleted;
            console(QStringLiteral("Deleted old config backup: ") + name);
        }
        if (deleted > 0) {
            console(QStringLiteral("🧹 Cleaned up %1 old config_backup files (> %2 days)").arg(deleted).arg(retention_days));
        }
    } catch (const std::exception& e) {
        console(QStringLiteral("Warning: Could not clean up old config backups: ") + QString::fromUtf8(e.what()));
    }
}

QString absolute_config_path(const QString& path)
{
    QString absolute = QDir::cleanPath(QDir(working_dir()).absoluteFilePath(QDir::fromNativeSeparators(path)));
    // Resolve symbolic links in the longest part of the path that exists.
    QString existing = absolute;
    QStringList rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing) {
            break;
        }
        rest.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonical.isEmpty()) {
        absolute = rest.isEmpty() ? canonical : QDir(canonical).filePath(rest.join(QLatin1Char('/')));
        absolute = QDir::cleanPath(absolute);
    }
    return QDir::toNativeSeparators(absolute);
}

bool update_config_project_path(const QString& project_path)
{
    backup_config_file();
    QString error;
    if (write_app_config_member(config_key::PROJECT_PATH, to_std(absolute_config_path(project_path)), &error,
                                work_config_path())) {
        return true;
    }
    console(QStringLiteral("Error updating config: ") + error);
    return false;
}

bool apply_config_template(const QString& target_location)
{
    backup_config_file();
    cleanup_old_config_backups(30);
    const QString template_path = work_file(QString::fromLatin1(CONFIG_TEMPLATE));
    if (!QFileInfo::exists(template_path)) {
        console(QStringLiteral("Error: Config template not found"));
        return false;
    }
    try {
        Json config = read_object(template_path);
        const QString name = last_component(target_location);
        // A folder that already holds a project is taken as it is, whatever its name: pointing at
        // its (missing) project_default sub-folder would lose the project the user just chose.
        const bool container = !is_valid_zepra_project(target_location) &&
                               (name.isEmpty() || name == QLatin1String("Documents") ||
                                name == QLatin1String("ZEPRA Projects") || name == QLatin1String("Desktop"));
        const QString folder = container ? QDir(QDir::fromNativeSeparators(target_location))
                                               .filePath(QString::fromLatin1(DEFAULT_PROJECT_FOLDER))
                                         : target_location;
        write_with_project_path(std::move(config), folder);
        return true;
    } catch (const std::exception& e) {
        recovery_failed(QString::fromUtf8(e.what()));
        return false;
    }
}

bool apply_full_template(const QString& target_location)
{
    backup_config_file();
    cleanup_old_config_backups(30);
    try {
        const QString folder = QDir(QDir(working_dir()).absoluteFilePath(QDir::fromNativeSeparators(target_location)))
                                   .filePath(QString::fromLatin1(DEFAULT_PROJECT_FOLDER));
        if (!QDir().mkpath(folder)) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)));
        }
        const QString project_template = work_file(QString::fromLatin1(PROJECT_TEMPLATE));
        if (QFileInfo::exists(project_template)) {
            copy_template_tree(project_template, folder);
            console(QStringLiteral("Copied project template to: ") + QDir::toNativeSeparators(folder));
        }
        const QString template_path = work_file(QString::fromLatin1(CONFIG_TEMPLATE));
        if (!QFileInfo::exists(template_path)) {
            console(QStringLiteral("Error: Config template not found"));
            return false;
        }
        write_with_project_path(read_object(template_path), folder);
        console(QStringLiteral("Applied full template to: ") + target_location);
        return true;
    } catch (const std::exception& e) {
        recovery_failed(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace core
