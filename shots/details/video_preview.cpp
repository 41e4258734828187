/*
 * Finds a still image for a video and loads it scaled for display. An image lying beside the video
 * wins; otherwise a PNG is looked up in the project's thumbnail folder, and if none is usable
 * there, the first frame is extracted, by OpenCV first and by the ffmpeg program second. Both
 * extractors put the finished PNG in place in one step, and each result is tested again before its
 * path is returned. Lookup failures end as an empty result with a console message at most. The
 * asynchronous entry runs the same path on a pool thread and passes its cancel state down to the
 * ffmpeg wait.
 */
#include "shots/details/video_preview.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/base/safe_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrent>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace shots
{
namespace
{

// Applied separately to starting the program and to running it, so one extraction can wait for up
// to twice this long.
constexpr int FFMPEG_TIMEOUT_MS = 30000;
// The longest a cancel request goes unnoticed while ffmpeg is running.
constexpr int CANCEL_POLL_MS = 100;

// A plain error raised inside the lookup's outer guard.
struct LookupError
{
    QString text;
};

// Canonical path when the file exists, else the cleaned absolute path.
QString normalised(const QString& path)
{
    // Resolving links on both the project and the video lets their paths be compared as text.
    // canonicalFilePath() is empty for a missing file, hence the fallback.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// `file_name` with its last extension replaced by `ext` (appended when there is none).
QString replace_extension(const QString& file_name, const QString& ext)
{
    // A dot in first position does not start an extension: "a.b.mp4" becomes "a.b.png", while
    // ".clip" becomes ".clip.png".
    const int dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file_name.left(dot) : file_name;
    return base + ext;
}

QString with_extension(const QString& path, const QString& ext)
{
    const QFileInfo info(path);
    const QString dir = info.path();
    const QString name = replace_extension(info.fileName(), ext);
    // QFileInfo reports "." as the folder of a bare name. The test keeps the caller's form:
    // "clip.mp4" gives "clip.png" and "./clip.mp4" gives "./clip.png".
    return dir == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? name : QString(dir + QLatin1Char('/') + name);
}

bool usable_image(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > 0 && is_valid_image_file(path);
}

// Replaces `target` by `source` in one step (same folder).
bool replace_file(const QString& source, const QString& target, QString* error)
{
    std::error_code ec;
    // std::filesystem::rename replaces an existing target on POSIX systems, where QFile::rename
    // would refuse.
    std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()), ec);
    if (ec) {
        if (error) {
            *error = QString::fromStdString(ec.message());
        }
        // The source is removed on failure too, so the caller must not use it after this call,
        // whatever the result.
        QFile::remove(source);
        return false;
    }
    return true;
}

// OpenCV's reader: first frame of the video encoded as PNG and stored atomically at `thumb`.
// Throws (cv::Exception / std::exception) on library errors; false when no frame or no write.
bool extract_with_opencv(const QString& video, const QString& thumb)
{
    cv::VideoCapture capture;
    // The FFmpeg backend reads the name as a plain file: "%" is never taken for an image sequence.
    capture.open(video.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    const bool success = capture.isOpened() && capture.read(frame);
    capture.release();
    if (!success || frame.empty()) {
        return false;
    }
    // The PNG is built in memory first, so an encoding error leaves the target file untouched.
    std::vector<uchar> bytes;
    if (!cv::imencode(".png", frame, bytes) || bytes.empty()) {
        return false;
    }
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return core::write_file_atomic(thumb, data);
}

bool is_absolute_dir(const QString& dir)
{
    return !dir.isEmpty() && QDir::isAbsolutePath(dir) && dir != QLatin1String(".");
}

} // namespace

// Only files with the suffix "png", in any case, have their content checked, by comparing the
// first 8 bytes with PNG_SIGNATURE. Other files pass once they exist and are not empty, so a JPEG
// saved as "a.png" is refused but the same bytes in "a.jpg" are accepted.
bool is_valid_image_file(const QString& file_path)
{
    const QFileInfo info(file_path);
    if (!info.exists()) {
        return false;
    }
    if (info.size() == 0) {
        return false;
    }
    if (info.suffix().toLower() != QLatin1String("png")) {
        return true;
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        core::console(QStringLiteral("Error checking image file validity: %1").arg(file.errorString()));
        return false;
    }
    const QByteArray header = file.read(8);
    file.close();
    // A file shorter than 8 bytes gives a shorter header; testing the size first keeps memcmp
    // within the data.
    return header.size() == 8 && std::memcmp(header.constData(), PNG_SIGNATURE, 8) == 0;
}

// The order is the priority, since the lookup takes the first usable one: for "/v/a.mp4" it tries
// "/v/a.png", then "/v/a.jpg", then "/v/a.jpeg".
QStringList video_sidecar_candidates(const QString& video_path)
{
    return {with_extension(video_path, QStringLiteral(".png")), with_extension(video_path, QStringLiteral(".jpg")),
            with_extension(video_path, QStringLiteral(".jpeg"))};
}

// Mirrors the video's place in the project below ".thumbnails". With the project "/p",
// "/p/s/a.mp4" maps to "/p/.thumbnails/s/a.png", and a video elsewhere, such as "/x/a.mp4", maps
// to "/p/.thumbnails/_external/a.png". Only the path is computed; nothing is created.
QString video_thumbnail_path(const QString& project_path, const QString& video_path)
{
    const QString project = normalised(project_path);
    const QString video = normalised(video_path);
    const QString thumb_root = project == QLatin1String("/") ? QStringLiteral("/.thumbnails")
                                                              : QString(project + QStringLiteral("/.thumbnails"));
    const QString external =
        thumb_root + QStringLiteral("/_external/") + replace_extension(QFileInfo(video).fileName(), QStringLiteral(".png"));

    // The closing slash makes the match end at a folder boundary; without it "/p2/a.mp4" would
    // count as lying in "/p". The root folder already ends in one.
    const QString prefix = project.endsWith(QLatin1Char('/')) ? project : QString(project + QLatin1Char('/'));
    if (!video.startsWith(prefix)) {
        return external;
    }
    const QString rel = video.mid(prefix.size());
    if (rel.isEmpty()) {
        return external;
    }
    const QString thumb = QDir::cleanPath(thumb_root + QLatin1Char('/') + with_extension(rel, QStringLiteral(".png")));
    // cleanPath() resolves ".." parts, so the result is compared with the thumbnail root once more
    // after cleaning.
    if (!thumb.startsWith(thumb_root + QLatin1Char('/'))) {
        return external;
    }
    return thumb;
}

// Searches PATH in its own order and then the application's folder, returning the first executable
// file as an absolute path, or an empty string when there is none.
QString find_ffmpeg()
{
    const QString name = QStringLiteral("ffmpeg");
    const QString path_env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    const QString cwd = QDir::cleanPath(QDir::currentPath());
    for (const QString& entry : path_env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries (".", "bin") would search the working folder.
        if (!is_absolute_dir(entry) || QDir::cleanPath(entry) == cwd) {
            continue;
        }
        const QFileInfo candidate(QDir(entry).filePath(name));
        if (candidate.isFile() && candidate.isExecutable()) {
            return candidate.absoluteFilePath();
        }
    }
    const QFileInfo beside(QDir(core::application_dir()).filePath(name));
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QString();
}

// Runs ffmpeg into a temporary PNG and moves that over `png_path` only after a clean exit with a
// non-empty file. It blocks the calling thread. `error` may be null and is written only when the
// result is false.
bool extract_first_frame_with_ffmpeg(const QString& video_path, const QString& png_path, QString* error,
                                     const CancelCheck& cancelled)
{
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QString program = find_ffmpeg();
    if (program.isEmpty()) {
        return fail(QStringLiteral("ffmpeg not found"));
    }
    const QString video = QDir::cleanPath(QFileInfo(video_path).absoluteFilePath());
    // The temporary file sits in the target's folder so that the final rename stays within one
    // file system. That folder must already exist.
    const QFileInfo target(png_path);
    // Written under a name of our own choosing, then moved over the cache file in one step.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.frame_XXXXXX.png"));
    if (!temp.open()) {
        return fail(temp.errorString());
    }
    const QString temp_path = temp.fileName();
    // Closing keeps the file on disk for ffmpeg to fill, and auto-remove stays on, so each failure
    // return before the move deletes it.
    temp.close();

    QProcess process;
    process.setProgram(program);
    // The arguments go to the program as a list with no shell between, so spaces in paths need no
    // quoting. "-y" is needed because the temporary file already exists, and "-nostdin" keeps
    // ffmpeg from waiting for keyboard input.
    process.setArguments({QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                          QStringLiteral("file:") + video, QStringLiteral("-frames:v"), QStringLiteral("1"),
                          QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-update"), QStringLiteral("1"),
                          QStringLiteral("-c:v"), QStringLiteral("png"), temp_path});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(FFMPEG_TIMEOUT_MS)) {
        return fail(process.errorString());
    }
    // Waits in short steps so that a cancelled lookup stops the tool at once.
    QElapsedTimer running;
    running.start();
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(CANCEL_POLL_MS)) {
            break;
        }
        const bool stop = cancelled && cancelled();
        if (stop || running.elapsed() >= FFMPEG_TIMEOUT_MS) {
            process.kill();
            // Gives the killed process time to end before the QProcess object is destroyed.
            process.waitForFinished(2000);
            return fail(stop ? QStringLiteral("cancelled") : QStringLiteral("ffmpeg timed out"));
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // Only the last line of the error output is reported. The text was trimmed first, so a
        // closing line break does not make that line empty.
        const int last = message.lastIndexOf(QLatin1Char('\n'));
        if (last >= 0) {
            message = message.mid(last + 1);
        }
        return fail(message.isEmpty() ? QStringLiteral("ffmpeg exited with code %1").arg(process.exitCode()) : message);
    }
    // The temporary file was created empty, so a size of 0 after a successful exit means that no
    // frame was written.
    if (QFileInfo(temp_path).size() <= 0) {
        return fail(QStringLiteral("ffmpeg wrote no frame"));
    }
    // From here replace_file() is responsible for the temporary file: it either becomes `png_path`
    // or is deleted there.
    temp.setAutoRemove(false);
    QString rename_error;
    if (!replace_file(temp_path, png_path, &rename_error)) {
        return fail(rename_error);
    }
    return true;
}

