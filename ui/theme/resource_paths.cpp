/*
 * Builds paths to installed files by joining a relative name to the absolute, cleaned application
 * folder. Theme lookup also falls back to the generator's built-in files, and may thereby settle
 * the generator's availability flag and print its console line.
 */
#include "ui/theme/resource_paths.h"

#include "core/base/app_paths.h"
#include "ui/theme/material_stylesheet.h"
#include "ui/theme/theme_catalogue.h"

#include <QFileInfo>

namespace ui
{
namespace
{

QString resource_base()
{
    return QDir::cleanPath(QFileInfo(core::application_dir()).absoluteFilePath());
}

} // namespace

QString get_resource_path(const QString& relative_path)
{
    if (QDir::isAbsolutePath(relative_path)) {
        return relative_path;
    }
    return QDir::toNativeSeparators(QString(resource_base() + QLatin1Char('/') + relative_path));
}

QString get_theme_path(const QString& theme_name)
{
    const QString custom = get_resource_path(QString(QStringLiteral("assets/custom_themes/") + theme_name));
    if (QFileInfo::exists(custom)) {
        return custom;
    }
    // Asked after the custom file was not found, so a custom theme hides a built-in one of the
    // same name.
    if (stylesheet_generator_available()) {
        // This path skips the conversion to native separators, because Qt resource paths need
        // forward slashes.
        const QString builtin = QString(material::builtin_themes_dir() + QLatin1Char('/') + theme_name);
        if (QFileInfo::exists(builtin)) {
            return builtin;
        }
    }
    return custom;
}

QString get_asset_path(const QString& asset_name)
{
    return get_resource_path(QString(QStringLiteral("assets/icons/") + asset_name));
}

QString get_lib_path(const QString& lib_name)
{
    return get_resource_path(QString(QStringLiteral("lib/") + lib_name));
}

QString get_config_path(const QString& config_name)
{
    return get_resource_path(config_name);
}

bool is_bundled()
{
    return false;
}

QDir get_application_root()
{
    return QDir(resource_base());
}

} // namespace ui
