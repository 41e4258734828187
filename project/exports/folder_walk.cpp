#include "project/exports/folder_walk.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <utility>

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

using LinkVisit = std::function<bool(const QString&, const QString&, const std::vector<WalkedFile>&)>;
using LeftOut = std::function<void(const FolderLeftOut&)>;

QString child_path(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

bool is_below(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) &&
           (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/'));
}

qsizetype components(const QString& path)
{
    return path.count(QLatin1Char('/'));
}

// The walk of folders with links followed, in two passes: the first lists every folder that can be
// reached and chooses the one path each is walked under, level by level (level n: the folders
// reached through n links); the second walks the chosen paths from the root, in listing order, and
// names every other way into a folder.
class LinkWalk
{
public:
    LinkWalk(const LinkVisit& visit, const LeftOut& left_out, const LinkWalkOptions& options)
        : m_visit(visit), m_left_out(left_out), m_options(options)
    {
    }

    void run(const QString& root, const QString& resolved)
    {
        const int top = node_for(resolved);
        std::vector<Way> links;
        if (!name(top, root, 0, -1, -1, links)) {
            return;
        }
        for (int level = 1; !links.empty(); ++level) {
            if (!name_level(level, links)) {
                return;
            }
        }
        walk(top);
    }

private:
    // Why a link is not followed, found while the paths are chosen.
    enum class Refusal { None, Loop, OwnPath, Skipped };

    struct Subfolder
    {
        QString name;
        bool link = false;
        bool skipped = false;
        int target = -1;
        Refusal refusal = Refusal::None;
    };

    struct Node
    {
        QString resolved;
        QString path;    // the path it is walked under; empty until chosen
        int level = -1;  // the links on that path; -1 until chosen
        int parent = -1; // the folder that path goes through last, and its entry there
        int via = -1;
        bool unreadable = false;
        std::vector<WalkedFile> files;
        std::vector<Subfolder> subfolders;
    };

    // A link entry: the folder that holds it and its place among that folder's subfolders.
    struct Way
    {
        int node = -1;
        int entry = -1;
    };

    int node_for(const QString& resolved)
    {
        const auto found = m_index.constFind(resolved);
        if (found != m_index.constEnd()) {
            return *found;
        }
        m_nodes.push_back(Node{});
        m_nodes.back().resolved = resolved;
        const int index = static_cast<int>(m_nodes.size()) - 1;
        m_index.insert(resolved, index);
        return index;
    }

    bool is_skipped(const QString& path) const { return m_options.skipped && m_options.skipped(path); }

    // Chooses `path` for the folder `index`, lists it, and chooses the real folders below it that
    // have no path yet; the links met on the way are added to `links`, for the next level.
    bool name(int index, const QString& path, int level, int parent, int via, std::vector<Way>& links)
    {
        if (core::is_cancelled(m_options.cancelled)) {
            return false;
        }
        {
            Node& node = m_nodes[static_cast<size_t>(index)];
            node.path = path;
            node.level = level;
            node.parent = parent;
            node.via = via;
        }
        if (!list(index)) {
            return true;
        }
        const size_t count = m_nodes[static_cast<size_t>(index)].subfolders.size();
        for (size_t i = 0; i < count; ++i) {
            // By value: naming the folders below adds nodes, which moves them.
            const Subfolder entry = m_nodes[static_cast<size_t>(index)].subfolders[i];
            if (entry.skipped) {
                continue;
            }
            if (entry.link) {
                links.push_back({index, static_cast<int>(i)});
                continue;
            }
            const int child = entry.target;
            if (m_nodes[static_cast<size_t>(child)].level >= 0) {
                continue; // reached through fewer links already
            }
            if (!name(child, child_path(path, entry.name), level, index, static_cast<int>(i), links)) {
                return false;
            }
        }
        return true;
    }

    // Lists a folder whose path was just chosen: its files, and its subfolders with what they lead to.
    bool list(int index)
    {
        const QString resolved = m_nodes[static_cast<size_t>(index)].resolved;
        const QString path = m_nodes[static_cast<size_t>(index)].path;
        std::vector<core::fs::ListedEntry> listed;
        if (core::fs::list_folder(QFile::encodeName(resolved), listed) != 0) {
            m_nodes[static_cast<size_t>(index)].unreadable = true;
            return false;
        }
        std::vector<WalkedFile> files;
        std::vector<Subfolder> subfolders;
        for (const core::fs::ListedEntry& entry : listed) {
            const QString name = QFile::decodeName(entry.name);
            if (entry.kind != core::fs::EntryKind::Folder) {
                files.push_back({name, entry.kind, entry.link});
                continue;
            }
            Subfolder subfolder;
            subfolder.name = name;
            subfolder.link = entry.link;
            subfolder.skipped = is_skipped(child_path(path, name));
            const QString target =
                entry.link ? QFileInfo(child_path(resolved, name)).canonicalFilePath() : child_path(resolved, name);
            if (target.isEmpty()) {
                continue; // gone since the listing
            }
            if (!subfolder.skipped) {
                subfolder.target = node_for(target);
            }
            subfolders.push_back(std::move(subfolder));
        }
        Node& node = m_nodes[static_cast<size_t>(index)];
        node.files = std::move(files);
        node.subfolders = std::move(subfolders);
        return true;
    }

    // Chooses the paths of the folders first reached through `level` links, from the links met at
    // the level before; the links met now replace `links`.
    bool name_level(int level, std::vector<Way>& links)
    {
        struct Candidate
        {
            Way way;
            QString path;
        };
        QHash<int, Candidate> best;
        std::vector<int> targets;
        for (const Way& way : links) {
            Subfolder& entry = m_nodes[static_cast<size_t>(way.node)].subfolders[static_cast<size_t>(way.entry)];
            entry.refusal = refusal(way.node, m_nodes[static_cast<size_t>(entry.target)].resolved);
            const Node& target = m_nodes[static_cast<size_t>(entry.target)];
            if (entry.refusal != Refusal::None || target.level >= 0) {
                continue;
            }
            Candidate candidate{way, child_path(m_nodes[static_cast<size_t>(way.node)].path, entry.name)};
            const auto found = best.find(entry.target);
            if (found == best.end()) {
                best.insert(entry.target, candidate);
                targets.push_back(entry.target);
            } else if (std::make_pair(components(candidate.path), candidate.path) <
                       std::make_pair(components(found->path), found->path)) {
                *found = candidate;
            }
        }
        // A folder below another one reached at this level is reached through that folder.
        std::sort(targets.begin(), targets.end(), [this](int a, int b) {
            return m_nodes[static_cast<size_t>(a)].resolved.size() < m_nodes[static_cast<size_t>(b)].resolved.size();
        });
        std::vector<Way> next;
        for (const int target : targets) {
            if (m_nodes[static_cast<size_t>(target)].level >= 0) {
                continue;
            }
            const Candidate& chosen = best[target];
            if (!name(target, chosen.path, level, chosen.way.node, chosen.way.entry, next)) {
                return false;
            }
        }
        links = std::move(next);
        return true;
    }

    // Why a link in the folder `from` to the folder `target` is not followed. A link to a folder on
    // the way down to `from`, or to one above it, would walk that folder again inside itself; a
    // folder below the root is walked under its own path there.
    Refusal refusal(int from, const QString& target) const
    {
        int top = from;
        for (int node = from; node >= 0; node = m_nodes[static_cast<size_t>(node)].parent) {
            const QString& folder = m_nodes[static_cast<size_t>(node)].resolved;
            if (folder == target || is_below(folder, target)) {
                return Refusal::Loop;
            }
            top = node;
        }
        const Node& root = m_nodes[static_cast<size_t>(top)];
        if (!is_below(target, root.resolved)) {
            return Refusal::None;
        }
        // Its path below the root, folder by folder: a skipped folder on the way leaves it out.
        const QString relative = target.mid(root.resolved.size() + (root.resolved.endsWith(QLatin1Char('/')) ? 0 : 1));
        QString path = root.path;
        for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path = child_path(path, part);
            if (is_skipped(path)) {
                return Refusal::Skipped;
            }
        }
        return Refusal::OwnPath;
    }

    // The second pass: the chosen paths from the root.
    bool walk(int index)
    {
        if (core::is_cancelled(m_options.cancelled)) {
            return false;
        }
        Node& node = m_nodes[static_cast<size_t>(index)];
        if (!m_visit(node.path, node.resolved, node.files)) {
            return false;
        }
        node.files = {};
        const QString path = node.path;
        const std::vector<Subfolder> subfolders = node.subfolders;
        for (size_t i = 0; i < subfolders.size(); ++i) {
            const Subfolder& entry = subfolders[i];
            if (entry.skipped) {
                continue;
            }
            const Node& target = m_nodes[static_cast<size_t>(entry.target)];
            FolderLeftOut out;
            out.folder = child_path(path, entry.name);
            out.target = target.resolved;
            if (target.parent == index && target.via == static_cast<int>(i) && target.level >= 0) {
                if (!target.unreadable) {
                    if (!walk(entry.target)) {
                        return false;
                    }
                    continue;
                }
                out.reason = FolderLeftOut::Reason::Unreadable;
            } else if (entry.refusal == Refusal::Loop) {
                out.reason = FolderLeftOut::Reason::Loop;
            } else if (entry.refusal == Refusal::OwnPath) {
                out.reason = FolderLeftOut::Reason::OwnPath;
            } else if (entry.refusal == Refusal::Skipped) {
                out.reason = FolderLeftOut::Reason::Skipped;
            } else if (target.unreadable) {
                out.reason = FolderLeftOut::Reason::Unreadable;
            } else if (target.level >= 0) {
                out.reason = FolderLeftOut::Reason::Elsewhere;
                out.walked_as = target.path;
            } else {
                continue; // not reached: the walk was stopped
            }
            m_left_out(out);
        }
        return true;
    }

    const LinkVisit& m_visit;
    const LeftOut& m_left_out;
    const LinkWalkOptions& m_options;
    std::vector<Node> m_nodes;
    QHash<QString, int> m_index;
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

void walk_following_links(const QString& root, const LinkVisit& visit, const LeftOut& left_out,
                          const LinkWalkOptions& options)
{
    const QFileInfo info(root);
    if (info.isDir()) {
        LinkWalk(visit, left_out, options).run(root, info.canonicalFilePath());
    }
}

} // namespace project::exports
