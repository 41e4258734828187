#pragma once

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// The preview image of a video take: a sidecar image beside the video, a cached thumbnail in the
// project's .thumbnails/ folder, or the video's first frame (OpenCV, then the ffmpeg tool),
// extracted and stored in the cache. One implementation shared by the shot details editor, the
// video storyboard and the video take dialogs. The lookups are thread-safe and may run on a
// worker thread; they never throw.
namespace shots
{

// 89 50 4E 47 0D 0A 1A 0A
inline constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Exists, not empty, and (for a ".png" name, any letter case) begins with the PNG signature.
// Other extensions pass without being read. Errors print "Error checking image file validity: <error>".
bool is_valid_image_file(const QString& file_path);

// The three sidecar candidates of a video: its name with the last extension replaced by ".png",
// ".jpg" and ".jpeg" (appended when the name has none).
QStringList video_sidecar_candidates(const QString& video_path);

// Where the cached thumbnail of `video_path` lives: <project>/.thumbnails/<path relative to the
// project>.png for a video inside the project, <project>/.thumbnails/_external/<name>.png for any
// other. Both paths are normalised (symbolic links resolved where they exist) before they are
// compared, and the result always lies under <project>/.thumbnails/.
QString video_thumbnail_path(const QString& project_path, const QString& video_path);

// The image that stands for the video, or no value. May create the cache folder and write one PNG.
// Console lines: "Thumbnail extract via OpenCV failed for <video>: <error>",
// "Thumbnail extract via frame reader failed for <video>: <error>",
// "_video_sidecar_or_thumbnail error: <error>".
// `cancelled`, when given, is asked while the ffmpeg tool runs: once it answers true the tool is
// stopped and the lookup gives no value.
using CancelCheck = std::function<bool()>;
std::optional<QString> video_sidecar_or_thumbnail(const QString& project_path, const QString& video_path,
                                                  const CancelCheck& cancelled = {});

// The ffmpeg program: on PATH (absolute entries only) or beside the executable; never the working
// folder. Empty when there is none.
QString find_ffmpeg();

// Writes the first frame of `video_path` as PNG to `png_path` with the ffmpeg tool (absolute
// program path, argument list, time-out). False with `error` on failure or when `cancelled` answers
// true while the tool runs (the tool is then killed).
bool extract_first_frame_with_ffmpeg(const QString& video_path, const QString& png_path, QString* error = nullptr,
                                     const CancelCheck& cancelled = {});

// Result of an off-thread preview: the image path chosen (if any) and the image, already scaled to
// fit `box` (keep aspect ratio, smooth), null when there is none or it did not load.
struct VideoPreview
{
    std::optional<QString> image_path;
    QImage image;
};

// Runs the lookup and the decode + scale on the global thread pool. Callers watch the future with a
// QFutureWatcher owned by the widget that shows the result (so nothing runs on a deleted widget);
// cancelling the future stops a queued run before it starts and a running ffmpeg tool at once.
QFuture<VideoPreview> load_video_preview_async(const QString& project_path, const QString& video_path, QSize box);

// The same work, synchronously (tests and benchmarks).
VideoPreview load_video_preview(const QString& project_path, const QString& video_path, QSize box,
                                const CancelCheck& cancelled = {});

} // namespace shots
