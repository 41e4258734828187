#pragma once

#include "ui/theme/material_theme.h"

#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

// The material-design stylesheet generator: turns one XML colour set into a Qt style sheet
// covering every widget kind the application uses, and installs it on the application or on a
// single widget. Its 26 built-in themes are compiled in as a Qt resource. GUI thread.
namespace ui::material
{

// The generator's own installation folder (a Qt resource folder) and the folder of its built-in
// theme files inside it.
QString generator_install_dir();
QString builtin_themes_dir();

// The file names of the built-in themes, in ascending order.
QStringList list_themes();

// Resolves a theme given as a path or as the bare file name of a built-in theme; a name without
// a folder part is looked up among the built-in themes only. Empty with `error` when none exists.
QString resolve_theme(const QString& theme, QString* error);

// The style sheet text for a colour set (pure function of the colours and the icon folder).
QString build_stylesheet(const ThemeColors& colors);

// The style sheet of a theme (path or bare built-in name), cached by resolved path, modification
// time and size; empty with `error` when the theme cannot be found or read.
QString generate_stylesheet(const QString& theme, QString* error);

// Builds the theme's style sheet and sets it on the target (and a matching palette); a sheet equal
// to the one already installed is not set again. False with `error` on failure; the target keeps
// its old style sheet then.
bool apply_stylesheet(QApplication* app, const QString& theme, QString* error);
bool apply_stylesheet(QWidget* widget, const QString& theme, QString* error);

// Tests only: number of style sheets built since start (cache misses), and emptying the cache.
int generation_count();
void clear_stylesheet_cache();

} // namespace ui::material
