/*
 * Binds the shared take store and the galleries' automatic stars to one take type, final videos,
 * and turns their exceptions into console lines and default results. Reading builds a map from
 * shot id to full media path through a reader connection. Starring one take runs in a single write
 * transaction that is committed only if the store accepted the take. The automatic star hands its
 * shot ids to the shared algorithm and translates each outcome into the video gallery's own type;
 * the single-shot form is a batch of one.
 */
#include "storyboard/videos/starred_videos.h"
#include "storyboard/gallery/automatic_stars.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <stdexcept>

namespace storyboard
{
namespace
{

const QString FINAL_VIDEO = QString::fromLatin1(core::TAKE_FINAL_VIDEO);

// The automatic stars of the video gallery, with its console lines.
const AutomaticStarKind& final_video_stars()
{
    // Built at the first call and shared afterwards; the language makes that first initialization
    // thread-safe. The placeholders are positional: %1 is the shot id in each line, but %2 is the
    // error in failed_line and the shot's name in the others that have it.
    static const AutomaticStarKind kind{
        .take_type = FINAL_VIDEO,
        .no_shot_line = QStringLiteral("Error: shot_id %1 not found in shots table"),
        .no_take_line = QStringLiteral("No final videos found for shot_id %1 (%2)"),
        .refused_line = QStringLiteral("Failed to auto-star video for shot_id %1 (%2)"),
        .starred_line = QStringLiteral("Auto-starred video for shot_id %1 (%2): %3"),
        .failed_line = QStringLiteral("Error auto-starring video for shot_id %1: %2"),
    };
    return kind;
}

VideoAutoStar::Outcome video_outcome(AutomaticStar::Outcome outcome)
{
    switch (outcome) {
    case AutomaticStar::Outcome::AlreadyStarred:
        return VideoAutoStar::Outcome::AlreadyStarred;
    case AutomaticStar::Outcome::Starred:
        return VideoAutoStar::Outcome::Starred;
    case AutomaticStar::Outcome::NoTake:
        return VideoAutoStar::Outcome::NoFinalVideo;
    case AutomaticStar::Outcome::NoShot:
        return VideoAutoStar::Outcome::NoShot;
    case AutomaticStar::Outcome::Failed:
        break;
    }
    // Failed leaves the switch to share this return, which also covers a value outside the
    // enumerators. With no default label, compilers can warn when a new outcome is left unmapped.
    return VideoAutoStar::Outcome::Failed;
}

} // namespace

StarredVideoMap get_all_starred_videos(const QString& project_path, bool* ok)
{
    // Cleared before anything can throw and set only once the map is complete, so a failure
    // halfway leaves it false and the rows gathered so far are dropped.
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
        // Declared after the connection, so it is destroyed first and a rollback still has an open
        // database to work on.
        core::ImmediateTransaction transaction(*db);
        if (!core::star_take(*db, shot_id, take_id, FINAL_VIDEO)) {
            core::console(
                QStringLiteral("Warning: No final video found with take_id %1 for shot %2").arg(take_id, shot_name));
            return false; // the transaction rolls back: the shot keeps its star
        }
        transaction.commit();
        // Printed after the commit, so a commit that throws logs the error line instead of a
        // success.
        core::console(QStringLiteral("Successfully starred take %1 for shot %2").arg(take_id, shot_name));
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error starring video: ") + core::error_text(e));
        return false;
    }
}

std::map<qint64, VideoAutoStar> auto_star_first_final_videos(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids,
                                                             const core::CancelCheck& cancelled)
{
    std::map<qint64, VideoAutoStar> results;
    for (const auto& [shot_id, star] : star_first_takes(project_path, shot_ids, final_video_stars(), cancelled)) {
        // Only ids the algorithm returned get an entry, so after a cancel the map can be smaller
        // than shot_ids.
        VideoAutoStar& result = results[shot_id];
        result.outcome = video_outcome(star.outcome);
        result.take_id = star.take_id;
        result.video_path = star.path;
    }
    return results;
}

VideoAutoStar auto_star_first_final_video(const QString& project_path, qint64 shot_id)
{
    // No cancel check is passed, so the one id asked for is expected back: {7} gives a map holding
    // 7. Were it absent, at() would throw rather than invent a result.
    return auto_star_first_final_videos(project_path, {shot_id}).at(shot_id);
}

} // namespace storyboard
