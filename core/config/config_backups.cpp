/*
 * Copies config.json into a backup folder, prunes old copies by their modification time and points
 * project_path at another folder. The path update takes a backup first, so the copy holds the
 * state before the change, then makes the path absolute and writes that one member. Pruning is a
 * separate call that the other functions here do not make. A failed copy or write is printed and
 * shown in the return value, while pruning only prints.
 */
#include "core/config/config_backups.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/config/config_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>

namespace core
{

namespace
{

const char* const BACKUP_FOLDER = "config_backups";

// Carries a Qt error text as a std::exception, so the failing steps of the copy share one catch
// block.
class RecoveryError : public std::runtime_error
{
public:
    explicit RecoveryError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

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
        // mkdir creates a single level, which is enough because the folder lies directly in the
        // working folder.
        if (!QFileInfo(working.filePath(folder)).isDir() && !working.mkdir(folder)) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(working.filePath(folder)));
        }
        const QString relative =
            folder + QStringLiteral("/config_backup_") + clock::local_stamp() + QStringLiteral(".json");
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
        // Asks for the permissions of config.json on the copy; the result is not checked, so the
        // backup counts as made either way.
        QFile::setPermissions(target, QFile::permissions(config));
        return QDir::toNativeSeparators(relative);
    } catch (const std::exception& e) {
        console(QStringLiteral("Warning: Could not backup config file: ") + error_text(e));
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
        // The product is computed in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int
        // can hold.
        const qint64 cutoff_ms = now_ms.count() - qint64(retention_days) * 24 * 60 * 60 * 1000;
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        int deleted = 0;
        for (const QString& name : names) {
            // 19 is the 14 characters of the prefix plus the 5 of the suffix. Other entries in the
            // folder are left alone, whatever their age.
            if (name.size() < 19 || !name.startsWith(QLatin1String("config_backup_")) ||
                !name.endsWith(QLatin1String(".json"))) {
                continue;
            }
            const QString path = QDir(folder).filePath(name);
            const QString shown =
                QDir::toNativeSeparators(QString::fromLatin1(BACKUP_FOLDER) + QLatin1Char('/') + name);
            const QFileInfo info(path);
            const QDateTime modified = info.lastModified();
            // An entry whose age is unknown is kept, and the loop goes on with the next one.
            if (!modified.isValid()) {
                console(
                    QStringLiteral("Warning: Could not delete old config backup %1: cannot read its times").arg(shown));
                continue;
            }
            // An entry exactly at the cutoff stays; only a strictly older one is deleted.
            if (modified.toMSecsSinceEpoch() >= cutoff_ms) {
                continue;
            }
            // A real folder with a matching name is reported and kept, while a link to a folder
            // goes on to the removal below.
            if (info.isDir() && !info.isSymLink()) {
                console(QStringLiteral("Warning: Could not delete old config backup %1: Is a directory").arg(shown));
                continue;
            }
            QFile file(path);
            if (!file.remove()) {
                console(QStringLiteral("Warning: Could not delete old config backup %1: %2")
                            .arg(shown, file.errorString()));
                continue;
            }
            ++deleted;
            console(QStringLiteral("Deleted old config backup: ") + name);
        }
        if (deleted > 0) {
            console(QStringLiteral("🧹 Cleaned up %1 old config_backup files (> %2 days)")
                        .arg(deleted)
                        .arg(retention_days));
        }
    } catch (const std::exception& e) {
        console(QStringLiteral("Warning: Could not clean up old config backups: ") + error_text(e));
    }
}

QString absolute_config_path(const QString& path)
{
    QString absolute = QDir::cleanPath(QDir(working_dir()).absoluteFilePath(QDir::fromNativeSeparators(path)));
    // Resolve symbolic links in the longest part of the path that exists.
    QString existing = absolute;
    QStringList rest;
    // Climbs to the nearest existing ancestor, collecting the missing names in order. With /w/p a
    // link to /d/p, the path /w/p/new/x stops at /w/p with rest [new, x] and becomes /d/p/new/x.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        // The root is its own parent, so without this check a root that does not exist would loop
        // forever.
        if (parent == existing) {
            break;
        }
        rest.prepend(info.fileName());
        existing = parent;
    }
    // An empty canonical path means nothing could be resolved; the cleaned absolute text is then
    // used as it is.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonical.isEmpty()) {
        absolute = rest.isEmpty() ? canonical : QDir(canonical).filePath(rest.join(QLatin1Char('/')));
        absolute = QDir::cleanPath(absolute);
    }
    return QDir::toNativeSeparators(absolute);
}

bool update_config_project_path(const QString& project_path)
{
    // The result is ignored on purpose of the flow: a failed backup prints its warning and the
    // update still goes ahead.
    backup_config_file();
    QString error;
    if (write_app_config_member(config_key::PROJECT_PATH, to_std(absolute_config_path(project_path)), &error,
                                work_config_path())) {
        return true;
    }
    console(QStringLiteral("Error updating config: ") + error);
    return false;
}

} // namespace core
