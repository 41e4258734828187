/*
 * Takes the recovery dialog's route to a new project with the program's own wizard in place, first
 * from a dialog built by hand, then from inside the configuration loader. In both tests
 * app::register_components fills a component record, a DialogRecorder gets its answers before
 * anything opens, and a click on the button with the wanted text sets off the nested dialogs. The
 * checks then read the titles the recorder collected, in opening order. The second test changes
 * process-wide state and has to put it back at its end.
 */
#include "app/startup/components.h"
#include "app/startup/registration.h"

#include "core/base/console.h"
#include "core/config/RecoveryDialog.h"
#include "core/config/app_config.h"
#include "core/config/project_config_manager.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

// The recovery dialog's "Create New Project..." with the wizard that the program registers: the
// wizard creates the project and shows its two boxes, the dialog then records the folder and shows
// its own, each once and in this order, and ends with code 3 before any event loop runs.
TEST(RecoveryWizard, TheRealWizardCreatesTheProjectAndTheDialogEndsWithCodeThree)
{
    project_test::WorkFolder work;
    work.write_config(R"({"project_path": "", "console_verbosity": "normal"})");
    TempProject place;
    app::Components record;
    app::register_components(record);
    core::RecoveryDialog dialog(QStringLiteral("EMPTY_PROJECT_PATH"), QStringLiteral("empty"), {},
                                record.recovery_new_project_wizard);
    project_test::WizardInput input;
    input.location = place.path();
    DialogRecorder rec;
    // The 3 fits the three boxes expected after the wizard: its own two and the recovery dialog's
    // one.
    project_test::script_wizard(rec, input, 3);
    core::ConsoleCapture cap;
    QPushButton* create = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Create New Project...")) {
            create = button;
        }
    }
    ASSERT_TRUE(create);
    // The click returns after the nested dialogs have been answered, so titles and result can be
    // read at once, although this dialog was never executed itself.
    create->click();

    QStringList titles;
    for (const auto& request : rec.requests()) {
        titles << request.title;
    }
    EXPECT_EQ(titles, QStringList({"New Project Wizard", "Project Created", "Project Created Successfully",
                                   "New Project Created Successfully"}));
    EXPECT_EQ(rec.requests()[0].dialog_class, QStringLiteral("project::NewProjectWizard"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Project 'film_01' has been created!"));
    EXPECT_EQ(dialog.result(), core::RECOVERY_PROJECT_CREATED);

    const QString project = place.file(QStringLiteral("film_01"));
    const core::Json config = work.config();
    EXPECT_EQ(core::json_string(config, "project_path"), project);
    EXPECT_EQ(config.value("project_locked", false), true);
    EXPECT_EQ(core::json_string(config, "lock_reason"), QStringLiteral("new_project_creation"));
    EXPECT_EQ(core::json_string(config, "locked_by"), QStringLiteral("new_project_wizard"));
    // This key was in the file before the wizard ran, so it shows that recording a project leaves
    // unrelated settings alone.
    EXPECT_EQ(core::json_string(config, "console_verbosity"), QStringLiteral("normal"));
    EXPECT_TRUE(place.exists(QStringLiteral("film_01/data/shots.db")));
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("New project created and configured: ") + project));
}

// Start-up's configuration loader runs its own recovery first: it offers the same wizard.
TEST(RecoveryWizard, TheConfigurationLoadersRecoveryOffersTheWizardToo)
{
    project_test::WorkFolder work;
    const QString app_config = core::app_config_path();
    ASSERT_TRUE(core::write_file_atomic(app_config, R"({"project_path": ""})"));
    // The check is shared by the whole test program, so the old one is kept here and set again
    // below.
    const auto previous = core::project_config_manager::set_recovery_check(nullptr);
    app::Components& record = app::components();
    app::register_components(record);
    DialogRecorder rec;
    // Answers are queued in opening order. This one serves the recovery dialog; its click opens
    // the wizard, which takes the next answer before click() returns.
    rec.answer_dialog([](QDialog& recovery) {
        for (QPushButton* button : recovery.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Create New Project...")) {
                button->click();
            }
        }
        return recovery.result();
    });
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); }); // the wizard, cancelled
    core::ConsoleCapture cap;
    EXPECT_EQ(core::project_config_manager::load_config(record.boot_log, true), core::Json(false));
    QStringList titles;
    for (const auto& request : rec.requests()) {
        titles << request.title;
    }
    EXPECT_EQ(titles, QStringList({"ZEPRA Project Recovery", "New Project Wizard"}));
    // Later tests in the same process would otherwise see the cleared check, the registered
    // components or this config file.
    core::project_config_manager::set_recovery_check(previous);
    record = app::Components{};
    QFile::remove(app_config);
}
