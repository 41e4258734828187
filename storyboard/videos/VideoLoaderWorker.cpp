/*
 * Reads a shot's final-video takes from the project database and hands them to the GUI thread as
 * shared records. The worker's thread runs a body prepared at construction, which calls the lookup
 * and emits its list unless the load was cancelled meanwhile. The lookup turns its own errors into
 * an empty list, so such a failure reaches the receiver as a list without takes.
 */
#include "storyboard/videos/VideoLoaderWorker.h"
#include "storyboard/videos/video_store.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/base/thread_priority.h"

#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("None");
}

// Registered during static initialisation, before a worker can emit: a queued signal can carry the
// list to another thread only if its type is known to the meta-object system.
const int video_take_list_type = qRegisterMetaType<storyboard::VideoTakeList>("storyboard::VideoTakeList");

} // namespace

// Compares contents, not addresses, because each lookup makes new records: the same take read
// twice gives two objects that still match here.
bool VideoTakeItem::same_take(const VideoTakeItem& other) const
{
    return take_id == other.take_id && file_path == other.file_path && full_path == other.full_path &&
           starred == other.starred && exists == other.exists && filename == other.filename && shot_id == other.shot_id;
}

VideoTakeList get_final_videos_for_shot(const QString& project_path, const QString& shot_name,
                                        std::optional<qint64> shot_id)
{
    try {
        auto db = core::open_project_reader(project_path);
        if (!shot_id) {
            core::console(QStringLiteral("ERROR: get_final_videos_for_shot called without shot_id: ") + shot_name);
            return {};
        }
        VideoTakeList videos;
        for (const core::Take& take : video_store::final_videos_of_shot(*db, *shot_id)) {
            auto item = std::make_shared<VideoTakeItem>();
            item->take_id = take.take_id;
            item->file_path = take.file_path;
            item->full_path = core::media_file_path(project_path, item->file_path);
            // A take with no starred value counts as not starred, the same as a stored 0.
            item->starred = take.starred && *take.starred != 0;
            const QFileInfo info(item->full_path);
            // exists() follows a symbolic link, so a link whose target is gone answers false; the
            // second test still counts it as present.
            item->exists = info.exists() || info.isSymLink();
            item->filename = info.fileName();
            item->shot_id = shot_id;
            videos.push_back(std::move(item));
        }
        return videos;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting final videos for shot: ") + core::error_text(e));
        return {};
    }
}

VideoLoaderWorker::VideoLoaderWorker(Parameters parameters)
    : m_parameters(std::move(parameters)),
      // Made by the takes window on the GUI thread: the read runs at the window's priority, since
      // the user waits for its list (a loader made by a lowered thread would stay lowered).
      m_body(core::at_callers_priority([this] { load(); }))
{
    // The worker object belongs to the thread that made it, so its deletion runs in that thread's
    // event loop.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

// Destroying a QThread that is still running ends the program, so the destructor waits for the
// thread to end.
VideoLoaderWorker::~VideoLoaderWorker()
{
    wait();
}

QString VideoLoaderWorker::db_path() const
{
    return core::project_db_path(m_parameters.project_path);
}

void VideoLoaderWorker::run()
{
    // The end of the process counts the loader while it runs, as it does the pools' tasks.
    const core::CountedThreadRun counted;
    m_body();
}

// The flag is looked at after the lookup, so a cancelled load still completes its read and only
// its result is held back.
void VideoLoaderWorker::load()
{
    try {
        core::console(QStringLiteral("VideoLoaderWorker: Starting to load videos for shot %1 (ID: %2)")
                          .arg(m_parameters.shot_name, id_text(m_parameters.shot_id)));
        VideoTakeList videos =
            get_final_videos_for_shot(m_parameters.project_path, m_parameters.shot_name, m_parameters.shot_id);
        core::console(QStringLiteral("VideoLoaderWorker: Found %1 final videos").arg(videos.size()));
        if (!is_cancelled()) {
            emit videos_loaded(videos);
        }
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error loading videos: ") + core::error_text(e);
        core::console(QStringLiteral("VideoLoaderWorker: ") + message);
        if (!is_cancelled()) {
            emit error_occurred(message);
        }
    }
}

} // namespace storyboard
