#pragma once

#include "app/startup/validation_gate.h"
#include "core/base/json_file.h"
#include "core/config/RecoveryDialog.h"
#include "core/logging/boot_log.h"
#include "shots/bulk/export_manager.h"
#include "ui/viewers/floating_viewers.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QMainWindow;
class QObject;
class QWidget;

namespace project
{
class FileMenuManagerInterface;
class ProjectBrowserWidget;
} // namespace project

namespace ui
{
class QtMaterialThemeManager;
}

// The registry of the optional components that start-up and the main window reach.
//
// The executable fills it once, at the very start, from an explicit registration list in app/
// (register_components in app/startup/registration.h): each component sets its typed entry
// points below. probe() then decides which components are present, prints the probe lines,
// records `qt_modules_available` and the five service flags, and installs the built-in
// fallbacks of the components that are missing. After probe() the record is read-only.
//
// A component counts as missing when one of its entry points was not registered, or when a test
// marked it missing (mark_missing). Callers test the flag or the key first: with it true they call
// the entry point, with it false the fallback (where one exists) or they do without.
//
// Everyone reads this one record: start-up, the main window (which keeps a reference, never a
// copy) and, through the entries app/ hands them, the pages and dialogs of the lower modules.
//
// Adding a component:
//  1. Give it a typed entry point below (a std::function, empty while the component is missing).
//  2. A component that the probe reports (a page or a service of the probe lines) also gets a
//     Component value, a row in the probe table (components.cpp) and its cases in registered()
//     and clear_entry_points(); the other entries are read as they stand (empty: not built).
//  3. Set the entry point in the registration list (app/startup/registration.cpp, or the
//     registration function of the component's own area that the list calls).
//  4. A module below app/ is given the entry by whoever builds it in app/ (a factory argument,
//     a constructor argument), never reads the registry itself.
//
// Main thread only; written before the Qt event loop starts.
namespace app
{

// Every optional component, in probe order: the twelve page and manager components (whose keys
// go into qt_modules_available), then the five service components.
enum class Component {
    ShotDetails,
    ImageStoryboard,
    VideoStoryboard,
    PageManager,
    UnusedTakes,
    Assets,
    ProjectSettings,
    LogsPage,
    RoutingMatrix,
    FileMenuManager,
    NewProjectWizard,
    ProjectBrowser,
    DatabaseOperations,
    ExportManager,
    ProjectLoadingRecovery,
    ProjectConfigManager,
    KeyboardShortcutsManager,
};

inline constexpr int COMPONENT_COUNT = 17;
inline constexpr int QT_MODULE_COUNT = 12;

// The component's own name as the probe lines print it ("shot_details_qt", "database_operations").
QString component_name(Component component);
// The qt_modules_available key of a page or manager component ("shot_details"); empty for a service.
QString component_key(Component component);

// A table of rows as text, with named columns (NULL becomes the empty text).
struct DataTable
{
    QStringList columns;
    std::vector<QStringList> rows;
};

class Components final
{
public:
    // ---- page and manager components (keys of qt_modules_available) ----

    // shot_details: the shot details view. Presence only; the Shots page uses its own headers.
    bool shot_details = false;
    // image_storyboard: create_image_storyboard_page(project_path, section_filter, parent).
    std::function<QWidget*(const QString& project_path, const QString& section_filter, QWidget* parent)>
        create_image_storyboard_page;
    // video_storyboard: create_video_storyboard_page(project_path, section_filter, parent).
    std::function<QWidget*(const QString& project_path, const QString& section_filter, QWidget* parent)>
        create_video_storyboard_page;
    // page_manager: the page manager's navigation. Presence only.
    bool page_manager = false;
    // unused_takes: create_unused_takes_page(project_path).
    std::function<QWidget*(const QString& project_path)> create_unused_takes_page;
    // assets: create_assets_page(project_path).
    std::function<QWidget*(const QString& project_path)> create_assets_page;
    // project_settings: create_project_settings_page(project_path, parent).
    std::function<QWidget*(const QString& project_path, QWidget* parent)> create_project_settings_page;
    // logs_page: create_logs_page(project_path).
    std::function<QWidget*(const QString& project_path)> create_logs_page;
    // routing_matrix: the Routing page, LightweightRoutingMatrix(project_path, parent).
    std::function<QWidget*(const QString& project_path, QWidget* parent)> create_routing_matrix;
    // file_menu_manager: FileMenuManager(parent main window), the File menu and its commands.
    // Empty after probe() when missing.
    std::function<project::FileMenuManagerInterface*(QMainWindow* parent)> FileMenuManager;
    // new_project_wizard: create_new_project_wizard(parent) -> a NewProjectWizard (a QWizard).
    std::function<QDialog*(QWidget* parent)> create_new_project_wizard;
    // project_browser: create_project_browser(parent) -> the project browser dialog.
    std::function<project::ProjectBrowserWidget*(QWidget* parent)> create_project_browser;

    // ---- not probed: the main window and its Shots page ----

