#pragma once

#include "core/base/file_status.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

// The file-system look-ups of the validators. A path that is not found (or that passes through a
// file) simply does not exist; every other failure of the file system (refused access, a folder
// that cannot be listed) throws std::filesystem::filesystem_error, which the validator's caller
// turns into a message.
namespace validation::fs
{

namespace stdfs = std::filesystem;

// Conversions between QString and the platform's path bytes.
using core::fs::to_path;
using core::fs::to_text;

// The path as the validators write it: repeated separators and "." components dropped, no
// trailing separator ("a//b/./c/" is "a/b/c"); ".." and links are left as they are.
stdfs::path clean(const stdfs::path& path);
QString path_text(const stdfs::path& path);

// Entry of any kind at the path (links followed).
using core::fs::exists;
using core::fs::is_directory;

// The direct entries of a folder in the order the file system lists them.
using core::fs::list;

// Whether a listed entry is a regular file or a folder (links followed); a vanished entry is
// neither; a kind that cannot be told throws.
using core::fs::entry_is_directory;
using core::fs::entry_is_file;

// Names of the direct entries of a folder that are regular files, in listing order.
QStringList file_names(const stdfs::path& folder);

QString name_of(const stdfs::path& path);

} // namespace validation::fs
