/*
 * Adds a batch of numbered placeholder takes to one shot. The database is opened for writing
 * first, then the latest numbers are read, and only then are files and rows created inside one
 * transaction. Failures inside travel as exceptions, and the functions that report errors turn
 * them into text at their catch blocks. The record of created files lives outside the try block,
 * so it reaches the caller after a failure as well as after success.
 */
#include "shots/creation/new_takes.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/base/take_id.h"
#include "core/store/placeholder_takes.h"
#include "core/store/take_numbering.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

// Derives from std::runtime_error so that the catch blocks for std::exception take it together
// with the errors SQLiteCpp throws.
struct TakeFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw TakeFailure(text.toStdString());
}

QString full_path_of(const QString& project_path, const QString& stored)
{
    return QDir::toNativeSeparators(core::media_file_path(project_path, stored));
}

// The highest number in use for the kind, after checking that every listed file is there.
int latest_of_kind(SQLite::Database& db, const QString& project_path, std::optional<qint64> shot_id,
                   const QString& shot_name, core::TakeKind kind)
{
    // Any kind other than BaseImage is looked up as a final video.
    const QString take_type =
        QLatin1String(kind == core::TakeKind::BaseImage ? core::TAKE_BASE_IMAGE : core::TAKE_FINAL_VIDEO);
    QStringList stored;
    if (shot_id) {
        for (const core::Take& take : core::takes_of_shot(db, *shot_id, take_type)) {
            // A row without a path names no file, so it must not reach the existence check.
            if (!take.file_path.isNull()) {
                stored << take.file_path;
            }
        }
    } else {
        stored = core::take_paths_of_shots_named(db, shot_name, take_type);
    }
    for (const QString& path : stored) {
        const QString full = full_path_of(project_path, path);
        if (!QFileInfo::exists(full)) {
            fail(QStringLiteral("File not found: %1. Please check file integrity.").arg(full));
        }
    }
    // With a shot id the number comes from a separate lookup for that shot; without one only the
    // paths gathered above count. The existence check runs first, so a listed file that is absent
    // ends the call before a number is given.
    return shot_id ? core::latest_take_number(db, project_path, *shot_id, kind) : core::highest_take_number(stored);
}

} // namespace

QString generate_uuid_take_id(qint64 shot_id, const QString& take_type, const QString& filename)
{
    return core::make_take_id(shot_id, take_type, filename);
}

std::optional<LatestTakeNumbers> get_latest_take_numbers(SQLite::Database& db, const QString& project_path,
                                                         std::optional<qint64> shot_id, const QString& shot_name,
                                                         QString* error)
{
    try {
        LatestTakeNumbers numbers;
        // Both lookups share one try block: if either throws, the caller gets no value rather than
        // half a result.
        numbers.base_image = latest_of_kind(db, project_path, shot_id, shot_name, core::TakeKind::BaseImage);
        numbers.final_video = latest_of_kind(db, project_path, shot_id, shot_name, core::TakeKind::Video);
        return numbers;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return std::nullopt;
    }
}

AddTakesResult add_placeholder_takes(const QString& project_path, const QString& db_path, std::optional<qint64> shot_id,
                                     const QString& shot_name, int count)
{
    AddTakesResult result;
    QString error;
    auto db = core::open_for_writing(project_path, db_path, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    core::CreatedMedia created;
    try {
        const auto latest = get_latest_take_numbers(*db, project_path, shot_id, shot_name, &error);
        if (!latest) {
            // The lookup has already turned its exception into text; throwing it again lets the
            // one catch block below fill the result.
            fail(error);
        }
        // The lookup above also works by name alone, but new rows and files need an id. Stopping
        // here means nothing has been created yet.
        if (!shot_id) {
            fail(QStringLiteral("Cannot create take file: shot_id is None for shot '%1'").arg(shot_name));
        }
        // Per new take: its base image, its video workflow image and its final video.
        const std::vector<int> base_numbers = core::next_take_numbers(latest->base_image, count);
        // Videos are counted apart from base images, so the two lists may hold different numbers.
        // Both are asked for the same count because the loop uses one index for both.
        const std::vector<int> video_numbers = core::next_take_numbers(latest->final_video, count);
        std::vector<core::PlaceholderTake> takes;
        for (std::size_t i = 0; i < base_numbers.size(); ++i) {
            takes.push_back(core::numbered_take(QLatin1String(core::TAKE_BASE_IMAGE), base_numbers[i]));
            // The workflow image and the final video of a take share one number.
            takes.push_back(core::numbered_take(QLatin1String(core::TAKE_VIDEO_WORKFLOW), video_numbers[i]));
            takes.push_back(core::numbered_take(QLatin1String(core::TAKE_FINAL_VIDEO), video_numbers[i]));
        }
        core::PlaceholderOptions options;
        options.media = core::MediaFolder::CreateIfMissing;
        options.conflict = core::TakeConflict::Replace;
        core::ImmediateTransaction transaction(*db);
        core::create_placeholder_takes(*db, project_path, *shot_id, takes, options, created);
        transaction.commit();
    } catch (const std::exception& e) {
        result.error = core::error_text(e);
        result.created_files = created.files();
        return result;
    }
    result.created_files = created.files();
    result.ok = true;
    return result;
}

} // namespace shots
