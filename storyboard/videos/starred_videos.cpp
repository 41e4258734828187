#include "storyboard/videos/starred_videos.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace storyboard
{
namespace
{

const QString FINAL_VIDEO = QString::fromLatin1(core::TAKE_FINAL_VIDEO);

// The shot's starred final video (the first one should there be several) that names a file.
std::optional<core::Take> starred_video(SQLite::Database& db, qint64 shot_id)
{
    std::optional<core::Take> take = core::starred_take_record(db, shot_id, FINAL_VIDEO);
    if (!take || take->file_path.isNull()) {
        return std::nullopt;
    }
    return take;
}

// The shot's final video whose take_id sorts first as text, among those that name a file.
std::optional<core::Take> first_video(SQLite::Database& db, qint64 shot_id)
{
    std::optional<core::Take> first;
    for (core::Take& take : core::takes_of_shot(db, shot_id, FINAL_VIDEO)) {
        if (!take.file_path.isNull() && (!first || take.take_id < first->take_id)) {
            first = std::move(take);
        }
    }
    return first;
}

} // namespace

StarredVideoMap get_all_starred_videos(const QString& project_path, bool* ok)
{
    if (ok) {
        *ok = false;
    }
    try {
        auto db = core::open_project_reader(project_path);
        StarredVideoMap videos;
        for (const auto& [shot_id, path] : core::starred_take_paths(*db, FINAL_VIDEO)) {
            videos[shot_id] = core::media_file_path(project_path, path);
        }
        if (ok) {
            *ok = true;
        }
        return videos;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting all starred videos: ") + core::error_text(e));
        return {};
    }
}

bool star_final_video(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        core::ImmediateTransaction transaction(*db);
        if (!core::star_take(*db, shot_id, take_id, FINAL_VIDEO)) {
            core::console(
                QStringLiteral("Warning: No final video found with take_id %1 for shot %2").arg(take_id, shot_name));
            return false; // the transaction rolls back: the shot keeps its star
        }
        transaction.commit();
        core::console(QStringLiteral("Successfully starred take %1 for shot %2").arg(take_id, shot_name));
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error starring video: ") + core::error_text(e));
        return false;
    }
}

std::map<qint64, VideoAutoStar> auto_star_first_final_videos(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids)
{
    std::map<qint64, VideoAutoStar> results;
    QSet<qint64> reported; // shots whose failure has its console line already
    const auto found = [&](qint64 shot_id, VideoAutoStar::Outcome outcome, const core::Take& take) {
        VideoAutoStar& result = results[shot_id];
        result.outcome = outcome;
        result.take_id = take.take_id;
        result.video_path = core::media_file_path(project_path, take.file_path);
    };
    const auto fail = [&](qint64 shot_id, const QString& error) {
        results[shot_id] = VideoAutoStar{};
        if (!reported.contains(shot_id)) {
            reported.insert(shot_id);
            core::console(QStringLiteral("Error auto-starring video for shot_id %1: %2").arg(shot_id).arg(error));
        }
    };
    std::map<qint64, QString> to_star; // shot id -> its name, for the console lines
    try {
        {
            auto db = core::open_project_reader(project_path);
            for (const qint64 shot_id : shot_ids) {
                try {
                    const std::optional<core::Shot> shot = core::find_shot(*db, shot_id);
                    if (!shot) {
                        core::console(QStringLiteral("Error: shot_id %1 not found in shots table").arg(shot_id));
                        results[shot_id].outcome = VideoAutoStar::Outcome::NoShot;
                    } else if (const std::optional<core::Take> starred = starred_video(*db, shot_id)) {
                        // A star the map did not hear of (a failed map read, another window) is the user's.
                        found(shot_id, VideoAutoStar::Outcome::AlreadyStarred, *starred);
                    } else if (!first_video(*db, shot_id)) {
                        core::console(QStringLiteral("No final videos found for shot_id %1 (%2)")
                                          .arg(shot_id)
                                          .arg(shot->shot_name));
                        results[shot_id].outcome = VideoAutoStar::Outcome::NoFinalVideo;
                    } else {
                        to_star[shot_id] = shot->shot_name;
                    }
                } catch (const std::exception& e) {
                    fail(shot_id, core::error_text(e)); // this shot alone: the others are read on
                }
            }
        }
        if (to_star.empty()) {
            return results;
        }
        // One write for all of them: each star is a commit of its own otherwise.
        auto db = core::open_for_writing_or_throw(project_path);
        core::ImmediateTransaction transaction(*db);
        std::map<qint64, std::pair<VideoAutoStar::Outcome, core::Take>> written;
        for (const auto& [shot_id, shot_name] : to_star) {
            try {
                // One savepoint per shot: a shot that fails leaves the others of the write starred.
                core::Savepoint savepoint(*db, "auto_star_one_video");
                // Read again inside the write: a star set meanwhile is kept.
                if (const std::optional<core::Take> starred = starred_video(*db, shot_id)) {
                    written[shot_id] = {VideoAutoStar::Outcome::AlreadyStarred, *starred};
                    continue;
                }
                const std::optional<core::Take> first = first_video(*db, shot_id);
                if (!first || !core::star_take(*db, shot_id, first->take_id, FINAL_VIDEO)) {
                    core::console(
                        QStringLiteral("Failed to auto-star video for shot_id %1 (%2)").arg(shot_id).arg(shot_name));
                    results[shot_id].outcome = VideoAutoStar::Outcome::Failed;
                    reported.insert(shot_id);
                    continue;
                }
                savepoint.release();
                written[shot_id] = {VideoAutoStar::Outcome::Starred, *first};
            } catch (const std::exception& e) {
                fail(shot_id, core::error_text(e));
                // A failure that ended the whole transaction (a full disk, an I/O error) takes the
                // stars written before it along: the write fails as a whole instead of going on
                // outside any transaction.
                if (!core::transaction_is_open(*db)) {
                    throw;
                }
            }
        }
        transaction.commit();
        for (const auto& [shot_id, outcome] : written) {
            found(shot_id, outcome.first, outcome.second);
            if (outcome.first == VideoAutoStar::Outcome::Starred) {
                core::console(QStringLiteral("Auto-starred video for shot_id %1 (%2): %3")
                                  .arg(shot_id)
                                  .arg(to_star.at(shot_id), results.at(shot_id).video_path));
            }
        }
        return results;
    } catch (const std::exception& e) {
        // Nothing of the write was committed: the shots it was for have no star, nor those not read.
        // (A shot of the write has an outcome only once it failed alone, with its line printed.)
        for (const qint64 shot_id : shot_ids) {
            if (!results.contains(shot_id)) {
                fail(shot_id, core::error_text(e));
            }
        }
        return results;
    }
}

VideoAutoStar auto_star_first_final_video(const QString& project_path, qint64 shot_id)
{
    return auto_star_first_final_videos(project_path, {shot_id}).at(shot_id);
}

} // namespace storyboard
