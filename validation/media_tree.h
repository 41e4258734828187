#pragma once

#include "core/base/cancel_check.h"
#include "core/base/folder_listing.h"

#include <QHash>
#include <QString>

#include <vector>

namespace validation
{

// One walk of a project's media/ folder, made on first use and then shared by the checks of one
// validation run (the media file check and the empty-folder check), so that the tree is listed
// once. Depth first in listing order, each folder entered at its place in its parent's listing;
// links to folders are listed but not entered. Paths are texts in the clean form of
// fs::path_text: the full text of an entry is its folder's text, "/" and its name. The folders
// right below media/ (a shot's or an asset kind's) are listed on worker threads at once before the
// walk takes their listings in its order. With the run's cancel check, the walk asks it at every
// folder and ends where it is once it answers true; the checks that read the walk ask cancelled()
// at every item and stop too. Plain value object, used on the caller's thread.
class MediaTree final
{
public:
    enum class Kind : unsigned char {
        File,       // a regular file (links followed)
        Folder,     // a folder that was listed; `empty` tells whether it held anything
        Unlistable, // a folder that could not be listed; `error` is the errno
        Stop,       // the walk broke off here: the kind of `text` could not be told (`error`)
    };
    struct Item
    {
        Kind kind;
        bool empty = false;
        int error = 0;
        QString text;     // full path text
        QString relative; // below media/, "/" separated; empty for media/ itself
        QString name;
    };

    // `media_text`: the clean text of <project>/media.
    explicit MediaTree(const QString& media_text, core::CancelCheck cancelled = {});

    // Whether the run is to stop (its cancel check answers true); any thread.
    bool cancelled() const { return core::is_cancelled(m_cancelled); }

    // Walks the tree on the first call.
    const std::vector<Item>& items();

    // Whether something is at the full text (links followed): looked up in the walk for what
    // media/ listed, asked of the file system for everything else. Walks first.
    bool exists(const QString& text);

private:
    struct Listing
    {
        int error = 0;
        std::vector<core::fs::ListedEntry> entries;
    };
    // Lists media/ and, on worker threads, each folder in it, for the walk to take.
    void list_first_levels();
    Listing listing_of(const QString& text);
    void walk_folder(const QString& text, const QString& relative, const QString& name);
    bool walk_entry(const QString& folder_text, const QString& relative, const core::fs::ListedEntry& entry);

    QString m_media_text;
    core::CancelCheck m_cancelled;
    bool m_walked = false;
    bool m_stopped = false;
    std::vector<Item> m_items;
    QHash<QString, bool> m_present;   // every listed entry: whether it exists (false: a dangling link)
    QHash<QString, Listing> m_listed; // listings made ahead of the walk, taken by it
};

} // namespace validation
