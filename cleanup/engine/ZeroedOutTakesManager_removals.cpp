// The two orphan removals: workflow images whose video is missing, and media folders that belong
// to no shot or asset. Each item is tested again when it is removed and handled on its own. Both
// delete files only; the database is read, never written, so every row stays as it was.

#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/cleanup_paths.h"
#include "cleanup/engine/cleanup_store.h"
#include "cleanup/engine/media_tree.h"
#include "core/base/integer_text.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "core/store/asset_store.h"
#include "core/store/shot_records.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <exception>
#include <stdexcept>

namespace cleanup
{
namespace
{

namespace stdfs = std::filesystem;

QString clean_absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether the PNG may go now: a non-empty file inside media/ whose ".mp4" beside it is missing,
// in any letter case. Skips leave a warning; a path outside media/ is a failure.
bool png_is_removable(const QString& item, const QString& png, const QString& project_path, const CleanupLog& log,
                      tree::CaseInsensitiveNames& videos)
{
    const QString outside = paths::outside_media_reason(project_path, png);
    if (!outside.isEmpty()) {
        throw std::runtime_error(outside.toStdString());
    }
    switch (tree::file_state(tree::to_path(png))) {
    case tree::FileState::Missing:
        log.warning(QStringLiteral("Video PNG file does not exist: ") + item);
        return false;
    case tree::FileState::NotAFile:
        log.warning(QStringLiteral("Video PNG path is not a file: ") + item);
        return false;
    case tree::FileState::Empty:
        log.warning(QStringLiteral("Video PNG file is empty (may be placeholder): ") + item);
        return false;
    case tree::FileState::NonEmpty:
        break;
    }
    // A video that exists protects its PNG, even an empty one: the PNG is then the workflow image
    // of a take the user may still fill.
    const QFileInfo video_name(paths::with_suffix(png, QStringLiteral(".mp4")));
    const std::optional<stdfs::path> video = videos.find(tree::to_path(video_name.path()), video_name.fileName());
    switch (video ? tree::file_state(*video) : tree::FileState::Missing) {
    case tree::FileState::Missing:
        return true;
    case tree::FileState::Empty:
        log.warning(QStringLiteral("Video PNG has an empty corresponding video, skipping: ") + item);
        return false;
    case tree::FileState::NonEmpty:
    case tree::FileState::NotAFile:
        log.warning(QStringLiteral("Video PNG has valid corresponding video, skipping: ") + item);
        return false;
    }
    return false;
}

// What the database says of the folders under media/ when a folder removal starts.
struct FolderOwners
{
    QSet<qint64> shot_ids;
    QSet<QString> asset_names;
    QStringList file_paths; // every file a take or asset names, as full paths
};

// What the database says of the folders when a folder removal starts; `refusal` set (and nothing
// read) when this process may not write the project or the database cannot be read.
FolderOwners folder_owners(const QString& project_path, const QString& db_path, QString& refusal)
{
    FolderOwners owners;
    try {
        if (!core::check_own_write(project_path, &refusal)) {
            throw std::runtime_error(refusal.toStdString());
        }
        auto db = core::open_reader(db_path);
        core::ReadTransaction read(*db);
        for (const core::Shot& shot : store::shots_by_id(*db)) {
            owners.shot_ids.insert(shot.shot_id);
        }
        for (const core::Take& take : core::all_takes(*db)) {
            if (!take.file_path.isNull()) {
                owners.file_paths << paths::take_full_path(project_path, take.file_path);
            }
        }
        for (const core::Asset& asset : core::all_assets(*db)) {
            if (!asset.asset_name.isNull()) {
                owners.asset_names.insert(asset.asset_name);
            }
            if (!asset.file_path.isNull()) {
                owners.file_paths << paths::take_full_path(project_path, asset.file_path);
            }
        }
    } catch (const std::exception& e) {
        refusal = error_text(e);
        return FolderOwners();
    }
    return owners;
}

// Whether the folder (a folder, no link) may go as an orphan: false with a warning when a shot or
// an asset owns it; throws when it lies elsewhere or still holds files the database names.
bool is_still_orphaned(const QString& item, const QString& folder, const QString& project_path,
                       const FolderOwners& owners, const CleanupLog& log)
{
    const QString media = QDir::cleanPath(QDir(project_path).filePath(QStringLiteral("media")));
    const QFileInfo info(folder);
    const QString name = info.fileName();
    const QString parent = info.path();
    const bool in_media = parent == media;
    const bool in_asset_type_folder = QFileInfo(parent).path() == media && ThumbnailAnalyzer::asset_folders().contains(
                                                                               QFileInfo(parent).fileName().toLower());
    if ((!in_media && !in_asset_type_folder) || !core::is_inside(media, folder)) {
        throw std::runtime_error(
            "the folder lies neither directly in the project's media folder nor in one of its asset type folders");
    }
    if (in_media) {
        if (ThumbnailAnalyzer::asset_folders().contains(name.toLower())) {
            throw std::runtime_error("it is an asset type folder");
        }
        const std::optional<qint64> id = core::parse_integer_text(name);
        if (id && owners.shot_ids.contains(*id)) {
            log.warning(QStringLiteral("Folder belongs to shot %1, skipping: ").arg(*id) + item);
            return false;
        }
    } else if (owners.asset_names.contains(name)) {
        log.warning(QStringLiteral("Folder belongs to asset %1, skipping: ").arg(name) + item);
        return false;
    }
    // A folder of the older layout, named after its shot, still holds that shot's takes.
    const QString prefix = folder + QLatin1Char('/');
    qsizetype named = 0;
    for (const QString& file : owners.file_paths) {
        named += file.startsWith(prefix) ? 1 : 0;
    }
    if (named > 0) {
        throw std::runtime_error(
            QStringLiteral("the database still names %1 files inside it").arg(named).toStdString());
    }
    return true;
}

// Removes one folder if it is still an orphan, entry by entry through `remove`; false when
// `remove` stopped it part way. Throws when it may not or cannot be removed.
bool remove_orphaned_folder(const QString& item, const QString& project_path, const FolderOwners& owners,
                            const CleanupLog& log, FolderRemoval& result, const tree::Removal& remove)
{
    const QString folder = clean_absolute(item);
    const stdfs::path path = tree::to_path(folder);
    if (!tree::exists_no_follow(path)) {
        log.warning(QStringLiteral("Folder does not exist: ") + item);
        return true;
    }
    if (tree::is_symlink(path) && tree::is_directory(path)) {
        throw std::runtime_error("the path is a symbolic link to a folder, which is not followed");
    }
    if (!tree::is_directory(path) || tree::is_symlink(path)) {
        log.warning(QStringLiteral("Path is not a directory: ") + item);
        return true;
    }
    if (!is_still_orphaned(item, folder, project_path, owners, log)) {
        return true;
    }
    if (!tree::remove_tree(path, remove)) {
        return false;
    }
    result.removed_count += 1;
    result.removed_folders << folder;
    log.info(QStringLiteral("Removed orphaned media folder: ") + folder);
    return true;
}

} // namespace

// One item of a PNG removal, from its test to its deletion.
struct ZeroedOutTakesManager::PngItem
{
    QString item; // as received
    QString png;  // the cleaned absolute path
    bool candidate = false;
    QString error; // set when the item failed
};

PngRemoval ZeroedOutTakesManager::remove_orphaned_video_pngs(const QStringList& png_paths,
                                                             const core::CancelCheck& cancelled) const
{
    PngRemoval result;
    std::vector<PngItem> items = png_items(png_paths);
    keep_files_of_other_takes(items);
    size_t handled = 0;
    for (; handled < items.size(); ++handled) {
        PngItem& entry = items[handled];
        if (!entry.candidate || !entry.error.isEmpty()) {
            continue;
        }
        if (step_cancelled(cancelled) || !m_writes->write([this, &entry, &result] { remove_png(entry, result); })) {
            break;
        }
    }
    for (const PngItem& entry : items) {
        if (!entry.error.isEmpty()) {
            const QString message =
                QStringLiteral("Error removing orphaned video PNG ") + entry.item + QStringLiteral(": ") + entry.error;
            result.removal_errors << message;
            m_logger.error(message);
        }
    }
    if (handled < items.size()) {
        note_removal_stopped(m_logger, result.removal_errors, QStringLiteral("Orphaned video PNG removal"),
                             qsizetype(items.size() - handled), QStringLiteral("files"));
        return result;
    }
    m_logger.info(QStringLiteral("Orphaned video PNG removal complete: %1 files removed").arg(result.removed_count));
    return result;
}

std::vector<ZeroedOutTakesManager::PngItem> ZeroedOutTakesManager::png_items(const QStringList& png_paths) const
{
    QString lock_error;
    const bool own = core::check_own_write(m_project_path, &lock_error);
    tree::CaseInsensitiveNames videos;
    std::vector<PngItem> items;
    for (const QString& item : png_paths) {
        PngItem entry{item, clean_absolute(item), false, QString()};
        try {
            if (!own) {
                throw std::runtime_error(lock_error.toStdString());
            }
            entry.candidate = png_is_removable(item, entry.png, m_project_path, m_logger, videos);
        } catch (const std::exception& e) {
            entry.error = error_text(e);
        }
        items.push_back(entry);
    }
    return items;
}

void ZeroedOutTakesManager::remove_png(PngItem& entry, PngRemoval& result) const
{
    try {
        // The same PNG listed twice is gone the second time.
        if (tree::file_state(tree::to_path(entry.png)) == tree::FileState::Missing) {
            m_logger.warning(QStringLiteral("Video PNG file does not exist: ") + entry.item);
            return;
        }
        stdfs::remove(tree::to_path(entry.png));
        result.removed_count += 1;
        result.removed_pngs << entry.png;
        m_logger.info(QStringLiteral("Removed orphaned video thumbnail: ") + entry.png);
    } catch (const std::exception& e) {
        entry.error = error_text(e);
    }
}

void ZeroedOutTakesManager::keep_files_of_other_takes(std::vector<PngItem>& items) const
{
    bool any = false;
    for (const PngItem& entry : items) {
        any = any || entry.candidate;
    }
    if (!any) {
        return;
    }
    // The rows that name a PNG stay: a final video keeps its workflow take, whose file is merely
    // missing now. A PNG that a take of another kind names is that take's file and stays.
    try {
        QHash<QString, QString> other_kinds; // full path -> the kind of a take naming it
        {
            auto db = open_for_reading();
            for (const core::Take& take : core::all_takes(*db)) {
                if (!take.file_path.isNull() && take.take_type != QLatin1String(core::TAKE_VIDEO_WORKFLOW)) {
                    other_kinds.insert(paths::take_full_path(m_project_path, take.file_path), take.take_type);
                }
            }
        }
        for (PngItem& entry : items) {
            const auto found = other_kinds.constFind(entry.png);
            if (entry.candidate && found != other_kinds.constEnd()) {
                m_logger.warning(QStringLiteral("Video PNG is the file of a %1 take, skipping: ").arg(*found) +
                                 entry.item);
                entry.candidate = false;
            }
        }
    } catch (const std::exception& e) {
        for (PngItem& entry : items) {
            if (entry.candidate) {
                entry.error = error_text(e);
            }
        }
    }
}

FolderRemoval ZeroedOutTakesManager::remove_orphaned_media_folders(const QStringList& folder_paths,
                                                                   const core::CancelCheck& cancelled) const
{
    FolderRemoval result;
    QString refusal;
    const FolderOwners owners =
        folder_paths.isEmpty() ? FolderOwners() : folder_owners(m_project_path, m_db_path, refusal);
    // Every file, link and emptied folder goes on its own through the write gate.
    const tree::Removal remove = [this, &cancelled](const std::function<void()>& remove_one) {
        return !step_cancelled(cancelled) && m_writes->write(remove_one);
    };
    for (qsizetype i = 0; i < folder_paths.size(); ++i) {
        const QString& item = folder_paths[i];
        try {
            if (!refusal.isEmpty()) {
                throw std::runtime_error(refusal.toStdString());
            }
            if (!remove_orphaned_folder(item, m_project_path, owners, m_logger, result, remove)) {
                note_removal_stopped(m_logger, result.removal_errors, QStringLiteral("Orphaned media folder removal"),
                                     folder_paths.size() - i, QStringLiteral("folders"));
                return result;
            }
        } catch (const std::exception& e) {
            const QString message =
                QStringLiteral("Error removing orphaned media folder ") + item + QStringLiteral(": ") + error_text(e);
            result.removal_errors << message;
            m_logger.error(message);
        }
    }
    m_logger.info(
        QStringLiteral("Orphaned media folder removal complete: %1 folders removed").arg(result.removed_count));
    return result;
}

} // namespace cleanup
