#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/asset_store.h"
#include "core/store/take_store.h"
#include "project/exports/archive_files.h"
#include "project/exports/folder_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <exception>

#include <sys/stat.h>

// The archive's list of files: the walk of the project folder with its links followed, the folders
// that the take and asset rows name walked under their own paths, and what cannot be archived named.
namespace project::exports
{

namespace
{

// Where a zip file's end record can lie: in its last 22 bytes, or before a comment of up to 64 KiB.
constexpr qint64 END_RECORD_SEARCH = 22 + 0xffff;

bool excluded(const QString& relative_folder, const QStringList& words)
{
    for (const QString& word : words) {
        if (relative_folder.contains(word)) {
            return true;
        }
    }
    return false;
}

// "<name>.zip.XXXXXX": the name of the temporary file of an archive writer where the file system
// has no unnamed files, which stays behind when the writer is killed.
bool has_archive_temporary_name(const QString& name)
{
    constexpr qsizetype SUFFIX = 7; // ".XXXXXX"
    if (name.size() <= 4 + SUFFIX || name.at(name.size() - SUFFIX) != QLatin1Char('.')) {
        return false;
    }
    for (qsizetype i = name.size() - SUFFIX + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return QStringView(name).chopped(SUFFIX).endsWith(u".zip", Qt::CaseInsensitive);
}

// A zip file cut off by a kill: it begins like one (a local header) but has no end record.
bool is_cut_off_archive(const QString& path)
{
    QFile file;
    struct stat status;
    QString error;
    if (!open_regular_file(file, path, &status, &error) || file.read(4) != QByteArrayLiteral("PK\x03\x04")) {
        return false;
    }
    const qint64 from = std::max<qint64>(0, status.st_size - END_RECORD_SEARCH);
    if (!file.seek(from)) {
        return false;
    }
    return !file.read(END_RECORD_SEARCH).contains(QByteArrayLiteral("PK\x05\x06"));
}

QString left_out_reason(const FolderLeftOut& left_out)
{
    const QString target = QDir::toNativeSeparators(left_out.target);
    switch (left_out.reason) {
    case FolderLeftOut::Reason::Loop:
        return QStringLiteral("the link leads back to ") + target;
    case FolderLeftOut::Reason::OwnPath:
        return QStringLiteral("the link leads to ") + target + QStringLiteral(", which is archived under its own path");
    case FolderLeftOut::Reason::Skipped:
        return QStringLiteral("the link leads to ") + target + QStringLiteral(", which is left out of the archive");
    case FolderLeftOut::Reason::Elsewhere:
        return QStringLiteral("the folder ") + target + QStringLiteral(" is archived as ") +
               QDir::toNativeSeparators(left_out.walked_as);
    case FolderLeftOut::Reason::Unreadable:
        break;
    }
    return QStringLiteral("the folder cannot be read") +
           (left_out.error != 0 ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(left_out.error))
                                : QString());
}

// The paths that the take and asset rows of the project's database name, as stored; none when the
// database cannot be read (the archive then keeps the folders as the walk finds them).
QStringList row_paths(const QString& project_path)
{
    QStringList paths;
    const core::Connection db = core::try_open_reader(core::project_db_path(project_path));
    if (!db) {
        return paths;
    }
    // Each table on its own: a project without an assets table still names its takes.
    try {
        for (const core::Take& take : core::all_take_files(*db)) {
            paths << take.file_path;
        }
    } catch (const std::exception&) {
    }
    try {
        for (const core::Asset& asset : core::all_assets(*db)) {
            paths << asset.file_path;
        }
    } catch (const std::exception&) {
    }
    return paths;
}

// A row's path as a clean path below the project folder with "/" between the parts (the rows hold
// it so, or absolute, or with the other separator); empty when it names nothing inside the project.
QString path_below_project(const QString& project_path, QString stored)
{
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(stored)) {
        const QString cleaned = QDir::cleanPath(stored);
        const QString project = QDir::cleanPath(project_path) + QLatin1Char('/');
        if (!cleaned.startsWith(project)) {
            return {};
        }
        stored = cleaned.mid(project.size());
    }
    const QString relative = QDir::cleanPath(stored);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) {
        return {};
    }
    return relative;
}

