#include "storyboard/images/starred_image_backend.h"
#include "storyboard/images/starring_store.h"
#include "storyboard/images/store_access.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"

#include <QFileInfo>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <stdexcept>

namespace storyboard
{
using images_detail::error_text;

namespace
{

QString image_path_text(const QString& project_path, const QString& stored_path)
{
    return core::media_file_path(project_path, stored_path);
}

} // namespace

StarredImageMap get_all_starred_images(const QString& project_path, bool* ok)
{
    if (ok) {
        *ok = false;
    }
    try {
        auto db = core::open_project_reader(project_path);
        StarredImageMap images;
        for (const auto& [shot_id, path] : core::starred_take_paths(*db, QLatin1String(core::TAKE_BASE_IMAGE))) {
            images[shot_id] = image_path_text(project_path, path);
        }
        if (ok) {
            *ok = true;
        }
        return images;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting all starred images: ") + error_text(e));
        return {};
    }
}

std::vector<std::pair<QString, QString>> get_starred_images_for_shots(const QString& project_path,
                                                                      const QStringList& shot_names)
{
    try {
        auto db = core::open_project_reader(project_path);
        const std::map<QString, qint64> ids = starring_store::shot_ids_named(*db, shot_names);
        std::vector<std::pair<QString, QString>> result;
        const auto put = [&result](const QString& name, const QString& path) {
            for (auto& entry : result) {
                if (entry.first == name) {
                    entry.second = path;
                    return;
                }
            }
            result.emplace_back(name, path);
        };
        for (const QString& name : shot_names) {
            const auto id = ids.find(name);
            if (id == ids.end()) {
                core::console(QStringLiteral("Warning: Shot '%1' not found in shots table").arg(name));
                continue;
            }
            if (const auto starred = starring_store::base_image(*db, id->second, starring_store::Pick::Starred)) {
                put(name, image_path_text(project_path, starred->second));
            } else if (const auto first =
                           starring_store::base_image(*db, id->second, starring_store::Pick::FirstByTakeId)) {
                const QString path = image_path_text(project_path, first->second);
                put(name, path);
                core::console(
                    QStringLiteral("Warning: No starred image for %1, using first available: %2").arg(name, path));
            } else {
                core::console(QStringLiteral("Warning: No base images found for %1").arg(name));
            }
        }
        return result;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starred images: ") + error_text(e));
        return {};
    }
}

std::vector<BaseImageTake> get_base_images_for_shot(const QString& project_path, const QString& shot_name,
                                                    std::optional<qint64> shot_id)
{
    try {
        auto db = core::open_project_reader(project_path);
        if (!shot_id) {
            const std::vector<core::Shot> named = core::find_shots_named(*db, shot_name);
            if (named.empty()) {
                core::console(QStringLiteral("Warning: Shot '%1' not found in shots table").arg(shot_name));
                return {};
            }
            shot_id = named.front().shot_id;
        }
        std::vector<BaseImageTake> takes = starring_store::base_image_takes(*db, *shot_id);
        for (BaseImageTake& take : takes) {
            const QFileInfo info(image_path_text(project_path, take.file_path));
            take.exists = info.exists() || info.isSymLink();
            take.filename = info.fileName();
        }
        return takes;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting base images for shot: ") + error_text(e));
        return {};
    }
}

bool star_image_for_shot(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        if (!core::find_shot(*db, shot_id)) {
            core::console(QStringLiteral("Error: Shot '%1' not found in shots table").arg(shot_name));
            return false;
        }
        core::ImmediateTransaction transaction(*db);
        if (!core::star_take(*db, shot_id, take_id, QLatin1String(core::TAKE_BASE_IMAGE))) {
            core::console(
                QStringLiteral("Warning: No base image found with take_id %1 for shot %2").arg(take_id, shot_name));
            return false; // the transaction rolls back: the shot keeps its star
        }
        transaction.commit();
        core::console(QStringLiteral("Successfully starred take %1 for shot %2").arg(take_id, shot_name));
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error starring image: ") + error_text(e));
        return false;
    }
}

bool unstar_all_images_for_shot(const QString& project_path, qint64 shot_id, const QString& shot_name)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        if (!core::find_shot(*db, shot_id)) {
            core::console(QStringLiteral("Error: Shot '%1' not found in shots table").arg(shot_name));
            return false;
        }
        starring_store::clear_base_image_stars(*db, shot_id);
        core::console(QStringLiteral("Unstarred all base images for shot %1").arg(shot_name));
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error unstarring images: ") + error_text(e));
        return false;
    }
}