// Tries the cheapest source first and stops at the first usable image. An empty result covers a
// missing or empty video, a cancelled lookup and any failure reported as LookupError or
// std::exception.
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
        // A sidecar is returned before the project folder is looked at, so it is found even when
        // that folder does not exist.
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
        if (project_root.isEmpty() || !core::is_inside(project_root, thumb_path)) {
            throw LookupError{QStringLiteral("Thumbnail path is outside the project: %1").arg(thumb_path)};
        }
        if (!QDir().mkpath(thumb_dir)) {
            throw LookupError{QStringLiteral("Could not create folder: %1").arg(thumb_dir)};
        }
        // A cached thumbnail that is empty or lacks the PNG signature falls through here and is
        // extracted anew.
        if (usable_image(thumb_path)) {
            return thumb_path;
        }

        const QString video_text = video_path;
        // The reader gets the cleaned absolute path: a relative name such as "concat:a.mp4" would
        // otherwise be taken for a protocol and read another file.
        const QString video_file = QDir::cleanPath(video_info.absoluteFilePath());
        // An OpenCV exception is caught here and not by the outer handler, so that ffmpeg still
        // gets its turn. A plain false result moves on to ffmpeg without a message.
        try {
            if (extract_with_opencv(video_file, thumb_path) && usable_image(thumb_path)) {
                return thumb_path;
            }
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Thumbnail extract via OpenCV failed for %1: %2")
                              .arg(video_text, QString::fromUtf8(e.what())));
        }

        // This is the first look at the cancel state; the OpenCV attempt before it runs to its
        // end.
        if (cancelled && cancelled()) {
            return std::nullopt;
        }
        QString error;
        if (!extract_first_frame_with_ffmpeg(video_text, thumb_path, &error, cancelled)) {
            if (cancelled && cancelled()) {
                return std::nullopt; // stopped because nobody waits for it any more
            }
            core::console(QStringLiteral("Thumbnail extract via frame reader failed for %1: %2").arg(video_text, error));
            return std::nullopt;
        }
        if (usable_image(thumb_path)) {
            return thumb_path;
        }
        return std::nullopt;
    } catch (const LookupError& e) {
        // LookupError does not derive from std::exception, so it needs this clause of its own to
        // be kept inside the function.
        core::console(QStringLiteral("_video_sidecar_or_thumbnail error: %1").arg(e.text));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("_video_sidecar_or_thumbnail error: %1").arg(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

// The path and the image are separate results: `image_path` can be set while `image` stays null,
// when the file passed the lookup but cannot be decoded.
VideoPreview load_video_preview(const QString& project_path, const QString& video_path, QSize box,
                                const CancelCheck& cancelled)
{
    VideoPreview preview;
    preview.image_path = video_sidecar_or_thumbnail(project_path, video_path, cancelled);
    if (preview.image_path && QFileInfo::exists(*preview.image_path)) {
        const QImage image(*preview.image_path);
        if (!image.isNull()) {
            // Fits the image inside the box, enlarging small ones too: 1920x1080 in a 320x320 box
            // becomes 320x180.
            preview.image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    return preview;
}

QFuture<VideoPreview> load_video_preview_async(const QString& project_path, const QString& video_path, QSize box)
{
    // The arguments are copied into the task because the caller's strings may be gone when it
    // runs. Cancelling the returned future makes isCanceled() true, which the lookup polls. The
    // inner lambda may hold `promise` by reference since it is used only during this call.
    return QtConcurrent::run([project_path, video_path, box](QPromise<VideoPreview>& promise) {
        promise.addResult(
            load_video_preview(project_path, video_path, box, [&promise] { return promise.isCanceled(); }));
    });
}

} // namespace shots
