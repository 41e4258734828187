#pragma once

#include <QString>

// The theme choice file `theme_config.json`, opened by its bare name in the working folder.
// One JSON object; only `theme` is ever read. Written whole (indent 4, pure ASCII) as a
// read-modify-write that keeps every other member in place. GUI thread.
namespace ui
{

inline constexpr const char* THEME_CONFIG_FILE = "theme_config.json";

// Where the file lies: the working folder.
QString theme_config_path();

// Sets `theme` and `last_modified` (and `version` "1.0" when `with_version`), keeping the other
// members. False with `error` when an existing file cannot be read, is not a JSON object, or the
// write fails; the file is then left untouched.
bool write_theme_choice(const QString& theme_name, bool with_version, QString* error);

} // namespace ui
