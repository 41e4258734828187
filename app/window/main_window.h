#pragma once

#include "app/startup/components.h"
#include "app/startup/page_signals.h"
#include "app/startup/startup_state.h"
#include "app/window/page_navigator.h"
#include "app/window/section_selector.h"
#include "app/window/window_status_bar.h"
#include "core/base/json_file.h"
#include "core/logging/boot_log.h"
#include "project/file_menu/FileMenuManagerInterface.h"
#include "ui/shortcuts/ShortcutTarget.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QMouseEvent;
class QTabWidget;

namespace ui
{
class ProjectPage;
class QtMaterialThemeManager;
} // namespace ui

namespace app
{

struct PageRow;
struct ProjectArrival;

// The application's one main window: eight page tabs, the menu bar, the status bar with the
// project label, the section filter and the theme toggle, cross-page navigation to a shot, and the
// clean-up at close (mapping synchronised, lock released). Lives on the GUI thread; built once by
// start-up and shown by it. The window reaches its pages through the page contract
// (ui/pages/ProjectPage.h) and the pages reach the window only through the contract's signals;
// the keyboard shortcuts reach its commands through ui::ShortcutTarget.
class ZEPRAMainWindow final : public QMainWindow, public ui::ShortcutTarget
{
    Q_OBJECT

public:
    // The running program's window, for start-up's project: it reads the process-wide component
    // registry and start-up state, and writes its boot lines to start-up's boot log.
    explicit ZEPRAMainWindow(const core::BootLog& boot_log);
    // A window that reads the given registry (probed) and start-up state and writes to the given
    // boot log, all of which must outlive it.
    ZEPRAMainWindow(const Components& registry, const StartupState& state, const core::BootLog& boot_log);
    ~ZEPRAMainWindow() override;
    Q_DISABLE_COPY_MOVE(ZEPRAMainWindow)

public slots:
    // Section filter, carried out by the window's section selector (the Shots page's section
    // check reaches check_section_updates).
    void _on_section_changed(const QString& section);
    void refresh_section_filter();
    void check_section_updates();

    // Cross-page navigation.
    void navigate_to_image_storyboard(int shot_id, const QString& shot_name);
    void navigate_to_video_storyboard(int shot_id, const QString& shot_name);
    void navigate_to_shots_page_with_selection_and_id(const QString& shot_name, const QVariant& shot_id);
    void navigate_to_shots_page_with_selection(const QString& shot_name);

    // Window commands.
    void show_project_settings() override;
    void show_logs() override;
    void show_keyboard_shortcuts();
    void refresh_all() override;
    void toggle_fullscreen();
    void show_theme_settings();
    void refresh_menu_bar_after_theme();
    void copy_selection() override;
    void paste_content() override;
    void cut_selection() override;
    void select_all() override;
    void delete_selected() override;
    void edit_selected() override;
    void add_new_shot();
    void add_new_take();
    void duplicate_shot();
    void go_to_shot();

    // Menu activation from the keyboard.
    void activate_file_menu() override;
    void activate_project_menu() override;
    void activate_view_menu() override;
    void activate_theme_menu() override;
    void activate_help_menu() override;

    // The File menu manager's commands (the keyboard shortcut actions); nothing without one.
    void file_new_project() override;
    void file_open_project() override;
    void file_save_project() override;
    void file_exit() override;

    // Project actions.
    void on_project_changed(const QString& new_project_path);
    void on_save_completed(const QString& save_path);
    void load_project_config();
    void show_project_locations();
    void export_csv() override;
    void open_docs() override;
    void show_about();

    // A project created by the wizard or opened in the browser: the window follows it until the
    // restart they asked for (main_window_project.cpp).
    void on_project_created(const QString& project_path);
    void on_project_opened(const QString& project_path);
    void show_new_project_wizard();
    void show_new_project_wizard_fallback();
    void create_project_simple(const QString& project_name, const QString& location, QDialog* dialog);
    void switch_project();
    void show_project_browser();
    void open_project_fallback();
    void restart_app();
    void on_migration_started();
    void on_migration_completed(bool success);

    void on_theme_changed(const QString& new_theme);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Sees the window's close before any other watcher of the window does (begin_close()).
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _on_tab_changed(int idx);

private:
    friend struct ZEPRAMainWindowTestAccess;

    // ---- page tabs ----
    // Adds a tab holding the factory's page and returns the page; a failing factory gives a
    // starred error tab and nullptr.
    QWidget* _add_tab(const QString& title, const std::function<QWidget*()>& factory_function);
    static QWidget* _create_error_page(const QString& page_name, const QString& error_message);

    void construct();
    void boot(const QString& text) const;
    void boot_error(const QString& text) const;
    void backup_mapping_on_startup();
    void init_file_menu_manager();
    void apply_window_theme();
    void setup_shortcuts();
    void register_recent_project();
    void close_other_windows();
    // The first moment of the close, before the pages' own watchers of the window see it: the end
    // of the program begins, the window leaves the screen, and every page is asked to stop
    // (request_stop) before any of them waits for anything.
    void begin_close();
    // Every page stops its work and saves its caches (stop_before_unlock), shown or not.
    void stop_pages();
    // After the pages stopped: the shot-name mapping written and the lock removed, only while this
    // process still owns the project (`own`; `refusal_note` says why it does not).
    void sync_mapping_on_close(bool own, const QString& refusal_note);
    void remove_lock_on_close(bool own, const QString& refusal_note);
    // The project pages of the tabs, in tab order, with their tab texts.
    QList<QPair<ui::ProjectPage*, QString>> project_pages() const;

    void build_tabs();
    void connect_sections();
    // The eight tabs from the page table (main_window_tabs.cpp), in order.
    void add_page_tabs();
    QWidget* build_page(const PageRow& row);
    // The parent the tabs give their pages (the tab widget's page stack).
    QWidget* page_host() const;

    void _create_status_bar();
    bool icons_for_dark_theme() const;
    QString project_name() const;
    void take_over_project(const QString& project_path, const ProjectArrival& texts);

    void _create_menu_bar();
    void activate_menu(QMenu* menu, const QString& name);
    QString current_tab_text() const;
    QString _generate_project_info_text() const;
    void _show_license_file();
    void _show_qt_license_file();
    void _show_install_file();

    const Components& m_registry;
    const StartupState& m_state;
    const core::BootLog& m_boot_log;
    QString m_project_path;
    QString m_start_project_path;
    PageSignals* m_signals = nullptr;
    QPointer<project::FileMenuManagerInterface> m_file_menu_manager;
    QMenu* m_file_menu = nullptr;
    QMenu* m_project_menu = nullptr;
    QMenu* m_view_menu = nullptr;
    QMenu* m_theme_menu = nullptr;
    QMenu* m_help_menu = nullptr;
    QTabWidget* m_tabs = nullptr;
    PageNavigator* m_navigator = nullptr;
    SectionSelector* m_sections = nullptr;
    WindowStatusBar* m_status = nullptr;
    core::Json m_project_config = core::Json::object();
    QPointer<QObject> m_keyboard_shortcuts;
    bool m_cleaned_up = false;
    bool m_close_begun = false;
};

} // namespace app
