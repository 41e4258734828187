/*
 * Keeps an asset's files on disk and its database rows matching while files are starred, added,
 * replaced and deleted. Operations that write or remove media files work out the asset's own
 * folder, refuse or skip paths outside it, and change the disk before the rows.
 * project_relative_path() links the two sides by turning a disk path into the form stored in a
 * row. Helpers report trouble by throwing through fail(), and the public operations that star,
 * add, replace or delete turn the exception into an error text or a console line.
 */
#include "asset_library/media/asset_media_files.h"

#include "asset_library/gallery/asset_gallery.h"
#include "asset_library/gallery/thumbnail_lookup.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"
#include "viewers/model/model_thumbnail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace asset_library
{
namespace
{

// Bounds the loop in claim_destination(), so a long run of taken names ends in an error instead of
// holding the caller indefinitely.
constexpr int MAX_NAME_CLAIMS = 10000;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The text travels as UTF-8 inside the exception. Because this never returns, claim_destination()
// can end on it without a return value.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// The text after the last "/" of a stored path (the whole text without one).
QString last_component(const QString& stored_path)
{
    // Without a slash lastIndexOf() gives -1, so this becomes mid(0); "media/props/a.png" gives
    // "a.png".
    return stored_path.mid(stored_path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The comparison is case-sensitive, so the caller must pass text already in lower case.
bool ends_with_any(const QString& lower_path, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        if (lower_path.endsWith(QLatin1String(ending))) {
            return true;
        }
    }
    return false;
}

// The entry named by `path` (itself, a link not followed) lies in `folder` or below it.
bool entry_lies_in(const QString& folder, const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // "<folder>/.." has the folder as its parent path but means the level above, so the parent
    // test below would accept it; such names are refused first.
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // The parent is tested rather than the path, because a link's target says nothing about where
    // the link itself lies. The folder itself is refused too, since its parent is above it.
    return core::is_inside(folder, info.absolutePath());
}

// The asset's own folder, or a failure naming the asset.
QString required_asset_folder(const QString& project_path, const core::AssetKey& asset)
{
    // Turning the empty answer into an exception lets callers use the folder in path checks
    // without testing it again.
    const QString folder = own_asset_folder(project_path, asset);
    if (folder.isEmpty()) {
        fail(QStringLiteral("The asset '%1' of type '%2' names no folder inside the media folder")
                 .arg(asset.asset_name, asset.asset_type));
    }
    return folder;
}

// The stored path of the file's first row: by its relative path, or (outside the project folder)
// the first row whose stored path ends in a component equal to the file's name.
std::optional<core::AssetFileRow>
first_row_of_file(const QString& project_path, const std::vector<core::AssetFileRow>& rows, const QString& file_path)
{
    const std::optional<QString> relative = project_relative_path(project_path, file_path);
    const QString name = QFileInfo(file_path).fileName();
    for (const core::AssetFileRow& row : rows) {
        // For a file inside the project only the exact relative path counts, so a file of the same
        // name in another folder does not match. The looser match by name serves only files that
        // have no relative path.
        if (relative ? row.file_path == *relative : last_component(row.file_path) == name) {
            return row;
        }
    }
    return std::nullopt;
}

// Removes the entry itself (a link, not its target); throws with the reason.
void remove_entry(const QString& path)
{
    // A missing entry also fails here, which is why delete_named_file() tests for existence before
    // calling.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        fail(QStringLiteral("%1: '%2'").arg(QString::fromLocal8Bit(std::strerror(errno)), shown(path)));
    }
}

bool entry_exists(const QString& path)
{
    // exists() follows links and is false for one whose target is gone. Such a link still occupies
    // its name, so isSymLink() is asked as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString numbered_name(const QString& base, qint64 number, const QString& lower_extension)
{
    // Two digits are a minimum, not a limit: 7 gives "wall_07.png" and 123 gives "wall_123.png".
    return QStringLiteral("%1_%2%3").arg(base).arg(number, 2, 10, QLatin1Char('0')).arg(lower_extension);
}

// The lowest number from 1 that no entry "<base>_<n>.<...>" of the extension carries.
qint64 lowest_free_number(const QString& asset_folder, const QString& base, const QString& lower_extension)
{
    const QDir dir(asset_folder);
    if (!dir.exists()) {
        fail(QStringLiteral("No such folder: '%1'").arg(shown(asset_folder)));
    }
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QSet<qint64> used;
    for (const QString& entry : entries) {
        // The entry's extension is lowered before comparing, so "wall_02.PNG" also uses up number
        // 2 for ".png". The caller must pass lower_extension in lower case already.
        if (file_extension(entry).toLower() != lower_extension || !entry.startsWith(base)) {
            continue;
        }
        // With base "wall", "wall_03.png" leaves "_03.png", which splits into "_03" and "png"; the
        // text after the underscore reads as 3. "wall_03.old.png" counts as 3 as well, since only
        // the first piece is looked at.
        const QStringList pieces = QString(entry).remove(base).split(QLatin1Char('.'));
        if (pieces.size() < 2 || !pieces.first().startsWith(QLatin1Char('_'))) {
            continue;
        }
        bool ok = false;
        const qint64 number = pieces.first().mid(1).toLongLong(&ok, 10);
        // Text that is not a whole number, as in "wall_final.png", uses up no number.
        if (ok) {
            used.insert(number);
        }
    }
    // Gaps are filled: with 1, 2 and 4 in use the result is 3, so the number of a deleted file can
    // come back.
    qint64 number = 1;
    while (used.contains(number)) {
        ++number;
    }
    return number;
}

// Claims the first free name from the lowest free number on, creating it empty and exclusively,
// so that the copy never replaces a file (names the numbering cannot see: other letter cases on a
// case-blind file system, names without an extension). Returns the claimed path.
QString claim_destination(const QString& asset_folder, const QString& file_name, const QString& lower_extension)
{
    const QString base = file_stem(file_name);
    // The folder is listed once; after a collision the loop simply counts upwards from this
    // number.
    qint64 number = lowest_free_number(asset_folder, base, lower_extension);
    for (int tries = 0; tries < MAX_NAME_CLAIMS; ++tries, ++number) {
        const QString destination = QDir(asset_folder).filePath(numbered_name(base, number, lower_extension));
        QFile claim(destination);
        // NewOnly makes the open fail when the name exists, so testing and reserving are one step
        // and two processes cannot both claim the same name.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            return destination;
        }
        // When the open failed but nothing has that name, the cause is something else, such as a
        // folder that cannot be written, and further numbers would not help.
        if (!entry_exists(destination)) {
            fail(QStringLiteral("%1: '%2'").arg(claim.errorString(), shown(destination)));
        }
    }
    fail(QStringLiteral("No free name for '%1' in '%2'").arg(file_name, shown(asset_folder)));
}

// Writes the row of a copy (nothing when the asset already has a row for its path).
void create_assets_entry(const QString& project_path, const core::AssetKey& asset, const QString& copy)
{
    // The relative path is settled before the database is opened, so a copy outside the project
    // fails without touching it.
    const std::optional<QString> relative = project_relative_path(project_path, copy);
    if (!relative) {
        fail(QStringLiteral("'%1' does not lie in the project folder").arg(shown(copy)));
    }
    core::Connection db = core::open_for_writing_or_throw(project_path);
    // An existing row for this path already describes the copy, so finding one counts as success.
    if (core::count_asset_file_rows(*db, asset, *relative) > 0) {
        return;
    }
    core::Asset row;
    row.id_key = core::asset_id_key(core::next_asset_number(*db));
    row.asset_name = asset.asset_name;
    row.asset_type = asset.asset_type;
    row.file_path = *relative;
    row.starred = 0;
    row.created_date = core::asset_created_date();
    core::ImmediateTransaction transaction(*db);
    core::insert_asset(*db, row);
    transaction.commit();
}

// Deletes the rows of a removed file: by its relative path, or by its name outside the project.
void delete_rows_of_file(SQLite::Database& db, const QString& project_path, const core::AssetKey& asset,
                         const QString& file_path)
{
    if (const std::optional<QString> relative = project_relative_path(project_path, file_path)) {
        core::delete_asset_file_rows(db, asset, *relative);
        return;
    }
    const QString name = QFileInfo(file_path).fileName();
    // Several rows can hold the same stored path, and one delete call takes a path rather than a
    // row, so each distinct path is collected once. Unlike first_row_of_file(), this covers every
    // row whose last component matches, not just the first.
    QSet<QString> stored;
    for (const core::AssetFileRow& row : core::asset_file_rows(db, asset)) {
        if (last_component(row.file_path) == name) {
            stored.insert(row.file_path);
        }
    }
    for (const QString& path : stored) {
        core::delete_asset_file_rows(db, asset, path);
    }
}

// One file of a whole-asset deletion: removed when it lies in the asset folder, with its thumbnail.
void delete_named_file(const QString& project_path, const core::AssetKey& asset, const QString& folder,
                       const QString& stored_path)
{
    // A row may hold an absolute path or one relative to the project; both become a disk path
    // before the folder check.
    const QString path =
        is_stored_path_absolute(stored_path) ? stored_path : core::media_file_path(project_path, stored_path);
    // This prints and returns instead of throwing, so that one stray row does not stop the
    // deletion of the asset's other files.
    if (!entry_lies_in(folder, path)) {
        core::console(QStringLiteral("Error deleting file %1: it does not lie in the folder of asset '%2'")
                          .arg(shown(path), asset.asset_name));
        return;
    }
    // A file that is already gone is passed over silently. A failed removal is caught here, so the
    // thumbnail is still tried and the caller's loop goes on.
    if (entry_exists(path)) {
        try {
            remove_entry(path);
            core::console(QStringLiteral("Deleted file: ") + shown(path));
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error deleting file %1: %2").arg(shown(path), core::error_text(e)));
        }
    }
    delete_associated_thumbnail(project_path, asset, path);
}

} // namespace

// ---- names and kinds ----

QString file_extension(const QString& file_name)
{
    // "scan.tar.gz" gives ".gz", while ".hidden" and "name." give nothing. The test dot <= 0
    // covers both a leading dot and the -1 for no dot.
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == file_name.size() - 1) {
        return QString();
    }
    return file_name.mid(dot);
}

