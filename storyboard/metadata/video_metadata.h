#pragma once

#include "core/base/cancel_check.h"
#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "core/base/json_file.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QString>

#include <memory>
#include <optional>

// The video metadata lookup: for one video file its frame size, frame rate, duration and codec,
// as the Videos tab's cards, the video takes dialog and the video metadata dialog show them.
//
//     if (const std::optional<storyboard::MediaMetadata> info =
//             storyboard::get_video_info_with_fallback(path, true, project_path)) {
//         info->integer("width"); info->number("fps"); info->text("duration_formatted");
//     }
//
// Missing files and placeholders (0 to 1023 bytes) give no record. Otherwise the answer comes
// from the cache file video_metadata_cache.json (in the project's data folder, or in the
// application folder without a project) when it holds the file under its path and modification
// time, and else from the first of three readers that gives one:
//   ffprobe     its JSON report: duration, duration_formatted, width, height, fps, codec (always
//               the first five, 0 or "00:00:00" where a value could not be read)
//   ffmpeg      its report on the error stream: only the keys its lines carry, never codec
//   file facts  width 0, height 0, fps 0.0, duration 0, "00:00:00", file_size, modified_time
//               and codec by the extension (".mp4" h264, ".mov" prores, ".avi" mpeg4)
// The records of the tools are stored in the cache; a file-facts record is answered but never
// stored, so the video is read properly once a tool is there. The record has no "type" key (it
// is not the loader's media metadata record), keeps its keys in the order they were set, and
// its duration_formatted writes hours unpadded with whole days first ("0:01:05",
// "1 day, 0:00:00"). Cached records come back exactly as stored.
//
// A caller that looks up many videos (the Videos tab's cards) passes CacheWrite::Deferred: the
// records are stored in memory and the file is written once per VIDEO_METADATA_SAVE_EVERY of them
// and by save_deferred_video_metadata_cache() as the caller stops.
//
// Every message is a console line. Any thread: the cache is one store per file for the whole
// process (JsonCacheStore), read once, guarded by its mutex and written atomically; the tools,
// found on PATH or beside the program (core::find_program), run as child processes by absolute
// path, the video given as an absolute "file:" input, with 30 seconds each, and block the calling
// thread meanwhile: callers on the GUI thread run the lookup on a worker.
namespace storyboard
{

// Keys the metadata worker adds to a record (the lookup's own keys are in metadata_key).
namespace video_metadata_key
{
inline constexpr const char* FILE_PATH = "file_path";
inline constexpr const char* FILE_NAME = "file_name";
inline constexpr const char* FILE_EXTENSION = "file_extension";
} // namespace video_metadata_key

inline constexpr const char* VIDEO_METADATA_CACHE_FILE = "video_metadata_cache.json";
// Generous, so that every video of a large project stays cached: revisiting a page never runs a
// tool again for a video already read.
inline constexpr int VIDEO_METADATA_CACHE_MAX_ENTRIES = 100000;
// Deferred records are written together once this many wait (a page of cards).
inline constexpr int VIDEO_METADATA_SAVE_EVERY = 50;
// Files below this size are placeholders, never given to a reader.
inline constexpr qint64 VIDEO_FILE_MIN_BYTES = 1024;
// How long each tool may run before it is killed.
inline constinit core::Delay VIDEO_TOOL_TIMEOUT{std::chrono::milliseconds(30000)};

// The record of `video_path`, or none (see above). `cancelled` answering true kills a running
// tool and ends the lookup without a record; it never reads as an answer, and writes no cache file.
// `write` says when a record read by a tool reaches the cache file. Never throws.
std::optional<MediaMetadata> get_video_info_with_fallback(const QString& video_path, bool use_cache = true,
                                                          const QString& project_path = QString(),
                                                          const core::CancelCheck& cancelled = {},
                                                          CacheWrite write = CacheWrite::Now);

// The three readers, each a record or none after its own console line. Never throw.
std::optional<MediaMetadata> get_video_info_ffprobe(const QString& video_path, const core::CancelCheck& cancelled = {});
std::optional<MediaMetadata> get_video_info_ffmpeg(const QString& video_path, const core::CancelCheck& cancelled = {});
std::optional<MediaMetadata> get_video_info_file_metadata(const QString& video_path);

// The cache file of a lookup: "<project>/data/video_metadata_cache.json", or the application
// folder's video_metadata_cache.json for an empty project path.
QString video_metadata_cache_file(const QString& project_path);
// "<path>_<modification time as UTC ISO 8601 with microseconds when not zero and Z>", the path
// as the caller wrote it in the platform's separators.
QString video_metadata_cache_key(const QString& video_path, const core::FileStamp& stamp);
// The process's store of a cache file (opened once, kept for the rest of the process).
std::shared_ptr<JsonCacheStore> video_metadata_cache_store(const QString& cache_file);
// Stores `data` under `cache_key` in the cache file (the entries inserted first go beyond
// VIDEO_METADATA_CACHE_MAX_ENTRIES) and writes the file, at once or, Deferred, when
// VIDEO_METADATA_SAVE_EVERY records wait; "Error saving to cache: <error>" when it could not.
// Nothing for an empty `cache_file`. A write that `cancelled` stops leaves the file to its owner's
// own save (JsonCacheStore.h).
void save_to_cache(const QString& cache_file, const QString& cache_key, const MediaMetadata& data,
                   CacheWrite write = CacheWrite::Now, const core::CancelCheck& cancelled = {});
// Writes the project's cache file when it lacks records stored by deferred lookups; touches
// nothing when no lookup of this process used that file. Failures print "Error saving to cache:
// <error>".
void save_deferred_video_metadata_cache(const QString& project_path);

namespace video_metadata
{

// The text of n >= 0 whole seconds: "0:01:05", "23:59:59", "1 day, 0:00:00", "2 days, 7:33:20".
QString duration_text(qint64 whole_seconds);
// The duration text of the whole seconds of `seconds` (65.9 gives "0:01:05"); "00:00:00" when
// there is none, it is not above 0, not finite or beyond 999999999 days.
QString format_duration(std::optional<double> seconds);

// The record of an ffprobe JSON report, printing what could not be read (the reader's own lines);
// throws std::runtime_error when the report is not of an ffprobe report's form.
MediaMetadata read_ffprobe_report(const core::Json& report);
// The record of ffmpeg's error-stream report (ffmpeg_report.h), printing what could not be read;
// none when no line gave a value.
std::optional<MediaMetadata> read_ffmpeg_report(const QString& error_text);

} // namespace video_metadata

} // namespace storyboard
