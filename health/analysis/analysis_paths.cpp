/*
 * Lists folders, walks folder trees and takes paths apart for the analysis. A FolderListings keeps
 * one Listing per folder: a walk stores the folder's paths and the listings of its sub-folders
 * there, so a later walk goes from listing to listing, and listed_exists answers from the same
 * entries. Without a FolderListings, walks and list() read the disk each time. Paths travel as the
 * file system's bytes for access and as decoded text for comparison, with native() and text_of()
 * converting between the two.
 */
#include "health/analysis/analysis_paths.h"

#include "core/base/app_paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace health::paths
{
namespace
{

bool is_separator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// realpath(3) of the path; empty when it cannot be resolved.
QString real_path(const QByteArray& path)
{
    // Given a null buffer, realpath allocates the result itself, and it has to be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QFile::decodeName(resolved.get()) : QString();
}

// The folder listed now; `error` set (and no entries) when it could not be listed whole.
void list_now(const QByteArray& folder, Listing& listing)
{
    listing.error = core::fs::list_folder(folder, listing.entries);
    if (listing.error != 0) {
        listing.entries.clear();
    }
    // Runs parallel to the entries: facts[i] belongs to entries[i], and walk_folder keeps the
    // sub-folder's listing there.
    listing.facts.resize(listing.entries.size());
}

// Listings up to this size are searched entry by entry: cheaper than building a hash for them.
constexpr std::size_t SCANNED_LISTING = 16;

// An entry of unknown kind throws with the error stored in it. Answering false would make it
// neither a file nor a folder and hide the failure.
bool checked_kind(const QByteArray& folder, const ListedEntry& entry, EntryKind kind)
{
    if (entry.kind == EntryKind::Unknown) {
        core::fs::throw_path_error("cannot tell the kind of", core::fs::child_path(folder, entry.name), entry.error);
    }
    return entry.kind == kind;
}

// Walks the folder at `native`; `known` is its listing in the run's listings when the caller has it.
bool walk_folder(const QByteArray& native, const QString& canonical,
                 const std::function<bool(const WalkedFolder&)>& visit, const core::CancelCheck& cancelled,
                 const ListFailure& on_list_failure, FolderListings* listings, Listing* known = nullptr)
{
    // False means stop and is passed up through every level of the recursion. True also covers a
    // folder that was gone or could not be listed.
    if (core::is_cancelled(cancelled)) {
        return false;
    }
    Listing own;
    if (!listings) {
        list_now(native, own);
    }
    // The recursion adds listings while this reference is still in use, so the container behind
    // FolderListings must keep its elements in place when it grows.
    Listing& listing = known ? *known : listings ? listings->listing(native) : own;
    const int error = listing.error;
    if (error != 0) {
        if (core::fs::is_not_found(error)) {
            return true; // gone before it could be listed
        }
        // Without a handler, one unreadable folder ends the whole walk with an exception. With
        // one, the folder is reported and its siblings are still walked.
        if (!on_list_failure) {
            core::fs::throw_path_error("cannot list the folder", native, error);
        }
        on_list_failure(native, error);
        return true;
    }
    // A listing made by list() or listed() has its entries but not yet these paths. They are set
    // on the first visit and reused by later walks.
    if (!listing.visited) {
        listing.native = native;
        listing.text = text_of(native);
        listing.canonical = canonical;
        listing.visited = true;
    }
    const WalkedFolder folder(listing);
    if (!visit(folder)) {
        return false;
    }
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ListedEntry& entry = listing.entries[i];
        // Links are passed over even when they lead to a folder, so a link back to a parent cannot
        // make the walk loop.
        if (entry.link || entry.kind != EntryKind::Folder) {
            continue;
        }
        // A later walk of the run reaches the sub-folder's listing from its entry, and takes its
        // paths from there.
        Listing* sub = listing.facts[i].listing;
        bool go_on;
        if (sub && sub->visited) {
            go_on = walk_folder(sub->native, sub->canonical, visit, cancelled, on_list_failure, listings, sub);
        } else {
            const QByteArray path = core::fs::child_path(native, entry.name);
            if (listings && !sub) {
                sub = &listings->listing(path);
                listing.facts[i].listing = sub;
            }
            // Needs no realpath: the entry is not a link, so its name joined to the canonical
            // parent is canonical already. Without listings `sub` is null here, and the inner call
            // lists the folder itself.
            go_on = walk_folder(path, child(canonical, entry_name(folder, i)), visit, cancelled, on_list_failure,
                                listings, sub);
        }
        if (!go_on) {
            return false;
        }
    }
    return true;
}

} // namespace

