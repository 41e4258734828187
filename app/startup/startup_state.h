#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <functional>

namespace app
{

// Program-wide start-up state, written once by the start-up sequence and read afterwards by the
// main window (constructor, About and project information dialogs, handlers for a created or an
// opened project) and the start-up project dialog.
struct StartupState
{
    // Absolute folder of the program: the application folder.
    QString root_app_path;
    // The application configuration: the parsed config.json object, or an empty object when the
    // last read of the file failed.
    core::Json config = core::Json::object();
    // The current project folder from the configuration's project_path (empty when absent).
    QString project_path;
    // Stops the renewal of this instance's project lock, and Qt's messages reaching the project's
    // log (the main window's close calls it before it removes the lock); does nothing when no lock
    // was written.
    std::function<void()> stop_lock_renewal = [] {};
};

// The process-wide start-up state (read-only for everyone but the start-up sequence).
const StartupState& startup_state();
// Write access for the start-up sequence and tests.
StartupState& mutable_startup_state();

} // namespace app
