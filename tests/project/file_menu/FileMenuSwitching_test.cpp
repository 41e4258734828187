/*
 * Follows a project switch from the user's choice to the recorded result, for opening and for
 * creating, and checks what remains when a switch is refused. Dialogs are answered from a queue in
 * the order they appear, so the list of titles also proves the sequence of steps. Full flows run
 * inside run_in_event_loop, where 0 means the application quit by itself after the switch and 5
 * means it kept running. The lock refusals call the manager's handlers directly, without browser
 * or wizard. The last test builds the validation dialog alone.
 */
#include "project/file_menu/FileMenuManager.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/lock/project_lock_manager.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/file_menu/ValidationFailureDialog.h"
#include "tests/project/file_menu/file_menu_fixture.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

using file_menu_test::AppConfig;
using file_menu_test::ManagedWindow;
using project_test::WorkFolder;
using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

// Keeps the order of the requests and covers whole dialogs as well as message boxes, so one
// comparison shows that nothing extra popped up.
QStringList titles(const DialogRecorder& rec)
{
    QStringList result;
    for (const auto& request : rec.requests()) {
        result << request.title;
    }
    return result;
}

// Answers the project browser's run: the folder typed and opened, as a user would after a passed
// validation.
std::function<int(QDialog&)> open_in_browser(const QString& folder)
{
    // The folder is captured by value because the answer runs later, when the dialog is executed.
    return [folder](QDialog& dialog) {
        auto* browser = qobject_cast<project::ProjectBrowserWidget*>(&dialog);
        if (!browser) {
            // ADD_FAILURE is used since the ASSERT macros return void and cannot stand in a
            // function that returns int.
            ADD_FAILURE() << "the dialog is not the project browser";
            return int(QDialog::Rejected);
        }
        browser->findChild<QLineEdit*>(QStringLiteral("project_path_edit"))->setText(folder);
        browser->open_project();
        // Hands back the result that open_project left on the browser, so a refused opening is not
        // reported as accepted.
        return browser->result();
    };
}

// Two config files are in play: config is the one beside the program, from which the manager
// learns its current project, and work holds the one in the working folder, where a switch is
// recorded. Each test therefore begins with start as the current project, target as a project
// ready to be opened, and no working config.
class FileMenuSwitchingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::clock::set_fixed_now(core::clock::from_utc(2026, 3, 5, 14, 7, 9, 0));
        config.name_project(start.path());
        testing_support::make_project(target, 1);
    }
    // Releases the clock, as the fixed time would otherwise outlast the test.
    void TearDown() override { core::clock::set_fixed_now(std::nullopt); }

    WorkFolder work;
    AppConfig config;
    TempProject start;
    TempProject target;
};

} // namespace