QString name_of(const ListedEntry& entry)
{
    return text_of(entry.name);
}

QString name_of(const QByteArray& native)
{
    // Without a slash lastIndexOf gives -1, so the text is taken from position 0 and the whole
    // name is returned.
    return text_of(native.mid(native.lastIndexOf('/') + 1));
}

QByteArray native(const QString& path)
{
    // ASCII, as the names the program makes, is the same in every encoding of the file system.
    if (is_ascii(path)) {
        return path.toLatin1();
    }
    return QFile::encodeName(path);
}

QString text_of(const QByteArray& native)
{
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass as
    // ASCII.
    if (std::all_of(native.begin(), native.end(), [](char c) { return uchar(c) < 0x80; })) {
        return QString::fromLatin1(native);
    }
    return QFile::decodeName(native);
}

bool is_ascii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool is_file(const QByteArray& folder, const ListedEntry& entry)
{
    return checked_kind(folder, entry, EntryKind::File);
}

bool is_folder(const QByteArray& folder, const ListedEntry& entry)
{
    return checked_kind(folder, entry, EntryKind::Folder);
}

core::fs::FileFacts facts_of(const QByteArray& native)
{
    return core::fs::file_facts(std::filesystem::path(native.toStdString()));
}

QString child(const QString& folder, const QString& name)
{
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// A path that cannot be resolved, such as one that does not exist, falls back to its absolute,
// cleaned text, in which links stay unresolved.
QString canonical(const QString& path)
{
    const QString resolved = real_path(QFile::encodeName(path));
    return resolved.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : resolved;
}

QString last_component(const QString& path)
{
    return last_component_of(path).toString();
}

// The result is a view into `path`, which must outlive it. Trailing separators are dropped first:
// for "a/b//" `end` goes from 5 to 3 and `begin` to 2, which gives "b". A path of separators alone
// gives an empty view.
QStringView last_component_of(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && is_separator(path.at(end - 1))) {
        --end;
    }
    qsizetype begin = end;
    while (begin > 0 && !is_separator(path.at(begin - 1))) {
        --begin;
    }
    return QStringView(path).mid(begin, end - begin);
}

// Compares text only and resolves no links. For the folder /p the prefix is 3 long, so
// /p/media/a.png gives media/a.png. /pq/a starts with /p too, but has a q where the slash must be
// and gives no value.
std::optional<QString> relative_to(const QString& folder, const QString& path)
{
    const QString base = is_clean(folder) ? folder : core::normal_path_text(folder);
    const QString target = is_clean(path) ? path : core::normal_path_text(path);
    if (target == base) {
        return QStringLiteral(".");
    }
    const qsizetype prefix = base.endsWith(QLatin1Char('/')) ? base.size() : base.size() + 1;
    // The size test has to come first, as it keeps the index prefix - 1 within the target.
    if (target.size() <= prefix || !target.startsWith(base) || target.at(prefix - 1) != QLatin1Char('/')) {
        return std::nullopt;
    }
    return target.mid(prefix);
}

// Lets relative_to skip normalising a path that needs none. In "a/./b" the slash at 3 follows a
// component that began at 2 and is a dot, so the answer is false. A ".." component counts as
// clean.
bool is_clean(QStringView path)
{
    const qsizetype size = path.size();
    if (size == 0 || (size > 1 && path.back() == QLatin1Char('/'))) {
        return false;
    }
    qsizetype begin = path.front() == QLatin1Char('/') ? 1 : 0;
    for (qsizetype i = begin; i < size; ++i) {
        if (path.at(i) != QLatin1Char('/')) {
            continue;
        }
        if (i == begin || (i == begin + 1 && path.at(begin) == QLatin1Char('.'))) {
            return false; // an empty or a "." component
        }
        begin = i + 1;
    }
    // No slash follows the last component, so the loop has not tested it. For "/" nothing is left
    // after `begin`, and the path is clean.
    return !(size - begin == 1 && path.at(begin) == QLatin1Char('.'));
}

bool exists(const QString& path)
{
    return core::fs::exists(core::fs::to_path(path));
}

QDateTime local_time_of(qint64 msecs_since_epoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecs_since_epoch);
}

QString entry_name(const WalkedFolder& folder, std::size_t i)
{
    return name_of(folder.entries[i]);
}

