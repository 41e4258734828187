#pragma once

#include "core/base/cancel_check.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Finding and running the external programs the system calls (ffmpeg, ffprobe, helper tools).
//
// Finding: find_program("ffprobe") looks in each absolute folder of PATH, then in the application's
// own folder, then in the extra folders the caller names (a caller that must also reach the standard
// system folders passes system_program_dirs()). The working folder is never searched, not even
// through a relative or "." entry of PATH. The answer, found or not, is kept for the rest of the
// process; a test that changes PATH calls reset_program_cache() (tests/support has a guard for it).
//
// Running: run_program() starts the program by the absolute path find_program() gave, with an
// argument list (never a shell), standard input from the null device, and waits at most the
// time-out, asking the cancel check in short steps. On time-out or cancellation the child is killed
// and waited for. File arguments must be absolute and cleaned so that no path reads as an option
// (ffmpeg and ffprobe inputs: ffmpeg_input_argument() of core/media/video_frames.h).
//
//     const QString ffprobe = core::find_program(QStringLiteral("ffprobe"));
//     if (ffprobe.isEmpty()) { ...the caller's "not found" path...; }
//     core::ProgramOptions options;
//     options.timeout_ms = 30000;
//     options.cancelled = cancelled; // from the background task, or empty
//     const core::ProgramRun run = core::run_program(ffprobe, arguments, options);
//     if (!run.succeeded()) { ...run.outcome, run.error, run.exit_code, run.standard_error... }
//
// A child that its caller no longer waits for is killed at the next check. Once the end of the
// process has begun (core/base/process_end.h) every run counts as cancelled: no program starts,
// every running child is killed at once (end_child_programs(), from core::begin_process_end()),
// and one that its starting thread leaves behind is killed by the system when that thread ends.
//
// Both are thread-safe and never throw; run_program blocks its calling thread (run it on a worker,
// see core/base/background_task.h, where the window must stay responsive).
namespace core
{

// The standard program folders of a Linux system, for callers that search beyond PATH.
QStringList system_program_dirs();

// Absolute path of the executable file `name` (a bare file name), or an empty string.
QString find_program(const QString& name, const QStringList& extra_dirs = {});

// Forgets every remembered look-up (tests that change PATH or the application folder).
void reset_program_cache();

struct ProgramOptions
{
    int timeout_ms = 30000; // from the start of the child to its end
    CancelCheck cancelled;  // asked about every 100 ms while the child runs (with core::process_ending())
};

struct ProgramRun
{
    enum class Outcome {
        Finished,      // the child ended by itself (see exit_code)
        FailedToStart, // not found, not executable, or refused by the system (see error)
        Crashed,       // ended by a signal
        TimedOut,      // killed after timeout_ms
        Cancelled,     // killed because the cancel check answered true
    };

    Outcome outcome = Outcome::FailedToStart;
    int exit_code = -1;
    QByteArray standard_output;
    QByteArray standard_error;
    QString error; // why the run did not finish: the system's start error, "timed out", "cancelled", "crashed"

    bool succeeded() const { return outcome == Outcome::Finished && exit_code == 0; }
};

// Runs `program` (an absolute path) with `arguments`. A relative program path is refused
// (FailedToStart) rather than searched for.
ProgramRun run_program(const QString& program, const QStringList& arguments, const ProgramOptions& options = {});

// Kills every child that run_program() runs now (the end of the process: their callers' cancel
// checks answer true already, so each run reports Cancelled). Any thread.
void end_child_programs();

} // namespace core
