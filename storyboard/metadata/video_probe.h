#pragma once

#include "core/base/cancel_check.h"
#include "core/base/json_file.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QString>

#include <optional>
#include <stdexcept>

// The media metadata record of a video file, for the metadata extractor's workers. Three stages,
// chosen only by which tool the program finder (core/base/external_program.h) finds:
//   ffprobe found      its JSON report ("-show_format -show_streams")
//   else ffmpeg found  its report on the error stream while it reads the file to a null output
//   else               the file's size and modification time ("file facts")
// The chosen stage alone decides: a stage that fails does not hand over to the next. Tools run by
// absolute path with an argument list and a 30-second time-out, the file given as ffmpeg's
// "file:" input; a running tool is killed when `cancelled` answers true.
//
// Every message goes to the metadata log (core::log_message_with_verbosity_filter). Thread-safe
// (each call starts its own child); blocks its calling thread for as long as the tool runs.
namespace storyboard::video_probe
{

inline constexpr int TOOL_TIMEOUT_MS = 30000;

// A failure a stage passes on to the chain, which logs it as
// "Error extracting video metadata for <path>: <error>".
struct ProbeError : std::runtime_error
{
    explicit ProbeError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The chain: a record, or nothing after a logged failure. Never throws.
std::optional<MediaMetadata> extract_video_metadata(const QString& file_path, const core::CancelCheck& cancelled = {});

// ffprobe's stage. Nothing, after "ffprobe failed for <path>: <error>", when the run times out,
// exits non-zero or prints no valid JSON; throws ProbeError when the tool cannot be started or its
// report has members of other kinds.
std::optional<MediaMetadata> extract_video_metadata_ffprobe(const QString& ffprobe, const QString& file_path,
                                                            const core::CancelCheck& cancelled = {});
// ffmpeg's stage. Nothing when the exit status is not 0 (silently), on a time-out ("ffmpeg command
// timed out for <path>: <error>") or any other failure ("Error extracting video metadata with
// ffmpeg for <path>: <error>"); never throws.
std::optional<MediaMetadata> extract_video_metadata_ffmpeg(const QString& ffmpeg, const QString& file_path,
                                                           const core::CancelCheck& cancelled = {});
// Exactly type "video", file_size, modified_time, codec "unknown"; throws ProbeError when the
// file's status cannot be read.
MediaMetadata file_facts(const QString& file_path);

// Whether the finder knows an executable of that name.
bool is_tool_available(const QString& name);

// The record of an ffprobe JSON report: duration and duration_formatted from "format", width,
// height, fps and codec from the first video stream, type "video" last. Throws ProbeError when the
// report or its members are of other kinds than an ffprobe report's.
MediaMetadata read_ffprobe_report(const core::Json& report);
// The record of ffmpeg's error-stream report (ffmpeg_report.h): duration, duration_formatted,
// width, height and fps as far as its lines carry them, type "video" last.
MediaMetadata read_ffmpeg_report(const QString& error_text);

} // namespace storyboard::video_probe
