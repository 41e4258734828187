#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "core/base/file_copy.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/asset_store.h"
#include "core/store/take_store.h"
#include "project/exports/archive_files.h"
#include "project/exports/folder_walk.h"
#include "project/exports/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include <sys/stat.h>

namespace project::exports
{

namespace
{

constexpr qint64 DEFLATED_PIECE_BYTES = 256 << 10;
// A file this large may pass 4 GiB once deflated (incompressible bytes grow a little): its entry
// gets room for 64-bit sizes.
constexpr qint64 LARGE_ENTRY_BYTES = 0xf0000000LL;
constexpr int MAX_PARTIAL_NAMES = 100;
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

QString could_not_archive(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("Warning: Could not archive ") + what + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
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

bool exists_no_follow(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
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

// How adding one file ended.
enum class Added { Yes, Failed, Cancelled };

// Adds one file, read and deflated in pieces, asking `cancelled` before each; an entry that cannot
// be added whole, or is cancelled, is taken back out of the archive.
Added add_streamed(ZipWriter& zip, const ArchiveEntry& entry, QByteArray& buffer, QByteArray& piece,
                   const core::CancelCheck& cancelled, QString* error)
{
    QFile source;
    struct stat status;
    ZipWriter::Entry info;
    if (!open_regular_file(source, entry.path, &status, error) || !entry_info(status, &info, error)) {
        return Added::Failed;
    }
    info.name = local_name(entry.arcname);
    Deflater deflater;
    if (!deflater.ready()) {
        *error = QStringLiteral("the file could not be compressed");
        return Added::Failed;
    }
    if (!zip.begin(info, status.st_size >= LARGE_ENTRY_BYTES)) {
        return Added::Failed; // the archive itself cannot be written: zip.error()
    }
    buffer.resize(CHUNK_BYTES);
    piece.resize(DEFLATED_PIECE_BYTES);
    uLong crc = crc32_z(0, nullptr, 0);
    quint64 size = 0;
    const auto put = [&zip](const char* bytes, qint64 count) { return zip.write(bytes, count); };
    Added added = Added::Yes;
    for (bool last = false; !last;) {
        if (core::is_cancelled(cancelled)) {
            added = Added::Cancelled;
            break;
        }
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            *error = source.errorString();
            added = Added::Failed;
            break;
        }
        piece_read(entry.path);
        last = read == 0;
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<z_size_t>(read));
        size += static_cast<quint64>(read);
        if (!deflater.through(buffer.constData(), read, last, piece, put)) {
            *error = QStringLiteral("the file could not be compressed");
            added = Added::Failed;
            break;
        }
    }
    if (added == Added::Yes && (size != static_cast<quint64>(status.st_size) || changed_since(source, status))) {
        *error = CHANGED_WHILE_ARCHIVED;
        added = Added::Failed;
    }
    if (added == Added::Yes && !zip.end(static_cast<quint32>(crc), size)) {
        *error = QStringLiteral("the file grew past 4 GiB while it was archived");
        added = Added::Failed;
    }
    if (added != Added::Yes) {
        zip.drop();
    }
    return added;
}

bool add_packed(ZipWriter& zip, const ArchiveEntry& entry, const Packed& packed)
{
    ZipWriter::Entry info = packed.info;
    info.name = local_name(entry.arcname);
    return zip.add_deflated(info, packed.deflated, static_cast<quint32>(packed.crc), static_cast<quint64>(packed.size));
}

// "film.partial.zip" beside "film.zip"; "film.partial-2.zip" and so on when that is taken.
QString partial_name(const QString& archive_path, int attempt)
{
    const bool zip = archive_path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
    const QString number = attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString();
    return (zip ? archive_path.chopped(4) : archive_path) + QStringLiteral(".partial") + number +
           (zip ? archive_path.right(4) : QString());
}

// A cancelled archive is not whole: its files go under a name of their own, never over a file.
void keep_partial(QSaveFile& written, const QString& archive_path, ArchiveOutcome& outcome)
{
    if (outcome.archived == 0) {
        return;
    }
    QString error;
    for (int attempt = 1; attempt <= MAX_PARTIAL_NAMES; ++attempt) {
        const QString name = partial_name(archive_path, attempt);
        if (core::link_open_file(written, name, &error)) {
            outcome.partial_path = name;
            return;
        }
        if (!exists_no_follow(name)) {
            break; // a real failure, not a taken name
        }
        error.clear(); // the link refuses a taken name: the next one is tried
    }
    outcome.partial_error = error.isEmpty() ? QStringLiteral("no free name beside the archive") : error;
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

} // namespace

std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options, QStringList* left_out)
{
    std::vector<ArchiveEntry> entries;
    QStringList skipped;
    const QDir project(project_path);
    const QString project_name = core::path_file_name(project_path);
    const QString resolved_target = canonical_path(archive_path);
    // The lock file of this very process says that the program has the project open; an archive
    // unpacked elsewhere is not open anywhere.
    const core::LockFileState lock = core::read_lock_file(project_path);
    const QString own_lock = lock.own() ? QFileInfo(lock.path).fileName() : QString();
    const auto visit = [&](const QString& folder, const QString& resolved, const std::vector<WalkedFile>& files) {
        const QString relative_folder = project.relativeFilePath(folder);
        const bool top = relative_folder == QLatin1String(".");
        const QString prefix = (options.under_project_name ? project_name + QLatin1Char('/') : QString()) +
                               (top ? QString() : relative_folder + QLatin1Char('/'));
        const QString resolved_prefix = resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
        const QString folder_prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (const WalkedFile& file : files) {
            const QString path = folder_prefix + file.name;
            if (top && file.name == own_lock && !file.link) {
                continue;
            }
            if (!resolved_target.isEmpty() &&
                (file.link ? canonical_path(path) : resolved_prefix + file.name) == resolved_target) {
                continue;
            }
            if (file.kind != core::fs::EntryKind::File) {
                skipped << could_not_archive(QStringLiteral("file"), path,
                                             file.kind == core::fs::EntryKind::Missing
                                                 ? QStringLiteral("the link leads to nothing")
                                                 : QStringLiteral("not a regular file"));
                continue;
            }
            if (has_archive_temporary_name(file.name) && is_cut_off_archive(path)) {
                skipped << could_not_archive(QStringLiteral("file"), path,
                                             QStringLiteral("the temporary file of an archive that was cut off"));
                continue;
            }
            entries.push_back({path, prefix + file.name, file_size(path)});
        }
        return !core::is_cancelled(options.cancelled);
    };
    const auto folder_left_out = [&](const FolderLeftOut& folder) {
        skipped << could_not_archive(QStringLiteral("folder"), folder.folder, left_out_reason(folder));
    };
    LinkWalkOptions walk;
    walk.skipped = [&](const QString& folder) {
        return excluded(project.relativeFilePath(folder), options.excluded_words);
    };
    walk.cancelled = options.cancelled;
    // The take rows name their files by paths under media/: a folder reached that way is archived
    // there, so that the unpacked project finds its takes; and every folder that a row's path
    // leads through is archived under that path, however many paths lead to it.
    walk.preferred = QStringLiteral("media");
    walk.named = row_folders(project_path, options.excluded_words, skipped);
    walk_following_links(project_path, visit, folder_left_out, walk);
    if (left_out) {
        *left_out = skipped;
    }
    return entries;
}

ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options)
{
    ArchiveOutcome outcome;
    // The archive has a writer of its own instead of core::write_file_atomic, which takes the whole
    // file's bytes at once: an archive streams gigabytes, its writer seeks back into what it wrote
    // (the sizes of an entry written in pieces, an entry taken back), and a cancel keeps the files
    // written so far under a name of their own (keep_partial), which only the open, still unnamed
    // file can give. QSaveFile gives it the same atomic end: the zip takes the target's place
    // whole or not at all. Unbuffered, so that a failed write reports its reason (a short write
    // through the device's buffer leaves it none: "Unknown error"); the writer gathers small
    // records itself.
    QSaveFile target(archive_path);
    const auto fail = [&](const QString& error) {
        outcome.error = error;
        outcome.cancelled = false;
        target.cancelWriting();
        return outcome;
    };
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + target.errorString());
    }
    ZipWriter zip(target);
    const auto broken = [&] {
        return fail(QStringLiteral("the archive could not be written: ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + zip.error());
    };
    {
        Compressors compressors(entries, options.cancelled);
        QByteArray buffer;
        QByteArray piece;
        for (size_t index = 0; index < entries.size(); ++index) {
            const ArchiveEntry& entry = entries[index];
            if (core::is_cancelled(options.cancelled)) {
                outcome.cancelled = true;
                break;
            }
            if (options.on_file) {
                options.on_file(outcome.archived + 1, QFileInfo(entry.arcname).fileName());
            }
            const Packed packed = compressors.take(index);
            // A cancel that came while this file was waited for keeps it out, however far its
            // compression got: the file being added when the cancel comes is never in the archive.
            if (core::is_cancelled(options.cancelled)) {
                outcome.cancelled = true;
                break;
            }
            QString error = packed.error;
            Added added = Added::Failed;
            if (packed.state == Packed::State::Cancelled) {
                added = Added::Cancelled;
            } else if (packed.state == Packed::State::Ready) {
                added = add_packed(zip, entry, packed) ? Added::Yes : Added::Failed;
            } else if (packed.state == Packed::State::Streamed) {
                added = add_streamed(zip, entry, buffer, piece, options.cancelled, &error);
            }
            if (!zip.error().isEmpty()) {
                return broken();
            }
            if (added == Added::Cancelled) {
                outcome.cancelled = true;
                break;
            }
            if (added == Added::Yes) {
                ++outcome.archived;
                continue;
            }
            if (options.stop_at_first_failure) {
                return fail(QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error);
            }
            outcome.warnings << could_not_archive(QStringLiteral("file"), entry.path, error);
        }
    }
    if (outcome.cancelled && core::is_cancelled(options.discard_on_cancel)) {
        outcome.discarded = true; // the program is closing: nothing more is written
        target.cancelWriting();
        return outcome;
    }
    if (!zip.finish()) {
        return fail(QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + zip.error());
    }
    if (outcome.cancelled) {
        keep_partial(target, archive_path, outcome);
        target.cancelWriting();
        return outcome;
    }
    if (!target.commit()) {
        return fail(QStringLiteral("the archive could not be put in place at ") +
                    QDir::toNativeSeparators(archive_path) + QStringLiteral(": ") + target.errorString());
    }
    outcome.completed = true;
    return outcome;
}

} // namespace project::exports
