// Orphans of the media tree: folders that belong to no shot or asset, shots and assets without
// their folder, and workflow images whose video is missing.

#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/cleanup_store.h"
#include "cleanup/engine/media_tree.h"
#include "core/base/integer_text.h"
#include "core/store/asset_store.h"
#include "core/store/shot_records.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QRegularExpression>
#include <QSet>

#include <exception>

namespace cleanup
{
namespace
{

namespace stdfs = std::filesystem;

const QString PNG_WITHOUT_VIDEO_REASON = QStringLiteral("Video file missing (no corresponding video)");

// The name is lowered before the lookup, so a folder "Characters" on disk is treated as
// "characters".
bool is_asset_type_folder(const QString& name)
{
    return ThumbnailAnalyzer::asset_folders().contains(name.toLower());
}

// The extension of a file name from its last dot, when that dot is neither its first nor its last
// character; otherwise "".
QString extension_of(const QString& name)
{
    // "clip.tar.gz" gives ".gz", while ".png" and "clip." both give an empty text. The dot stays
    // part of the result, which is why callers compare with ".png".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) {
        return QString();
    }
    return name.mid(dot);
}

// Keeps the extensions in the order in which they were first met. For ".png", ".mp4", ".png" the
// list becomes (".png", 2), (".mp4", 1).
void count_file_type(std::vector<std::pair<QString, qint64>>& types, const QString& extension)
{
    for (auto& entry : types) {
        if (entry.first == extension) {
            entry.second += 1;
            return;
        }
    }
    types.emplace_back(extension, 1);
}

// The asset type folder of an asset kind ("character" -> "characters"); empty for any other kind.
QString type_folder_of(const QString& asset_type)
{
    if (asset_type == QLatin1String("character")) {
        return QStringLiteral("characters");
    }
    if (asset_type == QLatin1String("location")) {
        return QStringLiteral("locations");
    }
    if (asset_type == QLatin1String("other")) {
        return QStringLiteral("other");
    }
    return QString();
}

} // namespace

// Compares disk and database in both directions. With shots 3 and 7 in the database and folders
// "3" and "9" in media, "9" becomes an orphaned folder and shot 7 a database orphan. The rows are
// loaded first and the tree is then compared with those copies, so a row added during the walk is
// not seen.
OrphanedFolderAnalysis ZeroedOutTakesManager::analyze_orphaned_media_folders(const core::CancelCheck& cancelled) const
{
    try {
        std::vector<core::Shot> shots;
        std::vector<core::Asset> assets;
        {
            // One read transaction gives shots and assets from the same state of the database. The
            // block ends it before the folder walk, so that a long walk does not hold it open.
            auto db = open_for_reading();
            core::ReadTransaction read(*db);
            shots = store::shots_by_id(*db);
            assets = core::all_assets(*db);
        }
        QSet<qint64> shot_ids;
        for (const core::Shot& shot : shots) {
            shot_ids.insert(shot.shot_id);
        }
        QSet<QString> asset_names;
        for (const core::Asset& asset : assets) {
            if (!asset.asset_name.isNull()) {
                asset_names.insert(asset.asset_name);
            }
        }

        OrphanedFolderAnalysis result;
        const stdfs::path media = tree::to_path(media_path());
        const bool media_exists = tree::exists(media);
        if (media_exists) {
            for (const stdfs::directory_entry& entry : tree::list(media)) {
                stop_if_cancelled(cancelled);
                // The directory test comes first because is_left_out_link writes a warning: the
                // other way round, a link to a plain file would be logged as a link to a folder.
                if (!tree::entry_is_directory(entry) || is_left_out_link(entry)) {
                    continue;
                }
                // Counts the folders directly in media, links left out, including shot folders and
                // asset type folders; the subfolders of the type folders are not counted.
                result.total_folders += 1;
                const QString name = tree::name_of(entry.path());
                // Tested before the shot ids, so a type folder is never reported as an orphan
                // itself; only its subfolders can be.
                if (is_asset_type_folder(name)) {
                    result.asset_folders << name;
                    analyze_asset_folder_subfolders(entry.path(), asset_names, result, cancelled);
                    continue;
                }
                const std::optional<qint64> id = core::parse_integer_text(name);
                if (id && shot_ids.contains(*id)) {
                    continue;
                }
                // A number without a shot, say "42", is recorded as a former shot folder of kind
                // "shot" with the name "Unknown"; any other name, say "old_renders", gets the kind
                // "unknown". Both count as orphaned.
                result.orphaned_folders.push_back(
                    OrphanedFolder{name, tree::to_text(entry.path()),
                                   id ? QStringLiteral("Unknown") : QStringLiteral("N/A (not shot_id format)"),
                                   id ? QStringLiteral("shot") : QStringLiteral("unknown"), std::nullopt,
                                   analyze_folder_contents(entry.path(), cancelled)});
            }
        }
        // Shots are checked even without a media folder, and then each named shot is reported
        // unless it is named like an asset type folder. Assets are checked only when media exists.
        add_shots_without_folder(shots, result, cancelled);
        if (media_exists) {
            add_assets_without_folder(assets, result, cancelled);
        }
        return result;
    } catch (const AnalysisCancelled&) {
        // The cancellation has its own handler ahead of the general one, so a stop is not reported
        // as an error of the analysis. In both cases the partial result is dropped, since it lives
        // inside the try block.
        return cancelled_record<OrphanedFolderAnalysis>(m_logger,
                                                        QStringLiteral("Orphaned media folder analysis cancelled"));
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error analyzing orphaned media folders: ") + error_text(e);
        m_logger.error(message);
        OrphanedFolderAnalysis failure;
        failure.error = message;
        failure.errors = QStringList{message};
        return failure;
    }
}

