/*
 * Builds the set of functions and flags through which the main window reaches the rest of the
 * program. The values come from three sources: the start-up state, the component registry, and
 * small lambdas that call other subsystems directly. Flags are read once during the call, so a
 * later change in the registry does not reach a WindowServices already handed out.
 */
#include "app/window/window_services.h"

#include "app/startup/components.h"
#include "app/startup/startup_state.h"
#include "core/lock/own_write_check.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/ShotNameMapping.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/ThemeSettingsDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace app
{

WindowServices WindowServices::from_registry()
{
    const Components& c = components();
    const StartupState& state = startup_state();
    WindowServices s;

    s.project_path = state.project_path;
    s.log_boot_message = state.log_boot_message;
    s.log_boot_error = state.log_boot_error;

    // The project passed to each call picks the mapping, not `s.project_path`. A fresh
    // ShotNameMapping is made per call, so none is kept between calls.
    s.backup_current_mapping = [](const QString& project) { return core::ShotNameMapping(project).backup_current_mapping(); };
    s.sync_mapping_with_database = [](const QString& project) {
        return core::ShotNameMapping(project).sync_mapping_with_database();
    };

    s.stop_lock_renewal = state.stop_lock_renewal;
    s.lock_is_own = [](const QString& project, QString* error) { return core::check_own_write(project, error); };
    // Removal does not consult `lock_is_own` here; a caller that depends on the answer has to ask
    // first.
    s.remove_lock_file = [](const QString& project) { return core::ProjectLockManager().remove_lock_file(project); };

    s.file_menu_manager_available = c.qt_module_available(QStringLiteral("file_menu_manager"));
    s.new_project_wizard_available = c.qt_module_available(QStringLiteral("new_project_wizard"));
    s.project_browser_available = c.qt_module_available(QStringLiteral("project_browser"));
    s.make_file_menu_manager = c.FileMenuManager;

    // QApplication::instance() is evaluated when the lambda runs, so the application object must
    // exist by then, not when this table is filled.
    s.make_theme_manager = [](QObject* parent) { return new ui::QtMaterialThemeManager(QApplication::instance(), parent); };
    s.show_theme_settings_dialog = [](ui::QtMaterialThemeManager* manager, QWidget* parent) {
        ui::show_theme_settings_dialog(manager, parent);
    };

    // The flag, the regular functions and the fallbacks are all handed over; the choice between
    // them is left to the window. Sections and export below follow the same pattern.
    s.project_config_manager_available = c.project_config_manager_available();
    s.load_section_selection = c.load_section_selection;
    s.save_section_selection = c.save_section_selection;
    s.fallback_load_section_selection = c.fallback_load_section_selection;
    s.fallback_save_section_selection = c.fallback_save_section_selection;

    s.database_operations_available = c.database_operations_available();
    s.get_sections_from_db = c.get_sections_from_db;
    s.fallback_get_sections_from_db = c.fallback_get_sections_from_db;

    s.export_manager_available = c.export_manager_available();
    s.export_shots_to_csv = c.export_shots_to_csv;
    s.fallback_export_shots_to_csv = c.fallback_export_shots_to_csv;

    s.keyboard_shortcuts_available = c.keyboard_shortcuts_available();
    s.setup_keyboard_shortcuts = c.setup_keyboard_shortcuts;

    // Left empty when the browser module is unavailable, so testing the function alone is enough.
    if (s.project_browser_available) {
        s.create_project_browser = c.create_project_browser;
    }

    // These factories have no flag beside them: one that is empty in the registry arrives empty
    // here.
    s.create_shots_management_page = c.create_shots_management_page;
    s.create_image_storyboard = c.create_image_storyboard_page;
    s.create_video_storyboard = c.create_video_storyboard_page;
    s.create_unused_takes_page = c.create_unused_takes_page;
    s.create_assets_page = c.create_assets_page;
    s.create_project_settings_page = c.create_project_settings_page;
    s.create_logs_page = c.create_logs_page;
    s.create_routing_matrix = c.create_routing_matrix;

    s.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return s;
}

} // namespace app