TEST_F(FileMenuSwitchingTest, AnOpenedProjectThatPassesIsValidatedRecordedAndAnnounced)
{
    ManagedWindow managed;
    QStringList during_signal;
    // The slot reads the config from disk while the signal is being delivered. Finding the lock
    // holder there proves that the switch is already recorded when listeners hear of it.
    QObject::connect(
        managed.manager, &project::FileMenuManager::project_changed, managed.window.get(),
        [&](const QString& path) { during_signal << path << core::json_string(work.config(), "locked_by"); });
    DialogRecorder rec;
    // One answer for each expected dialog: the browser run, then Ok for the browser's own success
    // box and Ok for the manager's.
    rec.answer_dialog(open_in_browser(target.path())).answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    core::ConsoleCapture cap;
    EXPECT_EQ(project_test::run_in_event_loop([&] { managed.manager->on_open_project(); }), 0);

    EXPECT_EQ(titles(rec), (QStringList{"Project Browser", "Project Switched Successfully", "Project Opened"}));
    EXPECT_EQ(rec.last().text, QStringLiteral("Successfully opened project:\n") + target.path());
    EXPECT_EQ(during_signal, (QStringList{target.path(), "new_project_wizard"}));
    EXPECT_EQ(managed.manager->current_project_path(), target.path());
    const core::Json written = work.config();
    EXPECT_EQ(core::json_string(written, "project_path"), target.path());
    EXPECT_EQ(core::json_string(written, "lock_reason"), QStringLiteral("new_project_creation"));
    EXPECT_EQ(written["project_locked"], true);
    // The lock the browser wrote for the next start stays.
    EXPECT_TRUE(core::read_lock_file(target.path()).own());
    // The report must come after the browser line, because validation runs on the project that was
    // picked there.
    EXPECT_LT(cap.lines().indexOf(QStringLiteral("Opening project browser...")),
              cap.lines().indexOf(QStringLiteral("VALIDATION REPORT SUMMARY")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Status: PASSED")));
}

TEST_F(FileMenuSwitchingTest, AProjectThatFailsValidationIsExplainedAndTheOpeningUndone)
{
    // A recognisable earlier value lets the test tell a restored config from one that was deleted
    // or left on the new project.
    work.write_config(R"({"project_path": "/previous"})");
    // Without this table the database no longer passes validation, although the browser still
    // opens the project.
    testing_support::exec(target.file(QStringLiteral("data/shots.db")), "DROP TABLE meta");
    ManagedWindow managed;
    QSignalSpy changed(managed.manager, &project::FileMenuManager::project_changed);
    QString header;
    QString details;
    QString summary;
    DialogRecorder rec;
    rec.answer_dialog(open_in_browser(target.path())).answer_button(QMessageBox::Ok);
    // The texts are copied while the dialog is being run, since the test has no hold on it
    // afterwards.
    rec.answer_dialog([&](QDialog& dialog) {
        header = dialog.findChild<QLabel*>(QStringLiteral("header_label"))->text();
        summary = dialog.findChild<QLabel*>(QStringLiteral("summary_label"))->text();
        details = dialog.findChild<QTextEdit*>(QStringLiteral("details_text"))->toPlainText();
        return int(QDialog::Rejected);
    });
    // The result 5 shows that a failed validation leaves the application running with its old
    // project.
    EXPECT_EQ(project_test::run_in_event_loop([&] { managed.manager->on_open_project(); }), 5);

    EXPECT_EQ(titles(rec),
              (QStringList{"Project Browser", "Project Switched Successfully", "Project Validation Failed"}));
    EXPECT_EQ(rec.last().dialog_class, QStringLiteral("project::ValidationFailureDialog"));
    EXPECT_EQ(header, QStringLiteral("Project '") + QFileInfo(target.path()).fileName() +
                          QStringLiteral("' Failed Validation"));
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Validation failed with ")));
    EXPECT_TRUE(details.startsWith(QStringLiteral("\u274C ERRORS:\n  \u2022 "))) << details.toStdString();
    // Undoing covers four things: no signal is sent, the current project stays, the working config
    // gets its earlier path back, and the lock that the opening left in target is removed.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(managed.manager->current_project_path(), start.path());
    EXPECT_EQ(core::json_string(work.config(), "project_path"), QStringLiteral("/previous"));
    EXPECT_FALSE(core::read_lock_file(target.path()).present);
}

TEST_F(FileMenuSwitchingTest, AnotherHoldersLockRefusesTheOpening)
{
    testing_support::lock_by_other_instance(target.path());
    ManagedWindow managed;
    QSignalSpy changed(managed.manager, &project::FileMenuManager::project_changed);
    DialogRecorder rec;
    // Enters where a chosen folder is handed over, so no browser appears among the titles.
    managed.manager->_handle_project_opened(target.path());
    EXPECT_EQ(titles(rec), (QStringList{"Operation Blocked", "Project Opening Error"}));
    EXPECT_EQ(
        rec.requests()[0].text,
        QStringLiteral("Cannot perform 'write' operation. Project is currently locked by someone@elsewhere-host-x "
                       "since 2026-01-01T10:00:00+00:00. Only one user can access a project at a time."));
    // The lock refusal is shown twice: first in its own box, then quoted inside the general
    // opening error.
    EXPECT_TRUE(rec.last().text.contains(rec.requests()[0].text));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(managed.manager->current_project_path(), start.path());
}

TEST_F(FileMenuSwitchingTest, ABrowserClosedWithoutAChoiceChangesNothing)
{
    ManagedWindow managed;
    // No answer is queued, and the browser then ends without a chosen project.
    DialogRecorder rec;
    managed.manager->on_open_project();
    EXPECT_EQ(titles(rec), QStringList{QStringLiteral("Project Browser")});
    EXPECT_EQ(managed.manager->current_project_path(), start.path());
    // The fixture removed this file at the start, so its absence shows that cancelling writes
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(work.config_path()));
}

TEST_F(FileMenuSwitchingTest, ANewProjectFromTheWizardIsRecordedAnnouncedAndConfirmed)
{
    TempProject place;
    project_test::WizardInput input;
    input.name = QStringLiteral("Alpha");
    input.location = place.path();
    ManagedWindow managed;
    QSignalSpy changed(managed.manager, &project::FileMenuManager::project_changed);
    DialogRecorder rec;
    // Three Ok answers follow the wizard, one for each box titled after it in the list below.
    project_test::script_wizard(rec, input, 3);
    EXPECT_EQ(project_test::run_in_event_loop([&] { managed.manager->on_new_project(); }), 0);
    // The wizard creates the project in a subfolder of the location named after the project.
    const QString alpha = place.file(QStringLiteral("Alpha"));
    EXPECT_EQ(titles(rec), (QStringList{"New Project Wizard", "Project Created", "Project Created Successfully",
                                        "Project Created"}));
    EXPECT_EQ(rec.last().text, QStringLiteral("Successfully created and switched to new project:\n") + alpha);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), alpha);
    EXPECT_EQ(managed.manager->current_project_path(), alpha);
    EXPECT_EQ(core::json_string(work.config(), "locked_by"), QStringLiteral("new_project_wizard"));
}

