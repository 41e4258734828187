// The media half of the file check: media files against the takes and assets tables, and the
// workflow images of final videos. Warnings and information only.
#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/folder_listing.h"
#include "core/base/safe_paths.h"
#include "core/store/take_store.h"
#include "validation/file_system.h"
#include "validation/media_tree.h"
#include "validation/validators/FileValidator.h"
#include "validation/validators/file_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <exception>

#include <SQLiteCpp/SQLiteCpp.h>

namespace validation
{

namespace
{

// The closing separator in each mark keeps a folder with a longer name out: "media/other/a.png"
// matches, "media/others/a.png" does not. The comparison respects letter case.
const QStringList ASSET_FOLDER_MARKS = {QStringLiteral("media/characters/"), QStringLiteral("media\\characters\\"),
                                        QStringLiteral("media/locations/"),  QStringLiteral("media\\locations\\"),
                                        QStringLiteral("media/other/"),      QStringLiteral("media\\other\\")};

// Video extensions a workflow image may sit beside, in the order they are tried.
const QStringList VIDEO_EXTENSIONS = {QStringLiteral(".mp4"), QStringLiteral(".avi"), QStringLiteral(".mov"),
                                      QStringLiteral(".mkv"), QStringLiteral(".webm")};

bool in_asset_folder(const QString& relative)
{
    for (const QString& mark : ASSET_FOLDER_MARKS) {
        if (relative.contains(mark)) {
            return true;
        }
    }
    return false;
}

// The name of the video beside an unreferenced image whose name holds "video_" (any case): same
// stem, one of the video extensions (the image's last extension replaced); empty when there is none.
QString video_beside(const QString& image, const QString& name, MediaTree& tree)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at -1 means no extension and at 0 an empty stem; neither can name a video.
    // "video_mask12.PNG" passes with its dot at 12, and the stem keeps its letter case for the
    // lookups below.
    if (dot <= 0 || name.mid(dot).toLower() != QStringLiteral(".png") ||
        !name.toLower().contains(QStringLiteral("video_"))) {
        return {};
    }
    // The image text ends with its name, so cutting off that many characters leaves the folder
    // with its separator: "/p/media/s1/video_mask12.png" less 16 characters is "/p/media/s1/".
    const QString folder = image.left(image.size() - name.size());
    for (const QString& extension : VIDEO_EXTENSIONS) {
        const QString video = name.left(dot) + extension;
        if (tree.exists(folder + video)) {
            return video;
        }
    }
    return {};
}

// Both calls lie inside the try of _validate_media_files, whose handler turns a standard exception
// into a single warning. Findings added before that stay in the result.
[[noreturn]] void walk_failed(const char* what, const QString& path, int error)
{
    core::fs::throw_path_error(what, QFile::encodeName(path), error);
}

} // namespace

// Take paths are matched with walked files by comparing text, so both sides must be written alike.
// With the project at "/p", the stored "media/s1/a.mp4" becomes "/p/media/s1/a.mp4".
QString FileValidator::full_text(const QString& stored_path) const
{
    return core::normal_path_text(core::media_file_path(m_project_text, stored_path));
}

// Works on the path text alone, without touching the disk or resolving links. Both sides are
// cleaned first so that they compare part by part. A file outside the project gives a text
// starting with "..", which the two callers below test for.
QString FileValidator::relative_text(const fs::stdfs::path& file_path) const
{
    return fs::path_text(fs::clean(file_path).lexically_relative(fs::clean(m_project_path)));
}

