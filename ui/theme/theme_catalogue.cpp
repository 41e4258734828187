/*
 * Holds the fixed list of themes and decides whether the stylesheet generator can be used. Lookups
 * scan the list, which keeps its order. Availability is tracked in two separate flags, one for the
 * theme manager and one for the settings dialog; each is settled by a probe at its first query,
 * reported on the console and then remembered. A test override takes the place of the probe and
 * resets both flags.
 */
#include "ui/theme/theme_catalogue.h"

#include "core/base/console.h"
#include "ui/theme/material_stylesheet.h"

#include <QDir>

namespace ui
{

bool ThemeMap::contains(const QString& file_name) const
{
    return display_name(file_name).has_value();
}

// A linear scan, which is enough for a list this short; if a file name occurred twice, the first
// entry would win.
std::optional<QString> ThemeMap::display_name(const QString& file_name) const
{
    for (const ThemeEntry& entry : m_entries) {
        if (entry.file_name == file_name) {
            return entry.display_name;
        }
    }
    return std::nullopt;
}

// Copies the file names in catalogue order.
QList<QString> ThemeMap::keys() const
{
    QList<QString> out;
    out.reserve(m_entries.size());
    for (const ThemeEntry& entry : m_entries) {
        out.append(entry.file_name);
    }
    return out;
}

const ThemeMap& theme_catalogue()
{
    // Built at the first call and kept until exit, so references to it stay valid. The order
    // written here is the one that iteration and keys() give. A file name must match a theme file
    // exactly, since it is also used to find that file.
    static const ThemeMap catalogue(QList<ThemeEntry>{
        {QStringLiteral("dark_amber.xml"), QStringLiteral("Dark Amber")},
        {QStringLiteral("dark_blue.xml"), QStringLiteral("Dark Blue")},
        {QStringLiteral("dark_cyan.xml"), QStringLiteral("Dark Cyan")},
        {QStringLiteral("dark_lightgreen.xml"), QStringLiteral("Dark Light Green")},
        {QStringLiteral("dark_pink.xml"), QStringLiteral("Dark Pink")},
        {QStringLiteral("dark_purple.xml"), QStringLiteral("Dark Purple")},
        {QStringLiteral("dark_red.xml"), QStringLiteral("Dark Red")},
        {QStringLiteral("dark_teal.xml"), QStringLiteral("Dark Teal (Default)")},
        {QStringLiteral("dark_yellow.xml"), QStringLiteral("Dark Yellow")},
        {QStringLiteral("light_amber.xml"), QStringLiteral("Light Amber")},
        {QStringLiteral("light_blue.xml"), QStringLiteral("Light Blue")},
        {QStringLiteral("light_blue_500.xml"), QStringLiteral("Light Blue 500")},
        {QStringLiteral("light_cyan.xml"), QStringLiteral("Light Cyan")},
        {QStringLiteral("light_cyan_500.xml"), QStringLiteral("Light Cyan 500")},
        {QStringLiteral("light_lightgreen.xml"), QStringLiteral("Light Light Green")},
        {QStringLiteral("light_lightgreen_500.xml"), QStringLiteral("Light Light Green 500")},
        {QStringLiteral("light_orange.xml"), QStringLiteral("Light Orange")},
        {QStringLiteral("light_pink.xml"), QStringLiteral("Light Pink")},
        {QStringLiteral("light_pink_500.xml"), QStringLiteral("Light Pink 500")},
        {QStringLiteral("light_purple.xml"), QStringLiteral("Light Purple")},
        {QStringLiteral("light_purple_500.xml"), QStringLiteral("Light Purple 500")},
        {QStringLiteral("light_red.xml"), QStringLiteral("Light Red")},
        {QStringLiteral("light_red_500.xml"), QStringLiteral("Light Red 500")},
        {QStringLiteral("light_teal.xml"), QStringLiteral("Light Teal")},
        {QStringLiteral("light_teal_500.xml"), QStringLiteral("Light Teal 500")},
        {QStringLiteral("light_yellow.xml"), QStringLiteral("Light Yellow")},
    });
    return catalogue;
}

namespace
{

// The second member has no meaning until the first is true.
struct Availability
{
    bool settled = false;
    bool available = false;
};

Availability g_manager_flag;
Availability g_dialog_flag;
// No value means the real probe decides; true or false replaces its result.
std::optional<bool> g_override;
QString g_override_error;

// The generator is linked in; it counts as loaded when its built-in themes are reachable.
bool probe_generator(QString* error)
{
    // An override is answered before the resource is touched. The error is written on failure
    // only.
    if (g_override.has_value()) {
        if (!*g_override) {
            *error = g_override_error;
        }
        return *g_override;
    }
    const QDir dir(material::builtin_themes_dir());
    // An empty folder counts as unavailable too, since no built-in theme could then be loaded.
    if (!dir.exists() || material::list_themes().isEmpty()) {
        *error = QStringLiteral("its built-in theme files are missing from the program");
        return false;
    }
    return true;
}

// Runs the probe once per flag and prints one line with the outcome; the text in where is appended
// to tell the two callers apart.
bool settle(Availability& flag, const QString& where)
{
    if (!flag.settled) {
        QString error;
        flag.available = probe_generator(&error);
        // Set after a failure as well, so an unavailable generator is not probed or reported
        // again.
        flag.settled = true;
        if (flag.available) {
            core::console(QString(QStringLiteral("✓ Material stylesheet generator loaded successfully") + where));
        } else {
            core::console(QString(QStringLiteral("Warning: Material stylesheet generator not available") + where +
                                  QStringLiteral(": ") + error));
        }
    }
    return flag.available;
}

} // namespace

bool stylesheet_generator_available()
{
    return settle(g_manager_flag, QString());
}

bool dialog_stylesheet_generator_available()
{
    return settle(g_dialog_flag, QStringLiteral(" in theme settings dialog"));
}

void override_stylesheet_generator_for_tests(std::optional<bool> available, const QString& error)
{
    g_override = available;
    g_override_error = error;
    // Clearing both flags makes the next query of each probe again and print its line again;
    // without this an earlier outcome would hide the override.
    g_manager_flag = Availability{};
    g_dialog_flag = Availability{};
}

} // namespace ui
