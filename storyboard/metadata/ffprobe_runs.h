#pragma once

#include "core/base/cancel_check.h"
#include "core/base/external_program.h"

#include <QString>

// The ffprobe report of a video ("-v error -print_format json -show_format -show_streams"), shared
// by every reader in the process: the metadata loaders of both storyboard pages and the video
// cards' lookup each read the same report, so a video is probed once, not once per reader.
//
// A run is known by the program, the video's input argument and the video's status (size,
// modification time, inode): a replaced file is probed again. While a run is in flight, another
// caller for the same video waits for it instead of starting its own; a finished run (the
// program ended by itself, whatever its exit status) stays known for the next callers, the most
// recent REMEMBERED_RUNS of them. A run that timed out, crashed, could not start or was cancelled
// is not remembered; a caller that waited for a run its owner cancelled runs the program itself.
//
// Each caller reads the report with its own rules and messages; only the process is shared.
// Thread-safe; blocks the calling thread while the program runs or while it waits for another
// caller's run (asking `cancelled` in short steps).
namespace storyboard::ffprobe_runs
{

inline constexpr int REMEMBERED_RUNS = 1024;

// The report run of `video_path` by `ffprobe` (an absolute program path) within `timeout_ms`.
core::ProgramRun report_of(const QString& ffprobe, const QString& video_path, int timeout_ms,
                           const core::CancelCheck& cancelled = {});

// Forgets the finished runs (tests that replace the program under one name).
void forget_finished_runs();

} // namespace storyboard::ffprobe_runs
