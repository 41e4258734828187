/*
 * Drives check_and_recover_config through its outcomes without opening a window: a DialogRecorder
 * answers the recovery dialog with a chosen result code, and a ConsoleCapture collects the printed
 * lines. The application folder's config.json decides the state, while the working folder's file
 * supplies the project name for the search, so tests write one or both. The function returns true
 * only for a valid configuration; even a successful recovery returns false and asks for a restart.
 */
#include "core/base/console.h"
#include "core/config/RecoveryDialog.h"
#include "core/config/config_recovery.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/DialogRecorder.h"

#include <QDir>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::DialogRequest;

namespace
{

// Answers the recovery dialog: notes what it was given and ends it with `code`.
struct SeenDialog
{
    // The values are copied out of the dialog, so they can be checked after it has gone. They stay
    // empty if the dialog never opened.
    QString error_type;
    QString error_details;
    QStringList suggestions;
};

// The returned function keeps the bare pointer, so the SeenDialog must live until the dialog has
// been answered. Passing nullptr is allowed when only the result code matters.
std::function<int(QDialog&)> end_with(int code, SeenDialog* seen)
{
    return [code, seen](QDialog& dialog) {
        // Gives null when some other dialog opens. That is recorded as a failure, and the copy
        // below is skipped instead of crashing.
        auto* recovery = qobject_cast<core::RecoveryDialog*>(&dialog);
        EXPECT_NE(recovery, nullptr);
        if (recovery && seen) {
            *seen = {recovery->error_type(), recovery->error_details(), recovery->suggested_projects()};
        }
        // Stands for the value the dialog would end with, so no button has to be pressed.
        return code;
    };
}

// The path is inserted without JSON escaping, so it must not contain quotes or backslashes.
QByteArray config_with_path(const QString& path)
{
    return QByteArray("{\"project_path\": \"") + path.toUtf8() + "\"}";
}

} // namespace

TEST(ConfigRecovery, ValidConfigurationPassesWithOneLineAndNoWindow)
{
    ConfigFolders folders;
    folders.write_app_config(config_with_path(testing_support::make_project_shell(folders.path("film"))));
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::check_and_recover_config());
    // The whole list is compared, so any additional line at a normal start would fail the test.
    EXPECT_EQ(cap.lines(), QStringList{"✅ Configuration validation passed - proceeding with normal startup"});
}

TEST(ConfigRecovery, EveryOtherStateShowsTheDialogAndACancelEndsStartUp)
{
    ConfigFolders folders;
    struct Case
    {
        // A null array means that no file is written, which differs from an empty file; the loop
        // tells them apart with isNull().
        QByteArray bytes;
        const char* state;
    };
    const QString project = testing_support::make_project_shell(folders.path("film"));
    const std::vector<Case> cases = {
        {{}, "FILE_NOT_FOUND"},
        {"{oops", "CONFIG_CORRUPT"},
        {"{\"other\": 1}", "MISSING_PROJECT_PATH"},
        {"{\"project_path\": \"\"}", "EMPTY_PROJECT_PATH"},
        {"{\"project_path\": 7}", "CONFIG_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Removes the file of the round before, so that a case without bytes really starts without
        // config.json.
        QFile::remove(QDir(folders.app()).filePath("config.json"));
        if (!c.bytes.isNull()) {
            folders.write_app_config(c.bytes);
        }
        // The working folder's file names a project: no search is made for these states.
        folders.write_work_config(config_with_path(project + "_old"));
        DialogRecorder rec;
        SeenDialog seen;
        rec.answer_dialog(end_with(core::RECOVERY_CANCELLED, &seen));
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::check_and_recover_config());
        // One recorded window means that cancelling brings up no further message box.
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().dialog_class, "core::RecoveryDialog");
        EXPECT_EQ(seen.error_type, c.state);
        EXPECT_TRUE(seen.suggestions.isEmpty());
        // Exactly two lines also rules out a line about suggested locations, which would show that
        // a search had been made.
        ASSERT_EQ(cap.lines().size(), 2) << cap.lines().join("\n").toStdString();
        EXPECT_EQ(cap.lines()[0],
                  QString("⚠️ Configuration issue detected: ") + c.state + " - " + seen.error_details);
        EXPECT_EQ(cap.lines()[1], "Recovery cancelled or failed - application will not start");
    }
}

