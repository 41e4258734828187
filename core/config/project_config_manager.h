#pragma once

#include "core/base/json_file.h"
#include "core/logging/boot_log.h"

#include <QString>

#include <functional>
#include <stdexcept>

// The start-up configuration loader and the per-project settings file project_config.json with
// the main window's section choice. GUI thread only.
namespace core::project_config_manager
{

// Thrown by (or instead of) the recovery check when the recovery component is missing or cannot
// be initialised; the loader then falls back to reading config.json directly.
class RecoveryUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// The recovery check the loader calls (start-up installs core::check_and_recover_config); an empty
// function, the default, counts as an unavailable recovery component. Returns the previous one.
std::function<bool()> set_recovery_check(std::function<bool()> check);

// The start-up configuration loader: the parsed config.json (from the application folder) after a
// passed recovery check or in fallback mode, false when the check failed or the file cannot be read
// afterwards, an empty object when fallback mode cannot read it. Its boot lines go to `boot_log`.
Json load_config(const BootLog& boot_log, bool recovery_system_available = false);

// Creates data, media and logs in the project folder (with parents); throws std::runtime_error
// at the first folder that cannot be created, then prints nothing.
void create_project_structure(const QString& project_path);

// Stores the section choice as last_selected_section in <project>/project_config.json
// (indent 2, other keys kept). Failures are printed, never thrown.
void save_section_selection(const QString& project_path, const QString& section);

// The stored section choice, or "All Sections". Failures are printed, never thrown.
QString load_section_selection(const QString& project_path);

} // namespace core::project_config_manager
