/*
 * Tests the dialog that offers ways out when a project cannot be loaded: the sections shown for
 * each state and the outcome of each button. The dialogs are never executed; tests click their
 * buttons or call their handlers, while DialogRecorder answers the choosers, wizards and message
 * boxes that follow, from answers queued beforehand. An outcome shows in the recorded requests, in
 * the work config and in the dialog's result, which stays 0 after a failure or a cancel and
 * otherwise takes a RECOVERY_ code. Applying an existing project or resetting builds on a config
 * template in the work folder, whereas creating a new project does without it.
 */
#include "core/base/console.h"
#include "core/config/RecoveryDialog.h"
#include "core/config/config_state.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/DialogRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

// The titles come in the order in which findChildren walks the child tree, so comparing the list
// checks the sequence of the sections as well as their presence.
QStringList group_titles(const QDialog& dialog)
{
    QStringList titles;
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        titles << box->title();
    }
    return titles;
}

// Compares the raw label, ampersands doubled where the dialog doubles them. A nullptr also serves
// as the sign that a state does not offer a button.
QPushButton* button(const QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Collects the full labels that start with the prefix, so a test can check their number and order
// at once; the list is empty when none match.
QStringList button_texts(const QDialog& dialog, const QString& prefix)
{
    QStringList texts;
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text().startsWith(prefix)) {
            texts << b->text();
        }
    }
    return texts;
}

// Puts the template in the work folder. Without it, applying a path ends in "Update Failed", so
// each test that expects an applied path or a reset calls this first.
void write_template(const ConfigFolders& folders)
{
    ConfigFolders::write(QDir(folders.work()).filePath("templates/config.json.backup-template"),
                         "{\"project_path\": \"\", \"console_verbosity\": \"normal\"}");
}

// A wizard that "creates" its project when accepted and writes the lock members as the real one does.
core::NewProjectWizardService fake_wizard(const QString& project_path)
{
    core::NewProjectWizardService service;
    // A bare dialog is enough, because the recorder decides whether it counts as accepted. Nothing
    // here writes a file, so a test that needs lock members puts them into the work config itself.
    service.create = [](QWidget* parent) { return new QDialog(parent); };
    // Captures the path by value, since the service is used long after this function has returned.
    service.project_path = [project_path](QDialog&) { return project_path; };
    return service;
}

} // namespace

TEST(RecoveryDialog, ShowsTheSectionsOfEachState)
{
    struct Case
    {
        const char* state;
        QStringList suggestions;
        QStringList groups;
    };
    const QString header = "Project Loading Issue";
    const QString recommended = "Recommended: Update Project Location";
    const QString alternative = "Alternative: Browse for Project";
    const QString create = "Create New Project";
    const QString reset = "Last Resort: Reset to Default";
    // The header and the browse section appear in each state. The recommendation depends on having
    // suggestions, the reset on a missing or corrupt config file, and the create section on an
    // empty project path.
    const std::vector<Case> cases = {
        {"FILE_NOT_FOUND", {}, {header, alternative, reset}},
        {"CONFIG_CORRUPT", {}, {header, alternative, reset}},
        {"MISSING_PROJECT_PATH", {}, {header, alternative}},
        {"EMPTY_PROJECT_PATH", {}, {header, alternative, create}},
        {"PROJECT_MOVED", {}, {header, alternative}},
        {"PROJECT_MOVED", {"/a"}, {header, recommended, alternative}},
        {"PROJECT_CORRUPT", {"/a", "/b"}, {header, recommended, alternative}},
        {"CONFIG_ERROR", {}, {header, alternative}},
    };
    for (const Case& c : cases) {
        // PROJECT_MOVED occurs twice, so the trace needs the number of suggestions to tell the two
        // apart.
        SCOPED_TRACE(std::string(c.state) + " with " + std::to_string(c.suggestions.size()) + " suggestions");
        core::RecoveryDialog dialog(c.state, "details", c.suggestions);
        EXPECT_EQ(dialog.windowTitle(), "ZEPRA Project Recovery");
        EXPECT_EQ(group_titles(dialog), c.groups);
        EXPECT_NE(button(dialog, "Exit Application"), nullptr);
        EXPECT_NE(button(dialog, "Browse for Project Folder..."), nullptr);
        // Compares two truth values: the second browse button must exist exactly when there are
        // suggestions.
        EXPECT_EQ(button(dialog, "Browse for Project Manually...") != nullptr, !c.suggestions.isEmpty());
    }
}

