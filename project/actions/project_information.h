#pragma once

#include "core/base/json_file.h"

#include <QString>

// The project information text of "Project Locations": where a project keeps its media, database,
// logs and backups, with the numbers of shots and takes in its database. Reads only.
namespace project
{

// The text for the project folder that the application configuration `config` names in its
// project_path (taken as it stands, every path shown in the platform's notation), its lines
// separated by line feeds. Never throws: a database that is missing or cannot be read gives its
// words in the two count lines, any other failure (no project_path) the short error text.
QString generate_project_info_text(const core::Json& config);

} // namespace project
