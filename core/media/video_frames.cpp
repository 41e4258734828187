#include "core/media/video_frames.h"

#include "core/base/external_program.h"
#include "core/base/json_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <system_error>
#include <vector>

namespace core
{
namespace
{

// Replaces `target` by `source` in one step (same folder).
bool replace_file(const QString& source, const QString& target, QString* error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()),
                            ec);
    if (ec) {
        if (error) {
            *error = QString::fromStdString(ec.message());
        }
        QFile::remove(source);
        return false;
    }
    return true;
}

// The last line of a program's error output.
QString last_line(const QByteArray& output)
{
    QString message = QString::fromUtf8(output).trimmed();
    const int last = message.lastIndexOf(QLatin1Char('\n'));
    if (last >= 0) {
        message = message.mid(last + 1);
    }
    return message;
}

} // namespace

QString ffmpeg_input_argument(const QString& path)
{
    return QStringLiteral("file:") + QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool extract_first_frame_with_opencv(const QString& video, const QString& png_path)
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
    std::vector<uchar> bytes;
    if (!cv::imencode(".png", frame, bytes) || bytes.empty()) {
        return false;
    }
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return write_file_atomic(png_path, data);
}

bool extract_first_frame_with_ffmpeg(const QString& video_path, const QString& png_path, QString* error,
                                     const CancelCheck& cancelled)
{
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QString program = find_program(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        return fail(QStringLiteral("ffmpeg not found"));
    }
    const QFileInfo target(png_path);
    // Written under a name of our own choosing, then moved over the cache file in one step.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.frame_XXXXXX.png"));
    if (!temp.open()) {
        return fail(temp.errorString());
    }
    const QString temp_path = temp.fileName();
    temp.close();

    ProgramOptions options;
    options.timeout_ms = FFMPEG_TIMEOUT_MS;
    options.cancelled = cancelled;
    const ProgramRun run = run_program(
        program,
        {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
         QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), ffmpeg_input_argument(video_path),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
         QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("png"), temp_path},
        options);
    switch (run.outcome) {
    case ProgramRun::Outcome::FailedToStart:
        return fail(run.error);
    case ProgramRun::Outcome::Cancelled:
        return fail(QStringLiteral("cancelled"));
    case ProgramRun::Outcome::TimedOut:
        return fail(QStringLiteral("ffmpeg timed out"));
    case ProgramRun::Outcome::Finished:
    case ProgramRun::Outcome::Crashed:
        break;
    }
    if (!run.succeeded()) {
        const QString message = last_line(run.standard_error);
        return fail(message.isEmpty() ? QStringLiteral("ffmpeg exited with code %1").arg(run.exit_code) : message);
    }
    if (QFileInfo(temp_path).size() <= 0) {
        return fail(QStringLiteral("ffmpeg wrote no frame"));
    }
    temp.setAutoRemove(false);
    QString rename_error;
    if (!replace_file(temp_path, png_path, &rename_error)) {
        return fail(rename_error);
    }
    return true;
}

} // namespace core