// Works in two passes. The first looks up the file of each take and collects the path texts in
// referenced; the second goes through the walked files and sorts those that are not in that set
// into asset files, workflow images and orphans. The first must be complete before the second
// starts, or files in use would be reported as orphaned. The passed flag is never touched.
void FileValidator::_validate_media_files(ValidationResult& result, MediaTree& tree) const
{
    if (!fs::exists(m_db_path)) {
        return;
    }
    try {
        const core::Connection db = core::open_reader(db_text());
        const std::vector<core::Take> takes = core::all_take_files(*db);
        // Without takes the method ends here, before the second pass, so no file is reported as
        // orphaned.
        if (takes.empty()) {
            result.info.append(MARK_INFO + QStringLiteral("No media files referenced in database"));
            return;
        }
        // media/ is walked once; the take files are looked up in what it listed.
        const fs::stdfs::path media = m_project_path / "media";
        // A failed test of media/ is held back so that the takes can still be checked and
        // reported; it is thrown again after that and ends up in the warning of the handler below.
        std::exception_ptr media_test_failed;
        bool media_exists = false;
        try {
            media_exists = fs::exists(media);
        } catch (const std::exception&) {
            media_test_failed = std::current_exception();
        }
        QStringList missing;
        int existing = 0;
        QSet<QString> referenced;
        referenced.reserve(qsizetype(takes.size()));
        for (const core::Take& take : takes) {
            if (tree.cancelled()) {
                return; // nobody reads the findings of a stopped run
            }
            if (take.file_path.isEmpty()) {
                continue;
            }
            const QString full = full_text(take.file_path);
            // Inserted before the lookup, whether or not the file exists. Two takes that share a
            // file give one entry here but count twice in existing or missing.
            referenced.insert(full);
            // Without a media/ folder there is no walk to look in, so the path is tested on the
            // disk itself.
            if (media_exists ? tree.exists(full) : fs::exists(fs::to_path(full))) {
                ++existing;
            } else {
                // Both values go into one arg() call, so a "%2" inside a take id is not taken for
                // a place to fill.
                missing.append(QStringLiteral("    - Take %1: %2").arg(take.take_id, take.file_path));
            }
        }
        if (!missing.isEmpty()) {
            result.warnings.append(
                MARK_WARNING +
                QStringLiteral("Found %1 missing media files referenced in database").arg(missing.size()));
            append_capped(result.warnings, missing, QStringLiteral("    ... and %1 more missing files"));
        }
        if (existing > 0) {
            result.info.append(QStringLiteral("Found %1 media files referenced in database").arg(existing));
        }
        if (media_test_failed) {
            std::rethrow_exception(media_test_failed);
        }
        if (!media_exists) {
            return;
        }
        QStringList orphaned;
        QStringList video_images;
        for (const MediaTree::Item& item : tree.items()) {
            if (tree.cancelled()) {
                return;
            }
            // The error kinds have to be handled before the filter for files below, which would
            // otherwise drop them silently. Refused access skips just that folder; any other error
            // ends the check, since files not seen would make the result incomplete.
            if (item.kind == MediaTree::Kind::Unlistable) {
                if (item.error == EACCES) {
                    continue; // passed over, as a folder that may not be read
                }
                walk_failed("cannot walk", fs::to_text(media), item.error);
            }
            if (item.kind == MediaTree::Kind::Stop) {
                walk_failed("cannot tell the kind of", item.text, item.error);
            }
            if (item.kind != MediaTree::Kind::File || referenced.contains(item.text)) {
                continue;
            }
            // Item paths start below media/, while the asset marks and the paths in the assets
            // table start at the project folder, hence the prefix.
            const QString relative = QStringLiteral("media/") + item.relative;
            if (in_asset_folder(relative)) {
                if (_is_in_thumbnails_directory(fs::to_path(item.text))) {
                    continue;
                }
                result.info.append(MARK_INFO + QStringLiteral("Checking assets table for: ") + relative);
                // Each call opens its own database connection, so the cost grows with the number
                // of asset files that no take refers to.
                if (_is_file_in_assets_table(fs::to_path(item.text))) {
                    result.info.append(QStringLiteral("File found in assets table: ") + relative);
                } else {
                    result.info.append(MARK_ERROR + QStringLiteral("File NOT found in assets table: ") + relative);
                    result.warnings.append(MARK_WARNING +
                                           QStringLiteral("File in assets directory not tracked in assets table: ") +
                                           relative);
                }
                // Asset files never reach the image and orphan tests below, whatever the table
                // said.
                continue;
            }
            const QString video = video_beside(item.text, item.name, tree);
            if (!video.isEmpty()) {
                // The image name is cut from the relative path and the video name put in its
                // place: "media/s1/video_mask12.png" is shown as matching
                // "media/s1/video_mask12.mp4".
                video_images.append(MARK_INFO +
                                    QStringLiteral("Found untracked video workflow PNG: %1 (matches video: %2)")
                                        .arg(relative, relative.left(relative.size() - item.name.size()) + video));
                continue;
            }
            orphaned.append(relative);
        }
        // Kept back until the loop is done, so that these pairs of lines stand together after the
        // messages about asset files.
        for (const QString& line : video_images) {
            result.info.append(line);
            result.info.append(QStringLiteral(
                "    - This PNG contains workflow information for the video file and is not of concern"));
        }
        if (!orphaned.isEmpty()) {
            result.warnings.append(
                MARK_WARNING +
                QStringLiteral("Found %1 orphaned media files (not referenced in database)").arg(orphaned.size()));
            QStringList lines;
            for (const QString& relative : orphaned) {
                lines.append(QStringLiteral("    - ") + relative);
            }
            append_capped(result.warnings, lines, QStringLiteral("    ... and %1 more orphaned files"));
        }
    } catch (const std::exception& e) {
        result.warnings.append(MARK_WARNING + QStringLiteral("Could not validate media file consistency: ") +
                               core::error_text(e));
    }
}

