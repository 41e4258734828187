#pragma once

#include <QMap>
#include <QString>

// The metadata record the Settings page shows, collected from the project database and
// project_config.json, and the form checks of the values it saves. Reads only; GUI thread.
namespace project
{

// Keys of the metadata record: the seven meta settings, then the start date and the three date
// summaries. Every record returned holds all eleven.
namespace metadata_key
{
inline constexpr const char* SCHEMA_VERSION = "schema_version";
inline constexpr const char* APP_VERSION = "app_version";
inline constexpr const char* AUTHOR = "author";
inline constexpr const char* DESCRIPTION = "description";
inline constexpr const char* COMFYUI_OUTPUT_PATH = "comfyui_output_path";
inline constexpr const char* COMFYUI_URL = "comfyui_URL";
inline constexpr const char* PROJECT_INFO = "project_info";
inline constexpr const char* PROJECT_START_DATE = "project_start_date";
inline constexpr const char* SHOTS_DATE_INFO = "shots_date_info";
inline constexpr const char* TAKES_DATE_INFO = "takes_date_info";
inline constexpr const char* ASSETS_DATE_INFO = "assets_date_info";
} // namespace metadata_key

using MetadataRecord = QMap<QString, QString>;

// The record of the project at `project_path`: the meta values as stored (a key without a row
// takes its default), the start date (the meta row created_at, else project_config.json's
// project_start_date, else "Unknown") and "Shots created: <first> to <last>" and its like.
// Throws std::runtime_error when the database cannot be opened (a missing one is not created),
// a table is missing, or project_config.json must be read and is not a JSON object.
MetadataRecord get_project_metadata(const QString& project_path);

// An address of the plain or secure web scheme with at least two characters after "://".
bool validate_url_format(const QString& url);
// An absolute Windows path, a path beginning with "~" or "/" without a colon, a relative path
// without colons and white space, or a network share.
bool validate_path_format(const QString& path);

} // namespace project
