#pragma once

#include "core/base/background_task.h"
#include "core/base/cancel_check.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The still image that stands for a video: a sidecar image beside the video, else a cached first
// frame in the project's .thumbnails/ folder, made on first need (OpenCV, then the ffmpeg program)
// and kept there. One implementation for the shot editor, the storyboards, the take dialogs and
// the clean-ups.
//
// Cache layout: <project>/.thumbnails/<video's path inside the project with ".png" as its last
// extension> (media/12/video_01.mp4 -> .thumbnails/media/12/video_01.png); a video outside the
// project: <project>/.thumbnails/_external/<name>.png. A sidecar or cache file counts when it exists,
// is not empty and passes is_valid_image_file() and check_image_file() (a PNG cut off inside a chunk
// does not: the next candidate is tried, and a cache file is made afresh); there is no freshness test.
//
// From a widget, with the picture scaled off the GUI thread and delivered only while the widget
// exists (and its load generation still matches, when one is given):
//
//     core::load_video_preview_async(card, project, video, QSize(280, 170), Qt::KeepAspectRatioByExpanding,
//                                    [card](core::VideoPreview preview) {
//                                        if (preview.image_path && !preview.image.isNull()) { ...show it... }
//                                    });
//
// The synchronous functions are thread-safe, may run on a worker and never throw.
namespace core
{

// The three sidecar candidates of a video: its name with the last extension replaced by ".png",
// ".jpg" and ".jpeg" (appended when the name has none).
QStringList video_sidecar_candidates(const QString& video_path);

// <project>/.thumbnails, the project folder normalised (symbolic links resolved where it exists).
QString thumbnail_root(const QString& project_path);

// Where the cached thumbnail of `video_path` lives (see the cache layout above). Both paths are
// normalised (symbolic links resolved where they exist) before they are compared, and the result
// always lies under thumbnail_root().
QString video_thumbnail_path(const QString& project_path, const QString& video_path);

// The image that stands for the video, or no value. May create the cache folder and write one PNG;
// never writes through a cache folder that links out of the project.
// Console lines: "Thumbnail extract via OpenCV failed for <video>: <error>",
// "Thumbnail extract via frame reader failed for <video>: <error>",
// "_video_sidecar_or_thumbnail error: <error>".
// `cancelled`, when given, is asked while the ffmpeg program runs: once it answers true the program
// is stopped and the lookup gives no value.
std::optional<QString> video_sidecar_or_thumbnail(const QString& project_path, const QString& video_path,
                                                  const CancelCheck& cancelled = {});

// A preview made off the GUI thread: the image path chosen (if any) and the image, already scaled
// to the box (smooth, with the caller's aspect-ratio mode); null when there is none or it did not load.
struct VideoPreview
{
    std::optional<QString> image_path;
    QImage image;
};

// The lookup and the decode + scale, synchronously (workers, tests and benchmarks).
VideoPreview load_video_preview(const QString& project_path, const QString& video_path, QSize box,
                                Qt::AspectRatioMode mode = Qt::KeepAspectRatio, const CancelCheck& cancelled = {});

// The same on the thread pool, delivered to `context` as run_in_background() does: not at all once
// the context is gone, the task cancelled, or options.generation advanced. Deleting the context
// stops a running ffmpeg program at once.
BackgroundTask load_video_preview_async(QObject* context, const QString& project_path, const QString& video_path,
                                        QSize box, Qt::AspectRatioMode mode, std::function<void(VideoPreview)> deliver,
                                        TaskOptions options = {});

} // namespace core
