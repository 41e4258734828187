// The two tool readers of the video metadata lookup: ffprobe's JSON report and ffmpeg's report on
// its error stream.

#include "storyboard/metadata/video_metadata.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/external_program.h"
#include "core/media/video_frames.h"
#include "storyboard/metadata/ffmpeg_report.h"
#include "storyboard/metadata/ffprobe_runs.h"
#include "storyboard/metadata/probe_values.h"

#include <QDir>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace storyboard
{
namespace
{

namespace key = metadata_key;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString kind_of(const core::Json& value)
{
    return QString::fromUtf8(value.type_name());
}

// Finds `tool` and runs it through `run_with(program)` (the video as its absolute "file:" input);
// nothing, after the reader's console line, when the tool is missing, could not run or ran out of
// time. A cancelled run ends silently: nobody waits for its answer.
std::optional<core::ProgramRun> run_reader_tool(const QString& tool, const QString& video_path,
                                                const std::function<core::ProgramRun(const QString&)>& run_with)
{
    // An empty path means the tool was not found, and `run_with` is then not called.
    const QString program = core::find_program(tool);
    if (program.isEmpty()) {
        core::console(QStringLiteral("%1 not found in PATH, skipping %1 method").arg(tool));
        return std::nullopt;
    }
    // Finished says only that the process ended by itself. The exit code is not looked at here, so
    // each caller has to check it before using the output.
    core::ProgramRun run = run_with(program);
    switch (run.outcome) {
    case core::ProgramRun::Outcome::Finished:
        return run;
    case core::ProgramRun::Outcome::TimedOut:
        core::console(QStringLiteral("%1 command timed out for %2").arg(tool, shown(video_path)));
        return std::nullopt;
    case core::ProgramRun::Outcome::Cancelled:
        return std::nullopt;
    // Both leave the switch for the shared message below, the only one that prints the run's own
    // error text.
    case core::ProgramRun::Outcome::FailedToStart:
    case core::ProgramRun::Outcome::Crashed:
        break;
    }
    core::console(
        QStringLiteral("Error getting video info with %1 for %2: %3").arg(tool, shown(video_path), run.error));
    return std::nullopt;
}

// Stores the length twice: the number as it was read, fraction and sign included, and a text in
// whole seconds. 90.0 gives "0:01:30"; a negative length keeps its number but has the text
// "0:00:00".
void set_duration(MediaMetadata& record, double seconds)
{
    record.set(key::DURATION, seconds);
    // A length too large to count is unknown.
    const qint64 whole = seconds > 0 ? whole_part(seconds).value_or(0) : 0;
    record.set(key::DURATION_FORMATTED, core::to_std(video_metadata::duration_text(whole)));
}

// A missing "format" or "duration" leaves the record untouched, and read_ffprobe_report fills the
// gap later. An unreadable duration is printed and set to zero, so the stream is still read. A
// "format" of another kind throws and loses the whole report.
void read_report_duration(const core::Json& report, MediaMetadata& record)
{
    const auto format = report.find("format");
    if (format == report.end()) {
        return;
    }
    if (!format->is_object()) {
        throw std::runtime_error("the report's format is a " + std::string(format->type_name()) + ", not an object");
    }
    const auto duration = format->find("duration");
    if (duration == format->end()) {
        return;
    }
    std::optional<double> seconds;
    QString error;
    // ffprobe writes the duration as a JSON string such as "12.500000", but a plain number is
    // accepted too.
    if (duration->is_number()) {
        seconds = duration->get<double>();
    } else if (duration->is_string()) {
        const QString text = core::to_q(duration->get<std::string>());
        seconds = probe_values::real_number(text);
        // Set before it is known whether the conversion worked; it is printed only if `seconds`
        // stays empty.
        error = QStringLiteral("could not convert '%1' to a number").arg(text);
    } else {
        error = QStringLiteral("the duration is a %1, not a number").arg(kind_of(*duration));
    }
    // A value that is not finite joins the unreadable ones, so set_duration gets only finite
    // numbers from this method.
    if (seconds && !std::isfinite(*seconds)) {
        seconds.reset();
        error = QStringLiteral("the duration is not finite");
    }
    if (!seconds) {
        core::console(QStringLiteral("Error parsing duration: ") + error);
        record.set(key::DURATION, 0);
        record.set(key::DURATION_FORMATTED, "00:00:00");
        return;
    }
    set_duration(record, *seconds);
}

void read_video_stream(const core::Json& stream, MediaMetadata& record)
{
    // There are two ways to report trouble. A bad frame rate goes through the callback, while the
    // returned text is empty unless the stream as a whole could not be read; only then is the
    // record marked as unreadable.
    const QString error = probe_values::read_video_stream(stream, record, [](const QString& rate, const QString& why) {
        core::console(QStringLiteral("Error parsing frame rate '%1': %2").arg(rate, why));
    });
    if (!error.isEmpty()) {
        core::console(QStringLiteral("Error parsing video stream info: ") + error);
        probe_values::set_unreadable_stream(record);
    }
}

// Returns a pointer into `report`, valid only while the report lives and is not changed. It is
// null when there is no stream list or no video stream in it; a list or entry of the wrong kind
// throws.
const core::Json* first_video_stream(const core::Json& report)
{
    const auto streams = report.find("streams");
    if (streams == report.end()) {
        return nullptr;
    }
    if (!streams->is_array()) {
        throw std::runtime_error("the report's streams is a " + std::string(streams->type_name()) + ", not a list");
    }
    // The search stops at the first match. With audio first and video second, the second entry is
    // returned and the ones after it are not checked at all.
    for (const core::Json& stream : *streams) {
        if (!stream.is_object()) {
            throw std::runtime_error("a stream of the report is a " + std::string(stream.type_name()));
        }
        const auto type = stream.find("codec_type");
        // The kind is tested before the value is read, because reading a string from another kind
        // throws. Such a stream is passed over.
        if (type != stream.end() && type->is_string() && type->get<std::string>() == "video") {
            return &stream;
        }
    }
    return nullptr;
}

// Only prints. The caller still uses whatever other values the same line gave.
void print_stream_issue(const ffmpeg_report::StreamLine::Issue& issue)
{
    switch (issue.problem) {
    case ffmpeg_report::StreamLine::Problem::Resolution:
        core::console(QStringLiteral("Error parsing resolution: ") + issue.error);
        return;
    case ffmpeg_report::StreamLine::Problem::Fps:
        core::console(QStringLiteral("Error parsing fps: ") + issue.error);
        return;
    case ffmpeg_report::StreamLine::Problem::Tbr:
        core::console(QStringLiteral("Error parsing tbr: ") + issue.error);
        return;
    }
}

} // namespace

namespace video_metadata
{

// Throws std::runtime_error when the report has the wrong shape; get_video_info_ffprobe catches it
// and turns it into an empty answer.
MediaMetadata read_ffprobe_report(const core::Json& report)
{
    if (!report.is_object()) {
        throw std::runtime_error("the report is a " + std::string(report.type_name()) + ", not an object");
    }
    MediaMetadata record;
    read_report_duration(report, record);
    if (const core::Json* stream = first_video_stream(report)) {
        read_video_stream(*stream, record);
    }
    // Gives every record the four keys a cache hit needs, without touching values already read. A
    // sound file of 12.5 seconds keeps its duration and gets 0 for width, height and fps.
    for (const char* number : {key::WIDTH, key::HEIGHT, key::FPS, key::DURATION}) {
        if (!record.has(number)) {
            record.set(number, 0);
        }
    }
    if (!record.has(key::DURATION_FORMATTED)) {
        record.set(key::DURATION_FORMATTED, "00:00:00");
    }
    return record;
}

// Goes through the lines in order, so a later line with the same value overwrites an earlier one.
// Values that no line carries stay absent; they are not filled with zeros as in
// read_ffprobe_report.
std::optional<MediaMetadata> read_ffmpeg_report(const QString& error_text)
{
    MediaMetadata record;
    for (const QString& line : ffmpeg_report::report_lines(error_text)) {
        // Tested first, so a line holding both words is read as a duration line only.
        if (line.contains(QLatin1String("Duration:"))) {
            const ffmpeg_report::DurationLine duration = ffmpeg_report::parse_duration_line(line);
            // A line may give neither seconds nor an error. It is then passed over without a
            // message.
            if (duration.seconds) {
                set_duration(record, *duration.seconds);
            } else if (!duration.error.isEmpty()) {
                core::console(QStringLiteral("Error parsing duration: ") + duration.error);
            }
        } else if (line.contains(QLatin1String("Video:"))) {
            const ffmpeg_report::StreamLine stream = ffmpeg_report::parse_video_line(line);
            for (const ffmpeg_report::StreamLine::Issue& issue : stream.issues) {
                print_stream_issue(issue);
            }
            // Width and height are stored only as a pair, so a record cannot end up with one of
            // them.
            if (stream.width && stream.height) {
                record.set(key::WIDTH, *stream.width);
                record.set(key::HEIGHT, *stream.height);
            }
            if (stream.fps) {
                record.set(key::FPS, *stream.fps);
            }
        }
    }
    // No usable line counts as a failed read, and the lookup falls back to the file's own facts.
    if (record.is_empty()) {
        return std::nullopt;
    }
    return record;
}

} // namespace video_metadata

std::optional<MediaMetadata> get_video_info_ffprobe(const QString& video_path, const core::CancelCheck& cancelled)
{
    // The report is shared with the other readers of the same video in the process.
    const std::optional<core::ProgramRun> run =
        run_reader_tool(QStringLiteral("ffprobe"), video_path, [&video_path, &cancelled](const QString& program) {
            // Capturing by reference is sound because run_reader_tool calls this before it returns
            // and does not keep it.
            return ffprobe_runs::report_of(program, video_path, VIDEO_TOOL_TIMEOUT.ms(), cancelled);
        });
    if (!run) {
        return std::nullopt;
    }
    const QString path = shown(video_path);
    // Standard output is parsed only after a successful exit; otherwise the error stream is
    // printed as the reason.
    if (run->exit_code != 0) {
        core::console(
            QStringLiteral("ffprobe command failed for %1: %2").arg(path, QString::fromLocal8Bit(run->standard_error)));
        return std::nullopt;
    }
    const core::JsonReadResult report = core::parse_json_bytes(run->standard_output);
    // Tested before the general failure below, which would otherwise catch it and print it as a
    // parsing error.
    if (report.status == core::JsonReadStatus::EncodingError) {
        core::console(
            QStringLiteral("Error getting video info with ffprobe for %1: the report is not UTF-8").arg(path));
        return std::nullopt;
    }
    if (!report.ok()) {
        core::console(QStringLiteral("Error parsing ffprobe JSON output for %1: %2").arg(path, report.error));
        return std::nullopt;
    }
    // A report can be valid JSON and still have members of the wrong kind. The exception must stop
    // here so that the lookup can go on to ffmpeg.
    try {
        return video_metadata::read_ffprobe_report(report.value);
    } catch (const std::exception& e) {
        core::console(
            QStringLiteral("Error getting video info with ffprobe for %1: %2").arg(path, core::error_text(e)));
        return std::nullopt;
    }
}

std::optional<MediaMetadata> get_video_info_ffmpeg(const QString& video_path, const core::CancelCheck& cancelled)
{
    const std::optional<core::ProgramRun> run =
        run_reader_tool(QStringLiteral("ffmpeg"), video_path, [&video_path, &cancelled](const QString& program) {
            core::ProgramOptions options;
            options.timeout_ms = VIDEO_TOOL_TIMEOUT.ms();
            options.cancelled = cancelled;
            // The null output matters: given an input but no output, ffmpeg prints its report and
            // then exits with an error, which the exit code check below would reject. With it,
            // ffmpeg reads the file, discards the result and can exit with 0.
            return core::run_program(program,
                                     {QStringLiteral("-i"), core::ffmpeg_input_argument(video_path),
                                      QStringLiteral("-hide_banner"), QStringLiteral("-f"), QStringLiteral("null"),
                                      QStringLiteral("-")},
                                     options);
        });
    if (!run) {
        return std::nullopt;
    }
    // A non-zero exit drops the whole report, even if its lines already held a duration or a size.
    if (run->exit_code != 0) {
        core::console(QStringLiteral("ffmpeg command failed with return code %1").arg(run->exit_code));
        return std::nullopt;
    }
    return video_metadata::read_ffmpeg_report(QString::fromLocal8Bit(run->standard_error));
}

} // namespace storyboard
