#pragma once

// The program is ending (its main window closed, or a termination signal came): from then on every
// background task's cancel check answers true, and so does every child program's, so that no stop
// waits for work that could end. Set on the GUI thread before any stop waits; read from any thread.
namespace core
{

void begin_process_end();
bool process_ending();

// Tests only: a test that closed a main window leaves the flag set for the next one.
void reset_process_end();

} // namespace core
