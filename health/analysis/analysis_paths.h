#pragma once

#include "core/base/cancel_check.h"
#include "core/base/file_status.h"
#include "core/base/folder_listing.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// Paths and walks of the health analysis. Stored paths come from a program written for Windows
// desktops, so "/" and "\" both separate their components; paths the analysis forms itself use "/".
// A look-up that finds nothing (a missing entry, a path through a file, a loop of links) is simply
// "not there"; every other failure of the file system throws std::filesystem::filesystem_error,
// which the checks turn into their own messages.
namespace health::paths
{

using core::fs::EntryKind;
using core::fs::ListedEntry;

// The path in its clean form: empty and "." components dropped, no trailing separator ("/a//b/./"
// is "/a/b", an empty path "."); ".." and letter case kept; nothing is resolved.
QString clean(const QString& path);

// `folder` joined with a stored path: a stored path beginning with a separator replaces the folder
// (it is rooted), "/" and "\" both separate its components, and the result is clean.
QString join(const QString& folder, const QString& stored);

// The name of a listed entry, and the last component of a walked path (no trailing separator).
QString name_of(const ListedEntry& entry);
QString name_of(const QByteArray& native);

// The path bytes of a path text, and the text of path bytes.
QByteArray native(const QString& path);
QString text_of(const QByteArray& native);

// `folder` and one more component named `name` (taken whole, whatever it holds).
QString child(const QString& folder, const QString& name);

// The canonical path of what lies at `path` (links followed, "." and ".." removed); the clean
// absolute path when nothing is there.
QString canonical(const QString& path);

// The last non-empty component of a path text, "/" and "\" both separating (trailing separators
// are ignored); empty when there is none.
QString last_component(const QString& path);

// The path of `path` below `folder`, both taken as written ("media/12/a.png" for the project folder);
// no value when `path` is not `folder` or below it.
std::optional<QString> relative_to(const QString& folder, const QString& path);

// Something at the path (links followed).
bool exists(const QString& path);

// A status-change time of the file-status record as a local date-time without time zone: where
// the platform keeps no creation time, this is what stands for it.
QDateTime local_time_of(qint64 msecs_since_epoch);

// Whether a listed entry is a regular file or a folder (links followed); an entry whose kind could
// not be told throws std::filesystem::filesystem_error. `folder` is the path it was listed in.
bool is_file(const QByteArray& folder, const ListedEntry& entry);
bool is_folder(const QByteArray& folder, const ListedEntry& entry);

// The file-status facts of what is at the path bytes (links followed).
core::fs::FileFacts facts_of(const QByteArray& native);

// The folder listings of one analysis run: each folder is listed once, and every later walk or
// listing of the same path in the run gets the same entries. One thread uses it.
class FolderListings final
{
public:
    FolderListings() = default;
    Q_DISABLE_COPY_MOVE(FolderListings)

    // The folder's entries in listing order; none, with `error` (an errno) set, when it could not
    // be listed whole.
    const std::vector<ListedEntry>& entries(const QByteArray& folder, int& error);

    // Whether something is at `path` (links followed), answered from the listing of its folder
    // when the run has listed that folder; no value when it has not.
    std::optional<bool> listed_exists(const QString& path);

private:
    struct Listing
    {
        std::vector<ListedEntry> entries;
        int error = 0;
        QHash<QByteArray, std::size_t> by_name; // filled on the first look-up
    };
    // A node map: a listing stays where it is while later ones are added, so the entries handed
    // out (and m_last_listing) stay valid for the run.
    std::unordered_map<QByteArray, Listing> m_listings;
    std::optional<QString> m_last_folder; // of the last look-up, and its listing
    Listing* m_last_listing = nullptr;
};

// The direct entries of a folder in listing order, through the run's listings when given; throws
// std::filesystem::filesystem_error when the folder cannot be listed (a missing one included).
std::vector<ListedEntry> list(const QByteArray& folder, FolderListings* listings);

// One folder of a walk: its path as walked (bytes and text), its canonical path and its entries in
// listing order.
struct WalkedFolder
{
    const QByteArray& native;
    const QString& text;
    const QString& canonical;
    const std::vector<ListedEntry>& entries;
};

// The canonical path of an entry of a walked folder: the folder's canonical path and the entry's
// name, or where a link leads; empty for a link that leads nowhere.
QString canonical_of(const QString& folder_canonical, const QByteArray& folder, const ListedEntry& entry);

// Called for a folder that cannot be listed (with its errno); without one, the walk throws.
using ListFailure = std::function<void(const QByteArray& folder, int error)>;

// Walks `top` and every folder below it: each folder is listed once and given to `visit` before the
// folders below it, depth first, in listing order. Links to folders are listed but not entered; a
// folder that vanished before it was listed is passed over. `visit` returns false to end the walk;
// so does `cancelled`. Returns whether the walk went to its end. `top_canonical` is the canonical
// path of `top` when the caller knows it (else it is resolved); `listings`, when given, serves the
// folders a run has listed before.
bool walk(const QByteArray& top, const std::function<bool(const WalkedFolder&)>& visit,
          const core::CancelCheck& cancelled, const ListFailure& on_list_failure = {},
          const QString& top_canonical = QString(), FolderListings* listings = nullptr);

} // namespace health::paths
