#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QMainWindow;
class QObject;
class QUrl;
class QWidget;

namespace ui
{
class QtMaterialThemeManager;
}

// Everything the main window reaches outside its own subsystem: the start-up values and flags,
// the other subsystems' services and the page factories. `from_registry()` fills it from the
// component registry and the other subsystems' headers; tests fill it by hand. An empty function
// means the service is missing; a factory that throws std::exception (or returns nullptr) fails.
namespace app
{

struct WindowServices
{
    // The current project folder (start-up's project_path).
    QString project_path;

    // Boot log; empty when the logging component is missing.
    std::function<void(const QString&)> log_boot_message;
    std::function<void(const QString&)> log_boot_error;

    // Shot-name mapping (project store).
    std::function<bool(const QString& project_path)> backup_current_mapping;
    std::function<bool(const QString& project_path)> sync_mapping_with_database;

    // Lock: stop the renewal timer, tell whether the lock may be released by this process (no lock,
    // or one naming this process and host; `error` says why not), and remove the lock file.
    std::function<void()> stop_lock_renewal;
    std::function<bool(const QString& project_path, QString* error)> lock_is_own;
    std::function<bool(const QString& project_path)> remove_lock_file;

    // qt_modules_available keys the window reads.
    bool file_menu_manager_available = false;
    bool new_project_wizard_available = false;
    bool project_browser_available = false;

    // FileMenuManager(parent): a QObject with the signals project_changed(QString) and
    // save_completed(QString) and `Q_INVOKABLE QMenu* create_file_menu()`.
    std::function<QObject*(QMainWindow* parent)> make_file_menu_manager;

    // The theme manager of the running application, parented to `parent`; empty or nullptr: none.
    std::function<ui::QtMaterialThemeManager*(QObject* parent)> make_theme_manager;
    std::function<void(ui::QtMaterialThemeManager* manager, QWidget* parent)> show_theme_settings_dialog;

    // Section choice (project configuration manager, or start-up's fallbacks).
    bool project_config_manager_available = false;
    std::function<QString(const QString& project_path)> load_section_selection;
    std::function<void(const QString& project_path, const QString& section)> save_section_selection;
    std::function<QString(const QString& project_path)> fallback_load_section_selection;
    std::function<bool(const QString& project_path, const QString& section)> fallback_save_section_selection;

    // Section lists (database operations, or start-up's fallback, which lists only the database's
    // distinct sections: the window puts "All Sections" in front).
    bool database_operations_available = false;
    std::function<QStringList(const QString& project_path)> get_sections_from_db;
    std::function<QStringList(const QString& project_path)> fallback_get_sections_from_db;

    // Shots export (export manager, or start-up's fallback; empty text: nothing written).
    bool export_manager_available = false;
    std::function<QString(const QString& project_path)> export_shots_to_csv;
    std::function<QString(const QString& project_path)> fallback_export_shots_to_csv;

    // Keyboard shortcuts: setup_keyboard_shortcuts(window) -> the manager, which offers
    // `show_shortcuts_help()` as an invokable.
    bool keyboard_shortcuts_available = false;
    std::function<QObject*(QMainWindow* window)> setup_keyboard_shortcuts;

    // Project browser: a hidden dialog with `add_to_recent_projects(QString)` as an invokable.
    std::function<QDialog*(QWidget* parent)> create_project_browser;

    // Pages.
    std::function<QWidget*(const QString& project_path, const QString& section_filter,
                           const std::function<void()>& section_refresh_callback)>
        create_shots_management_page;
    std::function<QWidget*(const QString& project_path, const QString& section_filter)> create_image_storyboard;
    std::function<QWidget*(const QString& project_path, const QString& section_filter, QWidget* parent)>
        create_video_storyboard;
    std::function<QWidget*(const QString& project_path)> create_unused_takes_page;
    std::function<QWidget*(const QString& project_path)> create_assets_page;
    std::function<QWidget*(const QString& project_path)> create_project_settings_page;
    std::function<QWidget*(const QString& project_path)> create_logs_page;
    std::function<QWidget*(const QString& project_path, QWidget* parent)> create_routing_matrix;

    // Opens an address in the system's web browser; false when no browser could be started.
    std::function<bool(const QUrl& url)> open_url;

    // The services of the running program.
    static WindowServices from_registry();
};

} // namespace app
