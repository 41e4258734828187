#include "project/exports/folder_walk.h"

#include "core/base/utf8_text.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdlib>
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
        if (core::is_cancelled(m_options.cancelled)) {
            return;
        }
        choose(top, root, 0, -1, -1);
        if (list(top)) {
            // The paths through the preferred folder are chosen first, so that no other way into
            // a folder, however few its links or however its name sorts, takes it from there.
            if (!m_options.preferred.isEmpty() && !name_below_root(top, true)) {
                return;
            }
            if (!name_below_root(top, false)) {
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

    void choose(int index, const QString& path, int level, int parent, int via)
    {
        Node& node = m_nodes[static_cast<size_t>(index)];
        node.path = path;
        node.level = level;
        node.parent = parent;
        node.via = via;
    }

    // Chooses `path` for the folder `index`, lists it, and chooses the real folders below it that
    // have no path yet; the links met on the way are added to `links`, for the next level.
    bool name(int index, const QString& path, int level, int parent, int via, std::vector<Way>& links)
    {
        if (core::is_cancelled(m_options.cancelled)) {
            return false;
        }
        choose(index, path, level, parent, via);
        if (!list(index)) {
            return true;
        }
        const size_t count = m_nodes[static_cast<size_t>(index)].subfolders.size();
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
        const Subfolder entry = m_nodes[static_cast<size_t>(index)].subfolders[i];
        if (entry.skipped) {
            return true;
        }
        if (entry.link) {
            links.push_back({index, static_cast<int>(i)});
            return true;
        }
        const int child = entry.target;
        if (m_nodes[static_cast<size_t>(child)].level >= 0) {
            return true; // reached through fewer links already
        }
        return name(child, child_path(m_nodes[static_cast<size_t>(index)].path, entry.name), level, index,
                    static_cast<int>(i), links);
    }

    // Chooses the paths of the folders reached from the root through its preferred folder
    // (`preferred`), or through its other entries, level by level.
    bool name_below_root(int top, bool preferred)
    {
        std::vector<Way> links;
        const size_t count = m_nodes[static_cast<size_t>(top)].subfolders.size();
        for (size_t i = 0; i < count; ++i) {
            const bool is_preferred = m_nodes[static_cast<size_t>(top)].subfolders[i].name == m_options.preferred;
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
        const QString resolved = m_nodes[static_cast<size_t>(index)].resolved;
        const QString path = m_nodes[static_cast<size_t>(index)].path;
        std::vector<core::fs::ListedEntry> listed;
        if (core::fs::list_folder(local_name(resolved), listed) != 0) {
            m_nodes[static_cast<size_t>(index)].unreadable = true;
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
            Subfolder subfolder;
            subfolder.name = name;
            subfolder.link = entry.link;
            subfolder.skipped = is_skipped(child_path(path, name));
            const QString target = entry.link ? canonical_path(child_path(resolved, name)) : child_path(resolved, name);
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
    // the level before (`preferred`: all of them in the root's preferred folder); the links met now
    // replace `links`.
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
            Subfolder& entry = m_nodes[static_cast<size_t>(way.node)].subfolders[static_cast<size_t>(way.entry)];
            entry.refusal = refusal(way.node, m_nodes[static_cast<size_t>(entry.target)].resolved, preferred);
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
    // folder below the root is walked under its own path there, unless the link lies in the root's
    // preferred folder (`preferred`).
    Refusal refusal(int from, const QString& target, bool preferred) const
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
        return preferred ? Refusal::None : Refusal::OwnPath;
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
            } else if (entry.refusal == Refusal::OwnPath && target.level <= 0) {
                out.reason = FolderLeftOut::Reason::OwnPath;
            } else if (entry.refusal == Refusal::Skipped) {
                out.reason = FolderLeftOut::Reason::Skipped;
            } else if (target.unreadable) {
                out.reason = FolderLeftOut::Reason::Unreadable;
            } else if (target.level == 0 && entry.link) {
                out.reason = FolderLeftOut::Reason::OwnPath; // a real folder of the root, walked there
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
    if (QFileInfo(root).isDir()) {
        LinkWalk(visit, left_out, options).run(root, canonical_path(root));
    }
}

namespace
{

constexpr char16_t ESCAPED_BYTES = 0xdc00; // U+DC80 to U+DCFF stand for the bytes 0x80 to 0xff
constexpr qsizetype LONGEST_UTF8 = 4;

} // namespace

QString name_from_local(QByteArrayView bytes)
{
    if (bytes.isValidUtf8()) {
        return core::text_from_utf8(bytes);
    }
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        // The character that starts here: the shortest valid UTF-8 from here on, if any.
        qsizetype length = 1;
        while (length <= LONGEST_UTF8 && at + length <= bytes.size() && !bytes.sliced(at, length).isValidUtf8()) {
            ++length;
        }
        if (length > LONGEST_UTF8 || at + length > bytes.size()) {
            name.append(QChar(static_cast<char16_t>(ESCAPED_BYTES + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(core::text_from_utf8(bytes.sliced(at, length)));
        at += length;
    }
    return name;
}

QByteArray local_name(QStringView name)
{
    const auto escaped = [](char16_t unit) { return unit >= ESCAPED_BYTES + 0x80 && unit <= ESCAPED_BYTES + 0xff; };
    if (std::none_of(name.begin(), name.end(), [&](QChar c) { return escaped(c.unicode()); })) {
        return name.toUtf8();
    }
    // A supplementary character's low surrogate may lie in that range too: pairs are text.
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size();) {
        const bool pair = at + 1 < name.size() && name[at].isHighSurrogate() && name[at + 1].isLowSurrogate();
        if (!pair && escaped(name[at].unicode())) {
            bytes.append(static_cast<char>(name[at].unicode() - ESCAPED_BYTES));
            ++at;
            continue;
        }
        const qsizetype length = pair ? 2 : 1;
        bytes.append(name.sliced(at, length).toUtf8());
        at += length;
    }
    return bytes;
}

QString canonical_path(const QString& path)
{
    char* resolved = ::realpath(local_name(path).constData(), nullptr);
    if (!resolved) {
        return {};
    }
    const QString canonical = name_from_local(resolved);
    std::free(resolved);
    return canonical;
}

} // namespace project::exports
