#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>

// The one owner of the project settings file project_config.json in the project root: its path,
// its keys, every read and write of it, and time-stamped byte-copy backups in data/backup/ with
// their clean-up. A member write reads the file afresh and keeps every other member in its place;
// a file that cannot be read, is not JSON or holds no object is then left untouched. GUI thread.
namespace core
{

inline constexpr const char* PROJECT_CONFIG_FILE = "project_config.json";

// Keys of the settings object.
namespace project_key
{
inline constexpr const char* LAST_SELECTED_SECTION = "last_selected_section";
inline constexpr const char* LAST_SELECTED_WORKFLOW = "last_selected_workflow";
inline constexpr const char* PROJECT_START_DATE = "project_start_date";
inline constexpr const char* THEME = "theme";
} // namespace project_key

// The file is written whole with an indent of 4; the section choice rewrites it with 2.
inline constexpr int PROJECT_CONFIG_INDENT = 4;
inline constexpr int SECTION_CHOICE_INDENT = 2;

// "<project_path>/project_config.json"; nothing on disk is looked at.
QString get_project_config_path(const QString& project_path);

// The settings object; an empty one when the file is missing (`missing` set). No value, with
// `error`, when the file cannot be read, is not JSON or holds something other than an object.
std::optional<Json> read_project_settings(const QString& project_path, QString* error = nullptr,
                                          bool* missing = nullptr);

// Sets one member, keeping every other in its place (a new one comes last), and writes the file
// with `indent`. False with `error` when the file was left as it was.
bool write_project_settings_member(const QString& project_path, const char* key, const Json& value, int indent,
                                   QString* error = nullptr);

// Writes `settings` as the whole file (indent 4), atomically: the creation of a project.
bool write_project_settings(const QString& project_path, const Json& settings, QString* error = nullptr);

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
