#pragma once

#include <QString>

// The two template resets the recovery dialog offers: they replace the application config.json by
// the configuration template (after a backup and the backups' pruning) and tell the user of a
// failure in a "Recovery Failed" box. All paths are under the working folder. GUI thread, before
// the main window exists.
namespace core
{

// Container folder names: a template reset on one of them points at its project_default sub-folder.
inline constexpr const char* DEFAULT_PROJECT_FOLDER = "project_default";

// Backs up, prunes, and replaces config.json by the configuration template with project_path set
// to `target_location` (or its project_default sub-folder for a drive root or a container folder
// that does not itself hold a project).
bool apply_config_template(const QString& target_location);

// Backs up, prunes, makes <target_location>/project_default from the project template (never
// overwriting a file already there), then replaces config.json by the configuration template
// pointing at it.
bool apply_full_template(const QString& target_location);

} // namespace core
