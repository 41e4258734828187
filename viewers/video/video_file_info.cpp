/*
 * Runs ffprobe as a child process and turns its comma-separated output into the player's
 * information line and an audio yes or no. Both probes first pass through find_ffprobe, which
 * locates the program and proves it with a version run, and then start it again on the video.
 * Failures are not thrown: they come back as absent values, an empty text or false, so the
 * information line can still show the file size. The only shared state is the override of the
 * search folders, kept under a mutex.
 */
#include "viewers/video/video_file_info.h"

#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/media/probe_numbers.h"
#include "core/media/video_frames.h"
#include "viewers/shared/viewer_support.h"

#include <QMutex>

namespace viewers::player
{
namespace
{

QMutex g_dirs_mutex;
// No value means the system's folders. An empty list is a real override that adds no folders at
// all.
std::optional<QStringList> g_extra_dirs;

core::ProgramRun run_ffprobe(const QString& program, const QStringList& arguments, int timeout_ms,
                             const core::CancelCheck& cancelled)
{
    core::ProgramOptions options;
    options.timeout_ms = timeout_ms;
    options.cancelled = cancelled;
    return core::run_program(program, arguments, options);
}

// A rate or bit rate as ffprobe writes it: a fraction or a plain number.
std::optional<double> ratio(const QString& text)
{
    // "30000/1001" gives about 29.97, and a plain "5000000" gives 5000000.
    return core::parse_frame_rate(text).value;
}

std::optional<int> whole(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text such as "N/A", an empty field or a number too large for int gives no value instead of
    // the 0 that toInt returns.
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

VideoStreamInfo parse_video_probe_output(const QString& output)
{
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // Fields are read by position: width, height, frame rate, bit rate. Later lines and fields
    // past the fourth are ignored.
    const QStringList fields = trimmed.split(QLatin1Char('\n')).first().split(QLatin1Char(','));
    if (fields.size() < 4) {
        return {};
    }
    VideoStreamInfo info;
    info.width = whole(fields[0]);
    info.height = whole(fields[1]);
    // Without both dimensions the whole result is dropped, even if the rates could be read.
    if (!info.width || !info.height) {
        return {};
    }
    info.fps = ratio(fields[2].trimmed());
    const QString bitrate = fields[3].trimmed();
    // ffprobe writes "N/A" when the stream states no bit rate; the other three values are still
    // kept.
    if (!bitrate.isEmpty() && bitrate != QLatin1String("N/A")) {
        if (const std::optional<double> bits = ratio(bitrate)) {
            // Bits to kilobits per second: 5000000 becomes 5000.
            info.bitrate = *bits / 1000.0;
        }
    }
    return info;
}

QString information_line(const VideoStreamInfo& info, const QString& file_size)
{
    QStringList parts;
    // An absent or zero value drops its whole part, so no stray separator appears. With only a
    // frame rate of 29.97 and a size of "12.3MB" the line is "29.97 fps • 12.3MB".
    if (info.width && info.height && *info.width != 0 && *info.height != 0) {
        parts << QString::number(*info.width) + QLatin1Char('x') + QString::number(*info.height);
    }
    if (info.bitrate && *info.bitrate != 0) {
        parts << QString::number(*info.bitrate, 'f', 0) + QStringLiteral(" kb/s");
    }
    if (info.fps && *info.fps != 0) {
        parts << QString::number(*info.fps, 'f', 2) + QStringLiteral(" fps");
    }
    parts << file_size;
    return parts.join(QStringLiteral(" \u2022 "));
}

bool test_ffprobe_executable(const QString& program, const core::CancelCheck& cancelled)
{
    const core::ProgramRun run = run_ffprobe(program, {QStringLiteral("-version")}, VERSION_TEST_TIMEOUT_MS, cancelled);
    return run.succeeded() && QString::fromLocal8Bit(run.standard_output).toLower().contains(QLatin1String("ffprobe"));
}

QString find_ffprobe(const core::CancelCheck& cancelled)
{
    const QString found = core::find_program(QStringLiteral("ffprobe"), ffprobe_extra_dirs());
    // The empty check comes first, so an empty program path is never run.
    return !found.isEmpty() && test_ffprobe_executable(found, cancelled) ? found : QString();
}

VideoStreamInfo get_video_info(const QString& video_path, const core::CancelCheck& cancelled)
{
    // The version check has its own timeout, so the two limits add up: 5000 ms plus 10000 ms here.
    const QString ffprobe = find_ffprobe(cancelled);
    if (ffprobe.isEmpty()) {
        core::console(QStringLiteral("ffprobe not found, skipping video metadata extraction"));
        return {};
    }
    // "p=0" leaves out the section name, which would otherwise be the first field and shift the
    // positions the parser relies on.
    const core::ProgramRun run = run_ffprobe(
        ffprobe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=width,height,r_frame_rate,bit_rate"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), core::ffmpeg_input_argument(video_path)},
        VIDEO_PROBE_TIMEOUT_MS, cancelled);
    if (run.outcome != core::ProgramRun::Outcome::Finished) {
        // A cancelled run was asked for, so it ends without a console message.
        if (run.outcome != core::ProgramRun::Outcome::Cancelled) {
            core::console(QStringLiteral("Error getting video info: ") + run.error);
        }
        return {};
    }
    if (run.exit_code != 0) {
        return {};
    }
    return parse_video_probe_output(QString::fromLocal8Bit(run.standard_output));
}

bool video_has_audio(const QString& video_path, const core::CancelCheck& cancelled)
{
    const QString ffprobe = find_ffprobe(cancelled);
    if (ffprobe.isEmpty()) {
        return false;
    }
    const core::ProgramRun run =
        run_ffprobe(ffprobe,
                    {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"),
                     QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                     QStringLiteral("-of"), QStringLiteral("csv=p=0"), core::ffmpeg_input_argument(video_path)},
                    AUDIO_PROBE_TIMEOUT_MS, cancelled);
    if (run.outcome != core::ProgramRun::Outcome::Finished) {
        if (run.outcome != core::ProgramRun::Outcome::Cancelled) {
            core::console(QStringLiteral("Error checking audio: ") + run.error);
        }
        return false;
    }
    // With no audio stream ffprobe can still exit with 0 and print nothing, so the text has to be
    // checked as well.
    return run.exit_code == 0 && QString::fromLocal8Bit(run.standard_output).toLower().contains(QLatin1String("audio"));
}

QString video_information_line(const QString& video_path, const core::CancelCheck& cancelled)
{
    if (video_path.isEmpty() || video_path == NO_VIDEO_LOADED) {
        return NO_VIDEO_LOADED;
    }
    // The size is obtained apart from ffprobe, so it is there even when the probe yields nothing.
    const QString file_size = viewer_support::file_size_text(video_path);
    return information_line(get_video_info(video_path, cancelled), file_size);
}

QStringList ffprobe_extra_dirs()
{
    QMutexLocker lock(&g_dirs_mutex);
    // The list is returned by value, copied while the lock is held, so a later override cannot
    // change what the caller has.
    return g_extra_dirs ? *g_extra_dirs : core::system_program_dirs();
}

void set_ffprobe_extra_dirs(std::optional<QStringList> dirs)
{
    QMutexLocker lock(&g_dirs_mutex);
    g_extra_dirs = std::move(dirs);
}

} // namespace viewers::player
