#pragma once

#include "core/base/json_file.h"
#include "core/logging/boot_log.h"

#include <QString>

#include <functional>

// The start-up of the program, from process start to its exit status. Runs once, on the GUI
// thread, after the QApplication has been created and the component registry probed.
namespace app
{

// A configuration start-up can use: a JSON object whose project_path is non-empty text
// (blanks count; the folder is not looked at).
bool config_is_usable(const core::Json& config);

// The start-up sequence: application folder, boot log (the registry's boot_log, passed on to every
// later step), configuration loading in up to three attempts, then the main start-up routine.
// Returns the process exit status; an error that escapes is written to the standard error stream
// and gives 1.
int run_startup_sequence();

// The main start-up routine: start-up project dialog for an empty configuration; otherwise lock
// refresh, validation gate, structure and database checks, application set-up, main window and
// the event loop, whose exit code it returns. Reads the start-up state; writes its boot lines to
// `boot_log` (none when it is not available). May throw.
int startup_main(const core::BootLog& boot_log);

} // namespace app