TEST_F(FileMenuSwitchingTest, ANewProjectLockedByALiveProcessIsRefusedByTheGuard)
{
    testing_support::lock_by_other_instance(target.path());
    ManagedWindow managed;
    QSignalSpy changed(managed.manager, &project::FileMenuManager::project_changed);
    DialogRecorder rec;
    // Creation meets the same lock guard as opening; only the title of the second box differs.
    managed.manager->_handle_new_project_created(target.path());
    EXPECT_EQ(titles(rec), (QStringList{"Operation Blocked", "Project Creation Error"}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(managed.manager->current_project_path(), start.path());
}

TEST(ValidationFailureDialog, ShowsEveryLineUnchangedWithTheCountsAndTheAdvice)
{
    // The markup in the message must come out as typed, which fails if the dialog treats the lines
    // as rich text.
    const QStringList errors{QStringLiteral("[2026-01-01T00:00:00Z] ERROR: DATABASE ERROR: <b>no</b> table")};
    const QStringList warnings{QStringLiteral("w1"), QStringLiteral("w2")};
    QStringList info;
    // A long list makes any shortening visible: the last line has to be number 299.
    for (int i = 0; i < 300; ++i) {
        info << QStringLiteral("info line %1").arg(i);
    }
    // The trailing slash is deliberate: the header must still show the last folder name and not an
    // empty one.
    project::ValidationFailureDialog dialog(QStringLiteral("/films/My Film/"), errors, warnings, info);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Project Validation Failed"));
    EXPECT_EQ(dialog.minimumSize(), QSize(700, 500));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("header_label"))->text(),
              QStringLiteral("Project 'My Film' Failed Validation"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("summary_label"))->text(),
              QStringLiteral("Validation failed with 1 errors, 2 warnings"));
    const QStringList lines =
        dialog.findChild<QTextEdit*>(QStringLiteral("details_text"))->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3 + 1 + 2 + 300);
    EXPECT_EQ(lines[0], QStringLiteral("\u274C ERRORS:"));
    EXPECT_EQ(lines[1], QStringLiteral("  \u2022 ") + errors[0]);
    EXPECT_EQ(lines[2], QStringLiteral("\u26A0\uFE0F WARNINGS:"));
    EXPECT_EQ(lines[5], QStringLiteral("\u2139\uFE0F INFORMATION:"));
    EXPECT_EQ(lines.last(), QStringLiteral("  \u2022 info line 299"));
    const QString advice = dialog.findChild<QLabel*>(QStringLiteral("instructions_text"))->text();
    EXPECT_TRUE(advice.contains(QStringLiteral("   Command: ./zepra-migrate \"<project_path>\" --run-migration\n")));
    EXPECT_TRUE(advice.endsWith(QStringLiteral("- Review the validation report for detailed information")));

    // With empty lists the headings are left out as well, so the details are blank, but the dialog
    // can still be closed.
    project::ValidationFailureDialog empty(QStringLiteral("/films/x"), {}, {}, {});
    EXPECT_TRUE(empty.findChild<QTextEdit*>(QStringLiteral("details_text"))->toPlainText().isEmpty());
    EXPECT_NE(empty.findChild<QWidget*>(QStringLiteral("close_button")), nullptr);
}
