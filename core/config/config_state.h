#pragma once

#include "core/base/json_file.h"
#include "core/config/app_config.h"

#include <QString>
#include <QStringList>

#include <optional>

// The application config.json: where it lies, how it is classified at start, the project test
// and the search for a project folder that has moved. Read-only: nothing here writes, prints or
// shows anything. GUI thread (start-up and the recovery dialogs).
namespace core
{

// The eight configuration states, spelled as the recovery dialog shows them.
inline constexpr const char* CONFIG_VALID = "VALID";
inline constexpr const char* CONFIG_FILE_NOT_FOUND = "FILE_NOT_FOUND";
inline constexpr const char* CONFIG_CORRUPT = "CONFIG_CORRUPT";
inline constexpr const char* CONFIG_MISSING_PROJECT_PATH = "MISSING_PROJECT_PATH";
inline constexpr const char* CONFIG_EMPTY_PROJECT_PATH = "EMPTY_PROJECT_PATH";
inline constexpr const char* CONFIG_PROJECT_MOVED = "PROJECT_MOVED";
inline constexpr const char* CONFIG_PROJECT_CORRUPT = "PROJECT_CORRUPT";
inline constexpr const char* CONFIG_ERROR = "CONFIG_ERROR";

// The result of a classification: the parsed object only for "VALID", the state's message
// for every other state.
struct ConfigClassification
{
    std::optional<Json> config_data;
    std::optional<QString> error_message;
    QString error_type;

    bool valid() const { return error_type == QLatin1String(CONFIG_VALID); }
};

// Reads the application config.json and classifies it into exactly one of the eight states.
ConfigClassification load_config_with_validation();

// True when data, media, logs, data/shots.db and project_config.json all exist in the folder
// (files and folders alike). Never fails.
bool is_valid_zepra_project(const QString& project_path);

// Up to five project folders, in search order, that look like the configured project after a
// move (the exact name, or a folder whose name begins with it, in seven usual places).
// Throws std::filesystem::filesystem_error on a listing failure other than a refused listing.
QStringList suggest_moved_projects(const std::optional<QString>& original_path);

} // namespace core
