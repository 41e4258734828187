#pragma once

#include <QString>

// The project folder tree and the checks of names the user types.
namespace core
{

// Creates data, media, logs, data/csv, data/backup, data/saves, media/characters,
// media/locations and media/other (with parents, the project folder included) and an empty
// logs/project_log.log when none exists. False after a failure (folders made before it remain).
bool create_project_structure(const QString& project_path);

// True when the name is one or more ASCII letters, digits, underscores or hyphens.
bool validate_project_name(const QString& name);

// True for HH:MM:SS:FF with hours 0-23 (one or two digits), minutes and seconds 00-59 and
// frames 00-29.
bool validate_timecode_format(const QString& timecode);

} // namespace core
