/*
 * Turns the path of a video into a metadata record by running at most one tool and reading its
 * report. extract_video_metadata looks for a tool and calls the matching stage, which checks how
 * the run ended, then its exit code, and only then passes the output to a report reader. A failure
 * travels either as an empty result or as a ProbeError, which extract_video_metadata catches and
 * logs. Code that calls the ffprobe stage, read_ffprobe_report or file_facts directly has to catch
 * that exception itself. The methods here keep no state between calls.
 */
#include "storyboard/metadata/video_probe.h"

#include "core/base/error_text.h"
#include "core/base/external_program.h"
#include "core/base/file_stamp.h"
#include "core/logging/logging_manager.h"
#include "core/media/video_frames.h"
#include "storyboard/metadata/ffmpeg_report.h"
#include "storyboard/metadata/ffprobe_runs.h"
#include "storyboard/metadata/probe_values.h"

#include <QDir>

#include <cmath>

namespace storyboard::video_probe
{
namespace
{

namespace key = metadata_key;

void log_line(const QString& message)
{
    core::log_message_with_verbosity_filter(message);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Used for ffmpeg only. The ffprobe stage gets its run from ffprobe_runs and passes the same time
// limit there.
core::ProgramRun run_tool(const QString& program, const QStringList& arguments, const core::CancelCheck& cancelled)
{
    core::ProgramOptions options;
    options.timeout_ms = TOOL_TIMEOUT_MS;
    options.cancelled = cancelled;
    return core::run_program(program, arguments, options);
}

// Builds the reason from the exit code and the last line of the error stream: "a\nb\n" with code 1
// gives "exit status 1: b". With an empty error stream only the status remains.
QString exit_text(const core::ProgramRun& run)
{
    // Trimmed before splitting, since a newline at the end would otherwise make the last line
    // empty.
    const QStringList lines = QString::fromLocal8Bit(run.standard_error).trimmed().split(QLatin1Char('\n'));
    const QString last = lines.isEmpty() ? QString() : lines.last().trimmed();
    const QString status = QStringLiteral("exit status %1").arg(run.exit_code);
    return last.isEmpty() ? status : status + QStringLiteral(": ") + last;
}

// A missing "format" or "duration" leaves both duration keys out of the record, and nothing adds
// them later. A duration that is there but unreadable sets them to zero without a log line, so the
// two cases can be told apart.
void read_duration(const core::Json& report, MediaMetadata& record)
{
    const auto format = report.find("format");
    if (format == report.end()) {
        return;
    }
    if (!format->is_object()) {
        throw ProbeError(QStringLiteral("the report's \"format\" is not an object"));
    }
    const auto duration = format->find("duration");
    if (duration == format->end()) {
        return;
    }
    std::optional<double> seconds;
    if (duration->is_number()) {
        seconds = duration->get<double>();
    } else if (duration->is_string()) {
        seconds = probe_values::real_number(core::to_q(duration->get<std::string>()));
    }
    if (!seconds || !std::isfinite(*seconds)) {
        record.set(key::DURATION, 0);
        record.set(key::DURATION_FORMATTED, "00:00:00");
        return;
    }
    record.set(key::DURATION, *seconds);
    record.set(key::DURATION_FORMATTED, core::to_std(format_duration(*seconds)));
}

// The error text serves only as a yes or no here and is not logged. No callback is passed for
// frame rates either.
void read_stream(const core::Json& stream, MediaMetadata& record)
{
    if (!probe_values::read_video_stream(stream, record).isEmpty()) {
        probe_values::set_unreadable_stream(record);
    }
}

} // namespace

// Absent parts are accepted and leave their keys out; parts of the wrong kind throw. The duration
// is read first, so a bad "format" ends the reading before any stream is looked at.
MediaMetadata read_ffprobe_report(const core::Json& report)
{
    if (!report.is_object()) {
        throw ProbeError(QStringLiteral("the report is not a JSON object"));
    }
    MediaMetadata record;
    read_duration(report, record);
    const auto streams = report.find("streams");
    if (streams != report.end() && !streams->is_array()) {
        throw ProbeError(QStringLiteral("the report's \"streams\" is not an array"));
    }
    if (streams != report.end()) {
        for (const core::Json& stream : *streams) {
            // Applies to the entries up to the first video stream; the break below leaves the
            // later ones unchecked.
            if (!stream.is_object()) {
                throw ProbeError(QStringLiteral("a stream of the report is not an object"));
            }
            const auto type = stream.find("codec_type");
            if (type != stream.end() && type->is_string() && type->get<std::string>() == "video") {
                read_stream(stream, record);
                break;
            }
        }
    }
    // Set even when no video stream was found, so the type alone does not show that width or
    // height are present.
    record.set(key::TYPE, "video");
    return record;
}

// Later lines overwrite earlier ones. Lines that cannot be parsed are passed over without a log
// entry, and the errors and issues the parsers return are not used.
MediaMetadata read_ffmpeg_report(const QString& error_text)
{
    MediaMetadata record;
    for (const QString& line : ffmpeg_report::report_lines(error_text)) {
        if (line.contains(QLatin1String("Duration:"))) {
            const ffmpeg_report::DurationLine duration = ffmpeg_report::parse_duration_line(line);
            if (duration.seconds) {
                record.set(key::DURATION, *duration.seconds);
                record.set(key::DURATION_FORMATTED, core::to_std(format_duration(*duration.seconds)));
            }
        } else if (line.contains(QLatin1String("Video:"))) {
            const ffmpeg_report::StreamLine stream = ffmpeg_report::parse_video_line(line);
            // Stored only as a pair; one value without the other is dropped.
            if (stream.width && stream.height) {
                record.set(key::WIDTH, *stream.width);
                record.set(key::HEIGHT, *stream.height);
            }
            if (stream.fps) {
                record.set(key::FPS, *stream.fps);
            }
        }
    }
    // Because of this the record is not empty even when no line matched, and the ffmpeg stage then
    // still returns a record.
    record.set(key::TYPE, "video");
    return record;
}

bool is_tool_available(const QString& name)
{
    return !core::find_program(name).isEmpty();
}

std::optional<MediaMetadata> extract_video_metadata_ffprobe(const QString& ffprobe, const QString& file_path,
                                                            const core::CancelCheck& cancelled)
{
    // The report is shared with the other readers of the same video in the process.
    const core::ProgramRun run = ffprobe_runs::report_of(ffprobe, file_path, TOOL_TIMEOUT_MS, cancelled);
    // Logs the reason and yields the empty result, so each failing branch below is a single
    // return.
    const auto failed = [&file_path](const QString& error) {
        log_line(QStringLiteral("ffprobe failed for %1: %2").arg(native(file_path), error));
        return std::optional<MediaMetadata>();
    };
    // Each failure gets one log line. Start failures and crashes are thrown and logged by
    // extract_video_metadata; a time-out or a cancellation is logged here and returned as nothing.
    switch (run.outcome) {
    case core::ProgramRun::Outcome::FailedToStart:
    case core::ProgramRun::Outcome::Crashed:
        throw ProbeError(QStringLiteral("ffprobe ") + run.error);
    case core::ProgramRun::Outcome::TimedOut:
    case core::ProgramRun::Outcome::Cancelled:
        return failed(run.error);
    case core::ProgramRun::Outcome::Finished:
        break;
    }
    // Reached only for a finished run, where the exit code has a meaning.
    if (run.exit_code != 0) {
        return failed(exit_text(run));
    }
    const core::JsonReadResult report = core::parse_json_bytes(run.standard_output);
    if (!report.ok()) {
        return failed(report.error);
    }
    // Not guarded here: a ProbeError from a report of the wrong shape passes through to the
    // caller.
    return read_ffprobe_report(report.value);
}

std::optional<MediaMetadata> extract_video_metadata_ffmpeg(const QString& ffmpeg, const QString& file_path,
                                                           const core::CancelCheck& cancelled)
{
    // The null output gives ffmpeg something to write to. With an input alone it would end with an
    // error code, and its report would be dropped below.
    const core::ProgramRun run =
        run_tool(ffmpeg,
                 {QStringLiteral("-i"), core::ffmpeg_input_argument(file_path), QStringLiteral("-hide_banner"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 cancelled);
    // No outcome throws here, unlike in the ffprobe stage, so a failed start is logged with this
    // stage's own text.
    switch (run.outcome) {
    case core::ProgramRun::Outcome::TimedOut:
        log_line(QStringLiteral("ffmpeg command timed out for %1: %2").arg(native(file_path), run.error));
        return std::nullopt;
    case core::ProgramRun::Outcome::FailedToStart:
    case core::ProgramRun::Outcome::Crashed:
    case core::ProgramRun::Outcome::Cancelled:
        log_line(
            QStringLiteral("Error extracting video metadata with ffmpeg for %1: %2").arg(native(file_path), run.error));
        return std::nullopt;
    case core::ProgramRun::Outcome::Finished:
        break;
    }
    if (run.exit_code != 0) {
        return std::nullopt;
    }
    // ffmpeg writes its report to the error stream, so standard output is not used.
    return read_ffmpeg_report(QString::fromLocal8Bit(run.standard_error));
}

MediaMetadata file_facts(const QString& file_path)
{
    const core::FileStamp stamp = core::stat_file(file_path);
    // The system's error text is preferred; the fixed text is used only when the file is missing
    // without an error.
    if (!stamp.exists) {
        throw ProbeError(stamp.error.isEmpty() ? QStringLiteral("No such file or directory: ") + native(file_path)
                                               : stamp.error);
    }
    MediaMetadata record;
    record.set(key::TYPE, "video");
    // The size is recorded as it is, so an empty file gives a record with 0 instead of a failure.
    record.set(key::FILE_SIZE, stamp.size);
    record.set(key::MODIFIED_TIME, core::to_std(core::modified_time_text(stamp)));
    record.set(key::CODEC, "unknown");
    return record;
}

std::optional<MediaMetadata> extract_video_metadata(const QString& file_path, const core::CancelCheck& cancelled)
{
    // The block covers the tool search as well as the stages, and ProbeError is caught as a
    // std::exception, so these failures become one log line and an empty result.
    try {
        const QString ffprobe = core::find_program(QStringLiteral("ffprobe"));
        if (!ffprobe.isEmpty()) {
            // Returned as it is: an empty result from ffprobe is final, and ffmpeg is looked for
            // only when ffprobe was not found.
            return extract_video_metadata_ffprobe(ffprobe, file_path, cancelled);
        }
        const QString ffmpeg = core::find_program(QStringLiteral("ffmpeg"));
        if (!ffmpeg.isEmpty()) {
            return extract_video_metadata_ffmpeg(ffmpeg, file_path, cancelled);
        }
        return file_facts(file_path);
    } catch (const std::exception& e) {
        log_line(
            QStringLiteral("Error extracting video metadata for %1: %2").arg(native(file_path), core::error_text(e)));
        return std::nullopt;
    }
}

} // namespace storyboard::video_probe
