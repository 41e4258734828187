#pragma once

#include <QDir>
#include <QString>

// Locating the data files installed beside the program (theme files, icons, script libraries,
// configuration files). Every path is built from the resource base, the folder that holds the
// executable, never from the working folder. Stateless free functions; any thread.
namespace ui
{

// The resource base joined with `relative_path` in the platform's own form; an absolute
// `relative_path` comes back unchanged. The result is not normalised further.
QString get_resource_path(const QString& relative_path);

// The theme file `theme_name` ("dark_teal.xml"): `assets/custom_themes/<name>` under the resource
// base when a file or folder exists there, else the stylesheet generator's built-in file of that
// name when it exists, else the custom path although nothing exists there.
QString get_theme_path(const QString& theme_name);

// `assets/icons/<asset_name>`, `lib/<lib_name>` and a configuration file under the resource base.
QString get_asset_path(const QString& asset_name);
QString get_lib_path(const QString& lib_name);
QString get_config_path(const QString& config_name = QStringLiteral("config.json"));

// This program is only ever installed in a folder, never packaged: always false.
bool is_bundled();

// The resource base as a path value.
QDir get_application_root();

} // namespace ui
