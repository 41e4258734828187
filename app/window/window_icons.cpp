/*
 * Finds the icon file for a tab title, loads icons in the colour of the theme and redraws those of
 * tree items after a theme change. The dark theme uses the SVG file as it is; for the light theme
 * its colour is replaced in the text and the result drawn into pixmaps. A missing or unreadable
 * file gives a null icon, which the tree redraw takes as a reason to keep the old one.
 */
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>

namespace app
{
namespace
{

// Must match the colour as written in the SVG files, case included, because it is replaced as
// plain bytes; a file that spells it otherwise keeps its own colour in the light theme.
constexpr const char* ICON_COLOUR = "#E3E3E3";
constexpr const char* LIGHT_THEME_ICON_COLOUR = "#49454F";

} // namespace

QString tab_icon_file(const QString& title)
{
    static const std::map<QString, QString> icons = {
        {QStringLiteral("Shots"), QStringLiteral("assets/icons/storage_24dp_E3E3E3.svg")},
        {QStringLiteral("Images"), QStringLiteral("assets/icons/image_24dp_E3E3E3.svg")},
        {QStringLiteral("Videos"), QStringLiteral("assets/icons/movie_creation_24dp_E3E3E3.svg")},
        {QStringLiteral("Assets"), QStringLiteral("assets/icons/view_in_ar_24dp_E3E3E3.svg")},
        {QStringLiteral("Unused"), QStringLiteral("assets/icons/delete_sweep_24dp_E3E3E3.svg")},
        {QStringLiteral("Settings"), QStringLiteral("assets/icons/settings_24dp_E3E3E3.svg")},
        {QStringLiteral("Logs"), QStringLiteral("assets/icons/article_24dp_E3E3E3_FILL0_wght400_GRAD0_opsz24.svg")},
        {QStringLiteral("Routing"), QStringLiteral("assets/icons/storage_24dp_E3E3E3.svg")},
    };
    // An unknown title gives an empty name, for which load_window_icon returns a null icon.
    const auto found = icons.find(title);
    return found == icons.end() ? QString() : found->second;
}

QIcon load_window_icon(const QString& relative_file, bool dark_theme)
{
    const QString path = core::app_file(relative_file);
    if (relative_file.isEmpty() || !QFileInfo::exists(path)) {
        return {};
    }
    if (dark_theme) {
        return QIcon(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    svg.replace(ICON_COLOUR, LIGHT_THEME_ICON_COLOUR);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        // An SVG the renderer cannot read falls back to the file itself, uncoloured.
        return QIcon(path);
    }
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawing does not cover all of them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void redraw_tree_icons(QWidget* root, int icon_file_role, bool dark_theme)
{
    if (!root) {
        return;
    }
    // Searches all descendants, but not root itself.
    for (QTreeWidget* tree : root->findChildren<QTreeWidget*>()) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QString file = (*it)->data(0, icon_file_role).toString();
            // Items that show no icon now are not given one, even if they carry a file name.
            if (file.isEmpty() || (*it)->icon(0).isNull()) {
                continue;
            }
            const QIcon icon = load_window_icon(file, dark_theme);
            if (!icon.isNull()) {
                (*it)->setIcon(0, icon);
            }
        }
    }
}

} // namespace app