// A link is resolved on disk and gives an empty text when that fails; other entries are joined to
// the folder's canonical path without touching the disk.
QString entry_canonical(const WalkedFolder& folder, std::size_t i)
{
    const ListedEntry& entry = folder.entries[i];
    return entry.link ? real_path(core::fs::child_path(folder.native, entry.name))
                      : child(folder.canonical, entry_name(folder, i));
}

bool walk(const QByteArray& top, const std::function<bool(const WalkedFolder&)>& visit,
          const core::CancelCheck& cancelled, const ListFailure& on_list_failure, const QString& top_canonical,
          FolderListings* listings, Listing* top_listing)
{
    return walk_folder(top, top_canonical.isEmpty() ? canonical(text_of(top)) : top_canonical, visit, cancelled,
                       on_list_failure, listings, listings ? top_listing : nullptr);
}

// A failed listing is kept with its error like any other, so the folder is not tried again during
// the life of this object.
Listing& FolderListings::listing(const QByteArray& folder)
{
    const auto [it, added] = m_listings.try_emplace(folder);
    if (added) {
        list_now(folder, it->second);
        m_last_folder.reset(); // it may have been looked up before it was listed
    }
    return it->second;
}

// No value means that the listings cannot tell: the folder was not listed, its listing failed, or
// the path does not split into a folder and a name. A folder that was not listed is not listed
// here either.
std::optional<bool> FolderListings::listed_exists(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1) {
        return std::nullopt;
    }
    // The takes of one shot come one after the other: their folder is looked up once.
    const QStringView folder = QStringView(path).left(slash);
    if (!m_last_folder || folder != *m_last_folder) {
        m_last_folder = folder.toString();
        const auto listed = m_listings.find(native(*m_last_folder));
        m_last_listing = listed == m_listings.end() ? nullptr : &listed->second;
    }
    Listing* const listing = m_last_listing;
    if (!listing || listing->error != 0) {
        return std::nullopt;
    }
    const QStringView name_text = QStringView(path).mid(slash + 1);
    // An ASCII name is compared with the stored bytes character by character, without a
    // conversion. Other names are encoded once, before the search.
    const bool ascii = is_ascii(name_text);
    const QByteArray name = ascii ? QByteArray() : native(name_text.toString());
    const auto is_named = [&](const QByteArray& listed) {
        if (!ascii) {
            return listed == name;
        }
        if (listed.size() != name_text.size()) {
            return false;
        }
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (char16_t(uchar(listed.at(i))) != name_text.at(i).unicode()) {
                return false;
            }
        }
        return true;
    };
    // The number of entries stands for "not found", since valid indexes end one below it.
    std::size_t index = listing->entries.size();
    if (listing->entries.size() <= SCANNED_LISTING) {
        for (std::size_t i = 0; i < listing->entries.size(); ++i) {
            if (is_named(listing->entries[i].name)) {
                index = i;
                break;
            }
        }
    } else {
        // Built at the first lookup in a folder of 17 or more entries and kept with the listing.
        // It holds indexes, so the entries must not be reordered or removed afterwards.
        if (listing->by_name.isEmpty()) {
            listing->by_name.reserve(qsizetype(listing->entries.size()));
            for (std::size_t i = 0; i < listing->entries.size(); ++i) {
                listing->by_name.insert(listing->entries[i].name, i);
            }
        }
        index = listing->by_name.value(ascii ? name_text.toLatin1() : name, listing->entries.size());
    }
    // The folder was listed whole, so a name absent from it did not exist when the listing was
    // made.
    if (index == listing->entries.size()) {
        return false;
    }
    const ListedEntry& listed = listing->entries[index];
    if (listed.link || listed.kind == EntryKind::Unknown || listed.kind == EntryKind::Missing) {
        return exists(path); // where the link leads decides, or what is there now
    }
    return true;
}

// Returns the stored listing itself, so the reference is good only while `listings` lives.
Listing& listed(const QByteArray& folder, FolderListings& listings)
{
    Listing& listing = listings.listing(folder);
    if (listing.error != 0) {
        core::fs::throw_path_error("cannot list the folder", folder, listing.error);
    }
    return listing;
}

// Returns a copy, because without `listings` the entries belong to a local that ends with the
// call.
std::vector<ListedEntry> list(const QByteArray& folder, FolderListings* listings)
{
    Listing own;
    if (!listings) {
        list_now(folder, own);
    }
    Listing& listing = listings ? listings->listing(folder) : own;
    if (listing.error != 0) {
        core::fs::throw_path_error("cannot list the folder", folder, listing.error);
    }
    return listing.entries;
}

} // namespace health::paths
