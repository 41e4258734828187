#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The thumbnail analysis record of ThumbnailAnalyzer::analyze_thumbnail_files, built fresh for every
// analysis. Sizes are bytes; paths are full paths in the platform's own form unless named relative
// (relative to the project folder, beginning with "media").
namespace cleanup
{

// A file whose name ends in "_thumbnail.png" anywhere under media/ except directly in a folder
// named "thumbnails".
struct RegularThumbnail
{
    QString filename;
    QString path;
    qint64 size_bytes = 0;
    double size_mb = 0.0; // size_bytes / 1,048,576 to 2 decimals
    QString relative_path;
    QString full_path; // the same text as path

    bool operator==(const RegularThumbnail&) const = default;
};

// One file of an asset's thumbnails folder.
struct PreviewFile
{
    QString filename;
    qint64 size_bytes = 0;
    double size_mb = 0.0;
    QString full_path;

    bool operator==(const PreviewFile&) const = default;
};

// The thumbnails folder of one asset, media/<characters|locations|other>/<asset>/thumbnails/,
// holding at least one file.
struct PreviewFolder
{
    QString asset_name; // as on disk
    QString asset_type; // the asset type folder's name: "characters", "locations" or "other"
    QString folder_path;
    QString relative_path;
    QString full_path; // the same text as folder_path
    qint64 file_count = 0;
    qint64 total_size = 0;
    std::vector<PreviewFile> files;
    std::optional<PreviewFile> largest_file; // of equal sizes the first listed

    bool operator==(const PreviewFolder&) const = default;
};

// A "thumbnails" entry that lies under none of the asset type folders.
struct OrphanedThumbnailsFolder
{
    QString folder_path;
    QString parent_folder;
    QString relative_path;
    QString full_path; // the same text as folder_path
    QString reason;    // "Not located under known asset folders (characters/locations/other)"

    bool operator==(const OrphanedThumbnailsFolder&) const = default;
};

// The thumbnails found in one location: `count` counts files of both kinds.
struct ThumbnailLocation
{
    qint64 count = 0;
    qint64 size_bytes = 0;
    std::vector<RegularThumbnail> files;
    std::vector<PreviewFolder> folders;

    bool operator==(const ThumbnailLocation&) const = default;
};

// The four locations in their fixed order: characters, locations, other, shot_folders.
struct ThumbnailLocations
{
    ThumbnailLocation characters;
    ThumbnailLocation locations;
    ThumbnailLocation other;
    ThumbnailLocation shot_folders;

    static const QStringList& keys();
    ThumbnailLocation& at(const QString& key);
    const ThumbnailLocation& at(const QString& key) const;

    bool operator==(const ThumbnailLocations&) const = default;
};

struct RegularThumbnails
{
    qint64 count = 0;
    qint64 size_bytes = 0;
    std::vector<RegularThumbnail> files;

    bool operator==(const RegularThumbnails&) const = default;
};

struct PreviewThumbnails
{
    qint64 count = 0; // the files of all folders
    qint64 size_bytes = 0;
    std::vector<PreviewFolder> folders;

    bool operator==(const PreviewThumbnails&) const = default;
};

struct ThumbnailTypes
{
    RegularThumbnails regular_thumbnails;
    PreviewThumbnails preview_thumbnails;

    bool operator==(const ThumbnailTypes&) const = default;
};

struct ThumbnailScanSummary
{
    qint64 folders_scanned = 0;
    QStringList errors;

    bool operator==(const ThumbnailScanSummary&) const = default;
};

struct ThumbnailAnalysis
{
    // Set only when the analysis failed as a whole; the other fields then keep their initial
    // values, except scan_summary.errors, which holds the same text.
    std::optional<QString> error;
    qint64 total_thumbnails = 0;
    qint64 total_size_bytes = 0;
    ThumbnailTypes by_type;
    ThumbnailLocations by_location;
    std::vector<OrphanedThumbnailsFolder> orphaned_thumbnails;
    QStringList recommendations;
    ThumbnailScanSummary scan_summary;

    bool operator==(const ThumbnailAnalysis&) const = default;
};

} // namespace cleanup
