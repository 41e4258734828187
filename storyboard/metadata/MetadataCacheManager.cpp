/*
 * Keeps a project's metadata records and its failed extractions in two JSON stores that share one
 * key scheme: path, kind of file, stem and modification time. A lookup asks the failures first,
 * and a recent one hides any record. set() and set_failed() change the store at once but leave it
 * to the store whether the file is due for writing; evictions are written separately, after a
 * quiet time. for_project() lets the pages of a project share one manager, so that they see each
 * other's results.
 */
#include "storyboard/metadata/MetadataCacheManager.h"

#include "core/base/clock.h"
#include "core/base/safe_paths.h"
#include "core/logging/logging_manager.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/media_extensions.h"

#include <QDir>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <chrono>

namespace storyboard
{
namespace
{

constexpr const char* ERROR_MEMBER = "error";
constexpr const char* TIMESTAMP_MEMBER = "timestamp";
constexpr const char* FILE_PATH_MEMBER = "file_path";

void log_line(const QString& message)
{
    core::log_message_with_verbosity_filter(message);
}

// For the times kept in the failure file. The steady_clock used for m_last_store would not do, as
// its values mean nothing in another run.
double now_seconds()
{
    const auto since_epoch = core::clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

// An entry without a usable timestamp counts as time 0 and so as very old: get() is not blocked by
// it, and cleanup_old_failed_entries() removes it.
double failure_time(const core::Json& entry)
{
    if (!entry.is_object()) {
        return 0;
    }
    const auto it = entry.find(TIMESTAMP_MEMBER);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0;
}

// The two stores differ only in load warning, eviction and entry limit. The failure store evicts
// nothing; its entries leave through cleanup_old_failed_entries().
JsonCacheOptions store_options(const char* load_warning, JsonCacheOptions::Eviction eviction, int max_entries)
{
    JsonCacheOptions options;
    options.eviction = eviction;
    options.max_entries = max_entries;
    options.minimum_block = 50;
    options.block_divisor = 5;
    options.indent = 2;
    options.load_warning = QString::fromUtf8(load_warning);
    options.report = log_line;
    return options;
}

// Guards the map returned by managers(), which must be touched only while this is held.
QMutex g_managers_mutex;
QHash<QString, std::weak_ptr<MetadataCacheManager>>& managers()
{
    // Weak pointers, so the map keeps no manager alive: once the last page lets go, the manager is
    // destroyed, and the next for_project() builds a new one over the same files.
    static QHash<QString, std::weak_ptr<MetadataCacheManager>> by_project;
    return by_project;
}

} // namespace

std::shared_ptr<MetadataCacheManager> MetadataCacheManager::for_project(const QString& project_path, int max_entries)
{
    // The canonical form makes different spellings of one folder share a manager. It is worked out
    // before the lock, which keeps file system access out of it.
    const QString key = core::canonical_path(project_path);
    QMutexLocker lock(&g_managers_mutex);
    // An existing manager is returned as it is: the limit given by its first caller stands, and
    // max_entries is ignored here.
    if (std::shared_ptr<MetadataCacheManager> existing = managers().value(key).lock()) {
        return existing;
    }
    // Built while the lock is held, so two callers at once cannot each create a manager for the
    // same project. The other caller waits while the cache files are read. The insert also
    // replaces an expired pointer.
    auto manager = std::make_shared<MetadataCacheManager>(project_path, max_entries);
    managers().insert(key, manager);
    return manager;
}

// The stores are opened from the two path members, which must therefore be declared before them in
// the class: members are initialised in order of declaration, not in the order written here.
MetadataCacheManager::MetadataCacheManager(const QString& project_path, int max_entries)
    : m_project_path(project_path), m_max_entries(max_entries),
      m_cache_file(QDir(project_path).filePath(QStringLiteral("data/metadata_cache.json"))),
      m_failed_cache_file(QDir(project_path).filePath(QStringLiteral("data/failed_metadata_cache.json"))),
      m_cache(JsonCacheStore::open(m_cache_file,
                                   store_options("Warning: Could not load metadata cache: ",
                                                 JsonCacheOptions::Eviction::LeastRecentlyUsedBlock, max_entries))),
      m_failed_cache(JsonCacheStore::open(
          m_failed_cache_file,
          store_options("Warning: Could not load failed metadata cache: ", JsonCacheOptions::Eviction::None, 0)))
{
    // Both files are read now, as a page builds its loader, not at its first lookup.
    m_cache->size();
    m_failed_cache->size();
}

MetadataCacheManager::~MetadataCacheManager() = default;

// The result is part of the cache key, so a changed name or rule here makes existing entries
// unreachable. For images "base_" is tested before "video_", and anywhere in the stem:
// "base_video_1.png" is a "base_image". For videos "base_" plays no part.
QString MetadataCacheManager::determine_file_type(const QString& file_path)
{
    const QString extension = file_extension(file_path).toLower();
    const QString stem = file_stem(file_path).toLower();
    if (IMAGE_EXTENSIONS.contains(extension)) {
        if (stem.contains(QLatin1String("base_"))) {
            return QStringLiteral("base_image");
        }
        return stem.contains(QLatin1String("video_")) ? QStringLiteral("video_workflow") : QStringLiteral("image");
    }
    if (VIDEO_EXTENSIONS.contains(extension)) {
        return stem.contains(QLatin1String("video_")) ? QStringLiteral("video_file") : QStringLiteral("video");
    }
    return QStringLiteral("unknown");
}

QString MetadataCacheManager::generate_cache_key(const QString& file_path) const
{
    return generate_cache_key(file_path, core::stat_file(file_path));
}

QString MetadataCacheManager::generate_cache_key(const QString& file_path, const core::FileStamp& stamp)
{
    // A missing file has no modification time, so all its entries fall under one fixed key per
    // path.
    if (!stamp.exists) {
        return file_path + QStringLiteral("_unknown_no_mtime");
    }
    // With the modification time in the key, a changed file simply misses its old entry, which
    // stays in the store until it is evicted. "a/base_1.png" gives
    // "a/base_1.png_base_image_base_1_" followed by the time.
    return file_path + QLatin1Char('_') + determine_file_type(file_path) + QLatin1Char('_') + file_stem(file_path) +
           QLatin1Char('_') + core::modified_time_text(stamp);
}

std::optional<MediaMetadata> MetadataCacheManager::get(const QString& file_path)
{
    return get(file_path, core::stat_file(file_path));
}

std::optional<MediaMetadata> MetadataCacheManager::get(const QString& file_path, const core::FileStamp& stamp)
{
    const QString key = generate_cache_key(file_path, stamp);
    if (const std::optional<core::Json> failure = m_failed_cache->get(key)) {
        // While the block lasts, the answer is the same as for a file that was never cached. An
        // older failure is not removed here; the lookup just goes on to the records.
        if (now_seconds() - failure_time(*failure) < FAILURE_BLOCK_SECONDS) {
            return std::nullopt;
        }
    }
    if (std::optional<core::Json> record = m_cache->get(key)) {
        return MediaMetadata(std::move(*record));
    }
    return std::nullopt;
}

void MetadataCacheManager::set(const QString& file_path, const MediaMetadata& metadata)
{
    set(file_path, metadata, core::stat_file(file_path));
}

void MetadataCacheManager::set(const QString& file_path, const MediaMetadata& metadata, const core::FileStamp& stamp,
                               const core::CancelCheck& cancelled)
{
    m_cache->put(generate_cache_key(file_path, stamp), metadata.json());
    // Restarts the quiet time that eviction_write_wait() measures. Relaxed order is enough,
    // because only this number is shared and no other data is published through it.
    m_last_store.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    QString error;
    // The error text is passed on by reference, so after_cache_write() sees what the save wrote
    // into it, whatever order the arguments are evaluated in.
    after_cache_write(m_cache->save_when_due(SAVE_EVERY, SAVE_DIVISOR, 0, &error, cancelled), error, cancelled);
}

void MetadataCacheManager::save_cache_after_eviction(const core::CancelCheck& cancelled)
{
    QString error;
    after_cache_write(m_cache->save_evictions(&error, cancelled), error, cancelled);
}

// No value means there is no eviction to write; otherwise the time still to wait, where 0 means
// now.
std::optional<std::chrono::milliseconds> MetadataCacheManager::eviction_write_wait() const
{
    if (!m_cache->evictions_unsaved()) {
        return std::nullopt;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point last(Clock::duration(m_last_store.load(std::memory_order_relaxed)));
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
    // Each set() moves the write further off. If the quiet time were 1000 ms, a store 300 ms ago
    // would leave 700 ms, and one 1500 ms ago would give -500, raised to 0.
    return std::max(std::chrono::milliseconds(0), EVICTION_WRITE_QUIET.get() - since);
}

void MetadataCacheManager::after_cache_write(core::JsonUpdate written, const QString& error,
                                             const core::CancelCheck& cancelled)
{
    // Nothing was written, so the failure file is left alone too. A failed write, by contrast, is
    // logged and the failure file is still tried.
    if (written == core::JsonUpdate::Unchanged) {
        return;
    }
    if (written == core::JsonUpdate::Failed) {
        log_line(QStringLiteral("Warning: Could not save metadata cache: ") + error);
    }
    // With it the failure file, when that lacks something (missing, or its last write failed).
    QString failed_error;
    if (m_failed_cache->save_changes(1, &failed_error, cancelled) == core::JsonUpdate::Failed) {
        log_line(QStringLiteral("Warning: Could not save failed metadata cache: ") + failed_error);
    }
}

void MetadataCacheManager::set_failed(const QString& file_path, const QString& error)
{
    set_failed(file_path, error, core::stat_file(file_path));
}

void MetadataCacheManager::set_failed(const QString& file_path, const QString& error, const core::FileStamp& stamp,
                                      const core::CancelCheck& cancelled)
{
    core::Json entry = core::Json::object();
    entry[ERROR_MEMBER] = core::to_std(error);
    // Of the three members, only this one is read back here, by failure_time().
    entry[TIMESTAMP_MEMBER] = now_seconds();
    entry[FILE_PATH_MEMBER] = core::to_std(file_path);
    // A repeated failure of the same file version replaces the earlier entry, so its blocking time
    // starts again.
    m_failed_cache->put(generate_cache_key(file_path, stamp), entry);
    QString save_error;
    if (m_failed_cache->save_when_due(1, SAVE_DIVISOR, FAILURES_AT_ONCE, &save_error, cancelled) ==
        core::JsonUpdate::Failed) {
        log_line(QStringLiteral("Warning: Could not save failed metadata cache: ") + save_error);
    }
}

void MetadataCacheManager::cleanup_old_failed_entries()
{
    const double cutoff = now_seconds() - FAILURE_KEEP_SECONDS;
    // Strictly older entries go; one exactly at the cutoff stays. The file is rewritten only when
    // something was removed.
    const int removed = m_failed_cache->remove_if(
        [cutoff](const QString&, const core::Json& entry) { return failure_time(entry) < cutoff; });
    if (removed > 0) {
        save_failed_cache();
    }
}

// The two files are saved independently: a failure of the first is logged and does not keep the
// second from being written.
void MetadataCacheManager::save_cache()
{
    QString error;
    if (!m_cache->save(&error)) {
        log_line(QStringLiteral("Warning: Could not save metadata cache: ") + error);
    }
    if (!m_failed_cache->save(&error)) {
        log_line(QStringLiteral("Warning: Could not save failed metadata cache: ") + error);
    }
}

void MetadataCacheManager::save_failed_cache()
{
    QString error;
    if (!m_failed_cache->save(&error)) {
        log_line(QStringLiteral("Warning: Could not save failed metadata cache: ") + error);
    }
}

// Differs from save_cache() in going through save_changes(), which can report that there was
// nothing to write; that result passes without a log line.
void MetadataCacheManager::save_cache_if_changed()
{
    QString error;
    if (m_cache->save_changes(1, &error) == core::JsonUpdate::Failed) {
        log_line(QStringLiteral("Warning: Could not save metadata cache: ") + error);
    }
    if (m_failed_cache->save_changes(1, &error) == core::JsonUpdate::Failed) {
        log_line(QStringLiteral("Warning: Could not save failed metadata cache: ") + error);
    }
}

MetadataCacheStats MetadataCacheManager::get_cache_stats()
{
    MetadataCacheStats stats;
    stats.total_entries = m_cache->size();
    stats.failed_entries = m_failed_cache->size();
    // An estimate of 100 per record, not a measurement: 3 records give 300. Failure entries are
    // not counted in it.
    stats.memory_usage = stats.total_entries * 100;
    return stats;
}

} // namespace storyboard