TEST(RecoveryDialog, HeaderShowsTheStateAndMessageEscaped)
{
    core::RecoveryDialog plain("FILE_NOT_FOUND", "Configuration file 'config.json' not found");
    const auto* label = plain.findChild<QLabel*>("error_label");
    ASSERT_NE(label, nullptr);
    // The apostrophes stay as they are, while the dialog's own bold and line break tags remain
    // markup.
    EXPECT_EQ(label->text().toStdString(),
              "<b>Error Type:</b> FILE_NOT_FOUND<br><b>Details:</b> Configuration file 'config.json' not found");
    core::RecoveryDialog tricky("PROJECT_MOVED", "Project path does not exist: /p/<b>x</b>&y");
    // Without escaping, the label would take <b>x</b> in a path as markup and show a bold x
    // instead of the real folder name.
    EXPECT_TRUE(tricky.findChild<QLabel*>("error_label")->text().endsWith("/p/&lt;b&gt;x&lt;/b&gt;&amp;y"));
}

TEST(RecoveryDialog, OffersButtonsForTheFirstThreeSuggestionsEachApplyingItsOwnPath)
{
    ConfigFolders folders;
    write_template(folders);
    const QStringList five = {folders.path("p1"), folders.path("p2"), folders.path("p3"), folders.path("p4"),
                              folders.path("p5")};
    core::RecoveryDialog dialog("PROJECT_MOVED", "moved", five);
    EXPECT_EQ(button_texts(dialog, "Use Project: "),
              (QStringList{"Use Project: " + five[0], "Use Project: " + five[1], "Use Project: " + five[2]}));

    testing_support::DialogRecorder rec;
    // The suggestion is applied without the project test (p2 does not even exist).
    button(dialog, "Use Project: " + five[1])->click();
    // A single request: the click applies the path without asking first and then reports it.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Configuration Updated");
    EXPECT_EQ(rec.last().text, "Project path updated to: " + five[1] +
                                   "\n\nFull configuration has been applied from template.\n\nPlease restart ZEPRA to "
                                   "load the project.");
    EXPECT_EQ(dialog.result(), core::RECOVERY_CONFIG_UPDATED);
    // The second path and not the first or last, so each button holds its own entry.
    EXPECT_TRUE(folders.work_config().contains(("\"project_path\": \"" + five[1] + "\"").toUtf8()));
}

TEST(RecoveryDialog, SuggestionButtonsShowAnAmpersandInAPathAsWritten)
{
    ConfigFolders folders;
    write_template(folders);
    // An unescaped "&J" in the label would become an Alt+J shortcut.
    const QString path = folders.path("Tom &Jerry");
    core::RecoveryDialog dialog("PROJECT_MOVED", "moved", {path});
    const QStringList labels = button_texts(dialog, "Use Project: ");
    ASSERT_EQ(labels.size(), 1);
    // The doubled mark shows one "&" and makes no Alt shortcut out of the path.
    EXPECT_EQ(labels.first(), "Use Project: " + QString(path).replace("&", "&&"));
    EXPECT_TRUE(QKeySequence::mnemonic(labels.first()).isEmpty());

    testing_support::DialogRecorder rec;
    // The text taken from the button is already doubled, so it finds the same button again.
    button(dialog, labels.first())->click();
    // Takes the first line of the message, where the path stands with its single ampersand, as it
    // does in the config.
    EXPECT_EQ(rec.last().text.section('\n', 0, 0), "Project path updated to: " + path);
    EXPECT_TRUE(folders.work_config().contains(("\"project_path\": \"" + path + "\"").toUtf8()));
}

TEST(RecoveryDialog, FailedTemplateResetKeepsTheDialogOpen)
{
    ConfigFolders folders; // no configuration template
    core::RecoveryDialog dialog("PROJECT_MOVED", "moved", {folders.path("p1")});
    testing_support::DialogRecorder rec;
    core::ConsoleCapture cap;
    dialog.select_project_path(folders.path("p1"));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, "Update Failed");
    EXPECT_EQ(rec.last().text, "Failed to update configuration file.");
    // Zero is the result a new dialog starts with, so the failure set no recovery code.
    EXPECT_EQ(dialog.result(), 0);
}

