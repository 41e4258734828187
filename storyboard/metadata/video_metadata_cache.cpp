// The video metadata cache: one JsonCacheStore per cache file for the whole process, bounded to
// VIDEO_METADATA_CACHE_MAX_ENTRIES entries by dropping the entries inserted first, written at once
// or in batches, an unparsable file replaced at the next save after being kept as "<file>.bak".

#include "storyboard/metadata/video_metadata.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/safe_paths.h"
#include "storyboard/metadata/JsonCacheStore.h"

#include <QDir>
#include <QHash>
#include <QMutex>

namespace storyboard
{
namespace
{

JsonCacheOptions cache_options()
{
    JsonCacheOptions options;
    options.eviction = JsonCacheOptions::Eviction::FirstInserted;
    options.max_entries = VIDEO_METADATA_CACHE_MAX_ENTRIES;
    options.backup_unreadable = true;
    options.indent = 2;
    options.load_warning = QStringLiteral("Error reading cache: ");
    options.report = [](const QString& line) { core::console(line); };
    return options;
}

// The stores stay open for the rest of the process, so each file is read once, not at every
// lookup (the store reads it again only when it changed on disk). The map is never destroyed: a
// store that outlived the store registry at exit would reach into it.
QMutex g_stores_mutex;
QHash<QString, std::shared_ptr<JsonCacheStore>>& stores()
{
    static auto* open = new QHash<QString, std::shared_ptr<JsonCacheStore>>();
    return *open;
}

} // namespace

QString video_metadata_cache_file(const QString& project_path)
{
    if (project_path.isEmpty()) {
        return core::app_file(QString::fromLatin1(VIDEO_METADATA_CACHE_FILE));
    }
    return QDir(project_path).filePath(QStringLiteral("data/") + QString::fromLatin1(VIDEO_METADATA_CACHE_FILE));
}

QString video_metadata_cache_key(const QString& video_path, const core::FileStamp& stamp)
{
    return QDir::toNativeSeparators(video_path) + QLatin1Char('_') + core::modified_time_text(stamp);
}

std::shared_ptr<JsonCacheStore> video_metadata_cache_store(const QString& cache_file)
{
    const QString key = core::canonical_path(cache_file);
    QMutexLocker lock(&g_stores_mutex);
    std::shared_ptr<JsonCacheStore>& store = stores()[key];
    if (!store) {
        store = JsonCacheStore::open(cache_file, cache_options());
    }
    return store;
}

void save_to_cache(const QString& cache_file, const QString& cache_key, const MediaMetadata& data, CacheWrite write,
                   const core::CancelCheck& cancelled)
{
    if (cache_file.isEmpty()) {
        return;
    }
    const std::shared_ptr<JsonCacheStore> store = video_metadata_cache_store(cache_file);
    store->put(cache_key, data.json());
    QString error;
    const bool saved = write == CacheWrite::Now ? store->save(&error, cancelled)
                                                : store->save_changes(VIDEO_METADATA_SAVE_EVERY, &error, cancelled) !=
                                                      core::JsonUpdate::Failed;
    if (!saved) {
        core::console(QStringLiteral("Error saving to cache: ") + error);
    }
}

void save_deferred_video_metadata_cache(const QString& project_path)
{
    const QString cache_file = video_metadata_cache_file(project_path);
    std::shared_ptr<JsonCacheStore> store;
    {
        QMutexLocker lock(&g_stores_mutex);
        store = stores().value(core::canonical_path(cache_file));
    }
    if (!store) {
        return; // never opened: no lookup stored anything
    }
    QString error;
    if (store->save_changes(1, &error) == core::JsonUpdate::Failed) {
        core::console(QStringLiteral("Error saving to cache: ") + error);
    }
}

} // namespace storyboard
