#pragma once

#include "core/store/asset_store.h"

#include <QString>

#include <optional>

// The files of one asset as its media dialog changes them: what kind of preview a file gets,
// whether it is the asset's starred file, and starring, adding, replacing and deleting files, each
// keeping the asset folder under media/ and the asset's rows in the assets table in step.
//
// The asset is its name and type together (a second asset of the same name under another type is
// never touched); every path is taken against the open project's folder. Files are written,
// replaced and removed only inside the asset's own folder (and its thumbnails/ folder), and only
// while this process holds the project. Logic only; GUI thread or worker, each call opening its
// own connection. The console lines are the ones the user's actions print.
namespace asset_library
{

// ---- names and kinds ----

// The extension of a file name: from its last "." to the end, the "." included, when that "." is
// neither the first nor the last character; empty otherwise.
QString file_extension(const QString& file_name);
// The name without its extension.
QString file_stem(const QString& file_name);

enum class MediaKind {
    Image, // ".png", ".jpg", ".jpeg", ".gif"
    Video, // ".mp4"
    Model, // ".fbx", ".glb", ".usd"
    Audio, // ".mp3", ".flac", ".wav"
    Other,
};

// The kind by the end of the path in lower case, the first match in the order above.
MediaKind media_kind(const QString& file_path);

// The path of a file below the project folder, relative to it with "/" (the file's own last
// component kept as written, so a link is named, not followed); no value when it does not lie
// below the project folder.
std::optional<QString> project_relative_path(const QString& project_path, const QString& file_path);

// ---- starring ----

// True when the file is the asset's starred file: the first row of the asset for its relative path
// (or, for a file outside the project folder, the first row whose stored path ends in a component
// equal to its name) has starred 1. A failure answers false with `error` set.
bool is_media_starred(const QString& project_path, const core::AssetKey& asset, const QString& file_path,
                      QString* error = nullptr);

// Makes the file the asset's one starred file. False with `error` when nothing was changed: the
// project is held by another instance, the database failed, or no row names the file ("no row for
// <file name>"); the old star then stays.
bool star_media_file(const QString& project_path, const core::AssetKey& asset, const QString& file_path,
                     QString* error = nullptr);

// ---- adding ----

// The name for a copy of `file_name` in `asset_folder`: its stem, "_", the lowest number from 1
// that no entry of the folder with the same extension (any letter case) already carries after
// that stem (at least two digits), and `lower_extension`. Throws std::runtime_error when the
// folder cannot be listed.
QString next_available_filename(const QString& asset_folder, const QString& file_name, const QString& lower_extension);

struct MediaAddition
{
    QString destination; // the copy in the asset folder, when it was made
    QString entry_error; // set when the copy was made but its row could not be written
    QString error;       // the failure as the user is told it; empty on success

    bool ok() const { return error.isEmpty(); }
};

// Copies `source_file` into the asset folder under next_available_filename and records it as a new
// row of the asset (starred 0, the next asset_NNNN id over the whole table, created now). The copy
// keeps the source's times, not its permission bits, and never replaces a file: its name is
// claimed first, and a name already taken moves on to the next number. When the row cannot be
// written the copy stays without a row and `entry_error` tells why; an existing row for the same
// path is kept and no second one written.
MediaAddition add_media_file(const QString& project_path, const core::AssetKey& asset, const QString& asset_folder,
                             const QString& source_file);

// ---- replacing ----

// Copies `new_file` over `old_file` (a file of the asset's own folder), keeping the old file's name
// and row; the result takes the new file's content, times and permission bits. False with `error`
// when the old file lies outside the asset folder (a link pointing out of it included), the new
// file is the old file itself, the project is held elsewhere or the copy fails (the old file then
// stays whole).
bool replace_media_file(const QString& project_path, const core::AssetKey& asset, const QString& old_file,
                        const QString& new_file, QString* error = nullptr);

// ---- deleting ----

// The asset's own folder, <project>/media/<type folder>/<name>; empty when the name or type names
// no folder inside the media folder.
QString own_asset_folder(const QString& project_path, const core::AssetKey& asset);

struct MediaDeletion
{
    bool was_last = false; // the asset had at most one row before the deletion
    QString error;         // empty on success

    bool ok() const { return error.isEmpty(); }
};

// Deletes one file of the asset folder: counts the asset's rows, removes the file (a link is
// removed, not followed), removes its model thumbnail and deletes its rows (by its relative path,
// or by its name for a file outside the project folder). Stops at the first failure, with what was
// done before it kept.
MediaDeletion delete_media_file(const QString& project_path, const core::AssetKey& asset, const QString& file_path);

// For a ".fbx", ".usd" or ".glb" file: removes its cached thumbnail (get_cached_thumbnail) when
// one exists in the asset's thumbnails folder, printing "Deleted thumbnail: <path>" or the failure.
// Never fails.
void delete_associated_thumbnail(const QString& project_path, const core::AssetKey& asset, const QString& file_path);

// Removes the asset's own folder when it holds no entry at all, printing what it found or did.
// Never fails.
void delete_asset_folder_if_empty(const QString& project_path, const core::AssetKey& asset);

// Deletes the whole asset: every file its rows name inside its folder (with their thumbnails), all
// its rows, then its folder when empty. A file that cannot be removed is printed and skipped; a
// row naming a file outside the asset folder loses its row but not the file. False with `error`
// on a database failure or a refusal of the lock.
bool delete_entire_asset_files(const QString& project_path, const core::AssetKey& asset, QString* error = nullptr);

} // namespace asset_library