QString file_stem(const QString& file_name)
{
    // Built on file_extension(), so stem and extension always join back into the full name:
    // "a.b.png" gives "a.b", and ".hidden" is all stem.
    return file_name.left(file_name.size() - file_extension(file_name).size());
}

MediaKind media_kind(const QString& file_path)
{
    // The end of the whole path is tested, not file_extension(), so a file named just ".png" still
    // counts as an image.
    const QString lower = file_path.toLower();
    if (ends_with_any(lower, {".png", ".jpg", ".jpeg", ".gif"})) {
        return MediaKind::Image;
    }
    if (lower.endsWith(QLatin1String(".mp4"))) {
        return MediaKind::Video;
    }
    if (ends_with_any(lower, {".fbx", ".glb", ".usd"})) {
        return MediaKind::Model;
    }
    if (ends_with_any(lower, {".mp3", ".flac", ".wav"})) {
        return MediaKind::Audio;
    }
    return MediaKind::Other;
}

std::optional<QString> project_relative_path(const QString& project_path, const QString& file_path)
{
    // A relative path is not guessed to start at the project folder or the working directory; it
    // gives no value.
    if (project_path.isEmpty() || !QDir::isAbsolutePath(file_path)) {
        return std::nullopt;
    }
    // cleanPath() works on the text alone: it folds "." and ".." without reading the disk, so the
    // file need not exist and links stay as written.
    const QString file = QDir::cleanPath(file_path);
    const QString name = QFileInfo(file).fileName();
    const auto below = [](const QString& root, const QString& path) -> std::optional<QString> {
        // The closing slash keeps "/work/proj2/a.png" from matching the root "/work/proj". A root
        // of "/" already ends in one and must not get a second.
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.size() > prefix.size() && path.startsWith(prefix)) {
            return path.mid(prefix.size());
        }
        return std::nullopt;
    };
    if (auto relative = below(QDir::cleanPath(QDir(project_path).absolutePath()), file)) {
        return relative;
    }
    // Reached another way (a project folder behind a symbolic link): compare the resolved folders.
    const QString folder = core::canonical_path(QFileInfo(file).path());
    // If "/home/work" is a link to "/data/work" and the project was opened by the first path,
    // "/data/work/media/a.png" fails the text comparison but gives "media/a.png" here. Only the
    // parent folder is resolved; the name is added back untouched.
    return below(core::canonical_path(project_path), folder + QLatin1Char('/') + name);
}

