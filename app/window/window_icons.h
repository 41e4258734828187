#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The window's icons: light-grey SVG files under assets/icons/ in the application folder, drawn
// for dark themes. On a light theme the same artwork is drawn in a dark grey so that it stays
// readable. A missing file gives a null icon.
namespace app
{

// The icon file of a tab title ("assets/icons/..."), or an empty text for a title without one.
QString tab_icon_file(const QString& title);

QIcon load_window_icon(const QString& relative_file, bool dark_theme);

// Redraws the icons of the tree rows under `root` that name their icon file in `icon_file_role`;
// rows without an icon, or whose file is gone, keep what they show.
void redraw_tree_icons(QWidget* root, int icon_file_role, bool dark_theme);

} // namespace app
