/*
 * Turns a theme file name into a style sheet for the whole application and keeps the name of the
 * theme in force. Construction passes its gates in order: a QApplication, the catalogue, the
 * generator, then the stored choice and a forced apply. Both public apply methods end in
 * apply_impl, which changes the state and emits theme_changed only after the generator has
 * succeeded. Applying does not write the configuration; toggle_theme saves as a separate step.
 */
#include "ui/theme/QtMaterialThemeManager.h"

#include "core/base/console.h"
#include "core/base/json_file.h"
#include "ui/theme/material_stylesheet.h"
#include "ui/theme/resource_paths.h"
#include "ui/theme/theme_config_file.h"

#include <QApplication>
#include <QFileInfo>

namespace ui
{
namespace
{

const QString& default_theme()
{
    static const QString name = QString::fromLatin1(DEFAULT_THEME);
    return name;
}

} // namespace

QtMaterialThemeManager::QtMaterialThemeManager(QObject* app, QObject* parent) : QObject(parent), m_app(app)
{
    // The cast also gives null for a null `app`, so a missing application takes the same path as
    // an object of another class.
    m_has_app = qobject_cast<QApplication*>(app) != nullptr;
    if (!m_has_app) {
        core::console(QStringLiteral("Warning: app is not a QApplication instance"));
        return;
    }
    // Filled before the generator check, so display names still work when no theme can be
    // generated.
    m_theme_display_names = theme_catalogue();
    if (!stylesheet_generator_available()) {
        core::console(QStringLiteral("Warning: Material stylesheet generator not available, theme manager disabled"));
        return;
    }
    m_themes = get_available_themes();
    load_theme_from_config();
    // The forced form is needed here: m_current_theme already holds the name just loaded, and
    // apply_theme would return true without styling anything.
    _force_apply_theme(m_current_theme);
}

void QtMaterialThemeManager::load_theme_from_config()
{
    const QString path = theme_config_path();
    if (!QFileInfo::exists(path)) {
        core::console(QStringLiteral("theme_config.json not found, using default theme"));
        return;
    }
    const core::JsonReadResult read = core::read_json_file(path);
    if (!read.ok()) {
        const QString error = read.error.isEmpty() ? QStringLiteral("cannot read the file") : read.error;
        core::console(QString(QStringLiteral("Error loading theme from theme_config.json: ") + error));
        return;
    }
    if (!read.value.is_object() || !read.value.contains("theme")) {
        core::console(QStringLiteral("No theme found in theme_config.json, using default"));
        return;
    }
    // The name is not checked against the catalogue here; apply_impl replaces an unknown one with
    // the default.
    const core::Json& value = read.value["theme"];
    // A value that is not a string is kept in its JSON text, which no catalogue name equals.
    m_current_theme = value.is_string() ? core::to_q(value.get<std::string>()) : core::to_q(core::dump_json(value, -1));
    core::console(QString(QStringLiteral("Loaded theme from theme_config.json: ") + m_current_theme));
}

void QtMaterialThemeManager::save_theme_to_config(const QString& theme_name)
{
    QString error;
    if (write_theme_choice(theme_name, true, &error)) {
        core::console(QString(QStringLiteral("Saved theme to theme_config.json: ") + theme_name));
    } else {
        core::console(QString(QStringLiteral("Error saving theme to theme_config.json: ") + error));
    }
}

bool QtMaterialThemeManager::apply_theme(const QString& theme_name)
{
    return apply_impl(theme_name, false);
}

bool QtMaterialThemeManager::_force_apply_theme(const QString& theme_name)
{
    return apply_impl(theme_name, true);
}

bool QtMaterialThemeManager::apply_impl(const QString& requested, bool force)
{
    if (!stylesheet_generator_available()) {
        core::console(QStringLiteral("Material stylesheet generator not available, cannot apply theme"));
        return false;
    }
    auto* app = qobject_cast<QApplication*>(m_app);
    if (!m_has_app || app == nullptr) {
        core::console(QStringLiteral("Warning: Cannot apply theme - invalid QApplication instance"));
        return false;
    }
    // Compares the name as requested, before an unknown one is replaced. With the default in
    // force, asking for an unknown name therefore passes this check, applies the default again and
    // emits theme_changed.
    if (!force && requested == m_current_theme) {
        return true;
    }
    QString theme_name = requested;
    if (!is_known(theme_name)) {
        core::console(QStringLiteral("Theme '%1' not found. Using default dark_teal.xml.").arg(requested));
        theme_name = default_theme();
    }
    const QString path = get_theme_path(theme_name);
    QString error;
    if (material::apply_stylesheet(app, path, &error)) {
        // The state is updated before the signal, so a slot that asks the manager for its current
        // theme gets the new name.
        m_generated_stylesheet = app->styleSheet();
        m_current_theme = theme_name;
        emit theme_changed(theme_name);
        core::console(QString(QStringLiteral("Applied theme from custom_themes/: ") + theme_name));
        core::console(QString(QStringLiteral("Theme file path: ") + path));
        return true;
    }
    core::console(QString(QStringLiteral("Error applying theme: ") + error));
    // The retry goes one level deep at most, because in the second call the name is the default.
    // Without `force`, and with the default already current, that call returns true at once. A
    // true result therefore means that a catalogue theme is in force, not that it is the requested
    // one; callers compare get_current_theme to find out.
    if (theme_name != default_theme()) {
        core::console(QStringLiteral("Trying fallback theme: dark_teal.xml"));
        return apply_impl(default_theme(), force);
    }
    return false;
}

std::optional<QString> QtMaterialThemeManager::toggle_theme()
{
    // Goes by the name alone: a current theme of any colour with "dark" in its name leads to the
    // light toggle theme, and every other one leads to the default.
    const QString next = is_dark_theme(m_current_theme) ? QString::fromLatin1(LIGHT_TOGGLE_THEME) : default_theme();
    if (!apply_theme(next)) {
        return std::nullopt;
    }
    // After a fallback the theme in force differs from the one asked for: store what is applied.
    const QString applied = m_current_theme;
    save_theme_to_config(applied);
    return applied;
}

bool QtMaterialThemeManager::is_dark_theme(const QString& theme_name) const
{
    const QString& name = theme_name.isEmpty() ? m_current_theme : theme_name;
    return name.contains(QStringLiteral("dark"), Qt::CaseSensitive);
}

const ThemeMap& QtMaterialThemeManager::get_available_themes(QString* error) const
{
    // Only the message depends on this check; the map returned below is empty in that case because
    // the constructor left before filling it.
    if (!m_has_app && error != nullptr) {
        *error = QStringLiteral("the theme manager holds no catalogue: it was not given a QApplication");
    }
    return m_theme_display_names;
}

QString QtMaterialThemeManager::get_theme_display_name(const QString& theme_name, QString* error) const
{
    if (!m_has_app) {
        if (error != nullptr) {
            *error = QStringLiteral("the theme manager holds no catalogue: it was not given a QApplication");
        }
        return QString();
    }
    return m_theme_display_names.display_name(theme_name).value_or(theme_name);
}

bool QtMaterialThemeManager::is_known(const QString& theme_name) const
{
    return m_themes.contains(theme_name) || m_theme_display_names.contains(theme_name);
}

} // namespace ui
