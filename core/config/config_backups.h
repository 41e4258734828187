#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>

// The writers of the application config.json outside the ordinary project switch: time-stamped
// backups in config_backups/ with their pruning and the path update (the two template resets of
// the recovery dialog are in core/config/config_template_reset.h). All paths are under the working
// folder. GUI thread, before the main window exists.
namespace core
{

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

} // namespace core
