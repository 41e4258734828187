// The window's own project actions: following a project created by the wizard or opened in the
// browser, the new-project action with its fallback dialog and the simple creation behind it, the
// project switching action, the restart and the migration notices.

#include "app/window/main_window.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/actions/recent_project_record.h"
#include "project/actions/simple_project.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/wizard/NewProjectWizard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace app
{

// The texts by which the two project handlers differ.
struct ProjectArrival
{
    QString arrival;          // "<arrival><path>" on the console
    QString registry_line;    // with %1: the path as received
    QString registry_failure; // "<registry_failure><error>"
    QString title;
    QString text;    // with %1: the project name
    QString failure; // "<failure><error>"
};

// Runs when the wizard emits project_created, a connection made in show_new_project_wizard. It
// differs from on_project_opened only in its texts; the work itself is in take_over_project.
void ZEPRAMainWindow::on_project_created(const QString& project_path)
{
    // Built once, on the first call, and then reused. The strings are matched to the fields of
    // ProjectArrival by position, so their order must follow the struct: two swapped texts would
    // still compile and merely show up in the wrong place.
    static const ProjectArrival texts{
        QStringLiteral("New project created: "),
        QStringLiteral("Added new project to recent projects cache: %1"),
        QStringLiteral("Error updating recent projects for new project: "),
        QStringLiteral("Project Created"),
        QStringLiteral("Project '%1' has been created and loaded successfully!"),
        QStringLiteral("Error handling project creation: "),
    };
    take_over_project(project_path, texts);
}

// Reached through the browser's project_opened signal, which show_project_browser connects.
void ZEPRAMainWindow::on_project_opened(const QString& project_path)
{
    static const ProjectArrival texts{
        QStringLiteral("Project opened: "),
        QStringLiteral("Added %1 to recent projects cache"),
        QStringLiteral("Error updating recent projects: "),
        QStringLiteral("Project Opened"),
        QStringLiteral("Project '%1' has been opened and loaded successfully!"),
        QStringLiteral("Error handling project opening: "),
    };
    take_over_project(project_path, texts);
}

// Points the window (its project path, label, section filter and current page) at the new folder,
// which the wizard or the browser has already written into config.json; the start project, whose
// lock and mapping the close handles, stays as it was. The pages keep the folder they were built for.
void ZEPRAMainWindow::take_over_project(const QString& project_path, const ProjectArrival& texts)
{
    // This runs inside a signal's delivery, and Qt does not support exceptions leaving a slot, so
    // errors end here as a log line. Nothing is rolled back: once the path below is assigned, a
    // later failure leaves the window on the new project.
    try {
        core::console(texts.arrival + project_path);
        // Assigned before the refresh steps, because the label update right after it reads the
        // member and not the parameter.
        m_project_path = project_path;
        if (m_status->proj_label()) {
            m_status->update_project_label(m_project_path);
        }
        // The section list is brought up to date before the current page's section, so the page
        // step does not run against the previous project's list. on_migration_completed keeps the
        // same order.
        m_sections->_update_section_combo();
        m_sections->_update_current_page_section();
        refresh_all();
        // Without the browser module the recent-projects record is skipped silently; the takeover
        // still counts as done and the message below is shown.
        if (m_registry.qt_module_available(QStringLiteral("project_browser"))) {
            // The success line is completed with the path here, while the failure text goes along
            // as a bare prefix, since the error that follows it is not known yet. The two lambdas
            // send the resulting lines to the window's own boot log.
            project::record_recent_project(
                m_registry.create_project_browser, this, project_path, true,
                project::RecentProjectLines{texts.registry_line.arg(project_path), texts.registry_failure},
                project::RecentProjectLog{[this](const QString& line) { boot(line); },
                                          [this](const QString& line) { boot_error(line); }});
        }
        core::dialogs::information(this, texts.title, texts.text.arg(project_name()));
    } catch (const std::exception& e) {
        const QString line = texts.failure + core::error_text(e);
        boot_error(line);
        core::console(line);
    }
}

// Tries the wizard and turns to the hand-built dialog when the module is absent or when anything
// in the try block throws. Cancelling is not a failure: the result is then not Accepted, a line is
// logged, fallback stays false and no second dialog appears.
void ZEPRAMainWindow::show_new_project_wizard()
{
    bool fallback = false;
    try {
        if (m_registry.qt_module_available(QStringLiteral("new_project_wizard"))) {
            if (!m_registry.create_new_project_wizard) {
                throw std::runtime_error("the new project wizard is not available");
            }
            auto wizard = core::dialogs::Owned<QDialog>::adopt(m_registry.create_new_project_wizard(this));
            // qobject_cast gives null for a null pointer as well as for a dialog of another class,
            // so the one check below covers both a factory that returned nothing and one that
            // returned the wrong type.
            auto* typed = qobject_cast<project::NewProjectWizard*>(wizard.get());
            if (!typed) {
                throw std::runtime_error("the new project wizard could not be created");
            }
            // Connected before the dialog runs, or a signal emitted while it is open would be
            // lost. The new project is taken over through this signal; the dialog's result below
            // only selects the console line.
            connect(typed, &project::NewProjectWizard::project_created, this, &ZEPRAMainWindow::on_project_created);
            const int result = core::dialogs::run_dialog(wizard);
            core::console(result == QDialog::Accepted ? QStringLiteral("New project wizard completed successfully")
                                                      : QStringLiteral("New project wizard cancelled"));
        } else {
            fallback = true;
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error in show_new_project_wizard: ") + core::error_text(e));
        fallback = true;
    }
    // Decided after the try block, so the wizard's owner has already gone out of scope and the
    // fallback dialog does not open from inside the exception handler.
    if (fallback) {
        show_new_project_wizard_fallback();
    }
}

// Asks for a name and a folder and passes both to create_project_simple when Create Project is
// clicked.
void ZEPRAMainWindow::show_new_project_wizard_fallback()
{
    try {
        core::dialogs::Owned<QDialog> owned(this);
        QDialog& dialog = *owned;
        dialog.setObjectName(QStringLiteral("new_project_setup_dialog"));
        dialog.setWindowTitle(QStringLiteral("New Project Setup"));
        dialog.resize(500, 300);
        // Created without a parent; setLayout further down hands it, with the rows nested in it,
        // to the dialog. The widgets name the dialog as their parent from the start.
        auto* layout = new QVBoxLayout();

        auto* name_row = new QHBoxLayout();
        name_row->addWidget(new QLabel(QStringLiteral("Project Name:"), &dialog));
        auto* name = new QLineEdit(&dialog);
        name->setObjectName(QStringLiteral("project_name_input"));
        name->setPlaceholderText(QStringLiteral("Enter project name"));
        name_row->addWidget(name);
        layout->addLayout(name_row);

        auto* location_row = new QHBoxLayout();
        location_row->addWidget(new QLabel(QStringLiteral("Project Location:"), &dialog));
        auto* location = new QLineEdit(&dialog);
        location->setObjectName(QStringLiteral("project_location_input"));
        location->setPlaceholderText(QStringLiteral("Select project folder"));
        location_row->addWidget(location);
        auto* browse = new QPushButton(QStringLiteral("Browse..."), &dialog);
        // Push buttons in a QDialog are auto-default, so Enter could trigger Browse or Cancel when
        // they have the focus. Turning that off for both leaves Enter in a text field to Create
        // Project, the default button.
        browse->setAutoDefault(false);
        location_row->addWidget(browse);
        layout->addLayout(location_row);

        auto* buttons = new QHBoxLayout();
        buttons->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        cancel->setAutoDefault(false);
        buttons->addWidget(cancel);
        auto* create = new QPushButton(QStringLiteral("Create Project"), &dialog);
        create->setDefault(true);
        buttons->addWidget(create);
        layout->addLayout(buttons);

        QDialog* shown = &dialog;
        connect(browse, &QPushButton::clicked, &dialog, [shown, location] {
            const QString folder =
                core::dialogs::pick_existing_directory(shown, QStringLiteral("Select Project Location"));
            // An empty result means no folder was chosen; the location already typed is then kept.
            if (!folder.isEmpty()) {
                location->setText(folder);
            }
        });
        connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        // The click does not close the dialog by itself; the pointer is passed on with the input.
        // Outer blanks are trimmed, so "  Demo " arrives as "Demo" and a name of blanks alone
        // arrives as an empty string.
        connect(create, &QPushButton::clicked, &dialog, [this, shown, name, location] {
            create_project_simple(name->text().trimmed(), location->text().trimmed(), shown);
        });
        dialog.setLayout(layout);
        core::dialogs::run_dialog(owned);
    } catch (const std::exception& e) {
        // The empty QString in the list becomes a blank line between the instructions and the
        // closing remark once the parts are joined.
        core::dialogs::information(
            this, QStringLiteral("New Project"),
            QStringList{QStringLiteral("New Project functionality - please use the terminal command:"),
                        QStringLiteral("cp -r templates/project_default <location>/<project name>  (then set its "
                                       "project_path in config.json)"),
                        QString(), QStringLiteral("This will be integrated into the GUI in Phase 2.")}
                .join(QLatin1Char('\n')));
        core::console(QStringLiteral("Error in fallback wizard: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::create_project_simple(const QString& project_name, const QString& location, QDialog* dialog)
{
    // The project:: qualifier is needed: inside this member the bare name would find the member
    // itself, which hides the free function of the same name.
    project::create_project_simple(project_name, location, dialog, this);
}

void ZEPRAMainWindow::switch_project()
{
    // Nothing changes yet at this point; the window moves to another project when the browser
    // emits project_opened.
    show_project_browser();
}

// A missing module leads to the written instructions, whereas a missing factory, a null browser or
// an error while the dialog runs leads to an error box. Unlike the wizard action, an exception
// here does not open the fallback.
void ZEPRAMainWindow::show_project_browser()
{
    try {
        if (!m_registry.qt_module_available(QStringLiteral("project_browser"))) {
            open_project_fallback();
            return;
        }
        if (!m_registry.create_project_browser) {
            throw std::runtime_error("the project browser is not available");
        }
        auto browser =
            core::dialogs::Owned<project::ProjectBrowserWidget>::adopt(m_registry.create_project_browser(this));
        // Checked before connecting, because QObject::connect with a null sender only prints a
        // warning and would not reach the error box.
        if (!browser.get()) {
            throw std::runtime_error("the project browser could not be created");
        }
        connect(browser.get(), &project::ProjectBrowserWidget::project_opened, this,
                &ZEPRAMainWindow::on_project_opened);
        core::dialogs::run_dialog(browser);
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to show project browser: ") + core::error_text(e));
    }
}

// Only shows the manual steps; neither the window's project nor the configuration is touched here.
void ZEPRAMainWindow::open_project_fallback()
{
    core::dialogs::information(
        this, QStringLiteral("Open Project"),
        QStringList{QStringLiteral("Open Project functionality - please use the terminal command:"),
                    QStringLiteral("1. Update config.json with new project path"),
                    QStringLiteral("2. Restart the application"), QString(),
                    QStringLiteral("This will be integrated into the GUI in Phase 2.")}
            .join(QLatin1Char('\n')));
}

void ZEPRAMainWindow::restart_app()
{
    close();
}

void ZEPRAMainWindow::on_migration_started()
{
    core::console(QStringLiteral("Migration started"));
}

void ZEPRAMainWindow::on_migration_completed(bool success)
{
    try {
        // A failed migration returns before the section updates, so the filter and the current
        // page stay as they were.
        if (!success) {
            core::console(QStringLiteral("Migration failed"));
            return;
        }
        core::console(QStringLiteral("Migration completed successfully"));
        m_sections->_update_section_combo();
        m_sections->_update_current_page_section();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error handling migration completion: ") + core::error_text(e));
    }
}

} // namespace app
