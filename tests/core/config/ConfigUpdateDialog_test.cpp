/*
 * Tests the dialog that picks a new project folder and the mode that runs it and stores the choice
 * in the work config. The dialog cases never execute the dialog: they set its field, click its
 * buttons and read the result code. The mode cases call run_config_update_mode while
 * DialogRecorder answers each dialog with a queued callback and records titles and texts.
 * ConfigFolders comes first in each test, since the paths, the home folder and the config files
 * all hang on it.
 */
#include "core/config/ConfigUpdateDialog.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/DialogRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;

namespace
{

// Compares the raw label, so a path with an ampersand has to be searched for in its doubled form.
// The result is nullptr when no label matches.
QPushButton* button(const QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Asks whether the group exists rather than whether it is visible: the children of a dialog that
// was never shown do not count as visible.
bool has_suggestions(const QDialog& dialog)
{
    return dialog.findChild<QGroupBox*>("suggestions_group") != nullptr;
}

} // namespace

TEST(ConfigUpdateDialog, UpdateButtonFollowsTheFieldOnlyForValidProjects)
{
    ConfigFolders folders;
    const QString project = testing_support::make_project_shell(folders.path("film"));
    // An existing folder without project contents, so the disabled button below comes from the
    // project test and not from a missing path.
    QDir().mkpath(folders.path("plain"));
    core::ConfigUpdateDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Update Project Location");
    EXPECT_FALSE(has_suggestions(dialog));
    EXPECT_FALSE(dialog.update_btn()->isEnabled());

    dialog.browse_path()->setText(folders.path("plain"));
    EXPECT_FALSE(dialog.update_btn()->isEnabled());
    dialog.browse_path()->setText(project);
    EXPECT_TRUE(dialog.update_btn()->isEnabled());
    dialog.browse_path()->clear();
    EXPECT_FALSE(dialog.update_btn()->isEnabled());

    DialogRecorder rec;
    dialog.browse_path()->setText("typed");
    // An empty path is what a folder chooser returns on cancel. It has to be queued before the
    // click, because the click runs the chooser to its end.
    rec.answer_path(QString());
    button(dialog, "Browse...")->click();
    EXPECT_EQ(rec.last().title, "Select ZEPRA Project Folder");
    // The chooser starts in the home folder although the field holds "typed".
    EXPECT_EQ(rec.last().dir, folders.home());
    EXPECT_EQ(dialog.get_selected_path(), "typed") << "a cancelled chooser keeps the field";
    rec.answer_path(project);
    dialog.browse_for_project();
    EXPECT_EQ(dialog.get_selected_path(), project);
    EXPECT_TRUE(dialog.update_btn()->isEnabled());
}

TEST(ConfigUpdateDialog, SuggestionsAcceptAtOnceOnlyWhenTheyAreProjects)
{
    ConfigFolders folders;
    const QString project = testing_support::make_project_shell(folders.path("film"));
    // Six entries, the first of them no project; "c" to "f" serve as plain labels to count.
    core::ConfigUpdateDialog dialog({folders.path("not_a_project"), project, "c", "d", "e", "f"});
    EXPECT_TRUE(has_suggestions(dialog));
    // Looking for the last of the six would expose a limit on the number of buttons.
    EXPECT_NE(button(dialog, "Use: f"), nullptr) << "every suggestion gets a button";

    // Accepted is 1 and Rejected is 0, so a result that is still -1 after the click shows that the
    // dialog was neither accepted nor rejected.
    dialog.setResult(-1);
    button(dialog, "Use: " + folders.path("not_a_project"))->click();
    EXPECT_EQ(dialog.get_selected_path(), folders.path("not_a_project"));
    EXPECT_FALSE(dialog.update_btn()->isEnabled());
    EXPECT_EQ(dialog.result(), -1) << "still open";

    button(dialog, "Use: " + project)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ConfigUpdateDialog, SuggestionButtonsShowAnAmpersandInAPathAsWritten)
{
    ConfigFolders folders;
    // A single "&" before the J would turn Alt+J into a shortcut and vanish from the label.
    const QString project = testing_support::make_project_shell(folders.path("Tom &Jerry"));
    core::ConfigUpdateDialog dialog({project});
    // replace() changes the string in place, so it works on a copy; the plain path is needed again
    // below.
    QPushButton* use = button(dialog, "Use: " + QString(project).replace("&", "&&"));
    ASSERT_NE(use, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(use->text()).isEmpty());
    use->click();
    // The click must hand over the path itself, with one ampersand, and not the label text.
    EXPECT_EQ(dialog.get_selected_path(), project);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ConfigUpdateMode, WritesTheChosenSuggestionAndNamesItAsListed)
{
    ConfigFolders folders;
    // The recorded folder is gone, but a project with the same folder name, MyFilm, lies on the
    // Desktop of the test's home and should be offered.
    folders.write_work_config("{\"project_path\": \"/gone/MyFilm\", \"project_locked\": false}");
    const QString found = testing_support::make_project_shell(QDir(folders.home()).filePath("Desktop/MyFilm"));
    DialogRecorder rec;
    rec.answer_dialog([&found](QDialog& dialog) {
        EXPECT_TRUE(has_suggestions(dialog));
        button(dialog, "Use: " + found)->click();
        // The click has already set the result; returning it makes it the answer that the mode
        // receives.
        return dialog.result();
    });
    EXPECT_TRUE(core::run_config_update_mode());
    // The update dialog and the closing message box.
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.last().title, "Configuration Updated");
    EXPECT_EQ(rec.last().text,
              "Project path updated successfully to: " + found + "\n\nPlease restart ZEPRA to load the project.");
    // The path is replaced in its place, and project_locked keeps its value and position.
    EXPECT_EQ(folders.work_config(),
              "{\n    \"project_path\": \"" + found.toUtf8() + "\",\n    \"project_locked\": false\n}");
}

