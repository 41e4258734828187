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

// Like walk_top_down, but links to folders are entered and their entries listed under the link's
// own path (a project whose media/ is a link to another disk is walked as if the folder were
// there); `visit` also gets the folder's resolved path. Each resolved folder is walked once. A
// folder that is not walked is named through `left_out(folder, reason)`: a link that leads to a
// folder on the way down from `root` or to one above it (a loop), a link to a folder that the walk
// reaches under its own path, a second path to a folder walked already, and a folder that cannot be
// listed.
void walk_following_links(
    const QString& root,
    const std::function<bool(const QString& folder, const QString& resolved, const QFileInfoList& files)>& visit,
    const std::function<void(const QFileInfo& folder, const QString& reason)>& left_out);

// Every entry directly in `folder`, in listing order, hidden ones included.
QFileInfoList folder_entries(const QString& folder);

} // namespace project::exports
