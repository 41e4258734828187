// The three scans of the thumbnail analysis: regular thumbnails over the whole media tree, the
// preview thumbnails folders of the assets, and "thumbnails" folders outside the asset folders.

#include "cleanup/engine/ThumbnailAnalyzer.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/media_tree.h"
#include "cleanup/engine/megabytes.h"

#include <exception>

namespace cleanup
{
namespace
{

namespace stdfs = std::filesystem;

} // namespace

// Walks the whole media tree and takes each file whose name ends with the regular thumbnail
// pattern, adding it to its own list and to the grand totals. A file that fails adds an error and
// the walk goes on to the next one; a walk that fails adds an error and ends this scan, and what
// was counted before stays in the record.
void ThumbnailAnalyzer::scan_regular_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const
{
    // A missing media folder is reported by this scan alone: scan_preview_thumbnails returns
    // silently in the same case, so running both gives one error and not two.
    if (!tree::exists(m_media)) {
        results.scan_summary.errors << QStringLiteral("Media path does not exist: ") + m_media_text;
        return;
    }
    const QString pattern = QLatin1String(REGULAR_THUMBNAIL_PATTERN);
    try {
        tree::walk(m_media, cancelled, [&](const tree::WalkedFolder& folder) {
            // Counted before the name test below, so "thumbnails" folders are part of
            // folders_scanned although their files are not read here.
            results.scan_summary.folders_scanned += 1;
            // The files directly in a "thumbnails" folder are preview thumbnails, counted by the
            // preview scan; its subfolders are walked as usual.
            if (tree::name_of(folder.path) == QLatin1String(THUMBNAIL_SUBFOLDER_NAME)) {
                return true;
            }
            for (const QString& name : folder.files) {
                // Asked outside the inner try block, so that a stop is not recorded as the error
                // of a single file.
                stop_if_cancelled(cancelled);
                // The comparison respects letter case and looks at the end of the name only.
                if (!name.endsWith(pattern)) {
                    continue;
                }
                const stdfs::path file = folder.path / tree::to_path(name);
                const QString file_text = tree::to_text(file);
                try {
                    // The size is read before anything is added: a file whose size cannot be read
                    // changes no list, count or total and leaves just its error.
                    const qint64 size = tree::file_size(file);
                    RegularThumbnail entry{name, file_text, size, megabytes(size, 2), relative_text(file), file_text};
                    RegularThumbnails& regular = results.by_type.regular_thumbnails;
                    regular.files.push_back(entry);
                    regular.count += 1;
                    regular.size_bytes += size;
                    categorize_regular(results, entry, file);
                    results.total_thumbnails += 1;
                    results.total_size_bytes += size;
                } catch (const std::exception& e) {
                    const QString message =
                        QStringLiteral("Error processing file ") + file_text + QStringLiteral(": ") + error_text(e);
                    results.scan_summary.errors << message;
                    m_logger.error(message);
                }
            }
            return true;
        });
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error scanning regular thumbnails: ") + error_text(e);
        results.scan_summary.errors << message;
        m_logger.error(message);
    }
}

// Looks at one fixed depth, media/<asset type folder>/<asset>/thumbnails, instead of walking the
// tree. A folder such as media/characters/robot/thumbnails with three files of 100 bytes raises
// preview.count and total_thumbnails by 3 and both size totals by 300. The preview count is
// therefore one of files, not of folders.
void ThumbnailAnalyzer::scan_preview_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const
{
    if (!tree::exists(m_media)) {
        return;
    }
    try {
        for (const QString& type_name : asset_folders()) {
            const stdfs::path type_folder = m_media / tree::to_path(type_name);
            // A project need not have every asset type folder, so a missing one is passed over
            // without an error.
            if (!tree::exists(type_folder)) {
                continue;
            }
            for (const stdfs::directory_entry& entry : tree::list(type_folder)) {
                stop_if_cancelled(cancelled);
                if (!tree::entry_is_directory(entry)) {
                    continue;
                }
                const stdfs::path thumbnails = entry.path() / THUMBNAIL_SUBFOLDER_NAME;
                if (!tree::exists(thumbnails)) {
                    continue;
                }
                try {
                    const std::optional<PreviewFolder> folder =
                        analyze_thumbnails_folder(thumbnails, tree::name_of(entry.path()), type_name, cancelled);
                    // An empty result means that no file could be counted or that the folder
                    // failed as a whole. The failure has been logged by analyze_thumbnails_folder
                    // by then, and nothing is added to the record for it.
                    if (!folder) {
                        continue;
                    }
                    PreviewThumbnails& preview = results.by_type.preview_thumbnails;
                    preview.folders.push_back(*folder);
                    preview.count += folder->file_count;
                    preview.size_bytes += folder->total_size;
                    categorize_preview(results, *folder, thumbnails);
                    results.total_thumbnails += folder->file_count;
                    results.total_size_bytes += folder->total_size;
                } catch (const std::exception& e) {
                    const QString message = QStringLiteral("Error analyzing thumbnails folder ") +
                                            tree::to_text(thumbnails) + QStringLiteral(": ") + error_text(e);
                    results.scan_summary.errors << message;
                    m_logger.error(message);
                }
            }
        }
        // Reached only when the loop over the asset type folders ended without an exception.
        check_orphaned_thumbnails(results, cancelled);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error scanning preview thumbnails: ") + error_text(e);
        results.scan_summary.errors << message;
        m_logger.error(message);
    }
}

// Sums up the files directly in one "thumbnails" folder; subfolders are not entered. It touches no
// shared record, so the caller adds the totals only once the folder has been read to its end.
std::optional<PreviewFolder> ThumbnailAnalyzer::analyze_thumbnails_folder(const stdfs::path& thumbnails_folder,
                                                                          const QString& asset_name,
                                                                          const QString& asset_type,
                                                                          const core::CancelCheck& cancelled) const
{
    const QString folder_text = tree::to_text(thumbnails_folder);
    try {
        PreviewFolder folder;
        folder.asset_name = asset_name;
        folder.asset_type = asset_type;
        folder.folder_path = folder_text;
        folder.relative_path = relative_text(thumbnails_folder);
        folder.full_path = folder_text;
        for (const stdfs::directory_entry& entry : tree::list(thumbnails_folder)) {
            stop_if_cancelled(cancelled);
            if (!tree::entry_is_file(entry)) {
                continue;
            }
            const QString file_text = tree::to_text(entry.path());
            try {
                // Read first, so that a file that cannot be measured enters neither the count nor
                // the total. Such a file is logged and the remaining ones are still counted.
                const qint64 size = tree::file_size(entry.path());
                folder.file_count += 1;
                folder.total_size += size;
                PreviewFile file{tree::name_of(entry.path()), size, megabytes(size, 2), file_text};
                folder.files.push_back(file);
                // The first file becomes the largest whatever its size, even at 0 bytes. After
                // that only a strictly larger one replaces it: with sizes 5, 9 and 9 the second
                // file stays.
                if (!folder.largest_file || size > folder.largest_file->size_bytes) {
                    folder.largest_file = file;
                }
            } catch (const std::exception& e) {
                m_logger.error(QStringLiteral("Error processing file ") + file_text + QStringLiteral(": ") +
                               error_text(e));
            }
        }
        if (folder.file_count == 0) {
            return std::nullopt;
        }
        return folder;
    } catch (const std::exception& e) {
        m_logger.error(QStringLiteral("Error analyzing thumbnails folder ") + folder_text + QStringLiteral(": ") +
                       error_text(e));
        return std::nullopt;
    }
}

// Records each "thumbnails" folder whose parent path names no asset type folder. With
// media/12/thumbnails the walk meets media/12, finds the subfolder and records it with media/12 as
// its parent; media/characters/robot/thumbnails is passed over because "characters" is in the
// path.
void ThumbnailAnalyzer::check_orphaned_thumbnails(ThumbnailAnalysis& results, const core::CancelCheck& cancelled) const
{
    try {
        tree::walk(m_media, cancelled, [&](const tree::WalkedFolder& folder) {
            // Passes over the type folder itself, yet the walk still goes down into it; the
            // folders below are ruled out by the text search further on.
            if (asset_folders().contains(tree::name_of(folder.path))) {
                return true;
            }
            const stdfs::path thumbnails = folder.path / THUMBNAIL_SUBFOLDER_NAME;
            if (!tree::exists(thumbnails)) {
                return true;
            }
            // A plain text search, as the folder names of assets are matched elsewhere, but over the
            // part of the path inside the project: where the project folder itself lies (a folder
            // named "mother", say) does not decide.
            const QString inside_project = relative_text(folder.path);
            for (const QString& name : asset_folders()) {
                if (inside_project.contains(name)) {
                    return true;
                }
            }
            const QString folder_text = tree::to_text(thumbnails);
            // Only this list grows: the files inside are not read and enter no count or size total
            // here.
            results.orphaned_thumbnails.push_back({folder_text, tree::to_text(folder.path), relative_text(thumbnails),
                                                   folder_text, QLatin1String(ORPHANED_REASON)});
            return true;
        });
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error checking for orphaned thumbnails: ") + error_text(e);
        results.scan_summary.errors << message;
        m_logger.error(message);
    }
}

} // namespace cleanup
