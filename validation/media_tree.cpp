/*
 * Turns a media folder into one flat, ordered list of items plus a table of what is present. The
 * first request lists the top folder and, in parallel, its direct subfolders; a recursive walk
 * then takes those listings and reads deeper folders itself. Workers only return listings, so the
 * members are filled by the walking thread alone. A cancel or an unreadable entry sets a stop flag
 * that unwinds the recursion and leaves the list partial.
 */
#include "validation/media_tree.h"

#include "validation/file_system.h"

#include "core/base/folder_listing.h"
#include "core/base/thread_priority.h"

#include <QFile>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

namespace validation
{

MediaTree::MediaTree(const QString& media_text, core::CancelCheck cancelled)
    : m_media_text(media_text), m_cancelled(std::move(cancelled))
{
}

const std::vector<MediaTree::Item>& MediaTree::items()
{
    if (!m_walked) {
        // Set before the walk starts, so a walk that was cut short is kept as it is and not begun
        // again.
        m_walked = true;
        list_first_levels();
        walk_folder(m_media_text, QString(), fs::name_of(fs::to_path(m_media_text)));
        // Frees the listings that an early stop left untaken.
        m_listed.clear();
    }
    return m_items;
}

MediaTree::Listing MediaTree::listing_of(const QString& text)
{
    Listing listing;
    // Hits for media/ and the folders right below it; deeper folders miss and are listed on the
    // spot.
    if (const auto found = m_listed.find(text); found != m_listed.end()) {
        listing = std::move(found.value());
        m_listed.erase(found);
        return listing;
    }
    listing.error = core::fs::list_folder(QFile::encodeName(text), listing.entries);
    return listing;
}

void MediaTree::list_first_levels()
{
    Listing top;
    top.error = core::fs::list_folder(QFile::encodeName(m_media_text), top.entries);
    QStringList folders;
    if (top.error == 0) {
        for (const core::fs::ListedEntry& entry : top.entries) {
            // The walk does not enter linked folders, so a listing of one would never be taken.
            if (entry.kind == core::fs::EntryKind::Folder && !entry.link) {
                folders.append(m_media_text + QLatin1Char('/') + QFile::decodeName(entry.name));
            }
        }
    }
    m_listed.insert(m_media_text, std::move(top));
    // A listing per shot folder is the walk's cost at thousands of shots: they run side by side.
    // At the priority of the walking thread, which waits for them (and lists some itself).
    const bool lowered = core::in_background_priority();
    const QList<Listing> listings = QtConcurrent::blockingMapped(
        core::pool_at_callers_priority(), folders, [lowered, cancelled = m_cancelled](const QString& folder) {
            // The flag was read on the walking thread and captured, because a worker cannot ask
            // for another thread's priority.
            if (lowered) {
                core::enter_background_priority();
            }
            Listing listing;
            if (!core::is_cancelled(cancelled)) { // a stopped run ends its walk at the first folder
                listing.error = core::fs::list_folder(QFile::encodeName(folder), listing.entries);
            }
            return listing;
        });
    // blockingMapped keeps the input order, so result i belongs to folder i.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        m_listed.insert(folders[i], listings[i]);
    }
}

bool MediaTree::exists(const QString& text)
{
    items();
    const auto found = m_present.constFind(text);
    if (found != m_present.constEnd()) {
        return found.value();
    }
    // Absence from the table proves nothing: the path may lie inside a linked folder, outside
    // media/ or beyond the point where the walk stopped.
    return fs::exists(fs::to_path(text));
}

void MediaTree::walk_folder(const QString& text, const QString& relative, const QString& name)
{
    if (cancelled()) {
        m_stopped = true; // nobody reads the rest
        return;
    }
    Listing listing = listing_of(text);
    const std::vector<core::fs::ListedEntry>& entries = listing.entries;
    if (const int error = listing.error; error != 0) {
        if (!entries.empty()) {
            // Listed only in part: the walk cannot go on reliably.
            m_items.push_back({Kind::Stop, false, error, text, relative, name});
            m_stopped = true;
        } else {
            m_items.push_back({Kind::Unlistable, false, error, text, relative, name});
        }
        return;
    }
    m_items.push_back({Kind::Folder, entries.empty(), 0, text, relative, name});
    for (const core::fs::ListedEntry& entry : entries) {
        // walk_entry also answers true when a folder further down hit a stop, so the flag has to
        // be tested as well.
        if (!walk_entry(text, relative, entry) || m_stopped) {
            return;
        }
    }
}

bool MediaTree::walk_entry(const QString& folder_text, const QString& relative, const core::fs::ListedEntry& entry)
{
    using core::fs::EntryKind;
    const QString name = QFile::decodeName(entry.name);
    const QString text = folder_text + QLatin1Char('/') + name;
    // Relative "a" and name "b.png" give "a/b.png"; right below media/ the name stands alone,
    // without a leading slash.
    const QString child_relative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
    if (entry.kind == EntryKind::Unknown) {
        m_items.push_back({Kind::Stop, false, entry.error, text, child_relative, name});
        m_stopped = true;
        return false;
    }
    if (entry.kind == EntryKind::Missing && !entry.link) {
        return true; // vanished since the listing
    }
    m_present.insert(text, entry.kind != EntryKind::Missing); // false: a link that leads nowhere
    if (entry.kind == EntryKind::File) {
        m_items.push_back({Kind::File, false, 0, text, child_relative, name});
    } else if (entry.kind == EntryKind::Folder && !entry.link) {
        walk_folder(text, child_relative, name);
    }
    return true;
}

} // namespace validation
