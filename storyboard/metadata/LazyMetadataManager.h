#pragma once

#include "core/base/cancel_check.h"
#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

// The front of the metadata loader for one storyboard page: a card hands it a media file and a
// callback, and it answers with the file's media metadata record without ever opening the file on
// the GUI thread. It answers at once from its memory, from the project's metadata cache, or with
// the empty metadata record for a missing or empty file; otherwise it parks the callback, has its
// extractor read the file on the worker pool and answers when the extractor announces the result
// (or the empty record after a failure or for a placeholder of under 1024 bytes).
//
// The memory is keyed by the path text and the file's version (size and modification time, one
// status read per request), so a replaced file is read again; empty records are never remembered.
// Path texts are compared as given: build them with core::media_file_path() so that a gallery card
// and the section pre-warming name a file alike and it is extracted once.
//
//     m_lazy_metadata = std::make_unique<storyboard::LazyMetadataManager>(project_path);
//     m_lazy_metadata->get_metadata(core::media_file_path(project_path, take.file_path),
//         [label](const QString&, const storyboard::MediaMetadata& record) { ... }, label);
//     m_lazy_metadata->start_idle_prewarming(section, 200, 1000);   // after each build of the cards
//     m_lazy_metadata->cleanup();                                    // when the page closes
//
// Each page builds its own manager (and with it its own extractor and worker pool) over the
// project's one metadata cache. GUI thread only; callbacks run on the GUI thread and are dropped
// once their context object is gone.
namespace storyboard
{

class AsyncMetadataExtractor;

// How long after a page's build its section is pre-warmed, unless the page names its own wait
// (tests shorten it).
inline constinit core::Delay DEFAULT_PREWARM_DELAY{std::chrono::milliseconds(2000)};

class LazyMetadataManager final
{
public:
    using Callback = std::function<void(const QString& path_text, const MediaMetadata& metadata)>;

    static constexpr int DEFAULT_PREWARM_FILES = 100;

    explicit LazyMetadataManager(const QString& project_path);
    ~LazyMetadataManager();
    Q_DISABLE_COPY_MOVE(LazyMetadataManager)

    QString project_path() const { return m_project_path; }
    AsyncMetadataExtractor& extractor() const { return *m_extractor; }

    // Answers through `callback`, inside the call when it can. With a `context`, an answer that
    // comes later is dropped once the context is gone. A callback that throws inside the call
    // passes its failure to the caller; one that throws later is logged.
    void get_metadata(const QString& file_path, Callback callback, QObject* context = nullptr);
    // Has the files extracted without callbacks: "high" (exactly) requests them all now, any
    // other priority feeds them to the extractor's throttled batches.
    void preload_metadata(const QStringList& file_paths, const QString& priority = QStringLiteral("low"));
    // Stops this page's extractor and its pre-warming at once, waiting for nothing
    // (AsyncMetadataExtractor::request_stop).
    void request_stop();
    // Stops so, then writes what the cache files lack. The last call.
    void cleanup();

    // ---- section pre-warming ----

    // After `delay_ms` (DEFAULT_PREWARM_DELAY when none is given), pre-warms the section (each call
    // arms its own single-shot timer).
    void start_idle_prewarming(const QString& section_filter = QString(), int max_files = DEFAULT_PREWARM_FILES,
                               std::optional<int> delay_ms = std::nullopt);
    // Collects the section's media files on a worker and hands them to the low-priority pre-load;
    // failures are logged, never passed on.
    void prewarm_cache_for_section(const QString& section_filter = QString(), int max_files = DEFAULT_PREWARM_FILES);
    // The non-empty image, then video files directly in media/<shot_id>/ of the section's shots in
    // storyboard order, at most `max_files`. A null, empty or "All Sections" filter takes every
    // shot. Reads the database and the folders, asking `cancelled` before each shot's folder (what
    // was found so far is returned); any thread; never throws.
    static QStringList get_media_files_for_section(const QString& project_path, const QString& section_filter,
                                                   int max_files, const core::CancelCheck& cancelled = {});

    // ---- state ----

    // Whether the memory answers this path text for the file as it is now.
    bool remembers(const QString& path_text) const;
    int memory_size() const { return static_cast<int>(m_metadata_cache.size()); }
    int waiting_callbacks(const QString& path_text) const;

private:
    struct Known
    {
        core::FileStamp stamp;
        MediaMetadata metadata;
    };
    struct Waiting
    {
        Callback callback;
        QPointer<QObject> context;
        bool with_context = false;
    };

    void setup_signals();
    void on_metadata_extracted(const QString& file_path_str, const MediaMetadata& metadata,
                               const core::FileStamp& stamp);
    void on_extraction_failed(const QString& file_path_str, const QString& error);
    void on_placeholder_skipped(const QString& file_path_str);
    // Calls and forgets the callbacks waiting for the path text.
    void answer_waiting(const QString& path_text, const MediaMetadata& metadata);
    void hand_over_prewarm(const QStringList& files, const QString& section_filter);

    const QString m_project_path;
    std::unique_ptr<AsyncMetadataExtractor> m_extractor;
    QHash<QString, Known> m_metadata_cache;
    QHash<QString, std::vector<Waiting>> m_pending_callbacks;
};

} // namespace storyboard
