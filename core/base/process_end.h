#pragma once

#include "core/base/delay.h"

// The program is ending (its main window closed, or a termination signal came): from then on every
// background task's cancel check answers true, and so does every child program's, so that no stop
// waits for work that could end. Set on the GUI thread before any stop waits; read from any thread.
//
// The end of the process (finish_process(), from main once the window is gone) waits a short while
// for the background work that is left, each task ending at its next cancel check. Work that cannot
// be stopped (a picture inside a reader of the image library that reads it whole, a first frame
// inside the video library) is not waited for: the process then ends at once with its exit code,
// without running the destructors of its static objects and Qt's globals under a thread that still
// uses them.
namespace core
{

// How long the end of the process waits for background work that its cancel checks end.
inline constinit Delay PROCESS_END_WAIT{std::chrono::milliseconds(250)};

// Sets the flag and kills every running child program (core/base/external_program.h).
void begin_process_end();
bool process_ending();

// The end of a program whose window is gone: begins the end if nothing did yet and waits at most
// PROCESS_END_WAIT for the background work left (core/base/thread_priority.h). Returns `exit_code`
// when none is left, so that main returns through the ordinary path; otherwise flushes the standard
// streams and ends the process with `exit_code` at once. The caller writes what it holds (held boot
// records, say) before the call. Main thread.
int finish_process(int exit_code);

// Tests only: a test that closed a main window leaves the flag set for the next one.
void reset_process_end();

} // namespace core
