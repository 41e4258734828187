#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The result records of the media cleanup engine (ZeroedOutTakesManager), each built fresh for
// its call. Sizes are bytes; paths are full paths in the platform's own form unless said otherwise.
// A record whose `error` is set is the failure record of an analysis that failed as a whole: its
// lists are empty, its counts 0, and `errors` holds the same text.
namespace cleanup
{

// How a shot name stands in texts and log lines: a NULL name has none.
inline QString shown_shot_name(const std::optional<QString>& name)
{
    return name ? *name : QStringLiteral("(no name)");
}

// One analysed take with its file as it was when the record was made.
struct TakeRecord
{
    QString take_id;
    qint64 shot_id = 0;
    std::optional<QString> shot_name; // absent when the shot's stored name is NULL
    QString take_type;
    QString file_path; // the project folder joined with the stored path
    bool is_zeroed_out = false;
    bool exists = false;

    bool operator==(const TakeRecord&) const = default;
};

// A non-empty video_<NN>.png companion whose video is missing.
struct OrphanedVideoPng
{
    QString file_path;  // the PNG
    QString video_path; // the video looked for beside it
    QString reason;
    QString shot_name;
    QString shot_id; // the shot's id in decimal (the analysis of the media tree: the shot folder's name)
    QString take_id; // the final video's take id, or "<shot folder>_orphaned_video_png_<stem>"
    qint64 file_size = 0;
    bool is_valid = false; // passes the engine's image file test

    bool operator==(const OrphanedVideoPng&) const = default;
};

struct TakesByType
{
    std::vector<TakeRecord> base_image;
    std::vector<TakeRecord> final_video;
    std::vector<TakeRecord> video_workflow;

    // The list of a take kind; nullptr for any other kind.
    std::vector<TakeRecord>* list_for(const QString& take_type);

    bool operator==(const TakesByType&) const = default;
};

// analyze_zeroed_out_takes
struct ZeroedOutAnalysis
{
    std::optional<QString> error; // "Error analyzing zeroed-out takes: <error>"
    qint64 total_takes = 0;       // rows of takes whose shot exists
    std::vector<TakeRecord> zeroed_out_takes;
    TakesByType zeroed_out_by_type;
    std::vector<TakeRecord> removable_zeroed_takes; // shot by shot: base images first, then video pairs
    std::vector<OrphanedVideoPng> orphaned_video_pngs;
    QStringList errors;
};

struct RemovedTake
{
    QString take_id;
    QString shot_name;
    QString take_type;
    QString file_path; // as stored

    bool operator==(const RemovedTake&) const = default;
};

// remove_zeroed_out_takes. A run that failed as a whole (nothing committed) is marked rolled_back
// and has removed_count 0, empty lists and its one text "Error removing zeroed-out takes: <error>"
// in database_removal_errors.
struct TakeRemoval
{
    bool rolled_back = false;
    qint64 removed_count = 0; // takes whose row was deleted
    QStringList file_removal_errors;
    QStringList database_removal_errors;
    std::vector<RemovedTake> removed_takes;
    QStringList removed_files; // the full paths of the deleted files
};

// The non-empty PNG files of an orphaned folder's thumbnails subfolder.
struct FolderThumbnail
{
    QString file_path;
    qint64 file_size = 0;
    QString reason; // "Orphaned asset folder: <folder name>"

    bool operator==(const FolderThumbnail&) const = default;
};

// What an orphaned folder holds directly (its subfolders are not counted).
struct FolderContents
{
    std::optional<QString> error; // the survey failed: the other fields stay at their start values
    qint64 file_count = 0;
    qint64 valid_files = 0;       // more than 0 bytes
    qint64 placeholder_files = 0; // 0 bytes
    bool empty = true;
    std::vector<std::pair<QString, qint64>>
        file_types; // lower-cased extension with its dot, or "", in first-seen order
    std::optional<std::pair<QString, qint64>> largest_file; // full path and size
    qint64 total_size = 0;
    std::vector<FolderThumbnail> orphaned_thumbnails;

    bool operator==(const FolderContents&) const = default;
};

struct OrphanedFolder
{
    QString folder_name;
    QString path;
    QString shot_name;                 // "Unknown", "N/A (not shot_id format)" or "Orphaned Asset (from <type folder>)"
    QString folder_type;               // "shot", "unknown" or "asset"
    std::optional<QString> asset_type; // asset folders: the type folder's name as on disk
    FolderContents contents;

    bool operator==(const OrphanedFolder&) const = default;
};

// A shot or asset row without its folder.
struct DatabaseOrphan
{
    QString shot_name;
    QString shot_id; // the shot's id in decimal, or "N/A (asset)"
    QString message;

    bool operator==(const DatabaseOrphan&) const = default;
};

// analyze_orphaned_media_folders
struct OrphanedFolderAnalysis
{
    std::optional<QString> error; // "Error analyzing orphaned media folders: <error>"
    qint64 total_folders = 0;     // folders directly in media/, the asset type folders included
    std::vector<OrphanedFolder> orphaned_folders;
    QStringList asset_folders; // the asset type folders found, as on disk
    std::vector<DatabaseOrphan> database_orphans;
    QStringList errors;
};

// analyze_orphaned_video_pngs: a failed run keeps what it found and has its one text in errors.
struct OrphanedPngAnalysis
{
    std::vector<OrphanedVideoPng> orphaned_video_pngs;
    qint64 total_scanned = 0; // video_<n>.png names met outside the asset folders
    QStringList errors;
};

// remove_orphaned_video_pngs
struct PngRemoval
{
    qint64 removed_count = 0;
    QStringList removal_errors;
    QStringList removed_pngs;
};

// remove_orphaned_media_folders
struct FolderRemoval
{
    qint64 removed_count = 0;
    QStringList removal_errors;
    QStringList removed_folders;
};

} // namespace cleanup
