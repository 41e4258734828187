#pragma once

#include <QFileInfoList>
#include <QString>

#include <functional>

namespace project::exports
{

// Walks `root` top-down, in the order the file system lists entries: for each folder, first
// `visit(folder, files)` with every entry of it that is not a folder (files, links to files,
// dangling links; hidden ones included), then each subfolder in turn with everything below it.
// Links to folders are listed with neither and not followed; a folder that cannot be listed is
// passed over. `visit` returns false to stop the walk.
void walk_top_down(const QString& root,
                   const std::function<bool(const QString& folder, const QFileInfoList& files)>& visit);

// Every entry directly in `folder`, in listing order, hidden ones included.
QFileInfoList folder_entries(const QString& folder);

} // namespace project::exports
