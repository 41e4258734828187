#pragma once

#include "core/base/json_file.h"

#include <QString>

// Reading a floating viewer's window-settings section of config.json (image_viewer_settings,
// video_player_settings, assets_page_viewer): the members every viewer reads the same way. Any thread.
namespace viewers::window_section
{

// The object in member `section_key` of the config.json at `config_path`; an empty object when
// the member is absent. Throws std::runtime_error with the reason when the file cannot be read,
// is not JSON, holds no object, or the member is not an object.
core::Json read_section(const QString& config_path, const char* section_key);

enum class Fractions {
    Cut,    // a number with a fraction counts by its whole part
    Refuse, // only a whole number will do (the video player's sizes)
};

// A whole-number member, `fallback` when absent; a fraction is cut to its whole part unless
// `fractions` refuses it; a value of another kind (text, null) throws std::runtime_error naming
// the key, as sizes and zooms take whole numbers.
int integer_member(const core::Json& section, const char* key, int fallback, Fractions fractions = Fractions::Cut);

// A member read by JSON truthiness (core::json_truthy), `fallback` when absent.
bool truthy_member(const core::Json& section, const char* key, bool fallback);

// Half of a configured size, rounded down (towards negative infinity): the window's minimum.
int floor_half(int value);

} // namespace viewers::window_section