// ---- starring ----

bool is_media_starred(const QString& project_path, const core::AssetKey& asset, const QString& file_path,
                      QString* error)
{
    try {
        core::Connection db = core::open_project_reader(project_path);
        const std::optional<core::AssetFileRow> row =
            first_row_of_file(project_path, core::asset_file_rows(*db, asset), file_path);
        // A file without a row answers false and leaves the error text alone, so a caller can tell
        // "not starred" from a failed read.
        return row && row->starred == 1;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
    }
    return false;
}

bool star_media_file(const QString& project_path, const core::AssetKey& asset, const QString& file_path, QString* error)
{
    try {
        core::Connection db = core::open_for_writing_or_throw(project_path);
        const std::optional<core::AssetFileRow> row =
            first_row_of_file(project_path, core::asset_file_rows(*db, asset), file_path);
        // The row's stored path is passed on rather than file_path, so a file matched only by name
        // can be starred too. Zero changed rows is treated like a missing row.
        if (!row || core::star_asset_file(*db, asset, row->file_path) == 0) {
            fail(QStringLiteral("no row for ") + QFileInfo(file_path).fileName());
        }
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
    }
    return false;
}

// ---- adding ----

QString next_available_filename(const QString& asset_folder, const QString& file_name, const QString& lower_extension)
{
    // This only works out a name and reserves nothing, so the name may be taken before it is used;
    // add_media_file() goes through claim_destination() for that reason.
    const QString base = file_stem(file_name);
    return numbered_name(base, lowest_free_number(asset_folder, base, lower_extension), lower_extension);
}

