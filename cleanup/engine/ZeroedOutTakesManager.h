#pragma once

#include "cleanup/engine/ThumbnailAnalyzer.h"
#include "cleanup/engine/cleanup_log.h"
#include "cleanup/engine/cleanup_records.h"
#include "cleanup/engine/thumbnail_records.h"
#include "cleanup/engine/write_gate.h"

#include "core/base/cancel_check.h"
#include "core/base/database.h"
#include "core/store/shot_records.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}
namespace core
{
class ImmediateTransaction;
}

// The media cleanup engine of one project: finds zeroed-out (0-byte) takes that can go without
// leaving a shot short of media, video workflow images whose video is missing and media folders
// that belong to no shot or asset, and removes what the user confirmed. It holds only its paths,
// its thumbnail analyzer and its log; every operation opens its own database connection and
// builds a fresh record, so the clean-up page may call any of them from its worker threads, two
// or more at once on one engine. Analyses never create a missing database, and each takes a cancel
// check that it asks between files: once it answers true the analysis stops, logs that it was
// cancelled and returns its failure form with that text. Every removal first checks that this
// process still holds the project, deletes only inside <project>/media/ and tests each item again
// at that moment; only the take removal writes the database. A removal's cancel check is asked
// before each file, folder and transaction: once it answers true no further one begins. Every
// write of the engine (its log lines, a removal's rows and files) passes its write gate, which
// stop_writes() closes.
namespace cleanup
{

class ZeroedOutTakesManager final
{
public:
    static constexpr const char* LOGGER_NAME = "ZeroedOutTakesManager";

    // Builds the thumbnail analyzer, then prepares the engine log (creating <project>/logs); throws
    // std::runtime_error when either cannot, for example when the project folder does not exist.
    // `busy_timeout_ms` is how long a removal waits for another connection's write lock; without
    // it a removal waits the program's database busy wait (core::DB_BUSY_TIMEOUT) as it stands when
    // the removal starts.
    explicit ZeroedOutTakesManager(const QString& project_path, std::optional<int> busy_timeout_ms = std::nullopt);
    Q_DISABLE_COPY_MOVE(ZeroedOutTakesManager)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    const ThumbnailAnalyzer& thumbnail_analyzer() const { return m_thumbnail_analyzer; }
    const CleanupLog& logger() const { return m_logger; }

    // From now on the engine writes nothing to the project, whatever its workers are doing: no log
    // line, no removal's row or file. Waits only for the write under way (a log line, a removal's
    // current file or its transaction). For the page's stop, before the project's lock goes.
    void stop_writes() const;
    bool writes_stopped() const;

    // True when the file exists (links followed) as a regular file of 0 bytes. A failure of the
    // test logs "Error checking zeroed-out status for <file_path>: <error>" and answers false.
    bool is_zeroed_out_file(const QString& file_path) const;
    // The image validity test of the media views (exists, not empty, a ".png" name begins with the
    // PNG signature). A failure logs "Error checking image file validity for <file_path>: <error>"
    // and answers false.
    bool is_valid_image_file(const QString& file_path) const;

    // The thumbnail analyzer's record, unchanged.
    ThumbnailAnalysis analyze_thumbnail_files(const core::CancelCheck& cancelled = {}) const;

    // Every take with its file: the zeroed-out ones, those that can be removed (surplus zeroed-out
    // base images; zeroed-out video pairs after the first of a shot) and the non-empty companion
    // PNGs of final videos whose video file is missing. Changes nothing.
    ZeroedOutAnalysis analyze_zeroed_out_takes(const core::CancelCheck& cancelled = {}) const;

    // Removes the given takes in one write transaction: each take is tested again, and one whose
    // file has content again (or cannot be tested) keeps its row and its file. With `remove_rows`
    // the rows of the others are deleted and committed; then, with `remove_files`, their files are
    // deleted when they are still 0 bytes and inside media/, and when no other take or asset row
    // (one outside this removal) names the same file.
    // Once `cancelled` answers true: before the transaction, nothing changes; inside it, the
    // transaction is rolled back; among the files, the rest stay. The record then says so.
    TakeRemoval remove_zeroed_out_takes(const QStringList& take_ids, bool remove_files = true, bool remove_rows = true,
                                        const core::CancelCheck& cancelled = {}) const;

    // Folders under media/ that belong to no shot or asset, with a survey of what each holds, and
    // the shots and assets whose folder is missing. Links to folders are left out, each with a
    // warning line: they are not followed, and their removal would be refused.
    OrphanedFolderAnalysis analyze_orphaned_media_folders(const core::CancelCheck& cancelled = {}) const;

    // Non-empty video_<n>.png files in the folders of existing shots whose video_<n>.mp4 is missing
    // (letter case ignored, so VIDEO_09.MP4 keeps VIDEO_09.PNG), whether or not a take names them.
    OrphanedPngAnalysis analyze_orphaned_video_pngs(const core::CancelCheck& cancelled = {}) const;
    // The same scan adding its findings to a record the caller holds (no count, no start line).
    void scan_for_orphaned_video_pngs_without_db_entries(OrphanedPngAnalysis& analysis_results) const;

