#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>

// The project settings file project_config.json in the project root: its path, reading it,
// writing it whole, and time-stamped byte-copy backups in data/backup/ with their clean-up.
// These functions read or write no key of their own.
namespace core
{

// "<project_path>/project_config.json"; nothing on disk is looked at.
QString get_project_config_path(const QString& project_path);

// The parsed document unchanged (not necessarily an object); an empty object when the file is
// missing (silently) or cannot be read or parsed ("Error loading project config: <error>").
Json load_project_config(const QString& project_path);

// Writes `config` whole (indent 4, the map's own key order, pure ASCII), atomically. Does not
// create the project folder. False with "Error saving project config: <error>" on failure.
bool save_project_config(const QString& project_path, const Json& config);

// Byte-copies the settings file to data/backup/project_config_backup_<UTC time with "-" for ":">.json
// with the source's times and permissions, then cleans up copies older than 30 days (never the
// one just written). Returns the copy's path, or no value.
std::optional<QString> backup_project_config(const QString& project_path);

// Deletes data/backup/project_config_backup_*.json entries whose modification time lies more
// than `retention_days` days back. Never throws, returns nothing.
void _cleanup_old_project_config_backups(const QString& project_path, int retention_days = 30);

} // namespace core