TEST(RecoveryDialog, BrowsingRefusesFoldersThatFailTheProjectTest)
{
    ConfigFolders folders;
    write_template(folders);
    // Holds the three folders that the error message names but nothing else, which shows that the
    // project test asks for more than those.
    const QString incomplete = folders.path("incomplete");
    QDir().mkpath(incomplete + "/data");
    QDir().mkpath(incomplete + "/media");
    QDir().mkpath(incomplete + "/logs");
    const QString project = testing_support::make_project_shell(folders.path("film"));
    core::RecoveryDialog dialog("CONFIG_ERROR", "x");

    testing_support::DialogRecorder rec;
    rec.answer_path(QString()); // cancelled
    dialog.browse_and_select_project();
    // The one request is the chooser itself; no message follows a cancel.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Select ZEPRA Project Folder");
    EXPECT_EQ(rec.last().dir, folders.home());

    rec.answer_path(incomplete);
    dialog.browse_and_select_project();
    EXPECT_EQ(rec.last().title, "Invalid Project");
    EXPECT_EQ(rec.last().text, "The selected folder is not a valid ZEPRA project.\nPlease select a folder that "
                               "contains 'data', 'media', and 'logs' subfolders.");
    // Neither the cancel nor the refused folder has written a config.
    EXPECT_TRUE(folders.work_config().isEmpty());

    rec.answer_path(project);
    // Goes through the button this time, to show that it leads to the same handler.
    button(dialog, "Browse for Project Folder...")->click();
    EXPECT_EQ(rec.last().title, "Configuration Updated");
    EXPECT_EQ(dialog.result(), core::RECOVERY_CONFIG_UPDATED);
    EXPECT_TRUE(folders.work_config().contains(project.toUtf8()));
}

TEST(RecoveryDialog, ResetAsksFirstAndMakesTheDefaultProjectInTheChosenFolder)
{
    ConfigFolders folders;
    write_template(folders);
    // The closing brace is missing, so the file matches the corrupt state. It must still be backed
    // up, although it cannot be parsed.
    folders.write_work_config("{\"project_path\": \"broken\"");
    core::RecoveryDialog dialog("CONFIG_CORRUPT", "x");

    testing_support::DialogRecorder rec;
    // No answer is queued, so the recorder falls back on the box's default button.
    dialog.handle_nuclear_recovery(); // the default answer is No
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Nuclear Recovery");
    EXPECT_EQ(rec.last().text, "This will restore default configuration and may overwrite current settings.\nYour "
                               "current config.json will be backed up.\n\nAre you sure you want to continue?");
    EXPECT_EQ(rec.last().buttons, (QStringList{"Yes", "No"}));
    EXPECT_FALSE(QFileInfo::exists(QDir(folders.work()).filePath("config_backups"))) << "No takes no backup";

    // The doubled mark shows the ampersand; a single one would vanish into an Alt+C shortcut.
    QPushButton* reset = button(dialog, "Restore Default Project && Configuration");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(reset->text()).isEmpty());
    // Two answers for one click: Yes for the question, then the folder for the chooser that
    // follows it.
    rec.answer_button(QMessageBox::Yes).answer_path(folders.path("chosen"));
    reset->click();
    // The refused question, the accepted question, the chooser and the success box. Counted from
    // zero, the chooser is request 2.
    ASSERT_EQ(rec.count(), 4u);
    EXPECT_EQ(rec.requests()[2].title, "Select Project Location for Default Project");
    EXPECT_EQ(rec.requests()[2].dir, folders.home() + "/Documents/ZEPRA Projects");
    EXPECT_EQ(rec.last().title, "Recovery Successful");
    EXPECT_EQ(rec.last().text, "Default configuration and project template applied to: " + folders.path("chosen") +
                                   "\n\nPlease restart ZEPRA to load the project.");
    EXPECT_EQ(dialog.result(), core::RECOVERY_TEMPLATE_APPLIED);
    // The message names the chosen folder, but the config points to the project_default folder
    // inside it.
    EXPECT_TRUE(folders.work_config().contains((folders.path("chosen") + "/project_default").toUtf8()));
    // One file, from the confirmed reset; the refused one added none.
    EXPECT_EQ(QDir(QDir(folders.work()).filePath("config_backups")).entryList(QDir::Files).size(), 1);
}

