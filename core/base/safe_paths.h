#pragma once

#include <QString>

// Paths built from stored text, names or CSV cells are kept inside the folder they are meant for.
namespace core
{

// True when `path` (absolute, or relative to `root`) lies inside `root` after cleaning ".." and,
// for the parts that exist, after resolving symbolic links. `root` itself counts as inside.
bool is_inside(const QString& root, const QString& path);

// `text` made into one plain file-name component for a proposed file name: path separators ("/"
// and "\\"), control characters (line breaks included) and every ".." become "_"; everything
// else, quotes and spaces included, stays as written.
QString safe_file_name_component(const QString& text);

// The absolute, cleaned path of the stored path `relative` under `root` (joined as media_file_path()
// joins, ".." then resolved in the text), or an empty string when it would leave `root`.
QString resolve_inside(const QString& root, const QString& relative);

// The one join of a path stored in the project database (a take's or an asset's file_path) with
// the project folder: every reader of stored paths (the health analysis, the validators, the
// clean-up, the galleries, the editors and viewers, the exports) names a stored file by it, so they
// agree on where it lies, and it is the name of the file wherever the name is a key (the metadata
// caches and their pending sets, the gallery cards, the pre-warm list).
// Stored paths use "/"; a copy of the program on Windows writes "\" there, and no name the program
// makes holds a "\", so "/" and "\" both separate a stored path's components. A stored path that
// begins with a separator stands for itself (absolute); otherwise it lies under the project folder.
// The result is cleaned in its text (QDir::cleanPath: empty and "." components dropped, ".."
// resolved against the component before it, letter case kept, no link resolved), so
// "media/12/./base_01.png", "media//12/base_01.png" and "media\\12\\base_01.png" name the same file
// as "media/12/base_01.png", and a write goes to the very path that is_inside() judged.
// Only a join: where a write follows, resolve_inside() decides whether the path may be used.
QString media_file_path(const QString& project_path, const QString& stored_path);

// The absolute, cleaned path with symbolic links resolved in its existing part (the rest kept as
// written): one text per file or folder, for keys of process-wide registries.
QString canonical_path(const QString& path);

// Removes a folder tree without following symbolic links out of it (links are removed, not entered).
bool remove_tree_no_follow(const QString& folder, QString* error = nullptr);

} // namespace core
