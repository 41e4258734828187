/*
 * Fills the component record with callables that build the main window, its pages and dialogs, and
 * run the shot mapping, lock and theme operations. Code holding the record can then use these
 * without including their headers, as the section filter does with lock_is_own. Registration only
 * stores the callables; the objects are made when one is called. The lambdas capture nothing, so
 * whatever they need comes in as arguments or is looked up at the time of the call.
 */
#include "app/window/window_components.h"

#include "app/startup/components.h"
#include "app/window/main_window.h"
#include "asset_library/gallery/AssetsPage.h"
#include "cleanup/page/ZeroedOutTakesPage.h"
#include "core/lock/own_write_check.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/ShotNameMapping.h"
#include "health/routing/LightweightRoutingMatrix.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/file_menu/FileMenuManager.h"
#include "project/settings/ProjectSettingsPage.h"
#include "project/wizard/NewProjectWizard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "ui/logs/LogsPage.h"
#include "ui/shortcuts/KeyboardShortcutsManager.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/ThemeSettingsDialog.h"

#include <QApplication>

namespace app
{

void register_window_components(Components& record)
{
    // No parent is passed, so the window's lifetime is up to the caller.
    record.create_main_window = [](const core::BootLog& boot_log) { return new ZEPRAMainWindow(boot_log); };
    // The page registry and its sidebar navigation manager (page_manager.h) are part of the build.
    record.page_manager = true;
    record.create_logs_page = [](const QString& project_path) -> QWidget* {
        return ui::create_logs_page(project_path);
    };
    record.create_assets_page = [](const QString& project_path) -> QWidget* {
        // The viewers are taken from components() when the page is built, not when it is
        // registered, so floating_viewers may be set after this function has run. The two
        // storyboard pages below do the same.
        return asset_library::create_assets_page(project_path, components().floating_viewers);
    };
    record.create_unused_takes_page = [](const QString& project_path) -> QWidget* {
        return cleanup::create_unused_takes_page(project_path);
    };
    record.create_project_settings_page = [](const QString& project_path, QWidget* parent) -> QWidget* {
        return project::create_project_settings_page(project_path, parent);
    };
    record.setup_keyboard_shortcuts = [](QMainWindow* main_window) -> QObject* {
        return ui::setup_keyboard_shortcuts(main_window);
    };
    record.create_new_project_wizard = [](QWidget* parent) -> QDialog* {
        return project::create_new_project_wizard(parent);
    };
    record.create_project_browser = [](QWidget* parent) { return project::create_project_browser(parent); };
    // The stated return type turns the concrete pointer into a QWidget*, so a caller needs no
    // knowledge of the matrix class.
    record.create_routing_matrix = [](const QString& p, QWidget* parent) -> QWidget* {
        return new health::LightweightRoutingMatrix(p, parent);
    };
    // The Images tab: the image storyboard at its default page size.
    record.create_image_storyboard_page = [](const QString& project_path, const QString& section_filter,
                                             QWidget* parent) -> QWidget* {
        return new storyboard::ImageStoryboardWidget(project_path, section_filter, parent,
                                                     components().floating_viewers);
    };
    record.FileMenuManager = [](QMainWindow* window) -> project::FileMenuManagerInterface* {
        return new project::FileMenuManager(window);
    };
    // The Videos tab: the video storyboard.
    record.create_video_storyboard_page = [](const QString& project_path, const QString& section_filter,
                                             QWidget* parent) -> QWidget* {
        return new storyboard::VideoStoryboard(project_path, section_filter, parent, components().floating_viewers);
    };

    record.backup_current_mapping = [](const QString& project) {
        // A mapping object is made for this one call and destroyed after it, so no state is
        // carried to the next call or to another project. The sync below works the same way.
        return core::ShotNameMapping(project).backup_current_mapping();
    };
    record.sync_mapping_with_database = [](const QString& project) {
        return core::ShotNameMapping(project).sync_mapping_with_database();
    };
    // SectionSelector asks this before it saves a section. A false result stops the write, and
    // text left in *error is printed as the reason.
    record.lock_is_own = [](const QString& project, QString* error) { return core::check_own_write(project, error); };
    record.remove_lock_file = [](const QString& project) {
        return core::ProjectLockManager().remove_lock_file(project);
    };
    record.make_theme_manager = [](QObject* parent) {
        // The application object is looked up when the manager is made. QApplication::instance()
        // is null until the application exists, so this must be called after that, while
        // registering may come earlier.
        return new ui::QtMaterialThemeManager(QApplication::instance(), parent);
    };
    record.show_theme_settings_dialog = [](ui::QtMaterialThemeManager* manager, QWidget* parent) {
        ui::show_theme_settings_dialog(manager, parent);
    };
}

} // namespace app
