#include "project/exports/folder_walk.h"

#include <QDir>
#include <QHash>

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

using LinkVisit = std::function<bool(const QString&, const QString&, const QFileInfoList&)>;
using LeftOut = std::function<void(const QFileInfo&, const QString&)>;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString child_path(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

bool is_below(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) &&
           (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/'));
}

// The walk of folders with links followed. `chain` holds the resolved folders from the root down to
// the folder being walked; `walked` the resolved folders walked so far, each with the path it was
// walked under.
class LinkWalk
{
public:
    LinkWalk(const LinkVisit& visit, const LeftOut& left_out) : m_visit(visit), m_left_out(left_out) {}

    bool walk(const QString& folder, const QString& resolved)
    {
        QFileInfoList files;
        QFileInfoList subfolders;
        for (const QFileInfo& entry : folder_entries(folder)) {
            (entry.isDir() ? subfolders : files) << entry;
        }
        if (!m_visit(folder, resolved, files)) {
            return false;
        }
        for (const QFileInfo& subfolder : subfolders) {
            const bool link = subfolder.isSymLink();
            const QString target = link ? subfolder.canonicalFilePath() : child_path(resolved, subfolder.fileName());
            if (target.isEmpty()) {
                continue; // gone since the listing
            }
            const QString reason = link ? link_refusal(target) : QString();
            if (!reason.isEmpty()) {
                m_left_out(subfolder, reason);
                continue;
            }
            if (const auto first = m_walked.constFind(target); first != m_walked.constEnd()) {
                m_left_out(subfolder, QStringLiteral("the folder ") + native(target) +
                                          QStringLiteral(" is archived already as ") + native(*first));
                continue;
            }
            if (!QDir(subfolder.filePath()).isReadable()) {
                m_left_out(subfolder, QStringLiteral("the folder cannot be read"));
                continue;
            }
            if (!enter(subfolder.filePath(), target)) {
                return false;
            }
        }
        return true;
    }

    bool enter(const QString& folder, const QString& resolved)
    {
        m_walked.insert(resolved, folder);
        m_chain << resolved;
        const bool go_on = walk(folder, resolved);
        m_chain.removeLast();
        return go_on;
    }

private:
    // Why a link to the folder `target` is not followed; empty when it is. A link to a folder on the
    // way down or above one (the project's parent, say) would walk that folder again inside itself;
    // a folder below one on the way down is reached through real folders under its own path.
    QString link_refusal(const QString& target) const
    {
        for (const QString& folder : m_chain) {
            if (folder == target || is_below(folder, target)) {
                return QStringLiteral("the link leads back to ") + native(target);
            }
        }
        for (const QString& folder : m_chain) {
            if (is_below(target, folder)) {
                return QStringLiteral("the link leads to ") + native(target) +
                       QStringLiteral(", which is archived under its own path");
            }
        }
        return {};
    }

    const LinkVisit& m_visit;
    const LeftOut& m_left_out;
    QStringList m_chain;
    QHash<QString, QString> m_walked;
};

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

void walk_following_links(const QString& root, const LinkVisit& visit, const LeftOut& left_out)
{
    const QFileInfo info(root);
    if (info.isDir()) {
        LinkWalk(visit, left_out).enter(root, info.canonicalFilePath());
    }
}

} // namespace project::exports