bool ZeroedOutTakesManager::is_left_out_link(const stdfs::directory_entry& entry) const
{
    // The removal refuses a link to a folder, and what lies behind one is no part of the project:
    // offering it would only be refused at every removal.
    if (!tree::is_symlink(entry.path())) {
        return false;
    }
    m_logger.warning(QStringLiteral("Skipping a symbolic link to a folder, which is not followed: ") +
                     tree::to_text(entry.path()));
    return true;
}

void ZeroedOutTakesManager::add_shots_without_folder(const std::vector<core::Shot>& shots,
                                                     OrphanedFolderAnalysis& result,
                                                     const core::CancelCheck& cancelled) const
{
    const stdfs::path media = tree::to_path(media_path());
    for (const core::Shot& shot : shots) {
        stop_if_cancelled(cancelled);
        if (shot.shot_name.isNull()) {
            m_logger.warning(
                QStringLiteral("Skipping shot %1 in the missing-folder check: it has no name").arg(shot.shot_id));
            continue;
        }
        // A shot named like an asset type folder is never reported.
        if (is_asset_type_folder(shot.shot_name)) {
            continue;
        }
        // A shot's folder is named by its id, not by its name: shot 7 called "Opening" is expected
        // at media/7.
        const QString id = QString::number(shot.shot_id);
        if (!tree::exists(media / tree::to_path(id))) {
            result.database_orphans.push_back(
                {shot.shot_name, id,
                 QStringLiteral("Database entry exists but folder missing from media directory (expected folder "
                                "name: %1)")
                     .arg(id)});
        }
    }
}

