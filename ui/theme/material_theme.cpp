/*
 * Reads a theme's XML into a ThemeColors value and rejects input that is incomplete or malformed.
 * The file's bytes go to a stream reader, the colours are gathered by name into a hash, and the
 * struct is filled once all required names are present. Each failure yields no value and a
 * message; the file reader puts the path in front of the parser's message.
 */
#include "ui/theme/material_theme.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace ui::material
{

// parse_theme() checks the names in this order, so the first one missing here is the one reported.
QStringList theme_color_names()
{
    return {QStringLiteral("primaryColor"),        QStringLiteral("primaryLightColor"),
            QStringLiteral("primaryTextColor"),    QStringLiteral("secondaryColor"),
            QStringLiteral("secondaryLightColor"), QStringLiteral("secondaryDarkColor"),
            QStringLiteral("secondaryTextColor")};
}

namespace
{

// Returns false in every case, so that a caller can report and leave in one statement. A null
// error is accepted.
bool fail(QString* error, const QString& text)
{
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// Reads the <color> children of the root element into `colors`.
bool read_colors(QXmlStreamReader& xml, QHash<QString, QColor>& colors, QString* error)
{
    // The loop ends at the root's closing tag and also on an XML error, so a true result does not
    // mean success; the caller must check hasError() as well.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("color")) {
            // Unknown elements are passed over with all their children, so extra content does not
            // make a theme invalid.
            xml.skipCurrentElement();
            continue;
        }
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        const QString text = xml.readElementText().trimmed();
        if (xml.hasError()) {
            break;
        }
        const QColor color = QColor::fromString(text);
        if (!color.isValid()) {
            return fail(error, QStringLiteral("invalid colour '%1' for '%2'").arg(text, name));
        }
        // A name that occurs twice keeps its last colour.
        colors.insert(name, color);
    }
    return true;
}

} // namespace

std::optional<ThemeColors> parse_theme(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement()) {
        const QString reason = xml.hasError() ? xml.errorString() : QStringLiteral("empty document");
        fail(error, QString(QStringLiteral("the theme file holds no XML element: ") + reason));
        return std::nullopt;
    }
    if (xml.name() != QLatin1String("theme") && xml.name() != QLatin1String("resources")) {
        fail(error, QStringLiteral("unexpected root element <%1> in theme file").arg(xml.name()));
        return std::nullopt;
    }
    // The root's attributes must be read now, because read_colors() moves the reader past this
    // element.
    const QString mode = xml.attributes().value(QLatin1String("mode")).toString();
    ThemeColors theme;
    theme.name = xml.attributes().value(QLatin1String("name")).toString();

    QHash<QString, QColor> colors;
    if (!read_colors(xml, colors, error)) {
        return std::nullopt;
    }
    // Checked before the missing names, so that a truncated file is reported as malformed with its
    // line and not as lacking a colour.
    if (xml.hasError()) {
        fail(error, QStringLiteral("malformed theme XML at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
        return std::nullopt;
    }
    for (const QString& name : theme_color_names()) {
        if (!colors.contains(name)) {
            fail(error, QStringLiteral("the theme file lacks the colour '%1'").arg(name));
            return std::nullopt;
        }
    }
    theme.primary = colors.value(QStringLiteral("primaryColor"));
    theme.primary_light = colors.value(QStringLiteral("primaryLightColor"));
    theme.primary_text = colors.value(QStringLiteral("primaryTextColor"));
    theme.secondary = colors.value(QStringLiteral("secondaryColor"));
    theme.secondary_light = colors.value(QStringLiteral("secondaryLightColor"));
    theme.secondary_dark = colors.value(QStringLiteral("secondaryDarkColor"));
    theme.secondary_text = colors.value(QStringLiteral("secondaryTextColor"));
    // The match is exact, so "Dark" counts as no mode and the background decides: #303030 has a
    // lightness of about 0.19 and gives a dark theme.
    if (mode == QLatin1String("dark")) {
        theme.dark = true;
    } else if (mode == QLatin1String("light")) {
        theme.dark = false;
    } else {
        // Without a mode the background decides: a dark window background makes a dark theme.
        theme.dark = theme.secondary.lightnessF() < 0.5;
    }
    return theme;
}

std::optional<ThemeColors> read_theme_file(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot open theme file %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Collected separately so that the path can be added before the message reaches the caller.
    QString parse_error;
    auto theme = parse_theme(bytes, &parse_error);
    if (!theme) {
        fail(error, QStringLiteral("theme file %1: %2").arg(path, parse_error));
    }
    return theme;
}

} // namespace ui::material
