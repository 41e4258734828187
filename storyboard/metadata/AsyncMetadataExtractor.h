#pragma once

#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Turns media file paths into media metadata records away from the GUI thread. A request names one
// file by its path text (the text the caller gave; two spellings of one file are two requests).
// The extractor answers at once from the project's metadata cache (MetadataCacheManager) when that
// holds the file's current version; otherwise it extracts the file on the process's lane of
// metadata reads (core::background_lane(), below the GUI thread's priority): an image through the
// image library (its header only), a video through the video probe (video_probe.h). A result is
// stored in the cache (not the file-facts record of a video that no tool could read) and announced
// by metadata_extracted, a failure is recorded in the failure record and announced by
// extraction_failed. Files under 1024 bytes are placeholders: never opened, never announced as a
// result (placeholder_skipped tells a waiting caller that no answer will come). Lists are fed in
// throttled batches from the event loop.
//
// While a path text is being extracted, further requests for it are refused silently; the one
// announcement answers them all. A read owns what it uses (the file's path, the project's cache)
// and never reaches the extractor: its outcome is announced on the extractor's thread (the GUI
// thread that built it), so no caller's code ever runs on a worker.
//
// An eviction that the cache file still lacks is written on a worker once the extractor has had
// no file in flight and the cache no store for EVICTION_WRITE_QUIET
// (MetadataCacheManager::save_cache_after_eviction).
//
// Owned by a LazyMetadataManager (one per page). request_stop() stops every read at once and
// waits for nothing: a running tool process is killed, queued reads never start, a read inside a
// call that cannot be stopped runs on without reaching the extractor, and no read writes a cache
// file afterwards. cleanup() stops so, then purges old failures and writes what the cache files
// lack (waiting at most for a cache write that a read had begun to reach its next check).
// Destroying the extractor, or the end of the application, stops it too, recording nothing.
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

    // The lane follows the core count (at least 4): a video's extraction is an ffprobe child
    // process, so the workers mostly wait while the processes use the cores.
    static int default_max_workers();
    static constexpr qint64 PLACEHOLDER_BYTES = 1024; // files below are placeholders
    static constexpr int BATCH_SIZE = 5;

    // `max_workers` sizes the process's lane of metadata reads when this is its first user; every
    // extractor of the process shares that lane.
    explicit AsyncMetadataExtractor(const QString& project_path, int max_workers = default_max_workers(),
                                    QObject* parent = nullptr);
    ~AsyncMetadataExtractor() override;
    Q_DISABLE_COPY_MOVE(AsyncMetadataExtractor)

    QString project_path() const { return m_project_path; }
    // The project's one metadata cache, shared with every other extractor of the project.
    MetadataCacheManager& cache_manager() const { return *m_cache_manager; }
    int max_workers() const;

    // Returns at once. A cache hit calls `callback` and emits metadata_extracted before returning;
    // otherwise the file is extracted on the lane and `callback` (when given, and while `context`,
    // when given, exists) is called on this thread ahead of the signal's receivers. `stamp` is the
    // file's status when the caller has just read it. Nothing after request_stop().
    void extract_metadata_async(const QString& file_path, Callback callback = {}, QObject* context = nullptr,
                                const std::optional<core::FileStamp>& stamp = std::nullopt);
    // Requests the files BATCH_SIZE at a time, one batch per METADATA_BATCH_DELAY, the first on the
    // next turn of the event loop; batch_completed follows one delay after the last batch.
    void extract_batch_async(const QStringList& file_paths, Callback callback = {});

    // Stops every read and write of this extractor and returns at once (see above); no request is
    // taken afterwards.
    void request_stop();
    bool stopped() const { return m_stopped; }
    void cleanup();

    bool is_pending(const QString& path_text) const;
    int pending_count() const;

    // What a read found, handed from its worker to the extractor's thread (in the .cpp).
    struct Outcome;
    // The placeholders this extractor has logged once already, shared with its reads.
    struct SmallFiles;

signals:
    void metadata_extracted(const QString& file_path, const storyboard::MediaMetadata& metadata,
                            const core::FileStamp& stamp);
    void extraction_failed(const QString& file_path, const QString& error);
    void batch_completed();
    // A file of 0 to 1023 bytes ended without an answer.
    void placeholder_skipped(const QString& file_path);

private:
    void process_batch(const QStringList& file_paths, const Callback& callback, int index);
    // Announces a read's outcome on this object's thread; then an eviction may be written.
    void announce(const QString& path_text, const Outcome& outcome, const Callback& callback,
                  const QPointer<QObject>& context, bool with_context);
    // This object's thread: the eviction's write goes to the lane once nothing is in flight and no
    // record was stored for EVICTION_WRITE_QUIET; until then the timer waits for what is left.
    void write_eviction_when_quiet();

    const QString m_project_path;
    std::shared_ptr<MetadataCacheManager> m_cache_manager;
    QThreadPool* m_lane = nullptr; // process-wide, never destroyed

    std::shared_ptr<SmallFiles> m_small_files;

    QSet<QString> m_pending_files; // this object's thread only, like everything below
    bool m_stopped = false;        // no request after request_stop()
    QTimer m_eviction_write_timer; // the wait for a quiet spell before an eviction's write
};

} // namespace storyboard
