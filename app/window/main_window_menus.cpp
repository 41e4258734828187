// The menu bar, the window commands behind it and the menu activation from the keyboard.

#include "app/window/main_window.h"
#include "app/window/window_icons.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/file_menu/FileMenuManagerInterface.h"
#include "ui/shortcuts/KeyboardShortcutsManager.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <exception>
#include <stdexcept>

namespace app
{
namespace
{

// An entry whose icon file may be missing: then it simply has no icon.
QAction* add_entry(QMenu* menu, const QString& text, QObject* receiver, const std::function<void()>& handler,
                   const QString& shortcut = QString(), const QString& icon = QString(), bool dark_theme = true)
{
    QAction* action = menu->addAction(text);
    // The receiver is the connection's context object: when it is destroyed Qt drops the
    // connection, so a handler that captured it cannot run afterwards. The inner lambda keeps its
    // own copy of the handler and ignores the checked flag that triggered carries.
    QObject::connect(action, &QAction::triggered, receiver, [handler] { handler(); });
    if (!shortcut.isEmpty()) {
        action->setShortcut(QKeySequence(shortcut));
    }
    if (!icon.isEmpty()) {
        // A QIcon does not tell which file it came from, so the path stays on the action as a
        // property beside the icon made from it.
        action->setProperty("icon_file", icon);
        action->setIcon(load_window_icon(icon, dark_theme));
    }
    return action;
}

} // namespace

// Called once by construct(), after init_file_menu_manager(), which decides who supplies the File
// menu, and after apply_window_theme(), which creates the m_status that icons_for_dark_theme()
// asks. The tabs and the navigator do not exist yet; the handlers reach them through the window
// when an entry is triggered, not here.
void ZEPRAMainWindow::_create_menu_bar()
{
    QMenuBar* bar = menuBar();
    const bool dark = icons_for_dark_theme();

    // No manager is a normal case and gives the small built-in File menu below. A manager that
    // returns no menu is an error: neither this method nor construct() catches the exception, so
    // the window's construction fails.
    QMenu* file_from_manager = nullptr;
    if (m_file_menu_manager) {
        file_from_manager = m_file_menu_manager->create_file_menu();
        if (!file_from_manager) {
            throw std::runtime_error("the File menu manager did not create its File menu");
        }
    }
    if (file_from_manager) {
        // Adding an existing menu does not make the bar its owner, so m_file_menu stays valid only
        // as long as that menu lives. The menus made by addMenu with a title belong to the bar.
        bar->addMenu(file_from_manager);
        m_file_menu = file_from_manager;
    } else {
        m_file_menu = bar->addMenu(QStringLiteral("File"));
        add_entry(m_file_menu, QStringLiteral("Export CSV..."), this, [this] { export_csv(); });
        m_file_menu->addSeparator();
        // Goes through close(), so the event filter and closeEvent() do the same clean-up as for
        // the window's close button.
        add_entry(m_file_menu, QStringLiteral("Exit"), this, [this] { close(); });
    }

    m_project_menu = bar->addMenu(QStringLiteral("Project"));
    // The empty shortcut argument is only there to reach the icon argument after it.
    add_entry(
        m_project_menu, QStringLiteral("Project Locations"), this, [this] { show_project_locations(); }, QString(),
        QStringLiteral("assets/icons/folder_24dp_E3E3E3.svg"), dark);
    m_project_menu->addSeparator();
    // Ctrl+6 and Ctrl+7 are bound by the sixth and seventh tab keys; these two entries only show
    // the keys (after a tab), so one press switches the page once.
    add_entry(
        m_project_menu, QStringLiteral("Project Settings...\tCtrl+6"), this, [this] { show_project_settings(); },
        QString(), QStringLiteral("assets/icons/settings_24dp_E3E3E3.svg"), dark);
    // Unlike its two neighbours, this entry binds its key: Ctrl+K is passed as the shortcut and
    // not written into the text.
    add_entry(
        m_project_menu, QStringLiteral("Keyboard Shortcuts..."), this, [this] { show_keyboard_shortcuts(); },
        QStringLiteral("Ctrl+K"), QStringLiteral("assets/icons/keyboard_24dp_E3E3E3.svg"), dark);
    add_entry(
        m_project_menu, QStringLiteral("Logs...\tCtrl+7"), this, [this] { show_logs(); }, QString(),
        QStringLiteral("assets/icons/article_24dp_E3E3E3_FILL0_wght400_GRAD0_opsz24.svg"), dark);

    m_view_menu = bar->addMenu(QStringLiteral("View"));
    add_entry(
        m_view_menu, QStringLiteral("Refresh All"), this, [this] { refresh_all(); }, QStringLiteral("F5"));
    add_entry(
        m_view_menu, QStringLiteral("Full Screen"), this, [this] { toggle_fullscreen(); }, QStringLiteral("F11"));

    m_theme_menu = bar->addMenu(QStringLiteral("Theme"));
    add_entry(m_theme_menu, QStringLiteral("Theme Settings..."), this, [this] { show_theme_settings(); });

    m_help_menu = bar->addMenu(QStringLiteral("Help"));
    add_entry(
        m_help_menu, QStringLiteral("Documentation"), this, [this] { open_docs(); }, QStringLiteral("F1"));
    add_entry(m_help_menu, QStringLiteral("About ZEPRA"), this, [this] { show_about(); });
}

void ZEPRAMainWindow::show_project_settings()
{
    core::console(QStringLiteral("Show project settings"));
    // The page is named by its id and not by a tab index, because the tabs are movable and the
    // user can change their order.
    m_navigator->show_page(PageId::Settings);
}

void ZEPRAMainWindow::show_logs()
{
    core::console(QStringLiteral("Show logs page"));
    m_navigator->show_page(PageId::Logs);
}

void ZEPRAMainWindow::show_keyboard_shortcuts()
{
    // One cast covers several cases: shortcuts never set up, a manager deleted since (the QPointer
    // is then null) and an object of another class all give null and end in the console line.
    if (auto* manager = qobject_cast<ui::KeyboardShortcutsManager*>(m_keyboard_shortcuts.data())) {
        manager->show_shortcuts_help();
    } else {
        core::console(QStringLiteral("Keyboard shortcuts not available"));
    }
}

void ZEPRAMainWindow::refresh_all()
{
    core::console(QStringLiteral("Refresh all pages"));
    if (m_tabs && m_tabs->currentIndex() >= 0) {
        core::console(QStringLiteral("Refreshing current tab: ") + m_tabs->tabText(m_tabs->currentIndex()));
    }
}

void ZEPRAMainWindow::toggle_fullscreen()
{
    // The window's own state decides, with no flag beside it, so the toggle stays right when full
    // screen was entered or left by other means.
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
}

void ZEPRAMainWindow::show_theme_settings()
{
    try {
        if (!m_registry.show_theme_settings_dialog) {
            // Thrown to the handler below, so a missing dialog and one that fails are reported the
            // same way, on the console and in a box.
            throw std::runtime_error("the theme settings dialog is not available");
        }
        m_registry.show_theme_settings_dialog(m_status->theme_manager(), this);
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::console(QStringLiteral("Error showing theme settings: ") + error);
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to open theme settings: ") + error);
    }
}

void ZEPRAMainWindow::refresh_menu_bar_after_theme()
{
    try {
        if (QMenuBar* bar = menuBar()) {
            // Hiding and showing the bar makes Qt lay it out and paint it again. The menus are
            // popup windows of their own, which that does not reach, so they are updated one by
            // one below.
            bar->hide();
            bar->show();
            for (QAction* action : bar->actions()) {
                // An action placed directly in the bar has no menu and gives null here.
                if (QMenu* menu = action->menu()) {
                    menu->update();
                }
            }
        }
        core::console(QStringLiteral("Menu bar refreshed after theme change"));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error refreshing menu bar after theme: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::copy_selection()
{
    core::console(QStringLiteral("Copy shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::paste_content()
{
    core::console(QStringLiteral("Paste shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::cut_selection()
{
    core::console(QStringLiteral("Cut shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::select_all()
{
    core::console(QStringLiteral("Select All shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::delete_selected()
{
    core::console(QStringLiteral("Delete shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::edit_selected()
{
    core::console(QStringLiteral("Edit shortcut activated on ") + current_tab_text() + QStringLiteral(" tab"));
}

void ZEPRAMainWindow::add_new_shot()
{
    core::console(QStringLiteral("Add New Shot shortcut activated"));
}

void ZEPRAMainWindow::add_new_take()
{
    core::console(QStringLiteral("Add New Take shortcut activated"));
}

void ZEPRAMainWindow::duplicate_shot()
{
    core::console(QStringLiteral("Duplicate Shot shortcut activated"));
}

void ZEPRAMainWindow::go_to_shot()
{
    core::console(QStringLiteral("Go to Shot shortcut activated"));
}

// Pops the menu up over its own title in the menu bar, or triggers its action when the menu is
// not in the menu bar.
void ZEPRAMainWindow::activate_menu(QMenu* menu, const QString& name)
{
    try {
        // The menu pointers are null until _create_menu_bar() has run.
        if (!menu) {
            core::console(name + QStringLiteral(" menu not available"));
            return;
        }
        if (QMenuBar* bar = menuBar()) {
            for (QAction* action : bar->actions()) {
                // The match is by pointer and not by title, so it also finds a File menu supplied
                // by the manager, whatever its text. The name argument serves the console messages
                // only.
                if (action->menu() == menu) {
                    const QRect title = bar->actionGeometry(action);
                    // The title's rectangle is in the bar's coordinates, while popup() wants
                    // screen ones: with the bar at (100, 50) and the title at (60, 0) in it, the
                    // menu is placed at (160, 50). popup() returns at once and does not wait for a
                    // choice.
                    menu->popup(bar->mapToGlobal(title.topLeft()));
                    return;
                }
            }
        }
        menu->menuAction()->trigger();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error activating ") + name + QStringLiteral(" menu: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::activate_file_menu()
{
    activate_menu(m_file_menu, QStringLiteral("File"));
}

void ZEPRAMainWindow::activate_project_menu()
{
    activate_menu(m_project_menu, QStringLiteral("Project"));
}

void ZEPRAMainWindow::activate_view_menu()
{
    activate_menu(m_view_menu, QStringLiteral("View"));
}

void ZEPRAMainWindow::activate_theme_menu()
{
    activate_menu(m_theme_menu, QStringLiteral("Theme"));
}

void ZEPRAMainWindow::activate_help_menu()
{
    activate_menu(m_help_menu, QStringLiteral("Help"));
}

// This and the three commands after it pass straight to the manager. The QPointer is null when the
// module is unavailable, its creation failed or the manager was destroyed, and the command then
// does nothing.
void ZEPRAMainWindow::file_new_project()
{
    if (m_file_menu_manager) {
        m_file_menu_manager->on_new_project();
    }
}

void ZEPRAMainWindow::file_open_project()
{
    if (m_file_menu_manager) {
        m_file_menu_manager->on_open_project();
    }
}

void ZEPRAMainWindow::file_save_project()
{
    if (m_file_menu_manager) {
        m_file_menu_manager->on_save_project();
    }
}

// Without a manager this does not close the window; the built-in File menu's Exit entry calls
// close() itself and does not come through here.
void ZEPRAMainWindow::file_exit()
{
    if (m_file_menu_manager) {
        m_file_menu_manager->on_exit();
    }
}

} // namespace app
