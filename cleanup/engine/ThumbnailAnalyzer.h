#pragma once

#include "cleanup/engine/cleanup_log.h"
#include "cleanup/engine/thumbnail_records.h"

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

// Measures how much storage the thumbnail images of one project take and where they lie: regular
// thumbnails ("*_thumbnail.png" files anywhere under media/ except directly in a "thumbnails"
// folder), the preview thumbnails in the "thumbnails" folders of assets (the saved views of 3D
// models), and "thumbnails" folders outside the asset folders. It only reads the media tree; these
// folders are the assets' own and have nothing to do with the program's .thumbnails/ video cache.
// Built once per clean-up engine; immutable, so analyses may run on several threads at once.
namespace cleanup
{

class ThumbnailAnalyzer final
{
public:
    static constexpr const char* LOGGER_NAME = "ThumbnailAnalyzer";
    static constexpr const char* REGULAR_THUMBNAIL_PATTERN = "_thumbnail.png";
    static constexpr const char* THUMBNAIL_SUBFOLDER_NAME = "thumbnails";
    static constexpr const char* ORPHANED_REASON = "Not located under known asset folders (characters/locations/other)";

    // Prepares the log (creates <project>/logs), whose lines pass `gate` when one is given; throws
    // std::runtime_error when it cannot, for example when the project folder does not exist.
    // Nothing else is checked.
    explicit ThumbnailAnalyzer(const QString& project_path, std::shared_ptr<WriteGate> gate = nullptr);
    Q_DISABLE_COPY_MOVE(ThumbnailAnalyzer)

    const QString& project_path() const { return m_project_text; }
    const QString& media_path() const { return m_media_text; }
    const CleanupLog& logger() const { return m_logger; }
    // "characters", "locations", "other"
    static const QStringList& asset_folders();

    // Runs the regular scan, the preview scan (which ends with the orphaned thumbnails folder
    // check) and the recommendations on a fresh record. A failure of the whole run gives the
    // failure record (`error` set); failures of single files or folders are texts in
    // scan_summary.errors. Once `cancelled` answers true the run stops between two files, logs
    // "Thumbnail analysis cancelled" and returns the failure record with that text.
    ThumbnailAnalysis analyze_thumbnail_files(const core::CancelCheck& cancelled = {}) const;

    // Writes `results.recommendations` from the finished figures.
    void generate_recommendations(ThumbnailAnalysis& results) const;

private:
    void scan_regular_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const;
    void scan_preview_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const;
    std::optional<PreviewFolder> analyze_thumbnails_folder(const std::filesystem::path& thumbnails_folder,
                                                           const QString& asset_name, const QString& asset_type,
                                                           const core::CancelCheck& cancelled) const;
    void check_orphaned_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const;
    // The location entry of a thumbnail file or thumbnails folder: the first component of its
    // path below media/, lower-cased, when it is an asset type folder, otherwise shot_folders.
    ThumbnailLocation* location_of(ThumbnailAnalysis& results, const std::filesystem::path& item_path) const;
    void categorize_regular(ThumbnailAnalysis& results, const RegularThumbnail& item,
                            const std::filesystem::path& item_path) const;
    void categorize_preview(ThumbnailAnalysis& results, const PreviewFolder& item,
                            const std::filesystem::path& item_path) const;
    QString relative_text(const std::filesystem::path& path) const;

    std::filesystem::path m_project;
    std::filesystem::path m_media;
    QString m_project_text;
    QString m_media_text;
    CleanupLog m_logger;
};

} // namespace cleanup