// Lists each type folder once into a set of names and then looks every asset up in memory. The
// lookup respects letter case, so asset "Robot" does not match a folder "robot", even on a file
// system that ignores case.
void ZeroedOutTakesManager::add_assets_without_folder(const std::vector<core::Asset>& assets,
                                                      OrphanedFolderAnalysis& result,
                                                      const core::CancelCheck& cancelled) const
{
    const stdfs::path media = tree::to_path(media_path());
    QHash<QString, QSet<QString>> folders_of_type;
    for (const QString& type_folder : ThumbnailAnalyzer::asset_folders()) {
        const stdfs::path folder = media / tree::to_path(type_folder);
        // A missing type folder leaves its set empty, so each named asset of that kind is
        // reported. The reference must not be kept beyond this round, because the next insertion
        // into the hash may move its values.
        QSet<QString>& names = folders_of_type[type_folder];
        if (!tree::exists(folder)) {
            continue;
        }
        for (const stdfs::directory_entry& entry : tree::list(folder)) {
            stop_if_cancelled(cancelled);
            // Links to folders count as present here, unlike in the search for orphaned folders:
            // an asset whose folder is a link is not reported as missing.
            if (tree::entry_is_directory(entry)) {
                names.insert(tree::name_of(entry.path()));
            }
        }
    }
    for (const core::Asset& asset : assets) {
        stop_if_cancelled(cancelled);
        const QString type_folder = type_folder_of(asset.asset_type);
        // Assets of any other kind have no folder to expect and are skipped without a warning.
        if (type_folder.isEmpty()) {
            continue;
        }
        if (asset.asset_name.isNull()) {
            m_logger.warning(QStringLiteral("Skipping an asset of type %1 in the missing-folder check: it has no name")
                                 .arg(asset.asset_type));
            continue;
        }
        if (!folders_of_type.value(type_folder).contains(asset.asset_name)) {
            result.database_orphans.push_back(
                {asset.asset_name, QStringLiteral("N/A (asset)"),
                 QStringLiteral("Asset exists in database but folder missing from media/%1/ (asset type: %2)")
                     .arg(type_folder, asset.asset_type)});
        }
    }
}

// Lists the subfolders of one type folder that carry no asset's name. The handler is local, so an
// unreadable type folder adds its message to the errors and the analysis goes on with the next
// folder.
void ZeroedOutTakesManager::analyze_asset_folder_subfolders(const stdfs::path& asset_folder_path,
                                                            const QSet<QString>& asset_names,
                                                            OrphanedFolderAnalysis& analysis_results,
                                                            const core::CancelCheck& cancelled) const
{
    const QString type_folder = tree::name_of(asset_folder_path);
    try {
        for (const stdfs::directory_entry& entry : tree::list(asset_folder_path)) {
            stop_if_cancelled(cancelled);
            if (!tree::entry_is_directory(entry) || is_left_out_link(entry)) {
                continue;
            }
            const QString name = tree::name_of(entry.path());
            // The set holds the names of all assets, whatever their kind. A folder
            // characters/harbor is kept when "harbor" is a location, while
            // add_assets_without_folder still reports that location if locations/harbor is
            // missing.
            if (asset_names.contains(name)) {
                continue;
            }
            const QString path = tree::to_text(entry.path());
            analysis_results.orphaned_folders.push_back(
                OrphanedFolder{name, path, QStringLiteral("Orphaned Asset (from %1)").arg(type_folder),
                               QStringLiteral("asset"), type_folder, analyze_folder_contents(entry.path(), cancelled)});
            m_logger.info(QStringLiteral("Found orphaned asset folder: ") + path);
        }
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error analyzing asset folder ") + tree::to_text(asset_folder_path) +
                                QStringLiteral(": ") + error_text(e);
        m_logger.error(message);
        analysis_results.errors << message;
    }
}

