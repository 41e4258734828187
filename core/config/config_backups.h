#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>

// The writers of the application config.json outside the ordinary project switch: time-stamped
// backups in config_backups/ with their pruning, the path update and the two template resets.
// All paths are under the working folder. GUI thread, before the main window exists.
namespace core
{

// Container folder names: a template reset on one of them points at its project_default sub-folder.
inline constexpr const char* DEFAULT_PROJECT_FOLDER = "project_default";

// Copies config.json to config_backups/config_backup_<local %Y%m%d_%H%M%S>.json and returns the
// copy's path relative to the working folder; no value when there is no config.json or the copy failed.
std::optional<QString> backup_config_file();

// Deletes config_backups/config_backup_*.json entries strictly older than `retention_days` days.
void cleanup_old_config_backups(int retention_days = 30);

// The absolute form of a folder path: made absolute against the working folder, "." and ".."
// removed, symbolic links resolved as far as the path exists.
QString absolute_config_path(const QString& path);

// Backs up config.json and points its project_path at the absolute form of `project_path`,
// keeping every other member. False on any failure (the file is then unchanged).
bool update_config_project_path(const QString& project_path);

// Backs up, prunes, and replaces config.json by the configuration template with project_path set
// to `target_location` (or its project_default sub-folder for a drive root or a container folder
// that does not itself hold a project).
bool apply_config_template(const QString& target_location);

// Backs up, prunes, makes <target_location>/project_default from the project template (never
// overwriting a file already there), then replaces config.json by the configuration template
// pointing at it.
bool apply_full_template(const QString& target_location);

} // namespace core
