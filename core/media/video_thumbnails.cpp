#include "core/media/video_thumbnails.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "core/media/video_frames.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace core
{
namespace
{

// A plain error raised inside the lookup's outer guard.
struct LookupError
{
    QString text;
};

// Canonical path when the file exists, else the cleaned absolute path.
QString normalised(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// `file_name` with its last extension replaced by `ext` (appended when there is none).
QString replace_extension(const QString& file_name, const QString& ext)
{
    const int dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file_name.left(dot) : file_name;
    return base + ext;
}

QString with_extension(const QString& path, const QString& ext)
{
    const QFileInfo info(path);
    const QString dir = info.path();
    const QString name = replace_extension(info.fileName(), ext);
    return dir == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? name
                                                                              : QString(dir + QLatin1Char('/') + name);
}

// A picture that can stand for the video: not empty, a PNG by its signature where its name says
// so, and one the image library may read (a PNG cut off inside a chunk, as a copy or download that
// stopped part-way leaves it, is not). A sidecar or cache file that fails is passed over, so the
// video's own first frame is shown in its place.
bool usable_image(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > 0 && is_valid_image_file(path) && image_reader_may_open(path);
}

QString root_of(const QString& normalised_project)
{
    return normalised_project == QLatin1String("/") ? QStringLiteral("/.thumbnails")
                                                    : QString(normalised_project + QStringLiteral("/.thumbnails"));
}

} // namespace

QStringList video_sidecar_candidates(const QString& video_path)
{
    return {with_extension(video_path, QStringLiteral(".png")), with_extension(video_path, QStringLiteral(".jpg")),
            with_extension(video_path, QStringLiteral(".jpeg"))};
}

QString thumbnail_root(const QString& project_path)
{
    return root_of(normalised(project_path));
}

QString video_thumbnail_path(const QString& project_path, const QString& video_path)
{
    const QString project = normalised(project_path);
    const QString video = normalised(video_path);
    const QString thumb_root = root_of(project);
    const QString external = thumb_root + QStringLiteral("/_external/") +
                             replace_extension(QFileInfo(video).fileName(), QStringLiteral(".png"));

    const QString prefix = project.endsWith(QLatin1Char('/')) ? project : QString(project + QLatin1Char('/'));
    if (!video.startsWith(prefix)) {
        return external;
    }
    const QString rel = video.mid(prefix.size());
    if (rel.isEmpty()) {
        return external;
    }
    const QString thumb = QDir::cleanPath(thumb_root + QLatin1Char('/') + with_extension(rel, QStringLiteral(".png")));
    if (!thumb.startsWith(thumb_root + QLatin1Char('/'))) {
        return external;
    }
    return thumb;
}

std::optional<QString> video_sidecar_or_thumbnail(const QString& project_path, const QString& video_path,
                                                  const CancelCheck& cancelled)
{
    try {
        if (video_path.isEmpty()) {
            return std::nullopt;
        }
        const QFileInfo video_info(video_path);
        if (!video_info.exists() || video_info.size() == 0) {
            return std::nullopt;
        }
        for (const QString& candidate : video_sidecar_candidates(video_path)) {
            if (usable_image(candidate)) {
                return candidate;
            }
        }

        const QString thumb_path = video_thumbnail_path(project_path, video_path);
        const QString thumb_dir = QFileInfo(thumb_path).absolutePath();
        // A cache folder that is a link out of the project (or a project folder that is not there)
        // gets no folders and no thumbnail written through it.
        const QString project_root = QFileInfo(project_path).canonicalFilePath();
        if (project_root.isEmpty() || !is_inside(project_root, thumb_path)) {
            throw LookupError{QStringLiteral("Thumbnail path is outside the project: %1").arg(thumb_path)};
        }
        if (!QDir().mkpath(thumb_dir)) {
            throw LookupError{QStringLiteral("Could not create folder: %1").arg(thumb_dir)};
        }
        if (usable_image(thumb_path)) {
            return thumb_path;
        }

        const QString video_text = video_path;
        // The reader gets the cleaned absolute path: a relative name such as "concat:a.mp4" would
        // otherwise be taken for a protocol and read another file.
        const QString video_file = QDir::cleanPath(video_info.absoluteFilePath());
        try {
            if (extract_first_frame_with_opencv(video_file, thumb_path) && usable_image(thumb_path)) {
                return thumb_path;
            }
        } catch (const std::exception& e) {
            console(QStringLiteral("Thumbnail extract via OpenCV failed for %1: %2").arg(video_text, error_text(e)));
        }

        if (is_cancelled(cancelled)) {
            return std::nullopt;
        }
        QString error;
        if (!extract_first_frame_with_ffmpeg(video_text, thumb_path, &error, cancelled)) {
            if (is_cancelled(cancelled)) {
                return std::nullopt; // stopped because nobody waits for it any more
            }
            console(QStringLiteral("Thumbnail extract via frame reader failed for %1: %2").arg(video_text, error));
            return std::nullopt;
        }
        if (usable_image(thumb_path)) {
            return thumb_path;
        }
        return std::nullopt;
    } catch (const LookupError& e) {
        console(QStringLiteral("_video_sidecar_or_thumbnail error: %1").arg(e.text));
    } catch (const std::exception& e) {
        console(QStringLiteral("_video_sidecar_or_thumbnail error: %1").arg(error_text(e)));
    }
    return std::nullopt;
}

VideoPreview load_video_preview(const QString& project_path, const QString& video_path, QSize box,
                                Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    VideoPreview preview;
    preview.image_path = video_sidecar_or_thumbnail(project_path, video_path, cancelled);
    if (preview.image_path && QFileInfo::exists(*preview.image_path)) {
        preview.image = load_scaled_image(*preview.image_path, box, mode, cancelled);
    }
    return preview;
}

BackgroundTask load_video_preview_async(QObject* context, const QString& project_path, const QString& video_path,
                                        QSize box, Qt::AspectRatioMode mode, std::function<void(VideoPreview)> deliver,
                                        TaskOptions options)
{
    return run_in_background(
        context,
        [project_path, video_path, box, mode](const CancelCheck& cancelled) {
            return load_video_preview(project_path, video_path, box, mode, cancelled);
        },
        std::move(deliver), std::move(options));
}

} // namespace core
