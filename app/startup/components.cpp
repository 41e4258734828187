/*
 * Decides at start-up which optional components can be used and records the answer for the rest of
 * the program. Registration fills the entry points of the one record that components() hands out;
 * probe() then checks them with registered(), empties those of a missing component, prints the
 * outcome on the console and puts built-in fallbacks in place for some of the services. The
 * component table, the Component enum and the two counts are tied together by position, so a
 * change to one must be matched in the others.
 */
#include "app/startup/components.h"

#include "app/startup/fallbacks.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"

#include <QDir>

namespace app
{

namespace
{

struct ComponentInfo
{
    const char* name; // the component's own name in the probe lines
    const char* key;  // qt_modules_available key; empty for a service component
    const char* file; // the library file that carries it ("Looking for file" lines)
};

// In probe order; the index is the Component value.
constexpr std::array<ComponentInfo, COMPONENT_COUNT> COMPONENTS = {{
    {"shot_details_qt", "shot_details", "libzepra_shots.a"},
    {"image_storyboard_qt", "image_storyboard", "libzepra_storyboard.a"},
    {"video_storyboard_qt", "video_storyboard", "libzepra_storyboard.a"},
    {"page_manager_qt", "page_manager", "libzepra_app.a"},
    {"unused_takes_manager_qt", "unused_takes", "libzepra_cleanup.a"},
    {"assets_page_qt", "assets", "libzepra_asset_library.a"},
    {"project_settings_qt", "project_settings", "libzepra_project.a"},
    {"logs_page_qt", "logs_page", "libzepra_ui.a"},
    {"routing_matrix_qt_new", "routing_matrix", "libzepra_health.a"},
    {"file_menu_manager_qt", "file_menu_manager", "libzepra_project.a"},
    {"new_project_wizard_qt", "new_project_wizard", "libzepra_project.a"},
    {"project_browser_qt", "project_browser", "libzepra_project.a"},
    {"database_operations", "", "libzepra_shots.a"},
    {"export_manager", "", "libzepra_shots.a"},
    {"project_loading_recovery", "", "libzepra_core.a"},
    {"project_config_manager", "", "libzepra_core.a"},
    {"keyboard_shortcuts_manager", "", "libzepra_ui.a"},
}};

// Turns a component into its position in the tables and arrays. This works because the enumerators
// have no explicit values and so count from 0: ShotDetails is 0, ProjectBrowser 11,
// KeyboardShortcutsManager 16.
int index_of(Component component)
{
    return static_cast<int>(component);
}

const ComponentInfo& info(Component component)
{
    return COMPONENTS[static_cast<std::size_t>(index_of(component))];
}

// Gives the reason when no other error text is known, for example "component logs_page_qt is not
// part of this build".
QString not_registered_error(Component component)
{
    return QStringLiteral("component %1 is not part of this build").arg(QString::fromLatin1(info(component).name));
}

// Console texts of a service component. Rows are matched by their component field and not by
// position, so their order only sets the order of printing.
struct ServiceLines
{
    Component component;
    const char* success;
    const char* failure; // followed by the error
};

constexpr std::array<ServiceLines, 5> SERVICE_LINES = {{
    {Component::DatabaseOperations, "✓ Database operations module imported successfully",
     "Warning: Could not import database operations module: "},
    {Component::ExportManager, "✓ Export manager module imported successfully",
     "Warning: Could not import export manager module: "},
    {Component::ProjectLoadingRecovery, "✓ Project loading recovery system imported successfully",
     "Warning: Could not import project loading recovery system: "},
    {Component::ProjectConfigManager, "✓ Project configuration manager imported successfully",
     "Warning: Could not import project configuration manager: "},
    {Component::KeyboardShortcutsManager, "✓ Keyboard shortcuts manager imported successfully",
     "Warning: Could not import keyboard shortcuts manager: "},
}};

} // namespace

QString component_name(Component component)
{
    return QString::fromLatin1(info(component).name);
}

QString component_key(Component component)
{
    return QString::fromLatin1(info(component).key);
}

// Only stores the error; present() and the entry points change at the next probe(). The text must
// not stay empty, because probe() reads an empty slot as "not marked", so an empty error is
// replaced by the standard one.
void Components::mark_missing(Component component, const QString& error)
{
    m_missing_errors[static_cast<std::size_t>(index_of(component))] =
        error.isEmpty() ? not_registered_error(component) : error;
}

bool Components::present(Component component) const
{
    return m_present[static_cast<std::size_t>(index_of(component))];
}

// Looks at the entry points alone, without regard to mark_missing(). The switch has no default, so
// that a compiler with switch warnings on can point out a new enumerator without a case.
bool Components::registered(Component component) const
{
    switch (component) {
    case Component::ShotDetails:
        return shot_details;
    case Component::ImageStoryboard:
        return bool(create_image_storyboard_page);
    case Component::VideoStoryboard:
        return bool(create_video_storyboard_page);
    case Component::PageManager:
        return page_manager;
    case Component::UnusedTakes:
        return bool(create_unused_takes_page);
    case Component::Assets:
        return bool(create_assets_page);
    case Component::ProjectSettings:
        return bool(create_project_settings_page);
    case Component::LogsPage:
        return bool(create_logs_page);
    case Component::RoutingMatrix:
        return bool(create_routing_matrix);
    case Component::FileMenuManager:
        return bool(FileMenuManager);
    case Component::NewProjectWizard:
        return bool(create_new_project_wizard);
    case Component::ProjectBrowser:
        return bool(create_project_browser);
    case Component::DatabaseOperations:
        // All three are needed: with two of them set the component still counts as missing, and
        // clear_entry_points() then empties those two as well.
        return load_data_from_db && get_all_sections && get_sections_from_db;
    case Component::ExportManager:
        return bool(export_shots_to_csv);
    case Component::ProjectLoadingRecovery:
        return bool(check_and_recover_config);
    case Component::ProjectConfigManager:
        return load_config && create_project_structure && save_section_selection && load_section_selection;
    case Component::KeyboardShortcutsManager:
        return bool(setup_keyboard_shortcuts);
    }
    return false;
}

// Puts the component back to its unregistered state as a whole, so a half-registered or marked one
// leaves nothing callable behind. The cases must cover the same members that registered() tests.
void Components::clear_entry_points(Component component)
{
    switch (component) {
    case Component::ShotDetails:
        shot_details = false;
        break;
    case Component::ImageStoryboard:
        create_image_storyboard_page = nullptr;
        break;
    case Component::VideoStoryboard:
        create_video_storyboard_page = nullptr;
        break;
    case Component::PageManager:
        page_manager = false;
        break;
    case Component::UnusedTakes:
        create_unused_takes_page = nullptr;
        break;
    case Component::Assets:
        create_assets_page = nullptr;
        break;
    case Component::ProjectSettings:
        create_project_settings_page = nullptr;
        break;
    case Component::LogsPage:
        create_logs_page = nullptr;
        break;
    case Component::RoutingMatrix:
        create_routing_matrix = nullptr;
        break;
    case Component::FileMenuManager:
        FileMenuManager = nullptr;
        break;
    case Component::NewProjectWizard:
        create_new_project_wizard = nullptr;
        break;
    case Component::ProjectBrowser:
        create_project_browser = nullptr;
        break;
    case Component::DatabaseOperations:
        load_data_from_db = nullptr;
        get_all_sections = nullptr;
        get_sections_from_db = nullptr;
        break;
    case Component::ExportManager:
        export_shots_to_csv = nullptr;
        break;
    case Component::ProjectLoadingRecovery:
        check_and_recover_config = nullptr;
        break;
    case Component::ProjectConfigManager:
        load_config = nullptr;
        create_project_structure = nullptr;
        save_section_selection = nullptr;
        load_section_selection = nullptr;
        break;
    case Component::KeyboardShortcutsManager:
        setup_keyboard_shortcuts = nullptr;
        break;
    }
}

// Inside this class the bare name means the member, so app:: is needed to reach the free function
// of the same name. The recovery and keyboard shortcut services have no fallback and end in the
// default case.
void Components::install_fallbacks(Component component)
{
    switch (component) {
    case Component::DatabaseOperations:
        fallback_load_data_from_db = &app::fallback_load_data_from_db;
        fallback_get_all_sections = &app::fallback_get_all_sections;
        fallback_get_sections_from_db = &app::fallback_get_sections_from_db;
        break;
    case Component::ExportManager:
        fallback_export_shots_to_csv = &app::fallback_export_shots_to_csv;
        break;
    case Component::ProjectConfigManager:
        fallback_load_config = &app::fallback_load_config;
        fallback_create_project_structure = &app::fallback_create_project_structure;
        fallback_save_section_selection = &app::fallback_save_section_selection;
        fallback_load_section_selection = &app::fallback_load_section_selection;
        break;
    default:
        break;
    }
}

// A second run rebuilds the module list and the presence flags from nothing, but entry points that
// an earlier run cleared stay empty until they are registered anew, and a stored mark_missing()
// error stays in force.
void Components::probe()
{
    m_qt_modules.clear();
    m_present.fill(false);

    // Decide presence first: a component is present when every entry point is registered and no
    // one marked it missing.
    std::array<QString, COMPONENT_COUNT> errors;
    for (int i = 0; i < COMPONENT_COUNT; ++i) {
        const auto component = static_cast<Component>(i);
        const auto slot = static_cast<std::size_t>(i);
        // A marked error comes before the registration check, so a component with all entry points
        // set can still be made missing, and its own error text is the one printed.
        if (!m_missing_errors[slot].isEmpty())
            errors[slot] = m_missing_errors[slot];
        else if (!registered(component))
            errors[slot] = not_registered_error(component);
        m_present[slot] = errors[slot].isEmpty();
        if (!m_present[slot])
            clear_entry_points(component);
    }
    auto error_of = [&errors](Component c) { return errors[static_cast<std::size_t>(index_of(c))]; };

    // First probe of the File menu: the class reference.
    if (!present(Component::FileMenuManager))
        core::console(QStringLiteral("Warning: Could not import FileMenuManager: ") +
                      error_of(Component::FileMenuManager));

    // Covers values 0 to 11, the page and manager components. A missing File menu is reported a
    // second time here, at its own turn.
    for (int i = 0; i < QT_MODULE_COUNT; ++i) {
        const auto component = static_cast<Component>(i);
        // Three components print a line on success and name a library file on failure; the other
        // nine are silent when present and get a single error line when not.
        const bool loud = component == Component::RoutingMatrix || component == Component::NewProjectWizard ||
                          component == Component::ProjectBrowser;
        if (present(component)) {
            m_qt_modules.append(component_key(component));
            if (component == Component::RoutingMatrix)
                core::console(
                    QStringLiteral("✓ Successfully imported routing_matrix_qt_new (LightweightRoutingMatrix)"));
            else if (loud)
                core::console(QStringLiteral("✓ Successfully imported ") + component_name(component));
        } else if (loud) {
            core::console(QStringLiteral("✗ Error importing ") + component_name(component) + QStringLiteral(": ") +
                          error_of(component));
            // The file and folder are only printed as a hint; the disk is not searched for them.
            core::console(QStringLiteral("  Looking for file: ") + QString::fromLatin1(info(component).file) +
                          QStringLiteral(" in ") + QDir(core::working_dir()).absolutePath());
        } else {
            core::console(QStringLiteral("Error importing ") + component_name(component) + QStringLiteral(": ") +
                          error_of(component));
        }
    }

    core::console(QStringLiteral("Available Qt modules: ") + qt_modules_summary());
    // Services are not counted here, so the warning appears even when all five of them are
    // present.
    if (m_qt_modules.isEmpty())
        core::console(QStringLiteral("Warning: No Qt modules available. Using placeholder pages."));

    for (const auto& lines : SERVICE_LINES) {
        if (present(lines.component)) {
            core::console(QString::fromUtf8(lines.success));
        } else {
            core::console(QString::fromUtf8(lines.failure) + error_of(lines.component));
            // The real entry points were already emptied in the first loop, so only the fallback
            // is left to call.
            install_fallbacks(lines.component);
        }
    }
    m_probed = true;
}

// Lists only the keys of present components, which is why the value can be the fixed text True.
// With only shot_details and assets present it gives {'shot_details': True, 'assets': True}.
QString Components::qt_modules_summary() const
{
    QStringList entries;
    for (const QString& key : m_qt_modules)
        entries.append(QStringLiteral("'") + key + QStringLiteral("': True"));
    return QStringLiteral("{") + entries.join(QStringLiteral(", ")) + QStringLiteral("}");
}

// The record is made at the first call and lives until the process exits, so callers may keep the
// reference.
Components& components()
{
    static Components record;
    return record;
}

} // namespace app
