// The status bar (project label with its menu, section combo, theme toggle) and theme switching.

#include "app/window/window_status_bar.h"
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "ui/logs/LogsPage.h"
#include "ui/widgets/plain_text.h"

#include "ui/theme/QtMaterialThemeManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace app
{

QString project_folder_name(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

WindowStatusBar::WindowStatusBar(QMainWindow& window, ui::QtMaterialThemeManager* theme_manager)
    : QObject(&window), m_window(window), m_theme_manager(theme_manager)
{
    if (m_theme_manager) {
        connect(m_theme_manager, &ui::QtMaterialThemeManager::theme_changed, this, &WindowStatusBar::on_theme_changed);
    }
}

// The project menu has no parent (it pops up at the label).
WindowStatusBar::~WindowStatusBar()
{
    delete m_proj_menu;
}

bool WindowStatusBar::apply_current_theme()
{
    return m_theme_manager && m_theme_manager->apply_theme(m_theme_manager->get_current_theme());
}

void WindowStatusBar::print_available_themes() const
{
    QStringList entries;
    if (m_theme_manager) {
        for (const ui::ThemeEntry& entry : m_theme_manager->get_available_themes()) {
            entries << QStringLiteral("'") + entry.file_name + QStringLiteral("': '") + entry.display_name +
                           QStringLiteral("'");
        }
    }
    core::console(QStringLiteral("DEBUG: Available themes from theme manager: {") + entries.join(QStringLiteral(", ")) +
                  QStringLiteral("}"));
}

void WindowStatusBar::build(const QString& project_path, QComboBox* sections, QTabWidget* tabs,
                            const std::function<void()>& show_settings)
{
    m_tabs = tabs;
    QStatusBar* bar = m_window.statusBar();

    m_proj_label = new QLabel(bar);
    m_proj_label->setObjectName(QStringLiteral("proj_label"));
    update_project_label(project_path);
    m_proj_label->installEventFilter(this);

    const QString name = m_proj_label->text().mid(QStringLiteral("Project: ").size());
    m_proj_menu = new QMenu();
    // "&" doubled: a folder name such as "R&D" is shown as written, not taken for a shortcut mark.
    const auto menu_text = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    m_proj_menu->addAction(menu_text(QStringLiteral("Current Project: ") + name));
    m_proj_menu->addAction(menu_text(QStringLiteral("Project Path: ") + QDir::toNativeSeparators(project_path)));
    m_proj_menu->addSeparator();
    QAction* settings = m_proj_menu->addAction(QStringLiteral("Project Settings"));
    connect(settings, &QAction::triggered, this, [show_settings] { show_settings(); });

    bar->addWidget(m_proj_label);

    bar->addWidget(sections);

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
bool WindowStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_proj_label && event->type() == QEvent::MouseButtonPress) {
        _on_project_label_clicked(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowStatusBar::_on_project_label_clicked(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_proj_menu->exec(m_proj_label->mapToGlobal(m_proj_label->rect().topLeft()));
    }
}

void WindowStatusBar::update_project_label(const QString& project_path)
{
    // A folder name is shown as written, never taken for markup.
    const QString name = project_folder_name(project_path);
    m_proj_label->setTextFormat(Qt::PlainText);
    m_proj_label->setText(QStringLiteral("Project: ") + name);
    m_proj_label->setToolTip(ui::plain_text_tooltip(QStringLiteral("Current Project: ") + name +
                                                    QStringLiteral("\nProject Path: ") +
                                                    QDir::toNativeSeparators(project_path)));
}

void WindowStatusBar::toggle_theme()
{
    if (!m_theme_manager) {
        return;
    }
    set_theme(m_theme_manager->is_dark_theme() ? QStringLiteral("light_teal.xml") : QStringLiteral("dark_teal.xml"));
}

// Applies a theme and stores the theme that is in effect afterwards (the manager may have fallen
// back to its default).
void WindowStatusBar::set_theme(const QString& theme_name)
{
    if (!m_theme_manager) {
        return;
    }
    if (m_theme_manager->apply_theme(theme_name)) {
        m_theme_manager->save_theme_to_config(m_theme_manager->get_current_theme());
    }
}

void WindowStatusBar::on_theme_changed(const QString& new_theme)
{
    core::console(QStringLiteral("Theme changed to: ") + new_theme);
    // A theme preview leaves its style sheet on this window, where it would hide every theme
    // applied to the application afterwards (the toggle would seem to do nothing): the window
    // goes back to the application's theme.
    if (!m_window.styleSheet().isEmpty()) {
        m_window.setStyleSheet(QString());
    }
    refresh_icons();
}

bool WindowStatusBar::icons_for_dark_theme() const
{
    return !m_theme_manager || m_theme_manager->is_dark_theme();
}

// Redraws the window's own icons in the colour that suits the theme now in effect.
void WindowStatusBar::refresh_icons()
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
    for (QAction* action : m_window.findChildren<QAction*>()) {
        const QString file = action->property("icon_file").toString();
        if (!file.isEmpty()) {
            action->setIcon(load_window_icon(file, dark));
        }
    }
    for (QToolButton* button : m_window.findChildren<QToolButton*>()) {
        const QString file = button->property("icon_file").toString();
        if (!file.isEmpty()) {
            button->setIcon(load_window_icon(file, dark));
        }
    }
    redraw_tree_icons(m_tabs, ui::LogsPage::ICON_FILE_ROLE, dark);
}

} // namespace app
