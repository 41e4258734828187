#pragma once

#include <QString>

// Paths built from stored text, names or CSV cells are kept inside the folder they are meant for.
namespace core
{

// True when `path` (absolute, or relative to `root`) lies inside `root` after cleaning ".." and,
// for the parts that exist, after resolving symbolic links. `root` itself counts as inside.
bool is_inside(const QString& root, const QString& path);

// The absolute, cleaned path of `relative` under `root`, or an empty string when it would leave `root`.
QString resolve_inside(const QString& root, const QString& relative);

// Removes a folder tree without following symbolic links out of it (links are removed, not entered).
bool remove_tree_no_follow(const QString& folder, QString* error = nullptr);

} // namespace core