TEST(ConfigRecovery, FileNotFoundLineNamesTheMessage)
{
    ConfigFolders folders;
    DialogRecorder rec;
    rec.answer_dialog(end_with(core::RECOVERY_CANCELLED, nullptr));
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::check_and_recover_config());
    // Spells out the complete line, whereas the table above builds its expectation from the
    // details the dialog received.
    EXPECT_TRUE(cap.contains(
        "⚠️ Configuration issue detected: FILE_NOT_FOUND - Configuration file 'config.json' not found"));
}

TEST(ConfigRecovery, MovedOrDamagedProjectsAreSearchedForFromTheWorkingFoldersFile)
{
    ConfigFolders folders;
    const QString moved = folders.path("old/MyFilm");
    // This file stays the same throughout, so each block below sees PROJECT_MOVED and only the
    // search input or the folders change. Every block has its own recorder and capture, which
    // keeps counts and lines apart.
    folders.write_app_config(config_with_path(moved));

    {
        // No config.json in the working folder: no search, no line.
        DialogRecorder rec;
        SeenDialog seen;
        rec.answer_dialog(end_with(0, &seen));
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::check_and_recover_config());
        EXPECT_EQ(seen.error_type, "PROJECT_MOVED");
        EXPECT_FALSE(cap.contains("suggested project locations"));
    }
    folders.write_work_config(config_with_path(moved));
    {
        DialogRecorder rec;
        rec.answer_dialog(end_with(0, nullptr));
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::check_and_recover_config());
        // The name can now be read, but no project called MyFilm exists yet. A search without
        // results still prints its count.
        EXPECT_TRUE(cap.contains("Found 0 suggested project locations"));
        EXPECT_EQ(rec.count(), 1u) << "the dialog is shown all the same";
    }
    // Created only now, so that the search before it found nothing and the same search now finds
    // this one folder.
    const QString found = testing_support::make_project_shell(QDir(folders.home()).filePath("Desktop/MyFilm"));
    {
        DialogRecorder rec;
        SeenDialog seen;
        rec.answer_dialog(end_with(0, &seen));
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::check_and_recover_config());
        EXPECT_TRUE(cap.contains("Found 1 suggested project locations"));
        EXPECT_EQ(seen.suggestions, QStringList{found});
    }
    // Valid JSON, but an array has no project_path member to read. The search fails with a
    // warning, and the dialog is still shown, without suggestions.
    folders.write_work_config("[\"project_path\"]");
    {
        DialogRecorder rec;
        SeenDialog seen;
        rec.answer_dialog(end_with(0, &seen));
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::check_and_recover_config());
        EXPECT_TRUE(cap.contains("Warning: Could not generate project suggestions: "));
        EXPECT_TRUE(seen.suggestions.isEmpty());
    }
}

TEST(ConfigRecovery, ADamagedProjectIsCorruptAndGetsTheSearchedSuggestions)
{
    ConfigFolders folders;
    const QString damaged = testing_support::make_project_shell(folders.path("old/MyFilm"));
    // The folder itself stays, so the state is PROJECT_CORRUPT and not PROJECT_MOVED.
    QFile::remove(QDir(damaged).filePath("project_config.json"));
    folders.write_both_configs(config_with_path(damaged));
    // Found through the prefix MyFilm in a searched location. The damaged folder must not be
    // suggested itself.
    const QString copy = testing_support::make_project_shell(QDir(folders.home()).filePath("Desktop/MyFilm_copy"));

    DialogRecorder rec;
    SeenDialog seen;
    rec.answer_dialog(end_with(core::RECOVERY_CANCELLED, &seen));
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::check_and_recover_config());
    EXPECT_EQ(seen.error_type, "PROJECT_CORRUPT");
    EXPECT_EQ(seen.error_details, "Invalid ZEPRA project at: " + damaged);
    EXPECT_EQ(seen.suggestions, QStringList{copy});
    // Compared as a whole to fix the order: the issue first, then the search result, then the
    // refusal to start.
    EXPECT_EQ(cap.lines(),
              (QStringList{
                  "⚠️ Configuration issue detected: PROJECT_CORRUPT - Invalid ZEPRA project at: " + damaged,
                  "Found 1 suggested project locations", "Recovery cancelled or failed - application will not start"}));
}

