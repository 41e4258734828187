#include "project/exports/folder_walk.h"

#include <QDir>

namespace project::exports
{

namespace
{

bool walk(const QString& folder, const std::function<bool(const QString&, const QFileInfoList&)>& visit)
{
    QFileInfoList files;
    QStringList subfolders;
    for (const QFileInfo& entry : folder_entries(folder)) {
        if (entry.isDir()) {
            if (!entry.isSymLink()) {
                subfolders << entry.filePath();
            }
        } else {
            files << entry;
        }
    }
    if (!visit(folder, files)) {
        return false;
    }
    for (const QString& subfolder : subfolders) {
        if (!walk(subfolder, visit)) {
            return false;
        }
    }
    return true;
}

} // namespace

QFileInfoList folder_entries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

void walk_top_down(const QString& root, const std::function<bool(const QString&, const QFileInfoList&)>& visit)
{
    if (QFileInfo(root).isDir()) {
        walk(root, visit);
    }
}

} // namespace project::exports