    // Deletes each non-empty PNG inside media/ whose ".mp4" beside it is missing (letter case
    // ignored; a video that exists, empty or not, keeps its PNG). Files only: the rows that name a
    // PNG stay, so every final video keeps its workflow take. The database is only read, to keep a
    // PNG that a take of another kind names.
    // Once `cancelled` answers true the PNGs not yet deleted stay, and the record says so.
    PngRemoval remove_orphaned_video_pngs(const QStringList& png_paths, const core::CancelCheck& cancelled = {}) const;

    // Deletes each folder that is still orphaned: directly in media/ or in one of its asset type
    // folders, no link, named for no shot or asset, and holding no file that a take or asset names.
    // Links inside are removed, never followed. A folder's tree goes file by file: once `cancelled`
    // answers true the rest of it, and the folders after it, stay, and the record says so.
    FolderRemoval remove_orphaned_media_folders(const QStringList& folder_paths,
                                                const core::CancelCheck& cancelled = {}) const;

private:
    // analyze_zeroed_out_takes: rows without a file path or of an unknown kind are skipped with a warning.
    bool is_analysable(const core::Take& row) const;
    TakeRecord take_record(const core::Take& row, const std::optional<QString>& shot_name) const;
    std::optional<OrphanedVideoPng> orphaned_companion_png(const TakeRecord& final_video) const;
    // remove_zeroed_out_takes: the rows in one write transaction, committed inside the write gate;
    // false when nothing was committed (the failure or the stop is then in `result`).
    bool remove_take_rows(const QStringList& take_ids, bool remove_files, bool remove_rows,
                          const core::CancelCheck& cancelled, TakeRemoval& result, QStringList& files) const;
    bool write_take_rows(SQLite::Database& db, std::optional<core::ImmediateTransaction>& transaction,
                         const QStringList& take_ids, bool remove_files, bool remove_rows,
                         const core::CancelCheck& cancelled, TakeRemoval& result, QStringList& files) const;
    // One take inside the transaction; the path of its empty file when that file is to be deleted
    // after the commit.
    std::optional<QString> remove_take_row(SQLite::Database& db, const QString& take_id, bool remove_rows,
                                           TakeRemoval& result) const;
    void remove_empty_take_file(const QString& path, TakeRemoval& result) const;
    // Drops from `files` (with a warning each) those that a takes or assets row other than the
    // removal's own still names; read inside the removal's transaction.
    void keep_files_named_elsewhere(SQLite::Database& db, const QStringList& removal_take_ids,
                                    QStringList& files) const;
    void log_roll_back(SQLite::Database* db) const;

    // analyze_orphaned_media_folders
    // A link to a folder met in the analysis: left out with a warning (true).
    bool is_left_out_link(const std::filesystem::directory_entry& entry) const;
    void add_shots_without_folder(const std::vector<core::Shot>& shots, OrphanedFolderAnalysis& result,
                                  const core::CancelCheck& cancelled) const;
    void add_assets_without_folder(const std::vector<core::Asset>& assets, OrphanedFolderAnalysis& result,
                                   const core::CancelCheck& cancelled) const;
    void analyze_asset_folder_subfolders(const std::filesystem::path& asset_folder_path,
                                         const QSet<QString>& asset_names, OrphanedFolderAnalysis& analysis_results,
                                         const core::CancelCheck& cancelled) const;
    FolderContents analyze_folder_contents(const std::filesystem::path& folder_path,
                                           const core::CancelCheck& cancelled) const;
    // The walk of analyze_orphaned_video_pngs; throws on the first failure.
    void collect_orphaned_video_pngs(OrphanedPngAnalysis& results, bool count_candidates,
                                     const core::CancelCheck& cancelled = {}) const;

    // remove_orphaned_video_pngs: a PNG that a take of another kind names is that take's file and
    // stays; a PNG whose rows cannot be read is marked failed.
    struct PngItem;
    std::vector<PngItem> png_items(const QStringList& png_paths) const; // each tested, nothing removed
    void remove_png(PngItem& entry, PngRemoval& result) const;
    void keep_files_of_other_takes(std::vector<PngItem>& items) const;

    // The project database for a removal: the own-write check, then a read-write connection with
    // the engine's busy wait; throws std::runtime_error with the refusal or the open failure.
    core::Connection open_for_removal() const;
    // The project database for an analysis, read-only (never created); throws on failure.
    core::Connection open_for_reading() const;
    QString media_path() const;

    QString m_project_path;
    QString m_db_path;
    std::optional<int> m_busy_timeout_ms;
    std::shared_ptr<WriteGate> m_writes; // shared with both logs
    ThumbnailAnalyzer m_thumbnail_analyzer;
    CleanupLog m_logger;
};

} // namespace cleanup