TEST(RecoveryDialog, NewProjectWritesTheWizardsFolderAndKeepsItsLockMembers)
{
    ConfigFolders folders;
    const QString project = folders.path("new_film");
    // The path sits between other members, so the comparison below also shows whether their order
    // survives.
    folders.write_work_config("{\"project_locked\": true, \"lock_reason\": \"new_project_creation\", \"project_path\": "
                              "\"\", \"z\": 1}");
    core::RecoveryDialog dialog("EMPTY_PROJECT_PATH", "empty", {}, fake_wizard(project));

    testing_support::DialogRecorder rec;
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    dialog.handle_create_new_project();
    // The wizard counts as a request, so 1 means that no message box followed the cancel.
    EXPECT_EQ(rec.count(), 1u);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(folders.work_config().contains("new_film")) << "a cancelled wizard writes nothing";

    rec.answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
    core::ConsoleCapture cap;
    button(dialog, "Create New Project...")->click();
    // The path alone has changed, in its old position; the lock members and "z" keep their values.
    EXPECT_EQ(folders.work_config(),
              "{\n    \"project_locked\": true,\n    \"lock_reason\": \"new_project_creation\",\n  "
              "  \"project_path\": \"" +
                  project.toUtf8() + "\",\n    \"z\": 1\n}");
    EXPECT_TRUE(cap.contains("New project created and configured: " + project));
    // The cancelled wizard, the accepted wizard and the success box.
    ASSERT_EQ(rec.count(), 3u);
    EXPECT_EQ(rec.last().kind, testing_support::DialogRequest::Kind::MessageBox);
    EXPECT_EQ(rec.last().title, "New Project Created Successfully");
    // The name is the last part of the project path.
    EXPECT_EQ(rec.last().text, "Project 'new_film' has been created!");
    EXPECT_EQ(dialog.result(), core::RECOVERY_PROJECT_CREATED);
}

TEST(RecoveryDialog, NewProjectWithoutConfigJsonWritesOnlyTheProjectPath)
{
    // Neither a work config nor a template exists here, so the file is created with the path as
    // its single member.
    ConfigFolders folders;
    core::RecoveryDialog dialog("EMPTY_PROJECT_PATH", "empty", {}, fake_wizard(folders.path("film")));
    testing_support::DialogRecorder rec;
    rec.answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
    dialog.handle_create_new_project();
    EXPECT_EQ(folders.work_config(), "{\n    \"project_path\": \"" + folders.path("film").toUtf8() + "\"\n}");
}

TEST(RecoveryDialog, NewProjectFailuresShowTheirErrorAndKeepTheDialogOpen)
{
    ConfigFolders folders;
    // Shared by both blocks, so the second looks at the last request instead of the total count.
    testing_support::DialogRecorder rec;
    {
        // A service without functions stands for a wizard that is not installed. The single
        // request is the error box; no wizard opens.
        core::RecoveryDialog dialog("EMPTY_PROJECT_PATH", "empty", {}, core::NewProjectWizardService{});
        dialog.handle_create_new_project();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, "Error");
        EXPECT_EQ(rec.last().text, "New project wizard not available.");
        EXPECT_EQ(dialog.result(), 0);
    }
    {
        core::RecoveryDialog dialog("EMPTY_PROJECT_PATH", "empty", {}, fake_wizard(folders.path("film")));
        // The wizard succeeds, but an array cannot take a project_path, so the failure comes at
        // the write and leaves the file as it was.
        folders.write_work_config("[\"not an object\"]");
        rec.answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
        dialog.handle_create_new_project();
        EXPECT_EQ(rec.last().title, "Error");
        EXPECT_TRUE(rec.last().text.startsWith("Failed to create new project: ")) << rec.last().text.toStdString();
        EXPECT_EQ(folders.work_config(), "[\"not an object\"]");
        EXPECT_EQ(dialog.result(), 0);
    }
}

TEST(RecoveryDialog, ExitEndsWithCodeZeroAndWritesNothing)
{
    ConfigFolders folders;
    core::RecoveryDialog dialog("FILE_NOT_FOUND", "x");
    // A new dialog already has the result 0; starting from 5 shows that the button sets it.
    dialog.setResult(5);
    button(dialog, "Exit Application")->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(QFileInfo::exists(core::work_config_path()));
}
