#pragma once

#include "shots/bulk/bulk_common.h"

#include <QString>
#include <QStringList>

// Read-only queries of the project database for other parts of the program: the shots in story
// order and the section lists. Each call opens and closes its own connection (never creating a
// database) and falls back to a fixed value, with one console line, on any error.
namespace shots::database_operations
{

// order_number, shot_name, section, description, image_prompt, colour_scheme_image, time_of_day,
// location, country, year, video_prompt of every shot by order_number; an empty table on error
// ("Error loading data from database: <error>").
DataTable load_data_from_db(const QString& project_path);

// The distinct non-empty sections, in query order; empty on error ("Error getting sections: <error>").
QStringList get_all_sections(const QString& project_path);

// get_all_sections with "Archived" and "Sequences" appended when missing; just those two on error
// ("Error getting sections from database: <error>").
QStringList get_sections_from_db(const QString& project_path);

} // namespace shots::database_operations