MediaAddition add_media_file(const QString& project_path, const core::AssetKey& asset, const QString& asset_folder,
                             const QString& source_file)
{
    MediaAddition result;
    try {
        QString refusal;
        // Asked before anything else because claiming a name already creates a file in the folder.
        if (!core::check_own_write(project_path, &refusal)) {
            fail(refusal);
        }
        const QString own_folder = required_asset_folder(project_path, asset);
        // The folder comes from the caller, so it is compared with the one derived from the
        // asset's name and type before anything is created there.
        if (!core::is_inside(own_folder, asset_folder)) {
            fail(QStringLiteral("'%1' is not the folder of asset '%2'").arg(shown(asset_folder), asset.asset_name));
        }
        const QString file_name = QFileInfo(source_file).fileName();
        const QString destination = claim_destination(asset_folder, file_name, file_extension(file_name).toLower());
        QString copy_error;
        // The destination already exists as the empty file made by the claim, and the copy takes
        // its place.
        if (!core::copy_file_atomic(source_file, destination, core::CopiedMetadata::Times, &copy_error)) {
            // Without this the empty claimed file would stay behind in the asset folder and keep
            // its number in use.
            QFile::remove(destination);
            fail(copy_error);
        }
        // Filled in before the row is written, so a caller can still find the copy when the
        // database step fails.
        result.destination = destination;
        try {
            create_assets_entry(project_path, asset, destination);
        } catch (const std::exception& e) {
            result.entry_error = core::error_text(e);
            // Thrown on so that the outer handler fills the general error as well: after a row
            // failure all three fields are set and ok() is false.
            throw;
        }
    } catch (const std::exception& e) {
        result.error = core::error_text(e);
    }
    return result;
}

// ---- replacing ----

bool replace_media_file(const QString& project_path, const core::AssetKey& asset, const QString& old_file,
                        const QString& new_file, QString* error)
{
    try {
        const QString folder = required_asset_folder(project_path, asset);
        // Resolved to the end: the copy is written where a link points, so that must be inside too.
        if (!core::is_inside(folder, old_file) || !entry_lies_in(folder, old_file)) {
            fail(
                QStringLiteral("'%1' does not lie in the folder of asset '%2'").arg(shown(old_file), asset.asset_name));
        }
        const QString old_resolved = QFileInfo(old_file).canonicalFilePath();
        // canonicalFilePath() is empty for a missing file, so without the first test two missing
        // files would compare as the same one. Comparing resolved paths also catches a new file
        // that reaches the old one through a link.
        if (!old_resolved.isEmpty() && old_resolved == QFileInfo(new_file).canonicalFilePath()) {
            fail(QStringLiteral("'%1' and '%2' are the same file").arg(shown(new_file), shown(old_file)));
        }
        QString refusal;
        // No database is opened here, as the name and therefore the row stay as they are, so the
        // right to write has to be asked for separately.
        if (!core::check_own_write(project_path, &refusal)) {
            fail(refusal);
        }
        QString copy_error;
        if (!core::copy_file_atomic(new_file, old_file, core::CopiedMetadata::TimesAndPermissions, &copy_error)) {
            fail(copy_error);
        }
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
    }
    return false;
}

// ---- deleting ----

QString own_asset_folder(const QString& project_path, const core::AssetKey& asset)
{
    return core::asset_folder_path(project_path, asset.asset_name, asset.asset_type);
}

