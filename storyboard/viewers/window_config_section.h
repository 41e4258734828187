#pragma once

#include "core/base/json_file.h"

// Reading a floating viewer's window-settings section of config.json (image_viewer_settings,
// assets_page_viewer): the members every viewer reads the same way. Any thread.
namespace storyboard::window_section
{

// A whole-number member, `fallback` when absent; a fraction is cut to its whole part; a value of
// another kind (text, null) throws std::runtime_error naming the key, as sizes and zooms take
// whole numbers.
int integer_member(const core::Json& section, const char* key, int fallback);

// A member read by JSON truthiness (core::json_truthy), `fallback` when absent.
bool truthy_member(const core::Json& section, const char* key, bool fallback);

// Half of a configured size, rounded down (towards negative infinity): the window's minimum.
int floor_half(int value);

} // namespace storyboard::window_section
