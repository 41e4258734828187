/*
 * Answers an image's width and height from a JSON cache file when it can, and from the image's
 * header otherwise. A lookup stamps the file, builds a key from its path and modification time,
 * asks the store shared for that cache file, and on a miss reads the header and puts the record in
 * the store. The record is then saved at once, or the store is marked unsaved until
 * save_deferred_image_cache runs for the same project. The stores and the marks are process-wide,
 * behind one mutex.
 */
#include "storyboard/images/image_metadata.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/file_stamp.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "storyboard/metadata/JsonCacheStore.h"

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>

#include <memory>

namespace storyboard
{
namespace
{

constexpr const char* WIDTH = "width";
constexpr const char* HEIGHT = "height";

JsonCacheOptions cache_options()
{
    JsonCacheOptions options;
    options.eviction = JsonCacheOptions::Eviction::FirstInserted;
    options.max_entries = IMAGE_CACHE_MAX_ENTRIES;
    options.indent = 2;
    options.load_warning = QStringLiteral("Error reading cache: ");
    options.report = [](const QString& line) { core::console(line); };
    return options;
}

// The mutex guards the map and the set alone: it is released before a store is read, filled or
// saved, so a slow write of one cache file does not hold it.
struct OpenStores
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<JsonCacheStore>> stores;
    // Holds JsonCacheStore::file_path() values, not the keys of `stores`.
    QSet<QString> unsaved; // stores holding deferred entries no save has written
};

// The stores stay open for the process's life, so their memory answers the lookups; each still
// reads its file again when the file has changed or gone. Never destroyed: at exit the store
// registry may already be gone.
OpenStores& open_stores()
{
    static auto* kept = new OpenStores();
    return *kept;
}

std::shared_ptr<JsonCacheStore> store_for(const QString& cache_file)
{
    OpenStores& open = open_stores();
    // The canonical path lets different spellings of one cache file share a store; two stores on
    // one file could each lack the other's entries.
    const QString key = core::canonical_path(cache_file);
    QMutexLocker lock(&open.mutex);
    std::shared_ptr<JsonCacheStore>& store = open.stores[key];
    if (!store) {
        store = JsonCacheStore::open(cache_file, cache_options());
    }
    return store;
}

// Records whether the store holds entries that its file lacks.
void mark_unsaved(const std::shared_ptr<JsonCacheStore>& store, bool unsaved)
{
    OpenStores& open = open_stores();
    QMutexLocker lock(&open.mutex);
    if (unsaved) {
        open.unsaved.insert(store->file_path());
    } else {
        open.unsaved.remove(store->file_path());
    }
}

// Clears the mark and tells whether it was set in one locked step, so of two concurrent calls only
// one gets true and writes the file.
bool take_unsaved(const std::shared_ptr<JsonCacheStore>& store)
{
    OpenStores& open = open_stores();
    QMutexLocker lock(&open.mutex);
    return open.unsaved.remove(store->file_path());
}

void save_store(const std::shared_ptr<JsonCacheStore>& store)
{
    // Cleared before the save, not after: an entry deferred by another thread during the write
    // sets the mark again, and a later clearing would wipe that out.
    mark_unsaved(store, false);
    QString error;
    if (!store->save(&error)) {
        core::console(QStringLiteral("Error saving to cache: ") + error);
    }
}

bool has_size_members(const core::Json& value)
{
    return value.is_object() && value.contains(WIDTH) && value.contains(HEIGHT);
}

} // namespace

QString image_cache_file(const QString& project_path)
{
    if (project_path.isEmpty()) {
        return QDir(core::application_dir()).filePath(QString::fromLatin1(IMAGE_CACHE_FILE_NAME));
    }
    return QDir(project_path).filePath(QStringLiteral("data/") + QString::fromLatin1(IMAGE_CACHE_FILE_NAME));
}

