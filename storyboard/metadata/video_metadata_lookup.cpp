// The video metadata lookup: the placeholder checks, the cache, the three readers in turn, and
// the file-facts reader and duration texts it relies on.

#include "storyboard/metadata/video_metadata.h"

#include "core/base/console.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/media_extensions.h"

#include <QDir>

#include <cmath>
#include <exception>
#include <memory>

namespace storyboard
{

namespace
{

namespace key = metadata_key;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A cached entry answers only with the four values every caller reads.
bool is_hit(const core::Json& entry)
{
    // Only the presence of the four keys counts, so an entry with a width of 0 still answers. An
    // entry without "fps", say from an ffmpeg report that had no rate, is a miss: the readers run
    // again and store their record under the same key.
    return entry.is_object() && entry.contains(key::WIDTH) && entry.contains(key::HEIGHT) && entry.contains(key::FPS) &&
           entry.contains(key::DURATION);
}

// A guess from the file name alone, since this is used when neither tool has read the file. The
// extension is compared in lower case with its dot, so "CLIP.MP4" gives "h264".
QString codec_for_extension(const QString& video_path)
{
    const QString extension = file_extension(video_path).toLower();
    if (extension == QLatin1String(".mp4")) {
        return QStringLiteral("h264");
    }
    if (extension == QLatin1String(".mov")) {
        return QStringLiteral("prores");
    }
    if (extension == QLatin1String(".avi")) {
        return QStringLiteral("mpeg4");
    }
    return QStringLiteral("unknown");
}

// Whether the file may be given to the readers; prints why not where a caller should know.
bool passes_size_checks(const QString& video_path, const core::FileStamp& stamp)
{
    // A file that is simply missing is refused without a console line. A failed status check can
    // also leave `exists` false, so the error text has to be empty before the file counts as
    // missing.
    if (!stamp.exists && stamp.error.isEmpty()) {
        return false;
    }
    // This comes before the size checks because the size means nothing for a folder or after a
    // failed status check.
    if (!stamp.error.isEmpty() || !stamp.is_file) {
        core::console(QStringLiteral("Error checking video file size for %1: %2")
                          .arg(shown(video_path), stamp.error.isEmpty() ? QStringLiteral("not a file") : stamp.error));
        return false;
    }
    // Zero is also below the minimum, so it must be tested first to get its own message.
    if (stamp.size == 0) {
        core::console(QStringLiteral("Video file is empty (0 bytes): ") + shown(video_path));
        return false;
    }
    // A file of exactly VIDEO_FILE_MIN_BYTES passes.
    if (stamp.size < VIDEO_FILE_MIN_BYTES) {
        core::console(QStringLiteral("Video file is very small (%1 bytes), likely a placeholder: %2")
                          .arg(stamp.size)
                          .arg(shown(video_path)));
        return false;
    }
    return true;
}

// Where a record read later is to be saved. An empty key means the cache is not in use for this
// lookup, and nothing is saved.
struct CacheSlot
{
    QString file;
    QString key;
};

// Builds the cache key and file and answers a hit; the slot stays filled as far as it got.
std::optional<MediaMetadata> read_cache(const QString& video_path, const core::FileStamp& stamp,
                                        const QString& project_path, CacheSlot& slot)
{
    // The slot is filled before anything can fail, so a miss or a folder error below still leaves
    // the caller a place to save to. The key carries the modification time: once the file changes,
    // its old entry no longer matches.
    slot.key = video_metadata_cache_key(video_path, stamp);
    slot.file = video_metadata_cache_file(project_path);
    if (!project_path.isEmpty()) {
        // The project's cache file lies in this folder; without a project the application's own
        // file is used and no folder is made. A failure here counts as a miss, and the lookup goes
        // on to the readers.
        const QString data = QDir(project_path).filePath(QStringLiteral("data"));
        if (!QDir().mkpath(data)) {
            core::console(QStringLiteral("Error reading cache: could not create the folder ") + shown(data));
            return std::nullopt;
        }
    }
    std::optional<core::Json> entry = video_metadata_cache_store(slot.file)->get(slot.key);
    if (!entry || !is_hit(*entry)) {
        return std::nullopt;
    }
    core::console(QStringLiteral("Using cached metadata for ") + shown(video_path));
    return MediaMetadata(std::move(*entry));
}

} // namespace

std::optional<MediaMetadata> get_video_info_with_fallback(const QString& video_path, bool use_cache,
                                                          const QString& project_path,
                                                          const core::CancelCheck& cancelled, CacheWrite write)
{
    // Taken once, before any tool runs, and used for the cache key. If the video is rewritten
    // while a reader is busy, the record is stored under the old time and the next lookup misses
    // it.
    const core::FileStamp stamp = core::stat_file(video_path);
    if (!passes_size_checks(video_path, stamp)) {
        return std::nullopt;
    }
    // Stays empty when `use_cache` is false, which also keeps `answer` from saving.
    CacheSlot cache;
    if (use_cache) {
        if (std::optional<MediaMetadata> hit = read_cache(video_path, stamp, project_path, cache)) {
            return hit;
        }
    }
    // Saves a tool's record on its way out. The record is returned whether or not it was saved: a
    // cancellation that arrives after the reader finished only skips the write, and a failed write
    // only prints a line.
    const auto answer = [&](std::optional<MediaMetadata> record) {
        if (record && !record->is_empty() && !cache.key.isEmpty() && !core::is_cancelled(cancelled)) {
            save_to_cache(cache.file, cache.key, *record, write, cancelled);
        }
        return record;
    };
    // A cancelled tool run returns nothing, just as a failed one does. Without this test before
    // each stage, a cancelled lookup would start the next tool.
    if (core::is_cancelled(cancelled)) {
        return std::nullopt;
    }
    // An ffprobe report without a video stream still gives a record, with zeros for the missing
    // values, so it ends the lookup here and ffmpeg is not tried.
    if (std::optional<MediaMetadata> record = get_video_info_ffprobe(video_path, cancelled);
        record && !record->is_empty()) {
        return answer(std::move(record));
    }
    if (core::is_cancelled(cancelled)) {
        return std::nullopt;
    }
    if (std::optional<MediaMetadata> record = get_video_info_ffmpeg(video_path, cancelled);
        record && !record->is_empty()) {
        return answer(std::move(record));
    }
    if (core::is_cancelled(cancelled)) {
        return std::nullopt;
    }
    // The file's own facts answer, but are not kept: a later lookup with a tool at hand reads the
    // video properly.
    return get_video_info_file_metadata(video_path);
}

std::optional<MediaMetadata> get_video_info_file_metadata(const QString& video_path)
{
    // The file is examined afresh, so one deleted since the lookup began ends here with a message
    // and no record.
    const core::FileStamp stamp = core::stat_file(video_path);
    if (!stamp.exists || !stamp.error.isEmpty()) {
        core::console(QStringLiteral("Error getting file metadata for %1: %2")
                          .arg(shown(video_path),
                               stamp.error.isEmpty() ? QStringLiteral("No such file or directory") : stamp.error));
        return std::nullopt;
    }
    MediaMetadata record;
    // Zeros stand for what cannot be known without a tool, so callers find the same four keys as
    // in a cached record.
    record.set(key::WIDTH, 0);
    record.set(key::HEIGHT, 0);
    record.set(key::FPS, 0.0);
    record.set(key::DURATION, 0);
    record.set(key::DURATION_FORMATTED, "00:00:00");
    record.set(key::FILE_SIZE, stamp.size);
    record.set(key::MODIFIED_TIME, core::to_std(core::modified_time_text(stamp)));
    record.set(key::CODEC, core::to_std(codec_for_extension(video_path)));
    return record;
}

namespace video_metadata
{

// Example: 93784 seconds are 1 day and 7384 seconds, which gives "1 day, 2:03:04". The hours are
// not padded, so 59 gives "0:00:59", and a negative count is treated as 0.
QString duration_text(qint64 whole_seconds)
{
    const qint64 n = std::max<qint64>(whole_seconds, 0);
    const qint64 days = n / 86400;
    const qint64 rest = n % 86400;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const QString clock =
        QString::number(rest / 3600) + QLatin1Char(':') + two((rest % 3600) / 60) + QLatin1Char(':') + two(rest % 60);
    if (days == 0) {
        return clock;
    }
    return QString::number(days) + (days == 1 ? QStringLiteral(" day, ") : QStringLiteral(" days, ")) + clock;
}

QString format_duration(std::optional<double> seconds)
{
    // The upper limit is 999999999 days, 23 hours, 59 minutes and 59 seconds. The test below
    // allows anything less than one second more, because the fraction is cut off afterwards.
    constexpr double LARGEST = 999999999.0 * 86400.0 + 86399.0;
    // NaN, infinity and huge values must be turned away before the cast, which is undefined for
    // values a qint64 cannot hold. Zero gives "00:00:00", while 0.5 passes, is cut to 0 and gives
    // "0:00:00".
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds >= LARGEST + 1) {
        return QStringLiteral("00:00:00");
    }
    return duration_text(static_cast<qint64>(std::trunc(*seconds)));
}

} // namespace video_metadata

} // namespace storyboard
