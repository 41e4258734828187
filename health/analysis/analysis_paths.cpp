#include "health/analysis/analysis_paths.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>

namespace health::paths
{
namespace
{

bool not_found(const std::error_code& ec)
{
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::too_many_symbolic_link_levels;
}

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

// The entries of a folder listed now; `ec` set when it could not be listed.
std::vector<stdfs::directory_entry> list_now(const stdfs::path& folder, std::error_code& ec)
{
    std::vector<stdfs::directory_entry> entries;
    stdfs::directory_iterator it(folder, ec);
    while (!ec && it != stdfs::directory_iterator()) {
        entries.push_back(*it);
        it.increment(ec);
    }
    if (ec) {
        entries.clear();
    }
    return entries;
}

bool walk_folder(const stdfs::path& path, const QString& canonical,
                 const std::function<bool(const WalkedFolder&)>& visit, const core::CancelCheck& cancelled,
                 const ListFailure& on_list_failure, FolderListings* listings)
{
    if (core::is_cancelled(cancelled)) {
        return false;
    }
    WalkedFolder folder{path, canonical, {}};
    std::error_code ec;
    folder.entries = listings ? listings->entries(path, ec) : list_now(path, ec);
    if (ec) {
        if (not_found(ec)) {
            return true; // gone before it could be listed
        }
        if (!on_list_failure) {
            throw stdfs::filesystem_error("cannot list the folder", path, ec);
        }
        on_list_failure(path, ec);
        return true;
    }
    if (!visit(folder)) {
        return false;
    }
    for (const stdfs::directory_entry& entry : folder.entries) {
        std::error_code kind;
        if (entry.is_symlink(kind) || !entry.is_directory(kind)) {
            continue;
        }
        const QString name = name_of(entry.path());
        if (!walk_folder(entry.path(), child(canonical, name), visit, cancelled, on_list_failure, listings)) {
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

QString name_of(const stdfs::path& path)
{
    const std::string& native = path.native();
    const size_t slash = native.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? native : native.substr(slash + 1)));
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
    return core::fs::exists(to_path(path));
}

QDateTime local_time_of(qint64 msecs_since_epoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecs_since_epoch);
}

QString canonical_of(const QString& folder_canonical, const stdfs::directory_entry& entry)
{
    std::error_code ec;
    if (entry.is_symlink(ec)) {
        return real_path(QByteArray::fromStdString(entry.path().native()));
    }
    return child(folder_canonical, name_of(entry.path()));
}

bool walk(const stdfs::path& top, const std::function<bool(const WalkedFolder&)>& visit,
          const core::CancelCheck& cancelled, const ListFailure& on_list_failure, const QString& top_canonical,
          FolderListings* listings)
{
    return walk_folder(top, top_canonical.isEmpty() ? canonical(to_text(top)) : top_canonical, visit, cancelled,
                       on_list_failure, listings);
}

const std::vector<stdfs::directory_entry>& FolderListings::entries(const stdfs::path& folder, std::error_code& error)
{
    auto found = m_listings.find(folder.native());
    if (found == m_listings.end()) {
        Listing listing;
        listing.entries = list_now(folder, listing.error);
        found = m_listings.emplace(folder.native(), std::move(listing)).first;
    }
    error = found->second.error;
    return found->second.entries;
}

std::optional<bool> FolderListings::listed_exists(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1) {
        return std::nullopt;
    }
    const auto found = m_listings.find(QFile::encodeName(path.left(slash)).toStdString());
    if (found == m_listings.end() || found->second.error) {
        return std::nullopt;
    }
    Listing& listing = found->second;
    if (listing.by_name.empty() && !listing.entries.empty()) {
        listing.by_name.reserve(listing.entries.size());
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
            listing.by_name.emplace(listing.entries[i].path().filename().native(), i);
        }
    }
    const auto entry = listing.by_name.find(QFile::encodeName(path.mid(slash + 1)).toStdString());
    if (entry == listing.by_name.end()) {
        return false;
    }
    std::error_code ec;
    if (listing.entries[entry->second].is_symlink(ec) || ec) {
        return exists(path); // where the link leads decides
    }
    return true;
}

std::vector<stdfs::directory_entry> list(const stdfs::path& folder, FolderListings* listings)
{
    std::error_code ec;
    std::vector<stdfs::directory_entry> entries = listings ? listings->entries(folder, ec) : list_now(folder, ec);
    if (ec) {
        throw stdfs::filesystem_error("cannot list the folder", folder, ec);
    }
    return entries;
}

} // namespace health::paths
