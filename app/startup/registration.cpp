/*
 * Fills the component record with the callables through which the rest of start-up reaches
 * configuration, shots, validation, viewers and window code. Each group function stores small
 * lambdas that forward to the real service and, where the types differ, convert its result to the
 * app's own type. The work happens later, when a caller invokes an entry. Two entries look up the
 * global registry through components() at that later moment instead of capturing the record, so
 * they see what is registered by then.
 */
#include "app/startup/registration.h"

#include "app/startup/components.h"
#include "app/startup/startup.h"
#include "app/window/window_components.h"

#include "core/config/config_recovery.h"
#include "core/config/project_config_manager.h"
#include "core/logging/boot_log.h"
#include "project/wizard/NewProjectWizard.h"
#include "shots/bulk/database_operations.h"
#include "shots/bulk/export_manager.h"
#include "shots/page/ShotsManagementPage.h"
#include "validation/run/ProjectValidator.h"
#include "viewers/shared/viewer_openers.h"

#include <stdexcept>

namespace app
{

namespace
{

void register_boot_log(Components& record)
{
    record.boot_log = core::application_boot_log();
}

void register_configuration(Components& record)
{
    namespace manager = core::project_config_manager;
    record.recovery_new_project_wizard.create = [](QWidget* parent) -> QDialog* {
        return project::create_new_project_wizard(parent);
    };
    // Gives an empty path when the dialog is not a NewProjectWizard, since the cast then yields
    // null.
    record.recovery_new_project_wizard.project_path = [](QDialog& wizard) {
        const auto* created = qobject_cast<const project::NewProjectWizard*>(&wizard);
        return created ? created->get_project_path() : QString();
    };
    // Must be set before it is handed to set_recovery_check below; earlier, an empty function
    // would be passed on. The wizard is fetched from the registry on each call.
    record.check_and_recover_config = [] {
        return core::check_and_recover_config(components().recovery_new_project_wizard);
    };
    // The configuration loader runs the same recovery, with the same wizard.
    manager::set_recovery_check(record.check_and_recover_config);
    record.load_config = [](const core::BootLog& boot_log, bool recovery_system_available) {
        return manager::load_config(boot_log, recovery_system_available);
    };
    record.create_project_structure = [](const QString& project_path) {
        manager::create_project_structure(project_path);
    };
    record.save_section_selection = [](const QString& project_path, const QString& section) {
        manager::save_section_selection(project_path, section);
    };
    record.load_section_selection = [](const QString& project_path) {
        return manager::load_section_selection(project_path);
    };
}

// Converts the shots table to the app's table type: the column names are taken as they are, the
// rows go through core::text_rows.
DataTable as_text_table(const shots::DataTable& table)
{
    DataTable result;
    result.columns = table.columns;
    result.rows = core::text_rows(table);
    return result;
}

void register_shot_services(Components& record)
{
    // The shot details view (create_shot_details_handler, ShotDetailsManager) is built with the
    // Shots page; the Shots page reaches it through its own headers.
    record.shot_details = true;
    namespace db = shots::database_operations;
    record.load_data_from_db = [](const QString& project_path) {
        return as_text_table(db::load_data_from_db(project_path));
    };
    record.get_all_sections = [](const QString& project_path) { return db::get_all_sections(project_path); };
    record.get_sections_from_db = [](const QString& project_path) { return db::get_sections_from_db(project_path); };
    record.export_shots_to_csv = [](const QString& project_path) {
        return shots::export_manager::export_shots_to_csv(project_path);
    };
    // The viewers are read when a page is created, so it does not matter that
    // register_floating_viewers runs after this function.
    record.create_shots_management_page = [](const QString& project_path, const QString& section_filter,
                                             const std::function<void()>& section_refresh_callback,
                                             QWidget* parent) -> QWidget* {
        return shots::create_shots_management_page(project_path, section_filter, section_refresh_callback,
                                                   components().floating_viewers, parent);
    };
}

// Start-up's validation gate: a fresh validator per call, its verdict and message lists.
void register_project_validation(Components& record)
{
    record.validate_project = [](const QString& project_path) {
        validation::ProjectValidator validator(project_path);
        // The run must come before the summary is fetched, because the summary reports on that
        // run.
        validator.validate_project();
        const validation::ValidationSummary summary = validator.get_validation_summary();
        // The braces match values to members by position, so this order must stay in step with the
        // members of app::ValidationSummary.
        return ValidationSummary{summary.project_path, summary.validation_passed, summary.errors, summary.warnings,
                                 summary.info};
    };
}

void register_floating_viewers(Components& record)
{
    record.floating_viewers = viewers::floating_viewers();
}

} // namespace

// The functions shown above don't read each other's entries while registering; the two
// cross-references are resolved when the lambdas run.
void register_components(Components& record)
{
    register_boot_log(record);
    register_configuration(record);
    register_shot_services(record);
    register_project_validation(record);
    register_floating_viewers(record);
    register_window_components(record);
}

} // namespace app
