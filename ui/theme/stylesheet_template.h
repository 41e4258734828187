#pragma once

#include <QString>

// The Qt style sheet of the material look, with {{name}} placeholders for its colours and icon
// files; filled by build_stylesheet.
namespace ui::material
{

QString stylesheet_template();

} // namespace ui::material
