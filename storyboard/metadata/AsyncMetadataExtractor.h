#pragma once

#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Turns media file paths into media metadata records away from the GUI thread. A request names one
// file by its path text (the text the caller gave; two spellings of one file are two requests).
// The extractor answers at once from the project's metadata cache (MetadataCacheManager) when that
// holds the file's current version; otherwise it extracts the file on its own pool of worker
// threads: an image through the image library (its header only), a video through the video probe
// (video_probe.h). A result is stored in the cache (not the file-facts record of a video that no
// tool could read) and announced by metadata_extracted, a failure is recorded in the failure record
// and announced by extraction_failed. Files under 1024 bytes are placeholders: never opened, never
// announced as a result (placeholder_skipped tells a waiting caller that no answer will come). Lists are fed in
// throttled batches from the event loop.
//
// While a path text is being extracted, further requests for it are refused silently; the one
// announcement answers them all. Results reach the extractor's thread (the GUI thread that built
// it) only as queued signals and queued callback calls: no caller's code ever runs on a worker.
//
// An eviction that the cache file still lacks is written on a worker once the extractor has had
// no file in flight and the cache no store for EVICTION_WRITE_QUIET
// (MetadataCacheManager::save_cache_after_eviction).
//
// Owned by a LazyMetadataManager (one per page). cleanup() stops the batch runs, waits for every
// submitted task, purges old failures and writes what the cache files lack; destroying the
// extractor, or the end of the application, kills running tool processes and drops queued work
// without recording anything.
namespace storyboard
{

class MetadataCacheManager;

// The pause between two batches of a batch run.
inline constinit core::Delay METADATA_BATCH_DELAY{std::chrono::milliseconds(100)};

class AsyncMetadataExtractor final : public QObject
{
    Q_OBJECT

public:
    // (path text, record) of a result or a cache hit.
    using Callback = std::function<void(const QString& path_text, const MediaMetadata& metadata)>;

    // The pool follows the core count (at least 4): a video's extraction is an ffprobe child
    // process, so the workers mostly wait while the processes use the cores.
    static int default_max_workers();
    static constexpr qint64 PLACEHOLDER_BYTES = 1024; // files below are placeholders
    static constexpr int BATCH_SIZE = 5;

    explicit AsyncMetadataExtractor(const QString& project_path, int max_workers = default_max_workers(),
                                    QObject* parent = nullptr);
    ~AsyncMetadataExtractor() override;
    Q_DISABLE_COPY_MOVE(AsyncMetadataExtractor)

    QString project_path() const { return m_project_path; }
    // The project's one metadata cache, shared with every other extractor of the project.
    MetadataCacheManager& cache_manager() const { return *m_cache_manager; }
    int max_workers() const { return m_executor.maxThreadCount(); }

    // Returns at once. A cache hit calls `callback` and emits metadata_extracted before returning;
    // otherwise the file is extracted on the pool and `callback` (when given, and while `context`,
    // when given, exists) is called on this thread ahead of the signal's receivers. `stamp` is the
    // file's status when the caller has just read it.
    void extract_metadata_async(const QString& file_path, Callback callback = {}, QObject* context = nullptr,
                                const std::optional<core::FileStamp>& stamp = std::nullopt);
    // Requests the files BATCH_SIZE at a time, one batch per METADATA_BATCH_DELAY, the first on the
    // next turn of the event loop; batch_completed follows one delay after the last batch.
    void extract_batch_async(const QStringList& file_paths, Callback callback = {});

    void cleanup();

    bool is_pending(const QString& path_text) const;
    int pending_count() const;

signals:
    void metadata_extracted(const QString& file_path, const storyboard::MediaMetadata& metadata,
                            const core::FileStamp& stamp);
    void extraction_failed(const QString& file_path, const QString& error);
    void batch_completed();
    // A file of 0 to 1023 bytes ended without an answer.
    void placeholder_skipped(const QString& file_path);

private:
    void process_batch(const QStringList& file_paths, const Callback& callback, int index);
    // The extraction task, on a worker.
    void extract_metadata_sync(const QString& file_path, const Callback& callback, const QPointer<QObject>& context,
                               bool with_context);
    // The record from the file's reader (image library or video probe); throws for a file type
    // that has none.
    std::optional<MediaMetadata> read_media_file(const QString& file_path) const;
    std::optional<MediaMetadata> extract_image_metadata(const QString& file_path) const;
    void note_small_file(const QString& path_text, qint64 size);
    // At the end of a task, on its worker: when it was the last file in flight and an eviction
    // waits for its write, write_eviction_when_quiet() is asked for on this object's thread.
    void after_task();
    // This object's thread: the eviction's write goes to the pool once nothing is in flight and no
    // record was stored for EVICTION_WRITE_QUIET; until then the timer waits for what is left.
    void write_eviction_when_quiet();
    void announce(const QString& path_text, const MediaMetadata& record, const core::FileStamp& stamp,
                  const Callback& callback, const QPointer<QObject>& context, bool with_context);
    void finish(const QString& path_text);
    bool stopping() const { return m_stopping.load(); }

    const QString m_project_path;
    std::shared_ptr<MetadataCacheManager> m_cache_manager;
    QThreadPool m_executor;

    mutable QMutex m_lock; // m_pending_files and m_logged_small_files, nothing else
    QSet<QString> m_pending_files;
    QSet<QString> m_logged_small_files;

    std::atomic_bool m_stopping{false}; // running tools are killed, queued tasks end at once
    bool m_cleaned_up = false;          // GUI thread: no request after cleanup()
    QTimer m_eviction_write_timer;      // GUI thread: the wait for a quiet spell before an eviction's write
};

} // namespace storyboard
