/*
 * Lists a folder through readdir and takes the kind from the type it reports, which spares a
 * status read for most kinds of entry. For links and unknown types, list_folder builds the full
 * path with child_path and lets read_kind fill in the entry. A failure there stays in that entry
 * and the listing goes on; only a failure of opendir or readdir is returned.
 */
#include "core/base/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace core::fs
{
namespace
{

EntryKind kind_of(mode_t mode)
{
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

// The kind of an entry the listing did not tell (or a link's), from the status of its path.
void read_kind(const QByteArray& path, ListedEntry& entry)
{
    struct stat status;
    // lstat comes first because stat would follow a link and hide that it is one. An entry already
    // known as a link skips it.
    if (!entry.link) {
        if (::lstat(path.constData(), &status) != 0) {
            // Finding nothing is an answer, not an error: ENOENT gives Missing with error 0, while
            // EACCES is kept and gives Unknown.
            entry.error = is_not_found(errno) ? 0 : errno;
            entry.kind = entry.error ? EntryKind::Unknown : EntryKind::Missing;
            return;
        }
        entry.link = S_ISLNK(status.st_mode);
        if (!entry.link) {
            entry.kind = kind_of(status.st_mode);
            return;
        }
    }
    if (::stat(path.constData(), &status) != 0) {
        entry.error = is_not_found(errno) ? 0 : errno;
        entry.kind = entry.error ? EntryKind::Unknown : EntryKind::Missing;
        return;
    }
    entry.kind = kind_of(status.st_mode);
}

} // namespace

bool is_not_found(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

void throw_path_error(const char* what, const QByteArray& native, int error)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(native.toStdString()),
                                            std::error_code(error, std::generic_category()));
}

QByteArray child_path(const QByteArray& folder, const QByteArray& name)
{
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.endsWith('/')) {
        path.append('/');
    }
    return path.append(name);
}

int list_folder(const QByteArray& native, std::vector<ListedEntry>& entries)
{
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        return errno;
    }
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    while (const dirent* found = ::readdir(dir)) {
        const char* name = found->d_name;
        // Skips exactly "." and ".."; names such as ".cache" or "..." stay.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        ListedEntry entry{QByteArray(name)};
        switch (found->d_type) {
        case DT_REG:
            entry.kind = EntryKind::File;
            break;
        case DT_DIR:
            entry.kind = EntryKind::Folder;
            break;
        case DT_LNK:
            entry.link = true;
            read_kind(child_path(native, entry.name), entry);
            break;
        case DT_UNKNOWN:
            read_kind(child_path(native, entry.name), entry);
            break;
        default:
            entry.kind = EntryKind::Other;
            break;
        }
        entries.push_back(std::move(entry));
        // The status reads above may have set errno, which would make a complete listing look
        // failed.
        errno = 0;
    }
    // Saved first, since closedir may change errno.
    const int error = errno;
    ::closedir(dir);
    return error;
}

} // namespace core::fs