std::optional<core::Json> get_image_info_with_fallback(const QString& image_path, bool use_cache,
                                                       const QString& project_path, CacheWrite write)
{
    const core::FileStamp stamp = core::stat_file(image_path);
    if (!stamp.exists) {
        return std::nullopt;
    }
    QString cache_key;
    QString cache_file;
    if (use_cache) {
        if (stamp.error.isEmpty()) {
            // A changed modification time gives a new key, so the size stored for the old file no
            // longer matches. Without a usable time the key stays empty, and both the lookup and
            // the storing below are skipped.
            cache_key = image_path + QStringLiteral("_") + core::modified_time_text(stamp);
        } else {
            core::console(QStringLiteral("Error reading cache: ") + stamp.error);
        }
        cache_file = image_cache_file(project_path);
        if (!project_path.isEmpty() && !QDir().mkpath(QDir(project_path).filePath(QStringLiteral("data")))) {
            core::console(QStringLiteral("Error reading cache: Cannot create folder '%1'")
                              .arg(QDir::toNativeSeparators(QDir(project_path).filePath(QStringLiteral("data")))));
        }
        if (!cache_key.isEmpty()) {
            const std::optional<core::Json> hit = store_for(cache_file)->get(cache_key);
            // An entry lacking either member counts as a miss, and the record read below is put
            // under the same key.
            if (hit && has_size_members(*hit)) {
                core::console(QStringLiteral("Using cached metadata for ") + image_path);
                return *hit;
            }
        }
    }
    std::optional<core::Json> record = get_image_info_direct(image_path);
    if (!record) {
        return std::nullopt;
    }
    if (use_cache && !cache_key.isEmpty()) {
        if (write == CacheWrite::Deferred) {
            const std::shared_ptr<JsonCacheStore> store = store_for(cache_file);
            store->put(cache_key, *record);
            // Marked after the put: were the order reversed, a save in between could clear the
            // mark without having the entry to write.
            mark_unsaved(store, true);
        } else {
            save_to_cache(cache_file, cache_key, *record);
        }
    }
    return record;
}

std::optional<core::Json> get_image_info_direct(const QString& image_path)
{
    // A named pipe or a device is never opened; a PNG's size comes from the header its check read, so
    // the image library sees only files of other formats.
    const core::ImageFileCheck check = core::check_image_file(image_path);
    if (!check.readable) {
        return std::nullopt;
    }
    QSize size;
    if (check.png) {
        size = QSize(check.png->width, check.png->height);
    } else if (const QByteArray format = core::shown_picture_format(image_path); !format.isEmpty()) {
        // Only the reader of a format the program shows reads the header, never another that the
        // image library would pick by the file's content.
        QImageReader reader(image_path, format);
        reader.setAutoDetectImageFormat(false);
        size = reader.size();
    }
    // A default QSize is -1 x -1 and so invalid, which covers a format that is not shown as well
    // as a reader that cannot tell the size.
    if (!size.isValid()) {
        return std::nullopt;
    }
    core::Json record = core::Json::object();
    record[WIDTH] = size.width();
    record[HEIGHT] = size.height();
    return record;
}

void save_to_cache(const QString& cache_file, const QString& cache_key, const core::Json& data)
{
    if (cache_file.isEmpty()) {
        return;
    }
    const std::shared_ptr<JsonCacheStore> store = store_for(cache_file);
    store->put(cache_key, data);
    save_store(store);
}

void save_deferred_image_cache(const QString& project_path)
{
    const std::shared_ptr<JsonCacheStore> store = store_for(image_cache_file(project_path));
    if (take_unsaved(store)) {
        save_store(store);
    }
}

std::optional<QSize> image_dimensions(const core::Json& record)
{
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto width = record.find(WIDTH);
    const auto height = record.find(HEIGHT);
    // A stored entry may hold other types under these names: 1920 passes, while "1920" and 1920.5
    // give no value.
    if (width == record.end() || height == record.end() || !width->is_number_integer() ||
        !height->is_number_integer()) {
        return std::nullopt;
    }
    return QSize(width->get<int>(), height->get<int>());
}

} // namespace storyboard