TEST(ConfigRecovery, EachSuccessfulRecoveryAsksForARestartAndReturnsFalse)
{
    ConfigFolders folders;
    struct Case
    {
        int code;
        const char* title;
        const char* first_line;
    };
    // No config.json is written in this test, so each round meets the same missing file and opens
    // the dialog; only the result code differs.
    const std::vector<Case> cases = {
        {core::RECOVERY_CONFIG_UPDATED, "Configuration Updated", "Configuration has been updated successfully."},
        {core::RECOVERY_TEMPLATE_APPLIED, "Recovery Complete", "Default configuration has been applied."},
        {core::RECOVERY_PROJECT_CREATED, "New Project Created", "A new project has been created successfully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DialogRecorder rec;
        rec.answer_dialog(end_with(c.code, nullptr));
        EXPECT_FALSE(core::check_and_recover_config());
        // The recovery dialog comes first and the restart message second, which is why last()
        // below refers to the message box.
        ASSERT_EQ(rec.count(), 2u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Information);
        EXPECT_EQ(rec.last().title, c.title);
        EXPECT_EQ(rec.last().text, QString(c.first_line) + "\n\nPlease restart ZEPRA to load the project.");
        EXPECT_EQ(rec.last().buttons, QStringList{"Ok"});
    }
    DialogRecorder rec;
    // 17 is none of the three success codes, so it must be handled like a cancel.
    rec.answer_dialog(end_with(17, nullptr));
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::check_and_recover_config());
    EXPECT_TRUE(cap.contains("Recovery cancelled or failed - application will not start")) << "unknown codes cancel";
}

TEST(ConfigRecovery, ARecoveryThatMadeTheFileValidLetsTheSecondCallPass)
{
    ConfigFolders folders;
    // Both folders become one, so the file that the recovery writes is also the file that the next
    // check reads. It must come after ConfigFolders has been set up.
    core::set_application_dir_override(folders.work()); // one config.json, as in real use
    ConfigFolders::write(QDir(folders.work()).filePath("templates/config.json.backup-template"),
                         "{\"project_path\": \"\"}");
    const QString project = testing_support::make_project_shell(folders.path("film"));

    DialogRecorder rec;
    // Unlike end_with, this runs the dialog's own path selection and returns the result which that
    // left in the dialog. The reference cast throws if another dialog appears.
    rec.answer_dialog([project](QDialog& dialog) {
        auto& recovery = dynamic_cast<core::RecoveryDialog&>(dialog);
        recovery.select_project_path(project);
        return recovery.result();
    });
    EXPECT_FALSE(core::check_and_recover_config());
    // The recovery dialog, the message about the updated path from within it, and the restart
    // message, in that order.
    ASSERT_EQ(rec.count(), 3u);
    // 24 is the length of the expected text, so the path that follows it is left out of the
    // comparison.
    EXPECT_EQ(rec.requests()[1].text.left(24), "Project path updated to:");
    EXPECT_EQ(rec.last().title, "Configuration Updated");

    core::ConsoleCapture cap;
    // Stands for the next start: the file now names a valid project, so the check passes without
    // recording another window.
    EXPECT_TRUE(core::check_and_recover_config());
    EXPECT_EQ(rec.count(), 3u) << "no window the second time";
}
