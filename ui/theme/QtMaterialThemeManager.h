#pragma once

#include "ui/theme/theme_catalogue.h"

#include <QObject>
#include <QString>

#include <optional>

namespace ui
{

// The application's one theme manager: applies a theme of the catalogue to the whole
// application through the stylesheet generator, remembers the choice in `theme_config.json`
// (working folder) and announces every applied theme on `theme_changed`. Created by the main
// window with the running QApplication; the constructor applies the stored choice at once.
// GUI thread only.
class QtMaterialThemeManager final : public QObject
{
    Q_OBJECT

public:
    // `app` is the application object; anything else leaves the manager inert. `parent` only
    // ties the manager's lifetime to its owner.
    explicit QtMaterialThemeManager(QObject* app, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QtMaterialThemeManager)

    // Reads `theme` from theme_config.json into the current theme; applies nothing.
    void load_theme_from_config();
    // Read-modify-write of theme_config.json with `theme`, `last_modified` and `version`.
    void save_theme_to_config(const QString& theme_name);

    // Applies the theme unless it is already current (then true at once); a name outside the
    // catalogue is replaced by the default; one fallback to the default after an error.
    bool apply_theme(const QString& theme_name);
    // As apply_theme without the skip when the theme is current.
    bool _force_apply_theme(const QString& theme_name);

    // Switches between the dark and the light teal theme and stores the theme actually applied;
    // returns it, or no value when nothing could be applied.
    std::optional<QString> toggle_theme();

    QString get_current_theme() const { return m_current_theme; }
    // Whether `theme_name` (or, when empty, the current theme) contains "dark".
    bool is_dark_theme(const QString& theme_name = QString()) const;

    // The manager's catalogue itself (26 entries in catalogue order). A manager built without an
    // application holds none: the map is empty and `error` says so.
    const ThemeMap& get_available_themes(QString* error = nullptr) const;
    // The display name of a catalogue file name, or `theme_name` unchanged when it is no key.
    // Empty with `error` on a manager that holds no catalogue.
    QString get_theme_display_name(const QString& theme_name, QString* error = nullptr) const;

    // The application's style sheet as read back after the last successful apply.
    QString generated_stylesheet() const { return m_generated_stylesheet; }
    bool has_application() const { return m_has_app; }

signals:
    void theme_changed(const QString& theme_name);

private:
    bool apply_impl(const QString& theme_name, bool force);
    bool is_known(const QString& theme_name) const;

    QObject* m_app = nullptr;
    bool m_has_app = false;
    QString m_current_theme = QString::fromLatin1(DEFAULT_THEME);
    ThemeMap m_themes;
    ThemeMap m_theme_display_names;
    QString m_generated_stylesheet;
};

} // namespace ui
