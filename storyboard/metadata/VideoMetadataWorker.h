#pragma once

#include "core/base/background_task.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QObject>
#include <QString>

#include <atomic>

// One video metadata lookup (get_video_info_with_fallback, with the cache) for one file, run on a
// thread at the window's priority (core::window_pool(): the user asked for it and waits on it) for
// the metadata extractor widget, reported through queued signals: progress
// 10, 30, 80 and 100, then the record (with file_path, file_name and file_extension added) or a
// message for the user:
//
//     found      10, 30, 80, metadata_ready, 100
//     no record  10, 30, 80, error_occurred "Failed to extract metadata from: <path>", 100
//     missing    10, error_occurred "Video file not found: <path>"
//
// Made parentless on the GUI thread, started once; `finished` comes last, on the GUI thread,
// after every other signal of the run, and the owner deletes the worker then (never while it
// runs: the destructor cancels and waits for a run still going). stop() does not interrupt a run
// (its signals still come); cancel() kills the tools of a run nobody waits for any more.
namespace storyboard
{

class VideoMetadataWorker final : public QObject
{
    Q_OBJECT

public:
    // An empty project path means none: the lookup keeps its cache beside the program.
    explicit VideoMetadataWorker(const QString& video_path, const QString& project_path = QString());
    ~VideoMetadataWorker() override;
    Q_DISABLE_COPY_MOVE(VideoMetadataWorker)

    // The path in the platform's separators, cleaned, as the messages and file_path show it.
    QString video_path() const { return m_video_path; }
    QString project_path() const { return m_project_path; }

    // Runs run() on a thread of core::window_pool(); once only.
    void start();
    // The extraction, on the calling thread (start() calls it on the worker's thread).
    void run();
    // Asks the run to end and returns at once; the run goes on to its end with all its signals.
    void stop();
    // Ends the run early: a running tool is killed, and the run reports no record; `finished`
    // still comes.
    void cancel();
    bool is_running() const;
    // Blocks until the run has ended; at once when it is not running.
    void wait() const;

signals:
    void progress_updated(int percent);
    void metadata_ready(const storyboard::MediaMetadata& metadata);
    void error_occurred(const QString& error_message);
    void finished();

private:
    const QString m_video_path;
    const QString m_project_path;
    std::atomic_bool m_cancelled{false};
    bool m_started = false;
    core::BackgroundTask m_task;
};

} // namespace storyboard
