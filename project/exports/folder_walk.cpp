#include "project/exports/folder_walk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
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
// reached and chooses the one path each is walked under, the named paths first, then level by
// level (level n: the folders reached through n links); the second walks from the root the chosen
// paths and every named one, in listing order, and names every other way into a folder.
class LinkWalk
{
public:
    LinkWalk(const LinkVisit& visit, const LeftOut& left_out, const LinkWalkOptions& options)
        : m_visit(visit), m_left_out(left_out), m_options(options)
    {
    }

    void run(const QString& root, const QString& resolved)
    {
        for (const QString& named : m_options.named) {
            QString path = root;
            for (const QString& part : named.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                path = child_path(path, part);
            }
            m_named.insert(path);
        }
        const int top = node_for(resolved);
        if (core::is_cancelled(m_options.cancelled)) {
            return;
        }
        choose(top, root, 0, -1);
        if (list(top)) {
            if (!name_rows(top)) {
                return;
            }
            // The paths through the preferred folder are chosen next, so that no other way into
            // a folder, however few its links or however its name sorts, takes it from there.
            if (!m_options.preferred.isEmpty() && !name_below_root(top, true)) {
                return;
            }
            if (!name_below_root(top, false)) {
                return;
            }
        }
        std::vector<int> way_down{top};
        walk(top, root, way_down);
    }

private:
    // Why a link is not followed, found while the paths are chosen.
    enum class Refusal { None, Loop, OwnPath, Skipped };

    struct Subfolder
    {
        QString name;
        bool link = false;
        int target = -1;
        Refusal refusal = Refusal::None;
    };

    struct Node
    {
        QString resolved;
        QString path;    // the path it is walked under; empty until chosen
        int level = -1;  // the links on that path; -1 until chosen
        int parent = -1; // the folder that path goes through last
        bool listed = false;
        int error = 0; // the errno of a listing that failed
        std::vector<WalkedFile> files;
        std::vector<Subfolder> subfolders;
    };

    // A link entry: the folder that holds it and its place among that folder's subfolders.
    struct Way
    {
        int node = -1;
        int entry = -1;
    };

    Node& node(int index) { return m_nodes[static_cast<size_t>(index)]; }
    const Node& node(int index) const { return m_nodes[static_cast<size_t>(index)]; }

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

    // Whether the folder `target` is one of the folders `way_down` (the root first) or above one:
    // entering it would walk that folder again inside itself.
    bool loops(const std::vector<int>& way_down, int target) const
    {
        const QString& resolved = node(target).resolved;
        return std::any_of(way_down.begin(), way_down.end(), [&](int index) {
            const QString& folder = node(index).resolved;
            return folder == resolved || is_below(folder, resolved);
        });
    }

    void choose(int index, const QString& path, int level, int parent)
    {
        Node& chosen = node(index);
        chosen.path = path;
        chosen.level = level;
        chosen.parent = parent;
    }

    // Chooses `path` for the folder `index`, lists it, and chooses the real folders below it that
    // have no path yet; the links met on the way are added to `links`, for the next level.
    bool name(int index, const QString& path, int level, int parent, std::vector<Way>& links)
    {
        if (core::is_cancelled(m_options.cancelled)) {
            return false;
        }
        choose(index, path, level, parent);
        if (!list(index)) {
            return true;
        }
        const size_t count = node(index).subfolders.size();
        for (size_t i = 0; i < count; ++i) {
            if (!name_entry(index, i, level, links)) {
                return false;
            }
        }
        return true;
    }

    // The entry `i` of the folder `index`, met at `level`: a link waits in `links` for the next
    // level, a real folder without a path yet is chosen now.
    bool name_entry(int index, size_t i, int level, std::vector<Way>& links)
    {
        // By value: naming the folders below adds nodes, which moves them.
        const Subfolder entry = node(index).subfolders[i];
        const QString path = child_path(node(index).path, entry.name);
        if (is_skipped(path)) {
            return true;
        }
        if (entry.link) {
            links.push_back({index, static_cast<int>(i)});
            return true;
        }
        if (node(entry.target).level >= 0) {
            return true; // reached through fewer links already
        }
        return name(entry.target, path, level, index, links);
    }