// Surveys the files directly in the folder and, apart from them, the PNGs in its "thumbnails"
// subfolder. With a.mp4 of 0 bytes and b.png of 300 the record holds 2 files, 1 placeholder, 1
// valid file, a total of 300 and b.png as the largest.
FolderContents ZeroedOutTakesManager::analyze_folder_contents(const stdfs::path& folder_path,
                                                              const core::CancelCheck& cancelled) const
{
    try {
        FolderContents contents;
        for (const stdfs::directory_entry& entry : tree::list(folder_path)) {
            stop_if_cancelled(cancelled);
            if (!tree::entry_is_file(entry)) {
                continue;
            }
            contents.file_count += 1;
            // Only a direct file changes this flag; a folder that holds nothing but subfolders
            // keeps the record's starting value.
            contents.empty = false;
            // Lowered, so that ".PNG" and ".png" share one count.
            count_file_type(contents.file_types, extension_of(tree::name_of(entry.path())).toLower());
            const qint64 size = tree::file_size(entry.path());
            if (size == 0) {
                contents.placeholder_files += 1;
            } else {
                contents.valid_files += 1;
            }
            contents.total_size += size;
            // Strictly larger, so the first of several equally large files stays.
            if (!contents.largest_file || size > contents.largest_file->second) {
                contents.largest_file = std::make_pair(tree::to_text(entry.path()), size);
            }
        }
        const stdfs::path thumbnails = folder_path / ThumbnailAnalyzer::THUMBNAIL_SUBFOLDER_NAME;
        // Has to be a folder and not merely exist, because its entries are listed next.
        if (tree::is_directory(thumbnails)) {
            const QString reason = QStringLiteral("Orphaned asset folder: ") + tree::name_of(folder_path);
            for (const stdfs::directory_entry& entry : tree::list(thumbnails)) {
                stop_if_cancelled(cancelled);
                if (!tree::entry_is_file(entry) ||
                    extension_of(tree::name_of(entry.path())).toLower() != QLatin1String(".png")) {
                    continue;
                }
                const qint64 size = tree::file_size(entry.path());
                // Empty thumbnails are left out. Those listed do not enter file_count or
                // total_size, which cover the direct files only.
                if (size > 0) {
                    contents.orphaned_thumbnails.push_back({tree::to_text(entry.path()), size, reason});
                }
            }
        }
        return contents;
    } catch (const std::exception& e) {
        m_logger.error(QStringLiteral("Error analyzing folder ") + tree::to_text(folder_path) + QStringLiteral(": ") +
                       error_text(e));
        // A fresh record replaces the partial one, so half-finished counts never stand beside an
        // error. The callers still list the folder as orphaned, with this record as its contents.
        FolderContents failure;
        failure.error = error_text(e);
        return failure;
    }
}

OrphanedPngAnalysis ZeroedOutTakesManager::analyze_orphaned_video_pngs(const core::CancelCheck& cancelled) const
{
    // Declared outside the try block, so that images found before a failure or a stop are returned
    // together with the message. The folder analysis above drops its partial result instead.
    OrphanedPngAnalysis result;
    try {
        if (!tree::exists(tree::to_path(media_path()))) {
            m_logger.info(QStringLiteral("Media path does not exist, skipping orphaned video PNG analysis"));
            // A project without a media folder has no orphans to find: the record comes back empty
            // and without an error.
            return result;
        }
        collect_orphaned_video_pngs(result, true, cancelled);
        m_logger.info(QStringLiteral("Orphaned video PNG analysis complete: %1 found out of %2 scanned")
                          .arg(result.orphaned_video_pngs.size())
                          .arg(result.total_scanned));
    } catch (const AnalysisCancelled&) {
        const QString message = QStringLiteral("Orphaned video PNG analysis cancelled");
        m_logger.info(message);
        result.errors << message;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error analyzing orphaned video PNGs: ") + error_text(e);
        m_logger.error(message);
        result.errors << message;
    }
    return result;
}

void ZeroedOutTakesManager::scan_for_orphaned_video_pngs_without_db_entries(OrphanedPngAnalysis& analysis_results) const
{
    try {
        if (!tree::exists(tree::to_path(media_path()))) {
            return;
        }
        // Passes no cancel check, so this scan runs to its end or to its first failure; false
        // leaves the caller's total_scanned untouched.
        collect_orphaned_video_pngs(analysis_results, false);
        // The figure is the length of the caller's whole list, including entries that were in it
        // before this scan.
        m_logger.info(QStringLiteral("Scanned media folders for orphaned video PNGs - found %1 total")
                          .arg(analysis_results.orphaned_video_pngs.size()));
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error scanning for orphaned video PNGs: ") + error_text(e);
        m_logger.error(message);
        analysis_results.errors << message;
    }
}

