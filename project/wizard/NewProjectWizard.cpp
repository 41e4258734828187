/*
 * Assembles the wizard from its three pages and turns their answers into a project when Finish is
 * pressed. The pages hold the values in their widgets, and the getters here read them afresh on
 * each call; the location and configuration pages also call these getters through wizard() to
 * learn the project name or path. accept() drives the end of the run in a fixed order: page check,
 * reading the values, creation, result box, restart notice, signal, close, quit. That order
 * matters because boxes and signal receivers can run other code in between, during which the
 * wizard itself may go.
 */
#include "project/wizard/NewProjectWizard.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/wizard/ProjectConfigurationPage.h"
#include "project/wizard/ProjectLocationPage.h"
#include "project/wizard/ProjectNamePage.h"
#include "project/wizard/project_switch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>

#include <exception>

namespace project
{

namespace
{

// No separator is added after restart_explanation(), so that text has to bring its own line breaks
// before "Press OK to continue.".
QString restart_notice_text(const QString& name, const QString& project_path)
{
    return QStringLiteral("Project '") + name + QStringLiteral("' created successfully!\n\n") +
           QStringLiteral("Location: ") + project_path + QStringLiteral("\n\n") + restart_explanation() +
           QStringLiteral("Press OK to continue.");
}

} // namespace

NewProjectWizard::NewProjectWizard(QWidget* parent) : QWizard(parent)
{
    setWindowTitle(QStringLiteral("New Project Wizard"));
    const QString icon = core::work_file(QStringLiteral("assets/icons/movie_creation_24dp_E3E3E3.svg"));
    // A missing icon file leaves the default window icon in place.
    if (QFileInfo(icon).isFile()) {
        setWindowIcon(QIcon(icon));
    }
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::HaveHelpButton, false);
    // The pages are made without a parent and addPage() takes ownership, so these pointers must
    // not be deleted here. Without explicit ids QWizard shows the pages in the order they are
    // added; the name page has to come first because the location page builds its path from the
    // name.
    m_name_page = new ProjectNamePage();
    m_location_page = new ProjectLocationPage();
    m_config_page = new ProjectConfigurationPage();
    addPage(m_name_page);
    addPage(m_location_page);
    addPage(m_config_page);
    setMinimumSize(600, 500);
}

ProjectData NewProjectWizard::get_project_data() const
{
    return m_name_page->get_project_data();
}

// One call crosses both pages: the location page supplies the folder and comes back to
// get_project_data() for the name it appends.
QString NewProjectWizard::get_project_path() const
{
    return m_location_page->get_project_path();
}

CsvData NewProjectWizard::get_csv_data() const
{
    return m_config_page->get_csv_data();
}

// The project:: prefix is needed: inside the class the bare name finds this member, which takes
// three arguments, and hides the free function.
CreationResult NewProjectWizard::create_project(const ProjectData& project_data, const QString& project_path,
                                                const CsvData& csv_data)
{
    return project::create_project(project_data, project_path, csv_data, this);
}

void NewProjectWizard::accept()
{
    // QWizard checks the last page only in done(), after this handler: the checks come first here,
    // and the dialog is closed through QDialog::done so that they do not run a second time.
    if (!validateCurrentPage()) {
        // The page has dealt with the user in its own validatePage(), so no further box is shown
        // here.
        return;
    }
    // Exceptions are caught within the handler because Qt does not support throwing through its
    // event loop.
    try {
        // Read once into locals, so the messages below name the same values that the creation was
        // given.
        const ProjectData data = get_project_data();
        const QString project_path = get_project_path();
        const CsvData csv = get_csv_data();
        if (project_path.isEmpty()) {
            core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Invalid project path."));
            return;
        }
        const CreationResult result = create_project(data, project_path, csv);
        if (!result.created) {
            core::dialogs::critical(this, QStringLiteral("Error"),
                                    QStringLiteral("Failed to create project. Check the error log for details."));
            return;
        }
        // A failed import still counts as a created project: only the box differs, and the restart
        // notice, the signal and the closing follow as usual.
        if (result.csv_import_failed) {
            core::dialogs::warning(this, QStringLiteral("Project Created"),
                                   QStringLiteral("Project '") + data.project_name +
                                       QStringLiteral("' was created, but the CSV import failed. See the console "
                                                      "for details."));
        } else {
            core::dialogs::information(this, QStringLiteral("Project Created"),
                                       QStringLiteral("Project '") + data.project_name +
                                           QStringLiteral("' created successfully!\n\nLocation: ") + project_path +
                                           QStringLiteral("\nAuthor: ") + data.author);
        }
        core::dialogs::OwnedMessageBox notice(QMessageBox::Information, QStringLiteral("Project Created Successfully"),
                                              restart_notice_text(data.project_name, project_path), QMessageBox::Ok,
                                              this);
        notice->setDefaultButton(QMessageBox::Ok);
        if (!core::dialogs::run_message_box(notice)) {
            return; // the wizard went while the notice was open
        }
        // When the box ended without its OK button counting as clicked, the project is still
        // announced and the wizard still closes as accepted, but no quit is asked for.
        const bool confirmed = notice->clickedButton() == notice->button(QMessageBox::Ok);

        // The receivers run (and show their own boxes) before the quit is asked for: once asked,
        // no further box could be shown.
        QPointer<NewProjectWizard> alive(this);
        // Directly connected receivers run inside this line. If one of them deletes the wizard,
        // the QPointer turns null and nothing below may touch a member.
        emit project_created(project_path);
        if (!alive) {
            return;
        }
        QDialog::done(QDialog::Accepted);
        if (confirmed) {
            // Set whether or not the quit is left to the caller, who can read it through
            // quit_requested() after the dialog has closed.
            m_quit_requested = true;
            if (!m_quit_left_to_caller) {
                // quit(), never a deferred quit: before the main event loop it does nothing, and
                // start-up goes on in the same run.
                QCoreApplication::quit();
            }
        }
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to create project: ") + core::error_text(e));
    }
}

// With a null parent nothing else owns the wizard, and the caller has to delete it.
NewProjectWizard* create_new_project_wizard(QWidget* parent)
{
    return new NewProjectWizard(parent);
}

} // namespace project