    // ZEPRAMainWindow(boot_log): builds the whole window for the start-up's project (hidden until
    // show()), writing its boot lines to start-up's boot log, which outlives it. Start-up builds a
    // plain window of the right title and size when this is empty.
    std::function<QMainWindow*(const core::BootLog& boot_log)> create_main_window;
    // The Shots page factory of the main window's first tab, (project_path, section_filter,
    // section_refresh_callback, parent); an empty slot gives its error page.
    std::function<QWidget*(const QString& project_path, const QString& section_filter,
                           const std::function<void()>& section_refresh_callback, QWidget* parent)>
        create_shots_management_page;

    // ---- not probed: components that the others reach through the record ----

    // The boot log (the logging module's "BOOT:" entries): the one handle that start-up passes to
    // its steps, the start-up dialog, the configuration loader and the main window.
    core::BootLog boot_log;
    // The project validator of start-up's validation gate; empty: not part of this build.
    ProjectValidation validate_project;
    // The floating image viewer, video player and 3D model viewer (ui/viewers/floating_viewers.h).
    ui::FloatingViewers floating_viewers;
    // The wizard the recovery dialog offers for a new project; empty: the dialog reports it missing.
    core::NewProjectWizardService recovery_new_project_wizard;

    // ---- not probed: the project services the main window uses ----

    // Shot-name mapping: backed up at start, synchronised with the database at close.
    std::function<bool(const QString& project_path)> backup_current_mapping;
    std::function<bool(const QString& project_path)> sync_mapping_with_database;
    // Lock: whether this process may still write the project (no lock, or one naming this process
    // and host; `error` says why not), and the removal of the lock file at close.
    std::function<bool(const QString& project_path, QString* error)> lock_is_own;
    std::function<bool(const QString& project_path)> remove_lock_file;
    // The theme manager of the running application, parented to `parent`; empty or nullptr: none.
    std::function<ui::QtMaterialThemeManager*(QObject* parent)> make_theme_manager;
    std::function<void(ui::QtMaterialThemeManager* manager, QWidget* parent)> show_theme_settings_dialog;

    // ---- service components ----

    // database_operations
    std::function<DataTable(const QString& project_path)> load_data_from_db;
    std::function<QStringList(const QString& project_path)> get_all_sections;
    std::function<QStringList(const QString& project_path)> get_sections_from_db;
    // export_manager: the export of every table, with its outcome (the export folder, or the shots
    // alone in the fallback file and why the folder could not be completed, or the failure).
    std::function<core::TableExportResult(const QString& project_path)> export_shots_to_csv;
    // project_loading_recovery: true only when config.json is valid (otherwise runs the dialog).
    std::function<bool()> check_and_recover_config;
    // project_config_manager. load_config returns the JSON value read, false, or an empty object.
    // create_project_structure throws std::exception on failure.
    std::function<core::Json(const core::BootLog& boot_log, bool recovery_system_available)> load_config;
    std::function<void(const QString& project_path)> create_project_structure;
    std::function<void(const QString& project_path, const QString& section)> save_section_selection;
    std::function<QString(const QString& project_path)> load_section_selection;
    // keyboard_shortcuts_manager: setup_keyboard_shortcuts(main_window) -> the shortcuts manager.
    std::function<QObject*(QMainWindow* main_window)> setup_keyboard_shortcuts;

    // ---- fallbacks: installed by probe() only when their component is missing ----

    std::function<core::Json(bool use_recovery)> fallback_load_config;
    std::function<bool(const QString& project_path)> fallback_create_project_structure;
    std::function<DataTable(const QString& project_path)> fallback_load_data_from_db;
    std::function<QStringList(const QString& project_path)> fallback_get_all_sections;
    std::function<QStringList(const QString& project_path)> fallback_get_sections_from_db;
    // Empty text: nothing was written.
    std::function<QString(const QString& project_path)> fallback_export_shots_to_csv;
    std::function<bool(const QString& project_path, const QString& section)> fallback_save_section_selection;
    std::function<QString(const QString& project_path)> fallback_load_section_selection;

    // ---- probing ----

    // Makes the component count as missing at the next probe(), with `error` in its failure lines.
    void mark_missing(Component component, const QString& error);

    // Decides presence in probe order, prints the probe lines on the console, records the
    // availability, clears the entry points of missing components and installs the fallbacks.
    void probe();

    bool probed() const { return m_probed; }
    bool present(Component component) const;

    // Keys of the page and manager components that loaded, in probe order (every value is true).
    const QStringList& qt_modules_available() const { return m_qt_modules; }
    // A missing key reads as false.
    bool qt_module_available(const QString& key) const { return m_qt_modules.contains(key); }
    // "{'shot_details': True, ...}", or "{}".
    QString qt_modules_summary() const;

    bool database_operations_available() const { return present(Component::DatabaseOperations); }
    bool export_manager_available() const { return present(Component::ExportManager); }
    bool recovery_system_available() const { return present(Component::ProjectLoadingRecovery); }
    bool project_config_manager_available() const { return present(Component::ProjectConfigManager); }
    bool keyboard_shortcuts_available() const { return present(Component::KeyboardShortcutsManager); }

private:
    bool registered(Component component) const;
    void clear_entry_points(Component component);
    void install_fallbacks(Component component);

    std::array<QString, COMPONENT_COUNT> m_missing_errors;
    std::array<bool, COMPONENT_COUNT> m_present{};
    QStringList m_qt_modules;
    bool m_probed = false;
};

// The process-wide record.
Components& components();

} // namespace app
