#include "health/analysis/analysis_paths.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace health::paths
{
namespace
{

bool is_separator(QChar c, bool backslash_too)
{
    return c == QLatin1Char('/') || (backslash_too && c == QLatin1Char('\\'));
}

// The components of a path text without empty and "." ones.
QStringList components(const QString& path, bool backslash_too)
{
    QStringList parts;
    QString part;
    for (const QChar c : path) {
        if (is_separator(c, backslash_too)) {
            if (!part.isEmpty() && part != QLatin1String(".")) {
                parts.append(part);
            }
            part.clear();
        } else {
            part.append(c);
        }
    }
    if (!part.isEmpty() && part != QLatin1String(".")) {
        parts.append(part);
    }
    return parts;
}

QString assemble(bool rooted, const QStringList& parts)
{
    const QString joined = parts.join(QLatin1Char('/'));
    if (rooted) {
        return QLatin1Char('/') + joined;
    }
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// realpath(3) of the path; empty when it cannot be resolved.
QString real_path(const QByteArray& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QFile::decodeName(resolved.get()) : QString();
}

// The entries of a folder listed now; `error` set (and no entries) when it could not be listed whole.
std::vector<ListedEntry> list_now(const QByteArray& folder, int& error)
{
    std::vector<ListedEntry> entries;
    error = core::fs::list_folder(folder, entries);
    if (error != 0) {
        entries.clear();
    }
    return entries;
}

bool checked_kind(const QByteArray& folder, const ListedEntry& entry, EntryKind kind)
{
    if (entry.kind == EntryKind::Unknown) {
        core::fs::throw_path_error("cannot tell the kind of", core::fs::child_path(folder, entry.name), entry.error);
    }
    return entry.kind == kind;
}

bool walk_folder(const QByteArray& native, const QString& canonical,
                 const std::function<bool(const WalkedFolder&)>& visit, const core::CancelCheck& cancelled,
                 const ListFailure& on_list_failure, FolderListings* listings)
{
    if (core::is_cancelled(cancelled)) {
        return false;
    }
    int error = 0;
    std::vector<ListedEntry> own;
    const std::vector<ListedEntry>& entries =
        listings ? listings->entries(native, error) : (own = list_now(native, error));
    if (error != 0) {
        if (core::fs::is_not_found(error)) {
            return true; // gone before it could be listed
        }
        if (!on_list_failure) {
            core::fs::throw_path_error("cannot list the folder", native, error);
        }
        on_list_failure(native, error);
        return true;
    }
    const QString text = text_of(native);
    if (!visit(WalkedFolder{native, text, canonical, entries})) {
        return false;
    }
    for (const ListedEntry& entry : entries) {
        if (entry.link || entry.kind != EntryKind::Folder) {
            continue;
        }
        if (!walk_folder(core::fs::child_path(native, entry.name), child(canonical, name_of(entry)), visit, cancelled,
                         on_list_failure, listings)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString clean(const QString& path)
{
    // Most paths are clean already: no empty or "." component and no trailing separator.
    const bool is_clean = !path.isEmpty() && !path.contains(QLatin1String("//")) &&
                          !path.contains(QLatin1String("/./")) && !path.startsWith(QLatin1String("./")) &&
                          !path.endsWith(QLatin1String("/.")) &&
                          (path.size() == 1 || !path.endsWith(QLatin1Char('/'))) && path != QLatin1String(".");
    if (is_clean) {
        return path;
    }
    return assemble(path.startsWith(QLatin1Char('/')), components(path, false));
}

// A stored path that is one relative "/"-separated path in clean form: nothing to take apart.
static bool is_plain_relative(const QString& stored)
{
    if (stored.isEmpty() || stored.front() == QLatin1Char('/') || stored.back() == QLatin1Char('/') ||
        stored.contains(QLatin1Char('\\')) || stored.contains(QLatin1String("//"))) {
        return false;
    }
    return stored != QLatin1String(".") && !stored.startsWith(QLatin1String("./")) &&
           !stored.contains(QLatin1String("/./")) && !stored.endsWith(QLatin1String("/."));
}

QString join(const QString& folder, const QString& stored)
{
    if (is_plain_relative(stored)) {
        const QString base = clean(folder);
        return base == QLatin1String(".") ? stored : child(base, stored);
    }
    const QStringList parts = components(stored, true);
    if (!stored.isEmpty() && is_separator(stored.front(), true)) {
        return assemble(true, parts);
    }
    const QString base = clean(folder);
    if (parts.isEmpty()) {
        return base;
    }
    return base == QLatin1String(".") ? assemble(false, parts) : child(base, parts.join(QLatin1Char('/')));
}

QString name_of(const ListedEntry& entry)
{
    return QFile::decodeName(entry.name);
}

QString name_of(const QByteArray& native)
{
    return QFile::decodeName(native.mid(native.lastIndexOf('/') + 1));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString text_of(const QByteArray& native)
{
    return QFile::decodeName(native);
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
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QString canonical(const QString& path)
{
    const QString resolved = real_path(QFile::encodeName(path));
    return resolved.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : resolved;
}

QString last_component(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && is_separator(path.at(end - 1), true)) {
        --end;
    }
    qsizetype begin = end;
    while (begin > 0 && !is_separator(path.at(begin - 1), true)) {
        --begin;
    }
    return path.mid(begin, end - begin);
}

std::optional<QString> relative_to(const QString& folder, const QString& path)
{
    const QString base = clean(folder);
    const QString target = clean(path);
    if (target == base) {
        return QStringLiteral(".");
    }
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!target.startsWith(prefix)) {
        return std::nullopt;
    }
    return target.mid(prefix.size());
}

bool exists(const QString& path)
{
    return core::fs::exists(core::fs::to_path(path));
}

QDateTime local_time_of(qint64 msecs_since_epoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecs_since_epoch);
}

QString canonical_of(const QString& folder_canonical, const QByteArray& folder, const ListedEntry& entry)
{
    if (entry.link) {
        return real_path(core::fs::child_path(folder, entry.name));
    }
    return child(folder_canonical, name_of(entry));
}

bool walk(const QByteArray& top, const std::function<bool(const WalkedFolder&)>& visit,
          const core::CancelCheck& cancelled, const ListFailure& on_list_failure, const QString& top_canonical,
          FolderListings* listings)
{
    return walk_folder(top, top_canonical.isEmpty() ? canonical(text_of(top)) : top_canonical, visit, cancelled,
                       on_list_failure, listings);
}

const std::vector<ListedEntry>& FolderListings::entries(const QByteArray& folder, int& error)
{
    const auto [it, added] = m_listings.try_emplace(folder);
    Listing& listing = it->second;
    if (added) {
        listing.entries = list_now(folder, listing.error);
        m_last_folder.reset(); // it may have been looked up before it was listed
    }
    error = listing.error;
    return listing.entries;
}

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
        const auto listed = m_listings.find(QFile::encodeName(*m_last_folder));
        m_last_listing = listed == m_listings.end() ? nullptr : &listed->second;
    }
    Listing* const listing = m_last_listing;
    if (!listing || listing->error != 0) {
        return std::nullopt;
    }
    if (listing->by_name.isEmpty() && !listing->entries.empty()) {
        listing->by_name.reserve(qsizetype(listing->entries.size()));
        for (std::size_t i = 0; i < listing->entries.size(); ++i) {
            listing->by_name.insert(listing->entries[i].name, i);
        }
    }
    const auto entry = listing->by_name.constFind(native(path.mid(slash + 1)));
    if (entry == listing->by_name.constEnd()) {
        return false;
    }
    const ListedEntry& listed = listing->entries[entry.value()];
    if (listed.link || listed.kind == EntryKind::Unknown || listed.kind == EntryKind::Missing) {
        return exists(path); // where the link leads decides, or what is there now
    }
    return true;
}

std::vector<ListedEntry> list(const QByteArray& folder, FolderListings* listings)
{
    int error = 0;
    std::vector<ListedEntry> entries = listings ? listings->entries(folder, error) : list_now(folder, error);
    if (error != 0) {
        core::fs::throw_path_error("cannot list the folder", folder, error);
    }
    return entries;
}

} // namespace health::paths
