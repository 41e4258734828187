// The status bar (project label with its menu, section combo, theme toggle) and theme switching.

#include "app/window/main_window.h"
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "ui/logs/LogsPage.h"

#include "ui/theme/QtMaterialThemeManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace app
{

void ZEPRAMainWindow::apply_window_theme()
{
    boot(QStringLiteral("Setting up theme manager..."));
    m_theme_manager = m_registry.make_theme_manager ? m_registry.make_theme_manager(this) : nullptr;
    if (m_theme_manager) {
        connect(m_theme_manager, &ui::QtMaterialThemeManager::theme_changed, this, &ZEPRAMainWindow::on_theme_changed);
    }

    boot(QStringLiteral("Applying theme to main window..."));
    const bool applied = m_theme_manager && m_theme_manager->apply_theme(m_theme_manager->get_current_theme());
    if (applied) {
        boot(QStringLiteral("Theme applied successfully to main window"));
    } else {
        boot_error(QStringLiteral("Failed to apply theme to main window"));
        core::console(QStringLiteral("Warning: Failed to apply theme to main window"));
    }
}

void ZEPRAMainWindow::print_available_themes() const
{
    QStringList entries;
    if (m_theme_manager) {
        for (const ui::ThemeEntry& entry : m_theme_manager->get_available_themes()) {
            entries << QStringLiteral("'") + entry.file_name + QStringLiteral("': '") + entry.display_name
                           + QStringLiteral("'");
        }
    }
    core::console(QStringLiteral("DEBUG: Available themes from theme manager: {") + entries.join(QStringLiteral(", "))
                  + QStringLiteral("}"));
}

void ZEPRAMainWindow::_create_status_bar()
{
    QStatusBar* bar = statusBar();

    m_proj_label = new QLabel(bar);
    m_proj_label->setObjectName(QStringLiteral("proj_label"));
    update_project_label();
    m_proj_label->installEventFilter(this);

    const QString name = m_proj_label->text().mid(QStringLiteral("Project: ").size());
    m_proj_menu = new QMenu();
    // "&" doubled: a folder name such as "R&D" is shown as written, not taken for a shortcut mark.
    const auto menu_text = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    m_proj_menu->addAction(menu_text(QStringLiteral("Current Project: ") + name));
    m_proj_menu->addAction(menu_text(QStringLiteral("Project Path: ") + QDir::toNativeSeparators(m_project_path)));
    m_proj_menu->addSeparator();
    QAction* settings = m_proj_menu->addAction(QStringLiteral("Project Settings"));
    connect(settings, &QAction::triggered, this, &ZEPRAMainWindow::show_project_settings);

    bar->addWidget(m_proj_label);

    bar->addWidget(m_sections->build_combo(bar));

    if (m_theme_manager) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("theme_button"));
        const QString icon = QStringLiteral("assets/icons/palette_24dp_E3E3E3.svg");
        button->setProperty("icon_file", icon);
        button->setIcon(load_window_icon(icon, icons_for_dark_theme()));
        button->setToolTip(QStringLiteral("Toggle Theme"));
        connect(button, &QToolButton::clicked, this, [this] { toggle_theme(); });
        bar->addPermanentWidget(button);
    }
}

// The project label's own press handling is replaced: a left press opens the project menu at
// the label's top-left corner, other buttons do nothing.
bool ZEPRAMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_proj_label && event->type() == QEvent::MouseButtonPress) {
        _on_project_label_clicked(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ZEPRAMainWindow::_on_project_label_clicked(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_proj_menu->exec(m_proj_label->mapToGlobal(m_proj_label->rect().topLeft()));
    }
}

void ZEPRAMainWindow::toggle_theme()
{
    if (!m_theme_manager) {
        return;
    }
    set_theme(m_theme_manager->is_dark_theme() ? QStringLiteral("light_teal.xml") : QStringLiteral("dark_teal.xml"));
}

// Applies a theme and stores the theme that is in effect afterwards (the manager may have fallen
// back to its default).
void ZEPRAMainWindow::set_theme(const QString& theme_name)
{
    if (!m_theme_manager) {
        return;
    }
    if (m_theme_manager->apply_theme(theme_name)) {
        m_theme_manager->save_theme_to_config(m_theme_manager->get_current_theme());
    }
}

void ZEPRAMainWindow::on_theme_changed(const QString& new_theme)
{
    core::console(QStringLiteral("Theme changed to: ") + new_theme);
    // A theme preview leaves its style sheet on this window, where it would hide every theme
    // applied to the application afterwards (the toggle would seem to do nothing): the window
    // goes back to the application's theme.
    if (!styleSheet().isEmpty()) {
        setStyleSheet(QString());
    }
    refresh_icons();
}

bool ZEPRAMainWindow::icons_for_dark_theme() const
{
    return !m_theme_manager || m_theme_manager->is_dark_theme();
}

// Redraws the window's own icons in the colour that suits the theme now in effect.
void ZEPRAMainWindow::refresh_icons()
{
    const bool dark = icons_for_dark_theme();
    if (m_tabs) {
        for (int i = 0; i < m_tabs->count(); ++i) {
            const QString file = tab_icon_file(m_tabs->tabText(i));
            if (!file.isEmpty() && !m_tabs->tabIcon(i).isNull()) {
                m_tabs->setTabIcon(i, load_window_icon(file, dark));
            }
        }
    }
    for (QAction* action : findChildren<QAction*>()) {
        const QString file = action->property("icon_file").toString();
        if (!file.isEmpty()) {
            action->setIcon(load_window_icon(file, dark));
        }
    }
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString file = button->property("icon_file").toString();
        if (!file.isEmpty()) {
            button->setIcon(load_window_icon(file, dark));
        }
    }
    redraw_tree_icons(m_tabs, ui::LogsPage::ICON_FILE_ROLE, dark);
}

} // namespace app