TEST(ConfigUpdateMode, SearchesAlsoForAnEmptyRecordedPathAndShowsNoSuggestionsWithoutOne)
{
    ConfigFolders folders;
    for (const QByteArray& config :
         {QByteArray(), QByteArray("{\"x\": 1}"), QByteArray("{\"project_path\": \"\"}"), QByteArray("{broken")}) {
        SCOPED_TRACE(config.toStdString());
        // Removes what the previous pass wrote, so that the null entry really runs without a file.
        QFile::remove(core::work_file("config.json"));
        if (!config.isNull()) {
            folders.write_work_config(config);
        }
        // A new recorder for each pass starts the count at zero again.
        DialogRecorder rec;
        rec.answer_dialog([](QDialog& dialog) {
            EXPECT_FALSE(has_suggestions(dialog));
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(core::run_config_update_mode());
        EXPECT_EQ(rec.count(), 1u) << "Exit shows no box";
        // Leaving without a choice takes no backup either.
        EXPECT_FALSE(QFileInfo::exists(QDir(folders.work()).filePath("config_backups")));
    }
}

TEST(ConfigUpdateMode, RefusesASelectionThatStoppedBeingAProjectAndReportsAFailedWrite)
{
    ConfigFolders folders;
    const QString project = testing_support::make_project_shell(folders.path("film"));
    DialogRecorder rec;
    rec.answer_dialog([&project](QDialog& dialog) {
        auto& update = dynamic_cast<core::ConfigUpdateDialog&>(dialog);
        update.browse_path()->setText(project);
        // The path was valid when it entered the field and stops being so before the dialog is
        // accepted, so the mode has to test it again after the dialog closes.
        QFile::remove(QDir(project).filePath("project_config.json"));
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(core::run_config_update_mode());
    EXPECT_EQ(rec.last().title, "Invalid Selection");
    EXPECT_EQ(rec.last().text, "Please select a valid ZEPRA project folder.");

    testing_support::make_project_shell(project);
    // Valid JSON, but an array has no project_path member to set, so the update fails and the
    // bytes stay as they are.
    folders.write_work_config("[\"not an object\"]");
    rec.answer_dialog([&project](QDialog& dialog) {
        dynamic_cast<core::ConfigUpdateDialog&>(dialog).browse_path()->setText(project);
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(core::run_config_update_mode());
    EXPECT_EQ(rec.last().title, "Update Failed");
    EXPECT_EQ(rec.last().text, "Could not update configuration file.");
    EXPECT_EQ(folders.work_config(), "[\"not an object\"]");
}
