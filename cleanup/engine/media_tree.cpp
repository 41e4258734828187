/*
 * Reads and removes folder trees one directory at a time. walk() and remove_tree() both list a
 * folder with an error code and then recurse, and neither enters a link. They part on failure:
 * walk() passes the folder over, while remove_tree() throws. CaseInsensitiveNames::find() needs no
 * recursion; it keeps its folder listings between questions.
 */
#include "cleanup/engine/media_tree.h"

#include "cleanup/engine/analysis_cancel.h"

#include <stdexcept>
#include <system_error>

namespace cleanup::tree
{

QString name_of(const stdfs::path& path)
{
    return to_text(path.filename());
}

qint64 file_size(const stdfs::path& path)
{
    return static_cast<qint64>(stdfs::file_size(path));
}

FileState file_state(const stdfs::path& path)
{
    const core::fs::FileFacts facts = file_facts(path);
    if (!facts.exists) {
        return FileState::Missing;
    }
    if (!facts.regular) {
        return FileState::NotAFile;
    }
    return facts.size == 0 ? FileState::Empty : FileState::NonEmpty;
}

void walk(const stdfs::path& top, const core::CancelCheck& cancelled,
          const std::function<bool(const WalkedFolder&)>& visit)
{
    stop_if_cancelled(cancelled);
    WalkedFolder folder{top, {}, {}};
    // Runs parallel to folder.subfolders: links[i] tells whether subfolder i is a link, so both
    // grow together.
    std::vector<bool> links;
    std::error_code ec;
    for (stdfs::directory_iterator it(top, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        const stdfs::directory_entry& entry = *it;
        std::error_code kind_ec;
        // is_directory() follows links, so a link to a folder lands in this branch too and needs
        // the separate is_symlink() test.
        if (entry.is_directory(kind_ec)) {
            folder.subfolders.push_back(name_of(entry.path()));
            links.push_back(entry.is_symlink(kind_ec));
        } else {
            folder.files.push_back(name_of(entry.path()));
        }
    }
    if (ec || !visit(folder)) {
        return;
    }
    for (size_t i = 0; i < folder.subfolders.size(); ++i) {
        if (!links[i]) {
            walk(top / to_path(folder.subfolders[i]), cancelled, visit);
        }
    }
}

namespace
{

[[noreturn]] void throw_reason(const std::error_code& ec)
{
    throw std::runtime_error(ec.message());
}

} // namespace

bool remove_tree(const stdfs::path& folder, const Removal& remove)
{
    // The entries are collected before anything is removed, because a directory iterator need not
    // cope with its folder changing underneath it.
    std::vector<stdfs::path> entries;
    std::error_code ec;
    for (stdfs::directory_iterator it(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        throw_reason(ec);
    }
    const auto remove_path = [](const stdfs::path& path) {
        std::error_code removal_ec;
        stdfs::remove(path, removal_ec);
        if (removal_ec) {
            throw_reason(removal_ec);
        }
    };
    for (const stdfs::path& entry : entries) {
        // The status of the entry itself, not of its target: a link to a folder is therefore no
        // directory here and goes to remove_path.
        const stdfs::file_status status = stdfs::symlink_status(entry, ec);
        if (ec) {
            throw_reason(ec);
        }
        const bool went_on =
            stdfs::is_directory(status) ? remove_tree(entry, remove) : remove([&] { remove_path(entry); });
        // A refusal travels up through every level, so the parent folders, which still hold
        // entries, are not tried.
        if (!went_on) {
            return false;
        }
    }
    return remove([&] { remove_path(folder); });
}

std::optional<stdfs::path> CaseInsensitiveNames::find(const stdfs::path& folder, const QString& name)
{
    const stdfs::path exact = folder / to_path(name);
    if (core::fs::exists(exact)) {
        return exact;
    }
    const QString key = to_text(folder);
    auto listed = m_listed.find(key);
    if (listed == m_listed.end()) {
        QHash<QString, QStringList> names;
        std::error_code ec;
        for (stdfs::directory_iterator it(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
            const QString entry = name_of(it->path());
            names[entry.toCaseFolded()] << entry;
        }
        listed = m_listed.insert(key, names);
    }
    // Asked for "Shot_01.PNG" in a folder holding "shot_01.png", both fold to "shot_01.png" and
    // the listed spelling is returned. An entry equal to the name is skipped, as the exact path
    // was already tested above.
    for (const QString& entry : listed->value(name.toCaseFolded())) {
        const stdfs::path path = folder / to_path(entry);
        if (entry != name && core::fs::exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

} // namespace cleanup::tree
