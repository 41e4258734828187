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

// Paths and walks of the health analysis. Stored paths are joined with the project folder by the
// program's one join of stored paths (core::media_file_path); paths the analysis forms itself use "/".
// A look-up that finds nothing (a missing entry, a path through a file, a loop of links) is simply
// "not there"; every other failure of the file system throws std::filesystem::filesystem_error,
// which the checks turn into their own messages.
namespace health::paths
{

using core::fs::EntryKind;
using core::fs::ListedEntry;

// The name of a listed entry, and the last component of a walked path (no trailing separator).
QString name_of(const ListedEntry& entry);
QString name_of(const QByteArray& native);

// The path bytes of a path text, and the text of path bytes.
QByteArray native(const QString& path);
QString text_of(const QByteArray& native);
// Whether every character of the text is ASCII.
bool is_ascii(QStringView text);

// `folder` and one more component named `name` (taken whole, whatever it holds).
QString child(const QString& folder, const QString& name);

// The canonical path of what lies at `path` (links followed, "." and ".." removed); the clean
// absolute path when nothing is there.
QString canonical(const QString& path);

// The last non-empty component of a path text, "/" and "\" both separating (trailing separators
// are ignored); empty when there is none.
QString last_component(const QString& path);
QStringView last_component_of(const QString& path);

// The path of `path` below `folder`, both taken as written ("media/12/a.png" for the project folder);
// no value when `path` is not `folder` or below it.
std::optional<QString> relative_to(const QString& folder, const QString& path);
// Whether the path text is in clean form already: no empty or "." component, no trailing separator.
bool is_clean(QStringView path);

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

struct Listing;

// What a run works out about one entry of a listing, each at most once: for a file, whether a take
// names it; for a folder, its own listing in the run's listings.
struct EntryFacts
{
    signed char named_by_take = -1; // not looked up yet
    Listing* listing = nullptr;
};

// One folder's listing: its entries in listing order (none, with `error` an errno, when it could
// not be listed whole) and the facts of each entry; once a walk has visited it, also its path as
// walked (bytes and text) and its canonical path, which every later walk of the run takes over.
struct Listing
{
    std::vector<ListedEntry> entries;
    std::vector<EntryFacts> facts; // one per entry
    int error = 0;
    QHash<QByteArray, std::size_t> by_name; // of a large listing, filled on its first look-up
    bool visited = false;
    QByteArray native;
    QString text;
    QString canonical;
};

// The folder listings of one analysis run: each folder is listed once, and every later walk or
// listing of the same path in the run gets the same entries and facts. One thread uses it.
class FolderListings final
{
public:
    FolderListings() = default;
    Q_DISABLE_COPY_MOVE(FolderListings)

    // The folder's listing, listed now the first time it is asked for. It stays where it is for
    // the run: later listings do not move it.
    Listing& listing(const QByteArray& folder);

    // Whether something is at `path` (links followed), answered from the listing of its folder
    // when the run has listed that folder; no value when it has not.
    std::optional<bool> listed_exists(const QString& path);

private:
    // A node map: a listing stays where it is while later ones are added.
    std::unordered_map<QByteArray, Listing> m_listings;
    std::optional<QString> m_last_folder; // of the last look-up, and its listing
    Listing* m_last_listing = nullptr;
};

// The direct entries of a folder in listing order, through the run's listings when given; throws
// std::filesystem::filesystem_error when the folder cannot be listed (a missing one included).
std::vector<ListedEntry> list(const QByteArray& folder, FolderListings* listings);
// The same listing itself, as the run's listings keep it.
Listing& listed(const QByteArray& folder, FolderListings& listings);

// One folder of a walk: its path as walked (bytes and text), its canonical path, its entries in
// listing order and their facts, all of its listing (kept for the run when the walk has the run's
// listings).
struct WalkedFolder
{
    explicit WalkedFolder(Listing& visited)
        : listing(visited), native(visited.native), text(visited.text), canonical(visited.canonical),
          entries(visited.entries), facts(visited.facts)
    {
    }

    Listing& listing;
    const QByteArray& native;
    const QString& text;
    const QString& canonical;
    const std::vector<ListedEntry>& entries;
    std::vector<EntryFacts>& facts;
};

// The name of entry `i` of a walked folder as text.
QString entry_name(const WalkedFolder& folder, std::size_t i);

// The canonical path of entry `i` of a walked folder: the folder's canonical path and the entry's
// name, or where a link leads; empty for a link that leads nowhere.
QString entry_canonical(const WalkedFolder& folder, std::size_t i);

// Called for a folder that cannot be listed (with its errno); without one, the walk throws.
using ListFailure = std::function<void(const QByteArray& folder, int error)>;

// Walks `top` and every folder below it: each folder is listed once and given to `visit` before the
// folders below it, depth first, in listing order. Links to folders are listed but not entered; a
// folder that vanished before it was listed is passed over. `visit` returns false to end the walk;
// so does `cancelled`. Returns whether the walk went to its end. `top_canonical` is the canonical
// path of `top` when the caller knows it (else it is resolved); `listings`, when given, serves the
// folders a run has listed before, and `top_listing` is the listing of `top` among them when the
// caller has it.
bool walk(const QByteArray& top, const std::function<bool(const WalkedFolder&)>& visit,
          const core::CancelCheck& cancelled, const ListFailure& on_list_failure = {},
          const QString& top_canonical = QString(), FolderListings* listings = nullptr, Listing* top_listing = nullptr);

} // namespace health::paths
