#pragma once

#include "core/base/cancel_check.h"

#include <QString>

#include <map>
#include <vector>

// The starred flag of final-video takes: the map of every shot's starred video that the Videos tab
// shows, starring one take of a shot, and the automatic star of a shot that has none.
//
// Starring rule: a shot has at most one final-video take with starred = 1; starring clears the
// flag on that shot's other final videos (and no other shot's) and sets it on the chosen one in
// one transaction. Only takes.starred of final_video rows is written, and every write goes
// through the project's own-write check (core::open_for_writing). Shots are addressed by shot_id;
// names only fill the console lines.
//
// Free functions; each opens its own connection (a read never creates a database) and closes it
// before it returns; failures are caught, printed as one console line and answered by a default.
// Any thread.
namespace storyboard
{

// shot_id -> the path text of its starred final video (project folder joined with the stored path).
using StarredVideoMap = std::map<qint64, QString>;

// Every shot's starred final video. A row that names no file is passed over, the other rows still
// count; `ok` (when given) tells a map that was read from one that could not be (then empty, with
// the console line "Error getting all starred videos: <error>").
StarredVideoMap get_all_starred_videos(const QString& project_path, bool* ok = nullptr);

// Makes the take the shot's only starred final video; false (nothing changed) when the take is not
// a final video of that shot, or the write is refused or fails.
bool star_final_video(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name);

// The automatic star of a shot that the map does not list.
struct VideoAutoStar
{
    enum class Outcome {
        AlreadyStarred, // the database holds a star the map did not: nothing was written
        Starred,        // the first final video by take_id was starred
        NoFinalVideo,   // the shot has no final video
        NoShot,         // no shot has the id
        Failed,         // the read or the write failed (printed)
    };
    Outcome outcome = Outcome::Failed;
    QString take_id;
    QString video_path; // the path text of the starred video (AlreadyStarred and Starred)

    bool has_video() const { return outcome == Outcome::AlreadyStarred || outcome == Outcome::Starred; }
};
// Console lines: "Error: shot_id <id> not found in shots table", "No final videos found for
// shot_id <id> (<name>)", "Auto-starred video for shot_id <id> (<name>): <path>", "Failed to
// auto-star video for shot_id <id> (<name>)", "Error auto-starring video for shot_id <id>: <error>".
VideoAutoStar auto_star_first_final_video(const QString& project_path, qint64 shot_id);
// The same for several shots (a gallery page), with one write for all the stars, by the galleries'
// one algorithm of automatic stars (storyboard/gallery/automatic_stars.h); one result per id. A
// shot whose read or star fails is Failed alone, with its line "Error auto-starring video for
// shot_id <id>: <error>", and the others are starred; only a failure of the write as a whole (its
// opening, beginning or commit) fails every shot it was to star, while a shot that the write found
// starred stays AlreadyStarred. A stop: `cancelled` is asked before the write, before each star in
// it and before its commit, and ends a wait for another connection's lock; it drops the stars not
// committed (printing nothing), and only the outcomes read so far come back.
std::map<qint64, VideoAutoStar> auto_star_first_final_videos(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids,
                                                             const core::CancelCheck& cancelled = {});

} // namespace storyboard
