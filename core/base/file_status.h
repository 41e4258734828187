#pragma once

#include <QString>

#include <filesystem>
#include <vector>

// File-system look-ups for code that walks and tests folders of the project. A path that is not
// found (a missing entry, a path through a file, a loop of links) simply does not exist; every
// other failure of the file system (refused access, a name too long, a folder that cannot be
// listed) throws std::filesystem::filesystem_error, which the caller turns into its own message.
namespace core::fs
{

namespace stdfs = std::filesystem;

// Conversions between QString and the platform's path bytes.
stdfs::path to_path(const QString& text);
QString to_text(const stdfs::path& path);

// Entry of any kind at the path, links followed.
bool exists(const stdfs::path& path);
bool is_directory(const stdfs::path& path);
bool is_regular_file(const stdfs::path& path);
// Something at the path itself, a dangling link included; and whether it is a link.
bool exists_no_follow(const stdfs::path& path);
bool is_symlink(const stdfs::path& path);

// What is at the path, links followed, from one status read.
struct FileFacts
{
    bool exists = false;
    bool regular = false;  // a regular file
    qint64 size = 0;       // of a regular file
    qint64 changed_ms = 0; // the last status change, in milliseconds since the epoch
};
FileFacts file_facts(const stdfs::path& path);

// The direct entries of a folder in the order the file system lists them.
std::vector<stdfs::directory_entry> list(const stdfs::path& folder);

// Whether a listed entry is a regular file or a folder (links followed); a vanished entry is
// neither; a kind that cannot be told throws.
bool entry_is_file(const stdfs::directory_entry& entry);
bool entry_is_directory(const stdfs::directory_entry& entry);

} // namespace core::fs
