#pragma once

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The starred flag of base-image takes: the map of every shot's starred image that the image
// gallery shows, starring one take of a shot, a shot's base images with their flags, and the
// project-wide reports and repair built on them.
//
// Starring rule: a shot has at most one base-image take with starred = 1; starring clears the
// flag on the shot's other base images and sets it on the chosen one in one transaction. Only
// takes.starred of base_image rows is written, and every write goes through the project's
// own-write check (core::open_for_writing). Shots are addressed by shot_id; names only fill the
// console lines, except in get_starred_images_for_shots, whose callers hold names alone.
//
// Free functions; each opens its own connection (a read never creates a database) and closes it
// before it returns; failures are caught, printed as one console line and answered by a default.
// Any thread.
namespace storyboard
{

// shot_id -> the path text of its starred base image (project folder joined with the stored path).
using StarredImageMap = std::map<qint64, QString>;

// One base-image take of a shot.
struct BaseImageTake
{
    QString take_id;
    QString file_path; // as stored (relative to the project folder)
    bool starred = false;
    bool exists = false; // something is at the joined path (an empty placeholder counts)
    QString filename;
};

// ---- the store ----

// Every shot's starred base image. A row whose stored path is NULL is left out; `ok` (when given)
// tells a map that was read from one that could not be (then empty, with the console line
// "Error getting all starred images: <error>").
StarredImageMap get_all_starred_images(const QString& project_path, bool* ok = nullptr);

// Name -> image path of each named shot's starred base image, or of its first base image by
// take_id when none is starred; names without a shot or a base image are left out. In the order in
// which the names first occur; a name several shots bear resolves to the highest shot_id.
std::vector<std::pair<QString, QString>> get_starred_images_for_shots(const QString& project_path,
                                                                      const QStringList& shot_names);

// The shot's base-image takes by take_id. Without an id the shot is the first one bearing the name.
std::vector<BaseImageTake> get_base_images_for_shot(const QString& project_path, const QString& shot_name,
                                                    std::optional<qint64> shot_id = std::nullopt);

// Makes the take the shot's only starred base image; false (nothing changed) when the shot or the
// take of that shot is not there, or the write is refused or fails.
bool star_image_for_shot(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name);

// Clears the flag on all of the shot's base images; false when the shot is not there.
bool unstar_all_images_for_shot(const QString& project_path, qint64 shot_id, const QString& shot_name);

// The gallery's automatic star of a shot that its map does not list.
struct AutoStarResult
{
    enum class Outcome {
        AlreadyStarred, // the database holds a star the map did not: nothing was written
        Starred,        // the first base image by take_id was starred
        NoBaseImage,    // the shot has no base image (or is not there)
        Failed,         // the read or the write failed (printed)
    };
    Outcome outcome = Outcome::Failed;
    QString take_id;
    QString image_path; // the starred image's path text (AlreadyStarred and Starred)
};
AutoStarResult auto_star_first_base_image(const QString& project_path, qint64 shot_id);
// The same for several shots in one write, by the galleries' one algorithm of automatic stars
// (storyboard/gallery/automatic_stars.h). A shot whose read or star fails is Failed alone, with its
// console line "Error auto-starring first image for shot <id>: <error>", and the others are
// starred; only a failure of the write as a whole (its opening, beginning or commit) fails every
// shot it was to star, while a shot that the write found starred stays AlreadyStarred. A stop:
// `cancelled` is asked before the write, before each star in it and before its commit, and ends a
// wait for another connection's lock; it drops the stars not committed (the write is whole or
// nothing, and prints nothing), and only the outcomes read so far come back.
std::map<qint64, AutoStarResult> auto_star_first_base_images(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids,
                                                             const core::CancelCheck& cancelled = {});

// ---- reports and repair ----

struct ShotStarringSummary
{
    qint64 shot_id = 0;
    QString shot_name; // null for NULL
    QString section;   // null for NULL
    int total_base_images = 0;
    int starred_count = 0;
    QString starred_image_path; // stored paths of the starred ones joined by ","; null when none
    bool has_starred = false;
};

struct StarringStatistics
{
    qint64 total_shots = 0;
    qint64 shots_with_starred = 0;
    qint64 shots_without_starred = 0; // shots with base images, none starred
    qint64 total_base_images = 0;     // every base-image row, its shot there or not
    qint64 total_starred_images = 0;
    double percentage_starred = 0;
};

struct StarringIssue
{
    qint64 shot_id = 0; // 0 for the "SYSTEM" entry of a failed check
    QString shot_name;
    QString issue;
    QString severity; // "ERROR" or "WARNING"
};

struct AutoStarRecord
{
    qint64 shot_id = 0;
    QString shot_name;
    QString starred_take_id;
};

struct BatchItem
{
    QString shot_name;
    QString starred_image_path; // null when not ready
    bool ready_for_processing = false;
    QString status;
};

// One record per shot, by order_number then shot_id; empty after a failure.
std::vector<ShotStarringSummary> get_shot_starring_summary(const QString& project_path);
// No value after a failure.
std::optional<StarringStatistics> get_starring_statistics(const QString& project_path);
// Shots with several starred base images ("ERROR"), then shots with base images but none starred
// ("WARNING"); after a failure only the "SYSTEM" entry.
std::vector<StarringIssue> validate_starred_images_integrity(const QString& project_path);
// Stars the first base image by take_id of every shot that has base images and none starred, in
// one transaction; the shots changed. Nothing is unstarred.
std::vector<AutoStarRecord> auto_star_first_image_for_shots_without_starred(const QString& project_path);
// One item per given name, in order: ready when a starred (or first) image path exists.
std::vector<BatchItem> prepare_batch_processing_with_starred_images(const QString& project_path,
                                                                    const QStringList& selected_shot_names);

} // namespace storyboard