    // Chooses a path for every folder that a named path leads to: the first of its named paths by
    // name, with the real folders below it; then the folders that links below them lead to, level
    // by level, as for the preferred folder.
    bool name_rows(int top)
    {
        if (m_named.isEmpty()) {
            return true;
        }
        std::vector<Way> links;
        std::vector<int> way_down{top};
        const QString root = node(top).path; // by value: naming adds nodes, which moves them
        if (!name_named(top, root, way_down, links)) {
            return false;
        }
        for (int level = 1; !links.empty(); ++level) {
            if (!name_level(level, links, true)) {
                return false;
            }
        }
        return true;
    }

    // The named paths below `path`, the path the folder `index` is reached by here, in the order of
    // their names; each folder is listed once, however many of them lead there.
    bool name_named(int index, const QString& path, std::vector<int>& way_down, std::vector<Way>& links)
    {
        const std::vector<Subfolder> entries = node(index).subfolders; // naming adds nodes
        std::vector<size_t> order(entries.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a].name < entries[b].name; });
        for (const size_t i : order) {
            const Subfolder& entry = entries[i];
            const QString folder = child_path(path, entry.name);
            if (!m_named.contains(folder) || is_skipped(folder) || loops(way_down, entry.target)) {
                continue;
            }
            const int level = node(index).level + (entry.link ? 1 : 0);
            if (node(entry.target).level < 0 && !name(entry.target, folder, level, index, links)) {
                return false;
            }
            if (!node(entry.target).listed) {
                continue; // cannot be read: named as such by the walk
            }
            way_down.push_back(entry.target);
            const bool going = name_named(entry.target, folder, way_down, links);
            way_down.pop_back();
            if (!going) {
                return false;
            }
        }
        return true;
    }

    // Chooses the paths of the folders reached from the root through its preferred folder
    // (`preferred`), or through its other entries, level by level.
    bool name_below_root(int top, bool preferred)
    {
        std::vector<Way> links;
        const size_t count = node(top).subfolders.size();
        for (size_t i = 0; i < count; ++i) {
            const bool is_preferred = node(top).subfolders[i].name == m_options.preferred;
            if (is_preferred == preferred && !name_entry(top, i, 0, links)) {
                return false;
            }
        }
        for (int level = 1; !links.empty(); ++level) {
            if (!name_level(level, links, preferred)) {
                return false;
            }
        }
        return true;
    }

    // Lists a folder whose path was just chosen: its files, and its subfolders with what they lead to.
    bool list(int index)
    {
        if (node(index).listed) {
            return true;
        }
        const QString resolved = node(index).resolved;
        std::vector<core::fs::ListedEntry> listed;
        if (const int error = core::fs::list_folder(local_name(resolved), listed); error != 0) {
            node(index).error = error;
            return false;
        }
        std::vector<WalkedFile> files;
        std::vector<Subfolder> subfolders;
        for (const core::fs::ListedEntry& entry : listed) {
            const QString name = name_from_local(entry.name);
            if (entry.kind != core::fs::EntryKind::Folder) {
                files.push_back({name, entry.kind, entry.link});
                continue;
            }
            const QString target = entry.link ? canonical_path(child_path(resolved, name)) : child_path(resolved, name);
            if (target.isEmpty()) {
                continue; // gone since the listing
            }
            subfolders.push_back({name, entry.link, node_for(target), Refusal::None});
        }
        Node& listed_node = node(index);
        listed_node.files = std::move(files);
        listed_node.subfolders = std::move(subfolders);
        listed_node.listed = true;
        return true;
    }

    // Chooses the paths of the folders first reached through `level` links, from the links met at
    // the level before (`preferred`: all of them in the root's preferred folder or below a named
    // path); the links met now replace `links`.
    bool name_level(int level, std::vector<Way>& links, bool preferred)
    {
        struct Candidate
        {
            Way way;
            QString path;
        };
        QHash<int, Candidate> best;
        std::vector<int> targets;
        for (const Way& way : links) {
            Subfolder& entry = node(way.node).subfolders[static_cast<size_t>(way.entry)];
            entry.refusal = refusal(way.node, node(entry.target).resolved, preferred);
            if (entry.refusal != Refusal::None || node(entry.target).level >= 0) {
                continue;
            }
            Candidate candidate{way, child_path(node(way.node).path, entry.name)};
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
        std::sort(targets.begin(), targets.end(),
                  [this](int a, int b) { return node(a).resolved.size() < node(b).resolved.size(); });
        std::vector<Way> next;
        for (const int target : targets) {
            if (node(target).level >= 0) {
                continue;
            }
            const Candidate& chosen = best[target];
            if (!name(target, chosen.path, level, chosen.way.node, next)) {
                return false;
            }
        }
        links = std::move(next);
        return true;
    }

    // Why a link in the folder `from` to the folder `target` is not followed. A link to a folder on
    // the way down to `from`, or to one above it, would walk that folder again inside itself; a
    // folder below the root is walked under its own path there, unless the link lies in the root's
    // preferred folder (`preferred`).
    Refusal refusal(int from, const QString& target, bool preferred) const
    {
        int top = from;
        for (int index = from; index >= 0; index = node(index).parent) {
            const QString& folder = node(index).resolved;
            if (folder == target || is_below(folder, target)) {
                return Refusal::Loop;
            }
            top = index;
        }
        const Node& root = node(top);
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
        return preferred ? Refusal::None : Refusal::OwnPath;
    }

    // The second pass: the folder `index` under `path`, reached through the folders `way_down`.
    bool walk(int index, const QString& path, std::vector<int>& way_down)
    {
        if (core::is_cancelled(m_options.cancelled)) {
            return false;
        }
        const Node& walked = node(index); // no node is added in this pass
        if (!m_visit(path, walked.resolved, walked.files)) {
            return false;
        }
        for (const Subfolder& entry : walked.subfolders) {
            const QString folder = child_path(path, entry.name);
            if (is_skipped(folder)) {
                continue;
            }
            const Node& target = node(entry.target);
            // Under its chosen path a folder holds what is chosen below that path; under any other
            // (named) path the same, so that each path holds the folder as the archive keeps it.
            const bool below_chosen =
                target.path == (path == walked.path ? folder : child_path(walked.path, entry.name));
            const bool entered = below_chosen || m_named.contains(folder);
            if (entered && target.listed && !loops(way_down, entry.target)) {
                way_down.push_back(entry.target);
                const bool going = walk(entry.target, folder, way_down);
                way_down.pop_back();
                if (!going) {
                    return false;
                }
                continue;
            }
            FolderLeftOut out;
            out.folder = folder;
            out.target = target.resolved;
            if (!left_out_reason(entry, target, entered, way_down, out)) {
                continue; // not reached: the walk was stopped
            }
            m_left_out(out);
        }
        return true;
    }

    // Why the entry `entry`, which leads to `target`, is not walked; false when it was only not
    // reached because the walk was stopped. `entered`: its path is named or chosen, so it would be
    // walked were it no loop and could it be listed.
    bool left_out_reason(const Subfolder& entry, const Node& target, bool entered, const std::vector<int>& way_down,
                         FolderLeftOut& out) const
    {
        using Reason = FolderLeftOut::Reason;
        if (loops(way_down, entry.target)) {
            out.reason = Reason::Loop;
        } else if (entered && target.error == 0) {
            return false;
        } else if (!entered && entry.refusal == Refusal::OwnPath && target.level <= 0) {
            out.reason = Reason::OwnPath;
        } else if (!entered && entry.refusal == Refusal::Skipped) {
            out.reason = Reason::Skipped;
        } else if (target.error != 0) {
            out.reason = Reason::Unreadable;
            out.error = target.error;
        } else if (target.level == 0 && entry.link) {
            out.reason = Reason::OwnPath; // a real folder of the root, walked there
        } else if (target.level >= 0) {
            out.reason = Reason::Elsewhere;
            out.walked_as = target.path;
        } else {
            return false;
        }
        return true;
    }

    const LinkVisit& m_visit;
    const LeftOut& m_left_out;
    const LinkWalkOptions& m_options;
    std::vector<Node> m_nodes;
    QHash<QString, int> m_index;
    QSet<QString> m_named; // the named paths, as walked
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
    if (QFileInfo(root).isDir()) {
        LinkWalk(visit, left_out, options).run(root, canonical_path(root));
    }
}

} // namespace project::exports
