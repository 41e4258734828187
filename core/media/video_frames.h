#pragma once

#include "core/base/cancel_check.h"

#include <QString>

// The first frame of a video, written as a PNG file: OpenCV's reader (FFmpeg backend) first, the
// ffmpeg program as the second reader. Used by the thumbnail cache (video_thumbnails.h); a caller
// that needs a frame elsewhere takes the same two steps in the same order.
//
//     if (!core::extract_first_frame_with_opencv(video, png)) {
//         QString error;
//         core::extract_first_frame_with_ffmpeg(video, png, &error, cancelled);
//     }
//
// Thread-safe; both block the calling thread, so they belong on a worker.
namespace core
{

inline constexpr int FFMPEG_TIMEOUT_MS = 30000;
inline constexpr int OPENCV_FRAME_READERS = 1;

// The form in which ffmpeg and ffprobe get an input file: the cleaned absolute path behind the
// "file:" protocol, so that neither a leading "-" nor a name such as "concat:a.mp4" changes what is
// read.
QString ffmpeg_input_argument(const QString& path);

// OpenCV's reader: the first frame of `video` encoded as PNG and stored atomically at `png_path`.
// `video` should be absolute and cleaned. The reading runs on a small pool of its own
// (OPENCV_FRAME_READERS threads for the whole process) while the caller waits: OpenCV's FFmpeg
// decoder always runs a frame thread per core with frames of its own, so one decoder already uses
// every core, and decoders on many threads at once only add memory that those threads then keep.
// Throws (cv::Exception / std::exception) on library errors; false when there is no frame or the
// write fails.
bool extract_first_frame_with_opencv(const QString& video, const QString& png_path);

// Writes the first frame of `video_path` as PNG to `png_path` with the ffmpeg program (found by
// find_program, run with an argument list and FFMPEG_TIMEOUT_MS), which hands the frame back on
// its standard output; stored atomically like the OpenCV reader's. False with `error` on failure ("ffmpeg not found",
// "ffmpeg timed out", the last line of its error output, ...) or when `cancelled` answers true
// while the program runs (it is then killed; `error` is "cancelled").
bool extract_first_frame_with_ffmpeg(const QString& video_path, const QString& png_path, QString* error = nullptr,
                                     const CancelCheck& cancelled = {});

} // namespace core
