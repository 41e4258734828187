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

using Visit = std::function<bool(const QString&, const QFileInfoList&)>;
using LeftOut = std::function<void(const QFileInfo&, const QString&)>;

// `chain`: the resolved folders from the root down to `folder`, `folder` included.
bool walk_links(const QString& folder, QStringList& chain, const Visit& visit, const LeftOut& left_out)
{
    QFileInfoList files;
    QFileInfoList subfolders;
    for (const QFileInfo& entry : folder_entries(folder)) {
        (entry.isDir() ? subfolders : files) << entry;
    }
    if (!visit(folder, files)) {
        return false;
    }
    for (const QFileInfo& subfolder : subfolders) {
        const QString resolved = subfolder.canonicalFilePath();
        if (resolved.isEmpty()) {
            continue; // gone since the listing
        }
        if (chain.contains(resolved)) {
            left_out(subfolder, QStringLiteral("the link leads back to ") + QDir::toNativeSeparators(resolved));
            continue;
        }
        if (!QDir(subfolder.filePath()).isReadable()) {
            left_out(subfolder, QStringLiteral("the folder cannot be read"));
            continue;
        }
        chain << resolved;
        const bool go_on = walk_links(subfolder.filePath(), chain, visit, left_out);
        chain.removeLast();
        if (!go_on) {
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

void walk_following_links(const QString& root, const Visit& visit, const LeftOut& left_out)
{
    const QFileInfo info(root);
    if (info.isDir()) {
        QStringList chain{info.canonicalFilePath()};
        walk_links(root, chain, visit, left_out);
    }
}

} // namespace project::exports
