#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// A material-design theme as read from its XML colour set:
//
//   <theme name="Dark Teal" mode="dark">
//     <color name="primaryColor">#1de9b6</color>
//     ...
//   </theme>
//
// The colours are the accent (primary), its lighter tint, the text drawn on the accent, the window
// background (secondary), the surface of inputs and views (secondaryDark), the borders and
// separators (secondaryLight) and the text on the background (secondaryText).
namespace ui::material
{

struct ThemeColors
{
    QString name;
    bool dark = true;
    QColor primary;
    QColor primary_light;
    QColor primary_text;
    QColor secondary;
    QColor secondary_light;
    QColor secondary_dark;
    QColor secondary_text;
};

// The XML colour names, in the order a theme file lists them; each one is required.
QStringList theme_color_names();

// Parses a theme file's bytes; no value (and `error`) when it is not a well-formed theme.
std::optional<ThemeColors> parse_theme(const QByteArray& xml, QString* error);

// Reads and parses a theme file by path (a Qt resource path is accepted too).
std::optional<ThemeColors> read_theme_file(const QString& path, QString* error);

} // namespace ui::material