bool FileValidator::_is_in_thumbnails_directory(const fs::stdfs::path& file_path) const
{
    // Lowered once so that the tests below hold for any letter case.
    // "media/other/Thumbnails/a.png" counts, while "media/other/my_thumbnails/a.png" does not,
    // because no separator stands right before the word.
    const QString text = relative_text(file_path).toLower();
    if (text.startsWith(QStringLiteral(".."))) {
        return false;
    }
    return text.contains(QStringLiteral("/thumbnails/")) || text.contains(QStringLiteral("\\thumbnails\\")) ||
           text.endsWith(QStringLiteral("thumbnails")) || text.contains(QStringLiteral("/thumbnails")) ||
           text.contains(QStringLiteral("\\thumbnails"));
}

// Asks for the path as written first, then with forward slashes throughout, then with backslashes,
// each only while nothing was found. For "media/other/a.png" the second step is skipped, as there
// is no backslash to replace. A database that is absent or cannot be read answers false, which the
// caller reports as an untracked file.
bool FileValidator::_is_file_in_assets_table(const fs::stdfs::path& file_path) const
{
    try {
        if (!fs::exists(m_db_path)) {
            return false;
        }
        const QString relative = relative_text(file_path);
        if (relative.startsWith(QStringLiteral(".."))) {
            return false;
        }
        const core::Connection db = core::open_reader(db_text());
        qint64 count = file_store::count_assets_with_path(*db, relative);
        if (count == 0 && relative.contains(QLatin1Char('\\'))) {
            count =
                file_store::count_assets_with_path(*db, QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')));
        }
        if (count == 0 && relative.contains(QLatin1Char('/'))) {
            count =
                file_store::count_assets_with_path(*db, QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\')));
        }
        return count > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void FileValidator::_validate_video_workflow_files(ValidationResult& result, MediaTree& tree) const
{
    if (!fs::exists(m_db_path)) {
        return;
    }
    // Group 1 is the kind and group 2 the number; the image name is built from both.
    // "video_mask12.mp4" gives "video_mask12.png", and "Video3.MP4" gives "Video3.png", with the
    // extension in lower case. A name such as "final.mp4" does not match and is passed over.
    // Compiled once and shared by later calls.
    static const QRegularExpression video_name(QStringLiteral(R"((video(?:_mask|_swap)?)(\d+)\.mp4$)"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption);
    try {
        const core::Connection db = core::open_reader(db_text());
        const std::vector<file_store::FinalVideoTake> videos = file_store::final_video_takes(*db);
        if (videos.empty()) {
            result.info.append(MARK_INFO + QStringLiteral("No final_video entries found to validate"));
            return;
        }
        QStringList missing;
        for (const file_store::FinalVideoTake& video : videos) {
            if (tree.cancelled()) {
                // Leaves before the summary, so a stopped run adds neither a warning nor the
                // message that all is well.
                return;
            }
            if (video.take.file_path.isEmpty()) {
                continue;
            }
            const QString full = full_text(video.take.file_path);
            const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
            // The slash itself belongs to the folder part: mid(slash + 1) is the bare name, and
            // left(slash + 1) below keeps the separator for the image path.
            const QString file_name = full.mid(slash + 1);
            const QRegularExpressionMatch match = video_name.match(file_name);
            if (!match.hasMatch()) {
                continue;
            }
            const QString expected = match.captured(1) + match.captured(2) + QStringLiteral(".png");
            if (!tree.exists(full.left(slash + 1) + expected)) {
                // The shot id is turned into text because the arg() call that fills several places
                // at once takes only strings. Filling them together keeps a percent sign in a shot
                // name from being replaced.
                missing.append(
                    QStringLiteral("    - Shot %1 (%2): %3 \u2192 missing %4 in filesystem")
                        .arg(QString::number(video.take.shot_id), text_or_none(video.shot_name), file_name, expected));
            }
        }
        if (!missing.isEmpty()) {
            result.warnings.append(
                MARK_WARNING +
                QStringLiteral("Found %1 video file(s) without matching workflow PNG files in the filesystem")
                    .arg(missing.size()));
            append_capped(result.warnings, missing,
                          QStringLiteral("    ... and %1 more videos without workflow PNGs in filesystem"));
            result.info.append(MARK_INFO +
                               QStringLiteral("Found %1 videos missing workflow PNG files").arg(missing.size()));
        } else {
            result.info.append(MARK_OK + QStringLiteral("All video files have matching workflow PNG files"));
        }
    } catch (const std::exception& e) {
        // A database that cannot be opened or read costs this check alone: it leaves a warning,
        // and the exception goes no further.
        result.warnings.append(MARK_WARNING + QStringLiteral("Could not validate video workflow file consistency: ") +
                               core::error_text(e));
    }
}

} // namespace validation