MediaDeletion delete_media_file(const QString& project_path, const core::AssetKey& asset, const QString& file_path)
{
    MediaDeletion result;
    try {
        const QString folder = required_asset_folder(project_path, asset);
        if (!entry_lies_in(folder, file_path)) {
            fail(QStringLiteral("'%1' does not lie in the folder of asset '%2'")
                     .arg(shown(file_path), asset.asset_name));
        }
        // Opened before the file is touched, so a refusal or a database failure leaves the file in
        // place.
        core::Connection db = core::open_for_writing_or_throw(project_path);
        // Must be counted before the rows are deleted. The comparison also gives true for an asset
        // with no rows at all.
        result.was_last = core::count_asset_rows(*db, asset) <= 1;
        // If the removal throws, the steps below are skipped and the rows go on naming the file.
        remove_entry(file_path);
        delete_associated_thumbnail(project_path, asset, file_path);
        delete_rows_of_file(*db, project_path, asset, file_path);
    } catch (const std::exception& e) {
        result.error = core::error_text(e);
    }
    return result;
}

void delete_associated_thumbnail(const QString& project_path, const core::AssetKey& asset, const QString& file_path)
{
    // The same three endings that media_kind() treats as models, but taken from the file name's
    // extension rather than the whole path.
    if (!ends_with_any(file_extension(QFileInfo(file_path).fileName()).toLower(), {".fbx", ".usd", ".glb"})) {
        return;
    }
    try {
        const std::optional<QString> thumbnail = get_cached_thumbnail(file_path);
        // No cached path, an empty one and a path with nothing behind it all mean there is nothing
        // to remove, so none of them prints a line.
        if (!thumbnail || thumbnail->isEmpty() || !entry_exists(*thumbnail)) {
            return;
        }
        const QString thumbnails = QDir(required_asset_folder(project_path, asset))
                                       .filePath(QString::fromLatin1(viewers::MODEL_THUMBNAIL_FOLDER));
        // The inner handler keeps a failed removal apart from a failed lookup, so the console
        // tells which of the two went wrong.
        try {
            // The path comes from the thumbnail lookup rather than from this asset, so it must lie
            // in this asset's thumbnails folder before it is removed.
            if (!entry_lies_in(thumbnails, *thumbnail)) {
                fail(QStringLiteral("'%1' does not lie in the asset's thumbnails folder").arg(shown(*thumbnail)));
            }
            remove_entry(*thumbnail);
            core::console(QStringLiteral("Deleted thumbnail: ") + shown(*thumbnail));
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error deleting thumbnail: ") + core::error_text(e));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error checking for thumbnail: ") + core::error_text(e));
    }
}

void delete_asset_folder_if_empty(const QString& project_path, const core::AssetKey& asset)
{
    try {
        const QString folder = required_asset_folder(project_path, asset);
        const QFileInfo info(folder);
        if (!info.exists()) {
            core::console(QStringLiteral("Asset folder does not exist: ") + shown(folder));
            return;
        }
        // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
        // Subfolders count as well, so even an empty thumbnails folder keeps the asset folder.
        const QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        if (!entries.isEmpty()) {
            core::console(QStringLiteral("Asset folder not empty, keeping: ") + shown(folder));
            return;
        }
        // rmdir() removes only an empty folder, so a file that appears after the listing still
        // keeps it.
        if (!QDir().rmdir(folder)) {
            core::console(QStringLiteral("Error deleting asset folder: could not remove '%1'").arg(shown(folder)));
            return;
        }
        core::console(QStringLiteral("Deleted empty asset folder: ") + shown(folder));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error checking asset folder: ") + core::error_text(e));
    }
}

bool delete_entire_asset_files(const QString& project_path, const core::AssetKey& asset, QString* error)
{
    try {
        const QString folder = required_asset_folder(project_path, asset);
        core::Connection db = core::open_for_writing_or_throw(project_path);
        for (const core::AssetFileRow& row : core::asset_file_rows(*db, asset)) {
            // A row with an empty path names no file; it is skipped here and goes with the others
            // below.
            if (!row.file_path.isEmpty()) {
                delete_named_file(project_path, asset, folder, row.file_path);
            }
        }
        // The rows go after the files. If this step fails the rows are still there and the call
        // can be repeated, because delete_named_file() passes over files that are already gone.
        core::ImmediateTransaction transaction(*db);
        core::delete_asset_rows(*db, asset);
        transaction.commit();
        // The connection is given up here because the folder step needs no database.
        db.reset();
        // Its outcome is only printed: a folder that is kept or cannot be removed does not change
        // the result.
        delete_asset_folder_if_empty(project_path, asset);
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
    }
    return false;
}

} // namespace asset_library