AutoStarResult auto_star_first_base_image(const QString& project_path, qint64 shot_id)
{
    return auto_star_first_base_images(project_path, {shot_id})[shot_id];
}

std::map<qint64, AutoStarResult> auto_star_first_base_images(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids,
                                                             const core::CancelCheck& cancelled)
{
    std::map<qint64, AutoStarResult> results;
    QSet<qint64> reported; // shots whose failure has its console line already
    const auto found = [&](qint64 shot_id, AutoStarResult::Outcome outcome, const starring_store::TakePath& take) {
        AutoStarResult& result = results[shot_id];
        result.outcome = outcome;
        result.take_id = take.first;
        result.image_path = image_path_text(project_path, take.second);
    };
    const auto fail = [&](qint64 shot_id, const QString& error) {
        results[shot_id] = AutoStarResult{};
        if (!reported.contains(shot_id)) {
            reported.insert(shot_id);
            core::console(QStringLiteral("Error auto-starring first image for shot %1: %2").arg(shot_id).arg(error));
        }
    };
    std::vector<qint64> to_star;
    try {
        {
            auto db = core::open_project_reader(project_path);
            for (const qint64 shot_id : shot_ids) {
                if (results.contains(shot_id)) {
                    continue; // named twice
                }
                try {
                    if (const auto starred = starring_store::base_image(*db, shot_id, starring_store::Pick::Starred)) {
                        found(shot_id, AutoStarResult::Outcome::AlreadyStarred, *starred);
                    } else if (!starring_store::base_image(*db, shot_id, starring_store::Pick::FirstByTakeId)) {
                        results[shot_id].outcome = AutoStarResult::Outcome::NoBaseImage;
                    } else {
                        results[shot_id]; // Failed until its star is committed
                        to_star.push_back(shot_id);
                    }
                } catch (const std::exception& e) {
                    fail(shot_id, error_text(e)); // this shot alone: the others are read on
                }
            }
        }
        if (to_star.empty() || core::is_cancelled(cancelled)) {
            return results;
        }
        auto db = core::open_for_writing_or_throw(project_path);
        // A stop gives up waiting for other connections' locks, and drops the write until its
        // commit has its lock: the stars are written whole or not at all.
        const starring_store::CancellableWait stop_waits(*db, cancelled);
        core::ImmediateTransaction transaction(*db);
        std::map<qint64, std::pair<AutoStarResult::Outcome, starring_store::TakePath>> written;
        for (const qint64 shot_id : to_star) {
            if (core::is_cancelled(cancelled)) {
                return results; // rolled back
            }
            try {
                // One savepoint per shot: a shot that fails leaves the others of the write starred.
                core::Savepoint savepoint(*db, "auto_star_one_shot");
                // Read again inside the write: a star set meanwhile is kept.
                if (const auto starred = starring_store::base_image(*db, shot_id, starring_store::Pick::Starred)) {
                    written[shot_id] = {AutoStarResult::Outcome::AlreadyStarred, *starred};
                    continue;
                }
                const auto first = starring_store::base_image(*db, shot_id, starring_store::Pick::FirstByTakeId);
                if (!first || !core::star_take(*db, shot_id, first->first, QLatin1String(core::TAKE_BASE_IMAGE))) {
                    results[shot_id].outcome = AutoStarResult::Outcome::NoBaseImage;
                    continue;
                }
                savepoint.release();
                written[shot_id] = {AutoStarResult::Outcome::Starred, *first};
            } catch (const std::exception& e) {
                if (core::is_cancelled(cancelled)) {
                    return results; // a stop ended a wait of the shot's star: rolled back
                }
                fail(shot_id, error_text(e));
                // A failure that ended the whole transaction (a full disk, an I/O error) takes the
                // stars written before it along: the write fails as a whole instead of going on
                // outside any transaction.
                if (!core::transaction_is_open(*db)) {
                    throw;
                }
            }
        }
        if (core::is_cancelled(cancelled)) {
            return results; // rolled back
        }
        transaction.commit();
        for (const auto& [shot_id, outcome] : written) {
            found(shot_id, outcome.first, outcome.second);
        }
        return results;
    } catch (const std::exception& e) {
        if (core::is_cancelled(cancelled)) {
            return results; // a stop, not a failure: nothing of the write was kept
        }
        // Every shot without an outcome of its own: nothing of the write was kept.
        for (const qint64 shot_id : shot_ids) {
            if (results[shot_id].outcome == AutoStarResult::Outcome::Failed) {
                fail(shot_id, error_text(e));
            }
        }
        return results;
    }
}

} // namespace storyboard
