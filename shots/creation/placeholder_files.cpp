/*
 * Creates or touches single placeholder files, and removes again what a CreatedMedia object was
 * told about. The object only knows the paths its owner recorded, so each created file or folder
 * must be added to it to be taken back.
 */
#include "shots/creation/placeholder_files.h"

#include "core/base/safe_paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace shots
{

bool ensure_placeholder_file(const QString& path, bool* created, QString* error)
{
    if (created) {
        *created = false;
    }
    const QFileInfo info(path);
    // Tested before exists(), which follows links and would report a link with a lost target as
    // absent.
    if (info.isSymLink()) {
        if (error) {
            *error = QStringLiteral("a symbolic link stands in its place");
        }
        return false;
    }
    if (info.exists()) {
        QFile file(path);
        // ReadWrite does not truncate, so the content survives, and setFileTime needs an open
        // file.
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime)) {
            if (error) {
                *error = file.errorString();
            }
            return false;
        }
        return true;
    }
    QFile file(path);
    // NewOnly makes the open fail if a file appeared since the check above, instead of emptying
    // it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    file.close();
    if (created) {
        *created = true;
    }
    return true;
}

bool CreatedMedia::remove_all(QString* error)
{
    bool ok = true;
    for (auto it = m_files.crbegin(); it != m_files.crend(); ++it) {
        if (QFileInfo::exists(*it) && !QFile::remove(*it)) {
            ok = false;
            if (error) {
                *error = QStringLiteral("cannot remove %1").arg(*it);
            }
        }
    }
    for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it) {
        QString folder_error;
        if (QFileInfo::exists(*it) && !core::remove_tree_no_follow(*it, &folder_error)) {
            ok = false;
            if (error) {
                *error = folder_error;
            }
        }
    }
    // The lists are cleared even after a failed removal, so a second call finds nothing to do and
    // returns true.
    forget();
    return ok;
}

void CreatedMedia::forget()
{
    m_folders.clear();
    m_files.clear();
}

} // namespace shots
