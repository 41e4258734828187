// Section pre-warming: the media files of the shots a gallery shows, extracted before anybody
// asks for them.

#include "storyboard/metadata/LazyMetadataManager.h"

#include "core/base/background_task.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/base/sections.h"
#include "core/logging/logging_manager.h"
#include "core/store/shot_store.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/media_extensions.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <stdexcept>
#include <vector>

namespace storyboard
{
namespace
{

void log_line(const QString& message)
{
    core::log_message_with_verbosity_filter(message);
}

bool takes_all_shots(const QString& section_filter)
{
    return !core::section_filter_in_force(section_filter);
}

std::vector<qint64> section_shot_ids(const QString& db_path, const QString& section_filter)
{
    // The connection lives only as long as this function; the ids are returned as a plain vector
    // that no longer needs it.
    const core::Connection db = core::open_reader(db_path);
    // "No filter" travels as nullopt, so the text "All Sections" is not looked up as if it were a
    // section's name.
    return core::shot_ids_in_order(*db, takes_all_shots(section_filter) ? std::nullopt
                                                                        : std::optional<QString>(section_filter));
}

// The name must be longer than the extension: with ".png", "Take.PNG" matches, but a file called
// just ".png" does not.
bool has_extension(const QString& name, const QString& extension)
{
    return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive);
}

// Appends the shot folder's non-empty media files, images first; false once `max_files` are in.
bool collect_shot_files(const QString& project_path, qint64 shot_id, int max_files, QStringList& files)
{
    const QString relative_folder = QStringLiteral("media/%1").arg(shot_id);
    const QString folder = QDir(project_path).filePath(relative_folder);
    const QFileInfo folder_info(folder);
    // A shot without a folder is no error: true tells the caller to go on with the next shot.
    if (!folder_info.isDir()) {
        return true;
    }
    // Checked explicitly because QDir lists an unreadable folder as if it were empty. The
    // exception ends the whole walk: get_media_files_for_section() logs it and returns what
    // earlier shots gave.
    if (!folder_info.isReadable() || !folder_info.isExecutable()) {
        throw std::runtime_error(QStringLiteral("Permission denied: '%1'").arg(folder).toStdString());
    }
    // Listed once and then filtered in memory for each extension. Unsorted leaves the order among
    // files of one extension to the file system.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // The loop order decides what the limit cuts off: images before videos, and within a kind the
    // order of its extension list. With 2 images, 4 videos and room for 3 files, both images and
    // one video are taken.
    for (const QStringList* kind : {&IMAGE_EXTENSIONS, &VIDEO_EXTENSIONS}) {
        for (const QString& extension : *kind) {
            for (const QFileInfo& entry : entries) {
                // An empty file is passed over, since get_metadata() answers it with the empty
                // record without any extraction.
                if (!has_extension(entry.fileName(), extension) || entry.size() <= 0) {
                    continue;
                }
                files << core::media_file_path(project_path, relative_folder + QLatin1Char('/') + entry.fileName());
                if (files.size() >= max_files) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

QStringList LazyMetadataManager::get_media_files_for_section(const QString& project_path, const QString& section_filter,
                                                             int max_files, const core::CancelCheck& cancelled)
{
    // Declared outside the try block, so the files collected before an exception are still
    // returned.
    QStringList files;
    try {
        const QString db_path = core::project_db_path(project_path);
        // A project without a database gives an empty list quietly, instead of an error in the log
        // from opening it.
        if (!QFileInfo::exists(db_path)) {
            return files;
        }
        // The whole query result is in memory, and the connection closed, before a folder is read.
        const std::vector<qint64> shot_ids = section_shot_ids(db_path, section_filter);
        if (!QFileInfo(QDir(project_path).filePath(QStringLiteral("media"))).isDir()) {
            return files;
        }
        for (const qint64 shot_id : shot_ids) {
            // Cancellation is asked first, so a cancelled walk touches no further folder. A full
            // list ends the loop the same way.
            if (core::is_cancelled(cancelled) || !collect_shot_files(project_path, shot_id, max_files, files)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error getting media files for section: ") + core::error_text(e));
    }
    return files;
}

void LazyMetadataManager::start_idle_prewarming(const QString& section_filter, int max_files,
                                                std::optional<int> delay_ms)
{
    // The extractor is the timer's context object: if it is destroyed before the delay is over, Qt
    // does not run the lambda, which would otherwise use a dead manager. The filter is captured by
    // value because the caller's string may be gone by then.
    QTimer::singleShot(delay_ms.value_or(DEFAULT_PREWARM_DELAY.ms()), m_extractor.get(),
                       [this, section_filter, max_files] { prewarm_cache_for_section(section_filter, max_files); });
}

void LazyMetadataManager::prewarm_cache_for_section(const QString& section_filter, int max_files)
{
    // The database read and the folder walk run on a worker; the list comes back to the extractor's
    // thread, and only while this manager (and with it its extractor) exists and has not stopped.
    if (m_extractor->stopped()) {
        return;
    }
    // Copied so that the worker's function does not capture this: the walk may still be running
    // when the manager is destroyed. get_media_files_for_section() is static and works from these
    // copies alone. Only the function that receives the list uses this.
    const QString project_path = m_project_path;
    core::TaskOptions options;
    options.on_failure = [](const QString& error) {
        log_line(QStringLiteral("Error during cache pre-warming: ") + error);
    };
    core::run_in_background(
        m_extractor.get(),
        [project_path, section_filter, max_files](const core::CancelCheck& cancelled) {
            return get_media_files_for_section(project_path, section_filter, max_files, cancelled);
        },
        [this, section_filter](const QStringList& files) { hand_over_prewarm(files, section_filter); }, options);
}

void LazyMetadataManager::hand_over_prewarm(const QStringList& files, const QString& section_filter)
{
    if (files.isEmpty()) {
        return;
    }
    // Runs as a delivery from the worker with no caller to handle an exception, so failures end
    // here in the log.
    try {
        log_line(QStringLiteral("Starting cache pre-warming for %1 files in section: %2")
                     .arg(files.size())
                     .arg(section_filter.isEmpty() ? QString(core::ALL_SECTIONS) : section_filter));
        // "low" leads to extract_batch_async(), so a long section does not become one immediate
        // request per file.
        preload_metadata(files, QStringLiteral("low"));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error during cache pre-warming: ") + core::error_text(e));
    }
}

} // namespace storyboard
