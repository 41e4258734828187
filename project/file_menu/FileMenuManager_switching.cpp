// Switching to a new or an opened project: the wizard or the browser chooses, the handlers of
// their announcements finish the switch for the File menu; the validation failure dialog and the
// migration offer.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/external_program.h"
#include "core/lock/operation_validator.h"
#include "core/lock/own_write_check.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/file_menu/ValidationFailureDialog.h"
#include "project/wizard/NewProjectWizard.h"
#include "project/wizard/project_switch.h"
#include "validation/run/ProjectValidator.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace project
{

// Runs the wizard; the switch itself is made by _handle_new_project_created when the wizard
// announces the project.
void FileMenuManager::on_new_project()
{
    try {
        core::dialogs::Owned<NewProjectWizard> wizard(m_parent_widget.data());
        // Connected before the dialog runs: an announcement sent while it is open would otherwise
        // reach nobody.
        connect(wizard.get(), &NewProjectWizard::project_created, this, &FileMenuManager::_handle_new_project_created);
        core::dialogs::run_dialog(wizard);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("New Project Error"), core::error_text(e));
    }
}

// Works in two stages with different failures. If the check throws, the user gets a box and the
// current project stays as it was. Once the switch has begun, an exception is only printed, and
// what was already set stays set.
void FileMenuManager::_handle_new_project_created(const QString& project_path)
{
    try {
        core::OperationValidator guard(m_parent_widget.data());
        guard.validate_operation(QStringLiteral("write"), QStringLiteral("Project creation finalization"),
                                 project_path);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Project Creation Error"), core::error_text(e));
        return;
    }
    try {
        // The order matters: the member is set and update_config_qt has run before project_changed
        // goes out, so a directly connected receiver that asks the manager already finds the new
        // project.
        m_current_project_path = project_path;
        update_config_qt(project_path);
        emit project_changed(project_path);
        core::dialogs::information(m_parent_widget, QStringLiteral("Project Created"),
                                   QStringLiteral("Successfully created and switched to new project:\n") +
                                       project_path);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error finishing the switch to the new project: ") + core::error_text(e));
    }
}

void FileMenuManager::on_open_project()
{
    core::console(QStringLiteral("Opening project browser..."));
    try {
        // The factory returns a plain pointer; adopting it at once gives it an owner before
        // anything below can throw.
        auto browser = core::dialogs::Owned<ProjectBrowserWidget>::adopt(create_project_browser(m_parent_widget));
        // A null browser is turned into an exception so that it ends in the same error box as
        // other failures.
        if (!browser.get()) {
            throw std::runtime_error("the project browser could not be created");
        }
        connect(browser.get(), &ProjectBrowserWidget::project_opened, this, &FileMenuManager::_handle_project_opened);
        // The recent list is refreshed before the dialog runs, so the user does not start with an
        // old one.
        browser->refresh_recent_projects();
        core::dialogs::run_dialog(browser);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Open Project Error"), core::error_text(e));
    }
}

// Finds the browser through sender(), which is set only while a slot runs for a signal.
// _handle_project_opened calls this as a plain function from inside its slot, so the sender is
// still the browser. If that handler is called directly, the cast gives null and nothing happens.
void FileMenuManager::refuse_browser_opening(const QString& reason)
{
    if (auto* browser = qobject_cast<ProjectBrowserWidget*>(sender())) {
        browser->refuse_opening(reason);
    }
}

// Two gates come before the switch: validation, then the lock. Until both have passed,
// m_current_project_path, the config and the listeners are untouched, and at either gate the
// browser is told why the opening was refused.
void FileMenuManager::_handle_project_opened(const QString& project_path)
{
    try {
        // Validation has already shown its own dialog or error box, so only the browser still has
        // to be told.
        if (!_validate_project_before_open(project_path)) {
            refuse_browser_opening(QStringLiteral("the project failed validation"));
            return;
        }
        // The browser has just locked the project for this process: that lock passes, any other
        // holder refuses the opening.
        QString refusal;
        if (!core::check_own_write(project_path, &refusal)) {
            core::dialogs::critical(m_parent_widget, QStringLiteral("Operation Blocked"), refusal);
            _show_error(QStringLiteral("Project Opening Error"), refusal);
            refuse_browser_opening(refusal);
            return;
        }
        // Same order as for a new project: the state first, then the signal, then the box.
        m_current_project_path = project_path;
        update_config_qt(project_path);
        emit project_changed(project_path);
        core::dialogs::information(m_parent_widget, QStringLiteral("Project Opened"),
                                   QStringLiteral("Successfully opened project:\n") + project_path);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Project Open Error"), core::error_text(e));
    }
}

// True only when the validator passed the project. An exception during the run counts as a
// failure, so a project that could not be checked is not opened.
bool FileMenuManager::_validate_project_before_open(const QString& project_path)
{
    try {
        validation::ProjectValidator validator(project_path);
        const bool passed = validator.validate_project();
        // Printed for both outcomes and after the run, because the three lists are the results of
        // validate_project.
        validator.reporter().print_validation_summary(passed, validator.validation_errors(),
                                                      validator.validation_warnings(), validator.validation_info());
        if (passed) {
            return true;
        }
        _show_validation_error_dialog(project_path, validator);
        return false;
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Project Validation Error"),
                    QStringLiteral("Error during project validation: ") + core::error_text(e));
        return false;
    }
}

