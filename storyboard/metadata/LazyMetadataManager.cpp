/*
 * Answers metadata requests from three sources in turn: a map in memory, the project's cache, and
 * last an asynchronous extraction. A request that has to wait is parked under its path text; the
 * extractor's three signals all end in answer_waiting(), which empties that path's list. The stamp
 * delivered with a result is stored beside it, and a remembered record counts only while its stamp
 * equals the file's present one. Neither map has a lock, so requests and announcements must stay
 * on the GUI thread.
 */
#include "storyboard/metadata/LazyMetadataManager.h"

#include "core/base/error_text.h"
#include "core/logging/logging_manager.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/MetadataCacheManager.h"

#include <QObject>

#include <exception>

namespace storyboard
{
namespace
{

void log_line(const QString& message)
{
    core::log_message_with_verbosity_filter(message);
}

} // namespace

LazyMetadataManager::LazyMetadataManager(const QString& project_path)
    : m_project_path(project_path), m_extractor(std::make_unique<AsyncMetadataExtractor>(project_path))
{
    setup_signals();
}

// Defined here, where AsyncMetadataExtractor is a complete type: the header only declares it, and
// the unique_ptr needs the full type to delete it.
LazyMetadataManager::~LazyMetadataManager() = default;

void LazyMetadataManager::setup_signals()
{
    // The extractor lives on the GUI thread, so announcements from its workers arrive queued there,
    // and die with it (and with this manager) when the page goes.
    AsyncMetadataExtractor* extractor = m_extractor.get();
    // This class is no QObject, so the extractor doubles as the context object that decides on
    // which thread the lambdas run.
    QObject::connect(extractor, &AsyncMetadataExtractor::metadata_extracted, extractor,
                     [this](const QString& path, const MediaMetadata& metadata, const core::FileStamp& stamp) {
                         on_metadata_extracted(path, metadata, stamp);
                     });
    QObject::connect(extractor, &AsyncMetadataExtractor::extraction_failed, extractor,
                     [this](const QString& path, const QString& error) { on_extraction_failed(path, error); });
    QObject::connect(extractor, &AsyncMetadataExtractor::placeholder_skipped, extractor,
                     [this](const QString& path) { on_placeholder_skipped(path); });
}

bool LazyMetadataManager::remembers(const QString& path_text) const
{
    const auto it = m_metadata_cache.constFind(path_text);
    // The file is looked at only when the path is known; an unknown path costs no disk access.
    return it != m_metadata_cache.constEnd() && it->stamp == core::stat_file(path_text);
}

int LazyMetadataManager::waiting_callbacks(const QString& path_text) const
{
    const auto it = m_pending_callbacks.constFind(path_text);
    // Includes entries whose context has already gone, since those are dropped only when the path
    // is answered.
    return it == m_pending_callbacks.constEnd() ? 0 : static_cast<int>(it->size());
}

void LazyMetadataManager::get_metadata(const QString& file_path, Callback callback, QObject* context)
{
    const QString& path_text = file_path;
    // One stamp serves every step below, so a file replaced during the call is not compared as one
    // version and requested as another.
    const core::FileStamp stamp = core::stat_file(file_path);
    // Missing or empty: the empty record, never remembered, so the file is read once it has content.
    if (!stamp.exists || stamp.size == 0) {
        callback(path_text, MediaMetadata::empty_record());
        return;
    }
    if (const auto known = m_metadata_cache.constFind(path_text);
        known != m_metadata_cache.constEnd() && known->stamp == stamp) {
        callback(path_text, known->metadata);
        return;
    }
    // A blank record in the cache is not taken as an answer; the file goes on to the extractor.
    if (const std::optional<MediaMetadata> cached = m_extractor->cache_manager().get(file_path, stamp);
        cached && !cached->is_blank()) {
        // Copied into memory, so the next request for the same version stops one step earlier.
        m_metadata_cache.insert(path_text, Known{stamp, *cached});
        callback(path_text, *cached);
        return;
    }
    // Parked before the extraction is requested, so the callback is in place whenever the
    // announcement comes. The last member records whether a context was given, because a null
    // QPointer alone could mean "none given" or "destroyed since". Requests for one path share a
    // list.
    m_pending_callbacks[path_text].push_back(
        Waiting{std::move(callback), QPointer<QObject>(context), context != nullptr});
    m_extractor->extract_metadata_async(file_path, {}, nullptr, stamp);
}

void LazyMetadataManager::preload_metadata(const QStringList& file_paths, const QString& priority)
{
    if (priority == QLatin1String("high")) {
        for (const QString& file_path : file_paths) {
            m_extractor->extract_metadata_async(file_path);
        }
        return;
    }
    m_extractor->extract_batch_async(file_paths);
}

void LazyMetadataManager::request_stop()
{
    // The pre-warming's walk delivers to the extractor: it is cancelled with the extractor's reads.
    m_extractor->request_stop();
}

void LazyMetadataManager::cleanup()
{
    m_extractor->cleanup();
}

// The common end of all three outcomes. A pre-loaded file that nobody waits for has no entry, so
// take() gives an empty list and nothing is called.
void LazyMetadataManager::answer_waiting(const QString& path_text, const MediaMetadata& metadata)
{
    // Taken out first: a callback may ask for the same file again.
    const std::vector<Waiting> waiting = m_pending_callbacks.take(path_text);
    for (const Waiting& entry : waiting) {
        if (entry.with_context && !entry.context) {
            continue;
        }
        // Caught per entry, so that one throwing callback neither keeps the others from their
        // answer nor lets an exception out into Qt's event delivery.
        try {
            entry.callback(path_text, metadata);
        } catch (const std::exception& e) {
            log_line(QStringLiteral("Error in metadata callback for %1: %2").arg(path_text, core::error_text(e)));
        } catch (...) {
            log_line(QStringLiteral("Error in metadata callback for %1: unknown error").arg(path_text));
        }
    }
}

void LazyMetadataManager::on_metadata_extracted(const QString& file_path_str, const MediaMetadata& metadata,
                                                const core::FileStamp& stamp)
{
    // Remembered before the callbacks run, so one that asks again for the unchanged file is
    // answered from memory.
    m_metadata_cache.insert(file_path_str, Known{stamp, metadata});
    answer_waiting(file_path_str, metadata);
}

void LazyMetadataManager::on_extraction_failed(const QString& file_path_str, const QString& error)
{
    log_line(QStringLiteral("Failed to extract metadata for %1: %2").arg(file_path_str, error));
    // The empty record is handed out but not stored, so a later request tries the cache and the
    // extractor again.
    answer_waiting(file_path_str, MediaMetadata::empty_record());
}

void LazyMetadataManager::on_placeholder_skipped(const QString& file_path_str)
{
    answer_waiting(file_path_str, MediaMetadata::empty_record());
}

} // namespace storyboard