// Walks media for video_<n>.png files and adds those that have content, lie in an existing shot's
// folder and have no video beside them. It has no handler of its own; both callers turn a failure
// into a message and keep the findings added up to then.
void ZeroedOutTakesManager::collect_orphaned_video_pngs(OrphanedPngAnalysis& results, bool count_candidates,
                                                        const core::CancelCheck& cancelled) const
{
    // Keyed by the id as text, to be compared with folder names as they stand: shot 7 matches a
    // folder "7" but not "007".
    QHash<QString, QString> shot_names;
    {
        auto db = open_for_reading();
        for (const core::Shot& shot : store::shots_by_id(*db)) {
            shot_names.insert(QString::number(shot.shot_id), shot.shot_name);
        }
    }
    // Anchored at both ends: "video_9.png" and "VIDEO_12.PNG" match, "video_.png" and
    // "video_9_small.png" do not.
    static const QRegularExpression candidate(QStringLiteral("^video_\\d+\\.png$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const stdfs::path media = tree::to_path(media_path());
    tree::CaseInsensitiveNames videos;
    tree::walk(media, cancelled, [&](const tree::WalkedFolder& folder) {
        // The first part of the path below media decides which shot a file belongs to, however
        // deep it lies: media/7/drafts/video_3.png belongs to shot 7. For media itself the
        // relative path is ".", so files directly in it have no shot.
        const stdfs::path relative = folder.path.lexically_relative(media);
        const bool has_top = !relative.empty() && relative != ".";
        const QString top = has_top ? tree::to_text(*relative.begin()) : QString();
        // Nothing below the asset type folders is a shot's workflow image.
        if (has_top && is_asset_type_folder(top)) {
            // False keeps the walk out of everything below this folder, whereas true at the end
            // lets it go deeper.
            return false;
        }
        for (const QString& name : folder.files) {
            stop_if_cancelled(cancelled);
            if (!candidate.match(name).hasMatch()) {
                continue;
            }
            // Counted before the tests of size, shot and video, so the total also covers images
            // that turn out not to be orphans.
            if (count_candidates) {
                results.total_scanned += 1;
            }
            const stdfs::path png = folder.path / tree::to_path(name);
            const qint64 size = tree::file_size(png);
            // Folders of no shot are the business of the orphaned folder analysis.
            if (size == 0 || !has_top || !shot_names.contains(top)) {
                continue;
            }
            // A video of any letter case keeps its image: VIDEO_09.MP4 is the video of VIDEO_09.PNG.
            const QString stem = name.left(name.size() - 4);
            // This path only tells the record where the video was expected; whether one exists is
            // decided by the lookup below, which ignores letter case.
            const stdfs::path video = folder.path / tree::to_path(stem + QStringLiteral(".mp4"));
            if (videos.find(folder.path, stem + QStringLiteral(".mp4"))) {
                continue;
            }
            const QString png_text = tree::to_text(png);
            // The text built from folder and stem, such as "7_orphaned_video_png_video_3", does
            // not come from the database, since no take need name the image. An image that fails
            // the validity test is still recorded, with that answer as the last value.
            results.orphaned_video_pngs.push_back(OrphanedVideoPng{
                png_text, tree::to_text(video), PNG_WITHOUT_VIDEO_REASON, shot_names.value(top), top,
                top + QStringLiteral("_orphaned_video_png_") + stem, size, is_valid_image_file(png_text)});
            m_logger.info(QStringLiteral("Found orphaned video PNG without video: ") + png_text);
        }
        return true;
    });
}

} // namespace cleanup
