#pragma once

#include "core/base/cancel_check.h"
#include "core/base/folder_listing.h"
#include "project/exports/local_names.h"

#include <QFileInfoList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace project::exports
{

// Walks `root` top-down, in the order the file system lists entries: for each folder, first
// `visit(folder, files)` with every entry of it that is not a folder (files, links to files,
// dangling links; hidden ones included), then each subfolder in turn with everything below it.
// Links to folders are listed with neither and not followed; a folder that cannot be listed is
// passed over. `visit` returns false to stop the walk.
void walk_top_down(const QString& root,
                   const std::function<bool(const QString& folder, const QFileInfoList& files)>& visit);

// An entry of a walked folder that is not a folder: its name and what it is, a link followed.
struct WalkedFile
{
    QString name;
    core::fs::EntryKind kind = core::fs::EntryKind::Unknown;
    bool link = false;
};

// A folder entry that the walk below does not enter, and why.
struct FolderLeftOut
{
    enum class Reason {
        Loop,       // a link to a folder on the way down from the root, or to one above it
        OwnPath,    // a link into the root: that folder is walked under its own path
        Skipped,    // a link into the root whose folder there is one of the skipped ones
        Elsewhere,  // a second path to a folder that is walked under `walked_as`
        Unreadable, // the folder cannot be listed
    };
    QString folder; // the entry's path, as walked
    Reason reason = Reason::Unreadable;
    QString target;    // the folder it leads to, resolved
    QString walked_as; // Elsewhere: the path that folder is walked under
    int error = 0;     // Unreadable: the errno of the listing
};

struct LinkWalkOptions
{
    // Folders that are not walked, with everything below them, and not named as left out.
    std::function<bool(const QString& folder)> skipped;
    core::CancelCheck cancelled; // asked after each folder: the walk stops where it got to
    // The name of a folder directly in the root whose paths come first (the project's media/,
    // whose paths the take rows name); empty: none.
    QString preferred;
    // Folders below the root, as paths relative to it with "/" between the parts ("media/3/takes"),
    // each walked under that very path whatever else leads to its folder, however many of these
    // paths lead there: the folders that the project's rows name and every folder above them.
    // Only a loop (a folder on the way down from the root, the root or above it) or a `skipped`
    // path keeps one out.
    QStringList named;
};

// Like walk_top_down, but links to folders are entered too (a project whose media/ is a link to
// another disk is walked as if the folder were there); `visit` also gets the folder's resolved
// path. Every `named` path is walked under that path, a folder that several of them lead to under
// each, with what is walked below the folder's chosen path and the named paths below it. Each
// resolved folder has one chosen path: the first of its named paths by name; else a path through the `preferred` folder
// when there is one, before links are counted or names compared (the real path there, else the one through the fewest
// links); else its real path below `root` when it lies there; else the path through the fewest links. At the same count
// of links the path through the folder's real parent folder wins, so that a folder stays inside
// the folder above it; then the shorter path, then the first by name. Every other entry that leads
// to a folder is named through `left_out`; so are links that loop and folders that cannot be listed
// (with the errno of the listing). The walk does not depend on the order in which the file system
// lists entries. Names are read and written as their bytes through name_from_local and local_name,
// so a name that is no valid UTF-8 is walked like any other.
void walk_following_links(const QString& root,
                          const std::function<bool(const QString& folder, const QString& resolved,
                                                   const std::vector<WalkedFile>& files)>& visit,
                          const std::function<void(const FolderLeftOut&)>& left_out,
                          const LinkWalkOptions& options = {});

// Every entry directly in `folder`, in listing order, hidden ones included.
QFileInfoList folder_entries(const QString& folder);

} // namespace project::exports
