#pragma once

#include <QString>

// Making a project the current one: the project path and the project switch record in the
// application config.json of the working folder, written through the switch writer of the lock
// subsystem (one read-change-write that keeps every other member). GUI thread.
namespace project
{

// The switch record's reason and source, by writer.
inline constexpr const char* SWITCH_REASON_NEW_PROJECT_CREATION = "new_project_creation";
inline constexpr const char* SWITCH_REASON_PROJECT_OPEN = "project_open";
inline constexpr const char* SWITCH_REASON_NEW_PROJECT = "new_project";
inline constexpr const char* SWITCH_SOURCE_NEW_PROJECT_WIZARD = "new_project_wizard";
inline constexpr const char* SWITCH_SOURCE_PROJECT_BROWSER = "project_browser";

// The wizard's writer: project_path (the text as given) and the record "new_project_creation" /
// "new_project_wizard", then "Updated config.json with project path: <path>" and "Project lock set
// for new project creation". A file that is not JSON (an empty one, one with a byte-order mark) is
// first backed up into config_backups/ and then started afresh; every other failure (unreadable,
// not UTF-8, not an object, not writable) throws std::runtime_error and leaves the file as it was.
void update_config_qt(const QString& project_path);

// The part of the restart notices that explains why the application closes after a switch.
QString restart_explanation();

// The same record with another reason and source, for the browser's switches; nothing printed.
// A file that cannot be read as a JSON object is not replaced: std::runtime_error.
void write_project_switch(const QString& project_path, const char* reason, const char* source);

} // namespace project
