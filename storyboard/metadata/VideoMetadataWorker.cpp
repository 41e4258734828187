#include "storyboard/metadata/VideoMetadataWorker.h"

#include "storyboard/metadata/media_extensions.h"
#include "storyboard/metadata/video_metadata.h"

#include "core/base/error_text.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace storyboard
{

VideoMetadataWorker::VideoMetadataWorker(const QString& video_path, const QString& project_path)
    : m_video_path(QDir::toNativeSeparators(QDir::cleanPath(video_path))), m_project_path(project_path)
{
}

VideoMetadataWorker::~VideoMetadataWorker()
{
    // Nobody is left to hear the run: its tools are killed, and its thread no longer reaches this object.
    cancel();
    m_task.cancel();
    wait();
}

void VideoMetadataWorker::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // The user pressed "Extract Metadata" and waits for the answer: the lookup and its tools run at
    // the window's priority, so a stop that waits for it (stop_extraction) waits for no lowered work.
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    m_task = core::run_in_background(
        this,
        [this](const core::CancelCheck&) {
            run();
            return true;
        },
        [this](bool) { emit finished(); }, options);
}

void VideoMetadataWorker::run()
{
    const core::CancelCheck cancelled = [this] { return m_cancelled.load() || core::process_ending(); };
    emit progress_updated(10);
    try {
        if (!QFileInfo::exists(m_video_path)) {
            emit error_occurred(QStringLiteral("Video file not found: ") + m_video_path);
            return;
        }
        emit progress_updated(30);
        std::optional<MediaMetadata> record =
            get_video_info_with_fallback(m_video_path, true, m_project_path, cancelled);
        emit progress_updated(80);
        if (record && !record->is_empty()) {
            record->set(video_metadata_key::FILE_PATH, core::to_std(m_video_path));
            record->set(video_metadata_key::FILE_NAME, core::to_std(QFileInfo(m_video_path).fileName()));
            record->set(video_metadata_key::FILE_EXTENSION, core::to_std(file_extension(m_video_path).toLower()));
            emit metadata_ready(*record);
        } else {
            emit error_occurred(QStringLiteral("Failed to extract metadata from: ") + m_video_path);
        }
        emit progress_updated(100);
    } catch (const std::exception& e) {
        emit error_occurred(QStringLiteral("Error extracting metadata: ") + core::error_text(e));
    }
}

void VideoMetadataWorker::stop()
{
    // The lookup has no point at which it could stop without changing its answer: the run goes on,
    // and the owner waits for it.
}

void VideoMetadataWorker::cancel()
{
    m_cancelled = true;
}

bool VideoMetadataWorker::is_running() const
{
    return m_started && !m_task.is_finished();
}

void VideoMetadataWorker::wait() const
{
    m_task.wait_for_finished();
}

} // namespace storyboard