// The folders that the rows' paths lead through, each below the project folder ("media",
// "media/3", "media/3/takes"), for the walk to enter under those very paths. A file that a row
// names in an excluded folder stays out like the rest of that folder, and is named in `left_out`.
QStringList row_folders(const QString& project_path, const QStringList& excluded_words, QStringList& left_out)
{
    QSet<QString> folders;
    for (const QString& stored : row_paths(project_path)) {
        const QString relative = path_below_project(project_path, stored);
        const qsizetype last = relative.lastIndexOf(QLatin1Char('/'));
        if (last < 0) {
            continue; // a file of the project folder itself, which is always walked
        }
        const QString folder = relative.left(last);
        if (excluded(folder, excluded_words) && QFileInfo(QDir(project_path).filePath(relative)).isFile()) {
            left_out << could_not_archive(QStringLiteral("file"), QDir(project_path).filePath(relative),
                                          QStringLiteral("a row names it, but its folder is left out of the archive"));
        }
        for (qsizetype at = folder.indexOf(QLatin1Char('/')); at >= 0; at = folder.indexOf(QLatin1Char('/'), at + 1)) {
            folders.insert(folder.left(at));
        }
        folders.insert(folder);
    }
    QStringList sorted(folders.begin(), folders.end());
    sorted.sort();
    return sorted;
}

// What the walk of the project folder collects: the files to archive under their names, and the
// lines naming what it leaves out.
class Listing
{
public:
    Listing(const QString& project_path, const QString& archive_path, const ArchiveListOptions& options)
        : m_project(project_path), m_options(options), m_resolved_target(canonical_path(archive_path))
    {
        m_prefix = options.under_project_name ? core::path_file_name(project_path) + QLatin1Char('/') : QString();
        // The lock file of this very process says that the program has the project open; an
        // archive unpacked elsewhere is not open anywhere.
        const core::LockFileState lock = core::read_lock_file(project_path);
        m_own_lock = lock.own() ? QFileInfo(lock.path).fileName() : QString();
    }

    // The files of one walked folder, `folder` as walked and `resolved` as it lies on the disk.
    bool visit(const QString& folder, const QString& resolved, const std::vector<WalkedFile>& files)
    {
        const QString relative_folder = m_project.relativeFilePath(folder);
        const bool top = relative_folder == QLatin1String(".");
        const QString prefix = m_prefix + (top ? QString() : relative_folder + QLatin1Char('/'));
        const QString resolved_prefix = resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
        const QString folder_prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (const WalkedFile& file : files) {
            if (top && file.name == m_own_lock && !file.link) {
                continue;
            }
            const QString path = folder_prefix + file.name;
            if (!is_target(file, path, resolved_prefix + file.name)) {
                take(file, path, prefix + file.name);
            }
            if (core::is_cancelled(m_options.cancelled)) {
                return false;
            }
        }
        return true;
    }

    void folder_left_out(const FolderLeftOut& folder)
    {
        m_left_out << could_not_archive(QStringLiteral("folder"), folder.folder, left_out_reason(folder));
    }

    std::vector<ArchiveEntry>& entries() { return m_entries; }
    QStringList& left_out() { return m_left_out; }

private:
    // The archive being written, which does not read itself in.
    bool is_target(const WalkedFile& file, const QString& path, const QString& resolved) const
    {
        return !m_resolved_target.isEmpty() && (file.link ? canonical_path(path) : resolved) == m_resolved_target;
    }

    void take(const WalkedFile& file, const QString& path, const QString& arcname)
    {
        if (file.kind != core::fs::EntryKind::File) {
            m_left_out << could_not_archive(QStringLiteral("file"), path,
                                            file.kind == core::fs::EntryKind::Missing
                                                ? QStringLiteral("the link leads to nothing")
                                                : QStringLiteral("not a regular file"));
        } else if (has_archive_temporary_name(file.name) && is_cut_off_archive(path)) {
            m_left_out << could_not_archive(QStringLiteral("file"), path,
                                            QStringLiteral("the temporary file of an archive that was cut off"));
        } else {
            m_entries.push_back({path, arcname, file_size(path)});
        }
    }

    const QDir m_project;
    const ArchiveListOptions& m_options;
    const QString m_resolved_target;
    QString m_prefix;
    QString m_own_lock;
    std::vector<ArchiveEntry> m_entries;
    QStringList m_left_out;
};

} // namespace

std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options, QStringList* left_out)
{
    Listing listing(project_path, archive_path, options);
    LinkWalkOptions walk;
    const QDir project(project_path);
    walk.skipped = [&](const QString& folder) {
        return excluded(project.relativeFilePath(folder), options.excluded_words);
    };
    walk.cancelled = options.cancelled;
    // The take rows name their files by paths under media/: a folder reached that way is archived
    // there, so that the unpacked project finds its takes; and every folder that a row's path
    // leads through is archived under that path, however many paths lead to it.
    walk.preferred = QStringLiteral("media");
    walk.named = row_folders(project_path, options.excluded_words, listing.left_out());
    walk_following_links(
        project_path,
        [&](const QString& folder, const QString& resolved, const std::vector<WalkedFile>& files) {
            return listing.visit(folder, resolved, files);
        },
        [&](const FolderLeftOut& folder) { listing.folder_left_out(folder); }, walk);
    if (left_out) {
        *left_out = listing.left_out();
    }
    return std::move(listing.entries());
}

} // namespace project::exports
