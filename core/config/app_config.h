#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <functional>
#include <optional>

// The one owner of the application config.json: where it lies, its member names, and every read
// and write of it. A write reads the file afresh, changes only its own members and writes the
// whole object back atomically (indent 4, pure ASCII), so members it does not know survive; a
// file that cannot be read, is not JSON (a byte-order mark included) or holds no object is left
// untouched. Safe on any thread (the verbosity filter reads from workers); writers run on the GUI
// thread.
namespace core
{

inline constexpr const char* APP_CONFIG_FILE = "config.json";

// Members of the top-level object.
namespace config_key
{
inline constexpr const char* PROJECT_PATH = "project_path";
// The project-switch fields.
inline constexpr const char* PROJECT_LOCKED = "project_locked";
inline constexpr const char* LOCK_REASON = "lock_reason";
inline constexpr const char* LOCKED_AT = "locked_at";
inline constexpr const char* LOCKED_BY = "locked_by";
inline constexpr const char* CONSOLE_VERBOSITY = "console_verbosity";
// Window-settings sections, each owned by its window, which rewrites it whole.
inline constexpr const char* IMAGE_VIEWER_SETTINGS = "image_viewer_settings";
inline constexpr const char* VIDEO_PLAYER_SETTINGS = "video_player_settings";
inline constexpr const char* ASSETS_PAGE_VIEWER = "assets_page_viewer";
inline constexpr const char* SHOT_DETAILS_VIEWER = "shot_details_viewer";
} // namespace config_key

// Members of the video_player_settings section, which only the floating video player reads.
namespace video_player_key
{
inline constexpr const char* WINDOW_WIDTH = "window_width";
inline constexpr const char* WINDOW_HEIGHT = "window_height";
inline constexpr const char* ALWAYS_ON_TOP = "always_on_top";
} // namespace video_player_key

inline constexpr int APP_CONFIG_INDENT = 4;

// "<application folder>/config.json": the file the classification, the start-up loader and the
// window settings read.
QString app_config_path();
// "<working folder>/config.json": the file the recovery writers, the start-up dialog and the
// project lock open (the same file when the program runs in its own folder).
QString work_config_path();

// The file as read, whatever JSON value it holds, for readers that judge its form themselves.
JsonReadResult read_app_config(const QString& path = app_config_path());

// The top-level object; an empty one when the file is missing (`missing` set). No value, with
// `error`, when the file cannot be read, is not JSON or holds something other than an object.
std::optional<Json> read_app_config_object(QString* error = nullptr, bool* missing = nullptr,
                                           const QString& path = app_config_path());

// One read-change-write: `edit` changes the object just read and returns false when nothing is to
// be written (the file then stays byte for byte as it was).
JsonUpdate update_app_config(const std::function<bool(Json&)>& edit, QString* error = nullptr,
                             const QString& path = app_config_path());

// Sets one member (a section is replaced whole), keeping every other member in its place; a new
// member comes last. False with `error` when the file was left as it was.
bool write_app_config_member(const char* key, const Json& value, QString* error = nullptr,
                             const QString& path = app_config_path());

// Replaces the whole file by `config`: only the template resets of the recovery do this.
bool write_app_config(const Json& config, QString* error = nullptr, const QString& path = app_config_path());

} // namespace core
