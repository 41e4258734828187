/*
 * Reads and changes which base image take of a shot carries the star. The functions that query or
 * edit stars directly open the project database for that one call, a reader for lookups and a
 * writing connection for changes, so no connection or state is kept between calls. They turn a
 * std::exception into a console line and an empty or false result. Automatic starring is handed to
 * star_first_takes, described by one AutomaticStarKind, and its outcomes are translated to the
 * gallery's own result type.
 */
#include "storyboard/images/starred_image_backend.h"
#include "storyboard/gallery/automatic_stars.h"
#include "storyboard/gallery/automatic_stars_store.h"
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

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <stdexcept>

namespace storyboard
{
using images_detail::error_text;

namespace
{

using automatic_stars_store::Pick;

// The QString form, for the calls in this file that want one; the core calls wrap the same
// constant in a QLatin1String instead.
const QString BASE_IMAGE = QString::fromLatin1(core::TAKE_BASE_IMAGE);

QString image_path_text(const QString& project_path, const QString& stored_path)
{
    return core::media_file_path(project_path, stored_path);
}

// The automatic stars of the image gallery; the gallery prints the stars it shows itself.
const AutomaticStarKind& base_image_stars()
{
    // A static local is built at the first call and lives until the program ends, so the returned
    // reference stays valid for callers.
    static const AutomaticStarKind kind{
        .take_type = BASE_IMAGE,
        .no_shot_line = {},
        .no_take_line = {},
        .refused_line = {},
        .starred_line = {},
        .failed_line = QStringLiteral("Error auto-starring first image for shot %1: %2"),
    };
    return kind;
}

// NoTake and NoShot both become NoBaseImage, so a caller of the gallery's results cannot tell a
// missing shot from a shot without images.
AutoStarResult::Outcome image_outcome(AutomaticStar::Outcome outcome)
{
    switch (outcome) {
    case AutomaticStar::Outcome::AlreadyStarred:
        return AutoStarResult::Outcome::AlreadyStarred;
    case AutomaticStar::Outcome::Starred:
        return AutoStarResult::Outcome::Starred;
    case AutomaticStar::Outcome::NoTake:
    case AutomaticStar::Outcome::NoShot:
        return AutoStarResult::Outcome::NoBaseImage;
    case AutomaticStar::Outcome::Failed:
        break;
    }
    // Reached by Failed, and by a value outside the enumerators; without a default case, a
    // compiler can warn when a new enumerator is not handled.
    return AutoStarResult::Outcome::Failed;
}

} // namespace

StarredImageMap get_all_starred_images(const QString& project_path, bool* ok)
{
    // Cleared before anything can throw. An empty map with `ok` true means that no shot has a
    // star, while an empty map with `ok` false means that the read failed.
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

// Gives name and path pairs in the order the names were first placed. A shot without any base
// image, or with an unknown name, gets a warning and no pair, so the result can be shorter than
// `shot_names` and must not be matched to it by index.
std::vector<std::pair<QString, QString>> get_starred_images_for_shots(const QString& project_path,
                                                                      const QStringList& shot_names)
{
    try {
        auto db = core::open_project_reader(project_path);
        const std::map<QString, qint64> ids = starring_store::shot_ids_named(*db, shot_names);
        std::vector<std::pair<QString, QString>> result;
        // Keeps one pair per name: the names A, B, A give two pairs, with A still first and its
        // path written again. The linear search keeps the caller's order, which a map would lose.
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
            // The starred take wins; only without one is the first by take id used. That fallback
            // is returned and reported but not starred, as the database is only read here.
            if (const auto starred = automatic_stars_store::take_of(*db, id->second, BASE_IMAGE, Pick::Starred)) {
                put(name, image_path_text(project_path, starred->file_path));
            } else if (const auto first =
                           automatic_stars_store::take_of(*db, id->second, BASE_IMAGE, Pick::FirstByTakeId)) {
                const QString path = image_path_text(project_path, first->file_path);
                put(name, path);
                core::console(
                    QStringLiteral("Warning: No starred image for %1, using first available: %2").arg(name, path));
            } else {
                core::console(QStringLiteral("Warning: No base images found for %1").arg(name));
            }
        }
        return result;
    } catch (const std::exception& e) {
        // A failure part way drops the pairs already gathered, so the caller gets the full result
        // or nothing.
        core::console(QStringLiteral("Error getting starred images: ") + error_text(e));
        return {};
    }
}

std::vector<BaseImageTake> get_base_images_for_shot(const QString& project_path, const QString& shot_name,
                                                    std::optional<qint64> shot_id)
{
    try {
        auto db = core::open_project_reader(project_path);
        // A given id decides alone, and the name then serves no lookup. Without an id, the first
        // of the shots sharing the name is taken, so callers that can meet duplicate names should
        // pass the id.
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
            // exists() follows a link and is false when its target is gone; the second test makes
            // such a broken link still count as present.
            take.exists = info.exists() || info.isSymLink();
            take.filename = info.fileName();
        }
        return takes;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting base images for shot: ") + error_text(e));
        return {};
    }
}

// The shot is found by its id; `shot_name` appears only in the messages.
bool star_image_for_shot(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        if (!core::find_shot(*db, shot_id)) {
            core::console(QStringLiteral("Error: Shot '%1' not found in shots table").arg(shot_name));
            return false;
        }
        // Opened before star_take so that its changes stand or fall together; only commit() keeps
        // them.
        core::ImmediateTransaction transaction(*db);
        if (!core::star_take(*db, shot_id, take_id, QLatin1String(core::TAKE_BASE_IMAGE))) {
            core::console(
                QStringLiteral("Warning: No base image found with take_id %1 for shot %2").arg(take_id, shot_name));
            return false; // the transaction rolls back: the shot keeps its star
        }
        // Success is reported after the commit, since a commit that throws must end in the catch
        // below and return false.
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
        // Nothing is checked about how many stars were cleared, so a shot that had none also
        // returns true.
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
    // The map is a temporary, but the result is returned by value and so copied out before the map
    // is destroyed. If the map had no entry for the shot, operator[] would give a default
    // AutoStarResult.
    return auto_star_first_base_images(project_path, {shot_id})[shot_id];
}

std::map<qint64, AutoStarResult> auto_star_first_base_images(const QString& project_path,
                                                             const std::vector<qint64>& shot_ids,
                                                             const core::CancelCheck& cancelled)
{
    std::map<qint64, AutoStarResult> results;
    // Only shots that star_first_takes reports on get an entry, so look ids up with find() rather
    // than assume that each one asked for is there.
    for (const auto& [shot_id, star] : star_first_takes(project_path, shot_ids, base_image_stars(), cancelled)) {
        AutoStarResult& result = results[shot_id];
        result.outcome = image_outcome(star.outcome);
        result.take_id = star.take_id;
        result.image_path = star.path;
    }
    return results;
}

} // namespace storyboard
