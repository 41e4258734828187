#include "app/startup/components.h"
#include "app/startup/registration.h"

#include "core/base/console.h"
#include "core/config/RecoveryDialog.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QDir>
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
    project_test::script_wizard(rec, input, 3);
    core::ConsoleCapture cap;
    QPushButton* create = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Create New Project...")) {
            create = button;
        }
    }
    ASSERT_TRUE(create);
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
    EXPECT_EQ(core::json_string(config, "console_verbosity"), QStringLiteral("normal"));
    EXPECT_TRUE(place.exists(QStringLiteral("film_01/data/shots.db")));
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("New project created and configured: ") + project));
}