// Uses the lists of the finished run and does not validate again. If the dialog cannot be built, a
// plain box takes its place; the caller returns false either way.
void FileMenuManager::_show_validation_error_dialog(const QString& project_path,
                                                    const validation::ProjectValidator& validator)
{
    try {
        core::dialogs::Owned<ValidationFailureDialog> dialog(project_path, validator.validation_errors(),
                                                             validator.validation_warnings(),
                                                             validator.validation_info(), m_parent_widget.data());
        core::dialogs::run_dialog(dialog);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Validation Error Dialog"),
                    QStringLiteral("Could not show detailed validation errors: ") + core::error_text(e));
    }
}

// Derived from the task handle, with no flag of its own to keep in step. It relies on a handle
// that was never started counting as finished; otherwise the first migration would be refused.
bool FileMenuManager::migration_running() const
{
    return !m_migration.is_finished();
}

// Has three parts: ask the user and find the tool, refuse if it was not found, then start it in
// the background. The function returns while the tool is still running; the outcome is shown later
// by the second lambda.
void FileMenuManager::_offer_migration_tool(const QString& project_path)
{
    QString tool;
    try {
        // The last argument makes No the default button, so pressing Enter does not start an
        // irreversible step.
        const auto answer = core::dialogs::question(
            m_parent_widget, QStringLiteral("Run Migration Tool"),
            QStringLiteral("Project validation failed. Would you like to run the migration tool to fix compatibility "
                           "issues?\n\nThe migration tool will:\n- Create a backup of your project\n- Attempt to fix "
                           "all validation issues\n- Make the project compatible with v1.0\n\nThis process is "
                           "irreversible. Continue?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
        // m_migration holds a single run. Starting a second one would replace the handle of the
        // first, and migration_running would then speak only for the later one.
        if (migration_running()) {
            throw std::runtime_error("a migration tool is running already");
        }
        tool = core::find_program(QString::fromLatin1(MIGRATION_TOOL));
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Migration Tool Error"),
                    QStringLiteral("Error offering migration tool: ") + core::error_text(e));
        return;
    }
    // An empty path is how the search says that nothing was found; it is handled outside the try
    // because it is not an exception.
    if (tool.isEmpty()) {
        _show_error(QStringLiteral("Migration Error"),
                    QStringLiteral("Error running migration tool: %1 was not found beside the program or on the "
                                   "search path")
                        .arg(QString::fromLatin1(MIGRATION_TOOL)));
        return;
    }
    // The tool may run for long: off the GUI thread, without a time-out, stopped when the window
    // closes. The user asked for it and waits for it: it runs at the window's priority, and so does
    // the tool. Its end shows the outcome.
    // The project goes over as an absolute path, so that it never reads as an option of the tool.
    const QStringList arguments{QDir::cleanPath(QFileInfo(project_path).absoluteFilePath()),
                                QStringLiteral("--run-migration")};
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    // The first lambda works away from the GUI thread after this function has returned, so it
    // holds copies of the tool and the arguments and touches no member. The second one uses this
    // and opens boxes, so it belongs on the GUI thread.
    m_migration = core::run_in_background(
        this,
        [tool, arguments](const core::CancelCheck& cancelled) {
            core::ProgramOptions run;
            // The largest int is 2147483647 ms, nearly 25 days, which in practice means no limit.
            run.timeout_ms = std::numeric_limits<int>::max();
            // Passes the task's cancel check on to the running program; this is how the window's
            // close reaches the tool.
            run.cancelled = cancelled;
            return core::run_program(tool, arguments, run);
        },
        [this](const core::ProgramRun& run) {
            // The order of the branches matters: a cancelled run and one that never started are
            // sorted out first, so the last branch is left with runs that ended without success.
            if (run.outcome == core::ProgramRun::Outcome::Cancelled) {
                // Stopped by the window's close: nobody is left to read a box.
                core::console(QStringLiteral("Migration tool stopped: the window closed"));
            } else if (run.outcome == core::ProgramRun::Outcome::FailedToStart) {
                _show_error(QStringLiteral("Migration Error"),
                            QStringLiteral("Error running migration tool: ") + run.error);
            } else if (run.succeeded()) {
                // Nothing is reopened here. The user opens the project again, and that goes
                // through validation anew.
                core::dialogs::information(m_parent_widget, QStringLiteral("Migration Completed"),
                                           QStringLiteral("Migration completed successfully! Please try opening the "
                                                          "project again."));
            } else {
                // The text is what the tool wrote to its error stream. fromUtf8 puts a replacement
                // character for invalid bytes, so output in another encoding still gives a
                // message.
                core::dialogs::critical(m_parent_widget, QStringLiteral("Migration Failed"),
                                        QStringLiteral("Migration failed with error:\n\n") +
                                            QString::fromUtf8(run.standard_error) +
                                            QStringLiteral("\n\nPlease check the migration logs for details."));
            }
        },
        options);
}

} // namespace project
