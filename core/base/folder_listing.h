#pragma once

#include <QByteArray>

#include <vector>

// Folder listings read with readdir(3), for the walks of a project's media tree: each entry's name
// as the file system stores it (bytes, so a name that is no valid UTF-8 can still be entered) and
// what it is, links followed. Used on the caller's thread.
namespace core::fs
{

enum class EntryKind : unsigned char {
    File,    // a regular file
    Folder,  // a folder
    Other,   // anything else: a named pipe, a socket, a device
    Missing, // nothing: a link that leads nowhere, or an entry gone since the listing
    Unknown, // the kind could not be told; `error` holds the errno
};

struct ListedEntry
{
    QByteArray name;
    EntryKind kind = EntryKind::Unknown;
    bool link = false; // a symbolic link: `kind` is what it leads to
    int error = 0;
};

// Reads the folder at `native` (without "." and ".."), in the order the file system gives, each
// entry with its kind: from the listing where the file system tells it, else from a status read of
// the entry's path (a link: of the link, then of where it leads). Returns 0 when the folder was
// read whole, else the errno of the failure; `entries` then holds what was read before it.
int list_folder(const QByteArray& native, std::vector<ListedEntry>& entries);

// `folder` and one more component `name`.
QByteArray child_path(const QByteArray& folder, const QByteArray& name);

// Whether a failure (an errno) means that nothing is at the path: absence, a path through a file,
// a loop of links.
bool is_not_found(int error);

// Throws std::filesystem::filesystem_error for the failure `error` (an errno) of `what` on the
// path bytes `native`.
[[noreturn]] void throw_path_error(const char* what, const QByteArray& native, int error);

} // namespace core::fs
