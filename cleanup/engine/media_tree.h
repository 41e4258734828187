#pragma once

#include "core/base/cancel_check.h"
#include "core/base/file_status.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// The file-system look-ups of the clean-up analyses: those of core::fs (a path that is not found
// simply does not exist; any other failure throws std::filesystem::filesystem_error, which the
// analyses turn into their error texts), sizes and states of take files, and the walk of the
// media tree.
namespace cleanup::tree
{

namespace stdfs = std::filesystem;

using core::fs::entry_is_directory;
using core::fs::entry_is_file;
using core::fs::exists;
using core::fs::exists_no_follow;
using core::fs::file_facts;
using core::fs::is_directory;
using core::fs::is_regular_file;
using core::fs::is_symlink;
using core::fs::list;
using core::fs::to_path;
using core::fs::to_text;

QString name_of(const stdfs::path& path);

// The size in bytes, links followed; throws for a missing file too.
qint64 file_size(const stdfs::path& path);

// What a take's file is, links followed, from one status read: missing, an empty or a non-empty
// regular file, or something else (a folder, a device).
enum class FileState {
    Missing,
    Empty,
    NonEmpty,
    NotAFile,
};
FileState file_state(const stdfs::path& path);

// One folder met by walk(): its path, the names of its subfolders (links to folders among them)
// and the names of its other entries, each in listing order.
struct WalkedFolder
{
    stdfs::path path;
    std::vector<QString> subfolders;
    std::vector<QString> files;
};

// Top-down, depth-first walk below `top`, `top` first: a folder is visited before its subfolders,
// each subfolder's whole tree before the next one, nothing sorted. Links to folders are listed
// but not entered; a folder that cannot be listed is passed over with its tree, without a message;
// an entry whose kind cannot be read counts as a file. `visit` returns false to keep the walk out
// of that folder's subfolders. Before each folder the walk asks `cancelled` and throws
// AnalysisCancelled once it answers true.
void walk(const stdfs::path& top, const core::CancelCheck& cancelled,
          const std::function<bool(const WalkedFolder&)>& visit);

// Removes `folder` with its whole tree, one entry at a time, each folder's entries before the
// folder itself: a link is removed, never entered. Each removal (of a file, a link or an emptied
// folder) is handed to `remove`, which runs it and answers true, or answers false when no further
// removal may begin: the rest then stays and the answer is false. A failure throws
// std::runtime_error with the system's reason.
using Removal = std::function<bool(const std::function<void()>& remove_one)>;
bool remove_tree(const stdfs::path& folder, const Removal& remove);

// Finds entries of folders by name with letter case ignored, as the file systems of the program's
// users do: the exact name when something is there (links followed), otherwise an entry whose name
// differs from it only in letter case. Each folder is listed once, when first asked; what is found
// is tested again at the moment of the question. One object per run and thread.
class CaseInsensitiveNames final
{
public:
    std::optional<stdfs::path> find(const stdfs::path& folder, const QString& name);

private:
    QHash<QString, QHash<QString, QStringList>> m_listed; // folder -> case-folded name -> names as listed
};

} // namespace cleanup::tree
