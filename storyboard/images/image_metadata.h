#pragma once

#include "core/base/json_file.h"
#include "storyboard/metadata/JsonCacheStore.h"

#include <QSize>
#include <QString>

#include <optional>

// The cached width and height of an image: the gallery's cards, the image takes dialog's tiles and
// the image metadata viewer ask it. Answers come from image_metadata_cache.json, keyed by the
// image's path text and modification time, or from the image's header (no pixel is decoded), and a
// header read is stored for the next lookup.
//
//     if (const std::optional<core::Json> size = get_image_info_with_fallback(path, true, project_path)) {
//         if (const std::optional<QSize> dimensions = image_dimensions(*size)) { ... }
//     }
//
// The cache file is <project>/data/image_metadata_cache.json when a project folder is given,
// otherwise image_metadata_cache.json beside the program. It holds at most 100 entries: past the
// bound the entries stored first go. The process keeps one store per file in memory (read again
// when the file changes or is deleted, as the viewer's Clear Cache does), writes it atomically,
// and a file that cannot be read is reported once and replaced by the next save.
//
// A caller that looks up many images at once (a page of cards) passes CacheWrite::Deferred: the
// header reads are stored in memory and save_deferred_image_cache() writes the file once for the
// whole batch (CacheWrite is the media caches' common choice, in JsonCacheStore.h).
//
// Thread-safe; the callers run on the GUI thread.
namespace storyboard
{

inline constexpr const char* IMAGE_CACHE_FILE_NAME = "image_metadata_cache.json";
inline constexpr int IMAGE_CACHE_MAX_ENTRIES = 100;

// The cache file for a project folder (empty: the program's folder). Creates nothing.
QString image_cache_file(const QString& project_path);

// The size record {"width", "height"}, or a stored entry as it was stored; no value when nothing
// exists at the path or the image cannot be read. `use_cache` false reads the image and touches no
// cache file or folder.
std::optional<core::Json> get_image_info_with_fallback(const QString& image_path, bool use_cache = true,
                                                       const QString& project_path = QString(),
                                                       CacheWrite write = CacheWrite::Now);

// Writes the project's cache file when deferred lookups stored entries that no save has written
// yet; otherwise touches nothing. Failures print "Error saving to cache: <error>".
void save_deferred_image_cache(const QString& project_path);

// The width and height read from the image's header; no value for anything that is not a readable
// image (a missing or 0-byte file included, and a file that fails core::check_image_file, whose
// refusal is remembered in memory until the file changes and never stored in the cache file).
// Prints nothing.
std::optional<core::Json> get_image_info_direct(const QString& image_path);

// Stores the record under the key and saves the file; failures print "Error saving to cache: <error>".
// An empty `cache_file` stores nothing.
void save_to_cache(const QString& cache_file, const QString& cache_key, const core::Json& data);

// The integer width and height of a size record, when it holds both.
std::optional<QSize> image_dimensions(const core::Json& record);

} // namespace storyboard
