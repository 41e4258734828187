/*
 * Tests how the browser opens a project from a typed path, a recent entry or the new-project
 * wizard, and what that leaves in config.json, the lock file and the recent list. The fixture
 * supplies a valid project, a fixed clock and the browser widget. In a successful opening the
 * configuration and the lock are written first, then project_opened is emitted, and the request to
 * quit comes after its receivers have returned. Some tests therefore look around from inside the
 * signal, and others compare the ordered list of boxes. Openings that are declined, invalid or
 * refused must not leave a lock of their own.
 */
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/recent_projects.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/lock/project_lock_manager.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using project_test::WorkFolder;
using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

namespace clk = core::clock;

// `name` is the last part of the folder's path, while `given` is the path as the user typed it,
// including a trailing slash.
QString restart_notice(const QString& name, const QString& given)
{
    return QStringLiteral("Project '") + name + QStringLiteral("' has been back-loaded successfully!\n\nLocation: ") +
           given +
           QStringLiteral("\n\nIMPORTANT: When you press OK, this application will close.\n\n"
                          "You will need to manually restart ZEPRA to fully load the new project.\n\n"
                          "This is required because:\n"
                          "• The application needs to reload the project configuration\n"
                          "• Database connections need to be re-established\n"
                          "• UI components need to be refreshed with the new project data\n\n"
                          "Press OK to continue (application will close).");
}

// `status` brings its own line breaks, as the paragraph after it follows directly. `at` may be
// empty, which leaves "Locked at: " with nothing behind it.
QString lock_question(const QString& user, const QString& at, const QString& status)
{
    return QStringLiteral("This project is currently locked by:\n\nUser: ") + user + QStringLiteral("\nLocked at: ") +
           at + QStringLiteral("\n") + status +
           QStringLiteral("Only one user can open a project at a time.\n\n"
                          "Do you want to override this lock?\n\n"
                          "WARNING: Only override if you're sure the other user\n"
                          "has closed the project or it's safe to proceed.");
}

// Titles in the order the boxes opened. Comparing the whole list also proves that no further box
// appeared.
QStringList titles(const DialogRecorder& rec)
{
    QStringList result;
    for (const auto& request : rec.requests()) {
        result << request.title;
    }
    return result;
}

class ProjectOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the clock fixed, the locked_at value in config.json can be compared as exact text,
        // ending in 14:07:09Z.
        clk::set_fixed_now(clk::from_utc(2026, 3, 5, 14, 7, 9, 0));
        testing_support::make_project(project, 1);
    }
    // The fixed time is shared beyond this fixture, so it has to be cleared or later tests would
    // run with it.
    void TearDown() override { clk::set_fixed_now(std::nullopt); }

    // These helpers find widgets by object name and return null when the name is not there, so a
    // renamed widget breaks the tests that use it.
    QLineEdit* path_edit() const { return browser->findChild<QLineEdit*>(QStringLiteral("project_path_edit")); }
    QComboBox* combo() const { return browser->findChild<QComboBox*>(QStringLiteral("recent_combo")); }
    QPushButton* button(const char* name) const { return browser->findChild<QPushButton*>(QLatin1String(name)); }
    // "Open Project" as after a passed validation (the button itself is enabled only by one).
    void open(const QString& typed)
    {
        path_edit()->setText(typed);
        browser->open_project();
    }
    // Reads the file again at each call, so a test sees the state of that moment, even from inside
    // a signal handler.
    core::LockFileState lock() const { return core::read_lock_file(project.path()); }

    WorkFolder work;
    TempProject project;
    // Declared last: it is built once both folders exist and destroyed before they are. Its
    // construction comes before SetUp, so at that point the clock is not fixed yet and the project
    // folder has not been filled.
    std::unique_ptr<project::ProjectBrowserWidget> browser = std::make_unique<project::ProjectBrowserWidget>();
};

} // namespace

TEST_F(ProjectOpeningTest, AnOpeningRecordsTheSwitchTheRecentProjectAndTheLockThenAnnouncesItBeforeTheQuit)
{
    work.write_config(R"({"project_path": "/previous", "console_verbosity": "minimal"})");
    // Holds the path carried by the signal, followed by the one config.json contains at that
    // moment.
    QStringList during_signal;
    int nested_loop = 0;
    QObject::connect(browser.get(), &project::ProjectBrowserWidget::project_opened, browser.get(),
                     [&](const QString& path) {
                         during_signal << path << core::json_string(work.config(), "project_path");
                         EXPECT_TRUE(lock().own());
                         EXPECT_NE(browser->result(), QDialog::Accepted);
                         // A receiver may run an event loop of its own. If the quit had been asked
                         // for before the signal, this loop would end without reaching its code 7.
                         QEventLoop loop;
                         QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
                         nested_loop = loop.exec();
                     });
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Ok);
    core::ConsoleCapture cap;
    // The surrounding blanks are trimmed, but the slash is treated in two ways: the notice and the
    // console lines keep it, whereas the signal and config.json get the path without it.
    const QString typed = project.path() + QStringLiteral("/");
    EXPECT_EQ(project_test::run_in_event_loop([&] { open(QStringLiteral("  ") + typed + QStringLiteral(" ")); }), 0);

    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, QStringLiteral("Project Switched Successfully"));
    EXPECT_EQ(rec.last().icon, QMessageBox::Information);
    const QString name = QFileInfo(project.path()).fileName();
    EXPECT_EQ(rec.last().text, restart_notice(name, typed));
    // Both entries being equal shows that the configuration had been switched before the receivers
    // were told.
    EXPECT_EQ(during_signal, QStringList({project.path(), project.path()}));
    EXPECT_EQ(nested_loop, 7);
    EXPECT_EQ(browser->result(), QDialog::Accepted);

    // Compared as bytes because the order of keys and the indentation matter: project_path changes
    // where it stands, console_verbosity survives, and the lock record is appended.
    EXPECT_EQ(work.config_bytes(), QByteArray("{\n    \"project_path\": \"") + project.path().toUtf8() +
                                       "\",\n    \"console_verbosity\": \"minimal\",\n    \"project_locked\": true,\n"
                                       "    \"lock_reason\": \"project_open\",\n"
                                       "    \"locked_at\": \"2026-03-05T14:07:09Z\",\n"
                                       "    \"locked_by\": \"project_browser\"\n}");
    const QString normalized = project::normalize_project_path(project.path());
    EXPECT_EQ(browser->recent_projects().first(), normalized);
    const QStringList lines = cap.lines();
    // Finds the first of three lines that must follow one another directly. The two after it are
    // read with value(), which gives an empty string past the end, so a shorter capture fails the
    // test instead of stopping the program.
    const qsizetype locked = lines.indexOf(QStringLiteral("Project locked: ") + typed + QStringLiteral(" by ") +
                                           core::json_string(*lock().data, "locked_by"));
    ASSERT_GE(locked, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(locked + 1), QStringLiteral("Network lock file created for project: ") + typed);
    EXPECT_EQ(lines.value(locked + 2), QStringLiteral("Project lock set for opening project: ") + typed);
}

TEST_F(ProjectOpeningTest, WithoutAConfigFileExactlyTheRecordAndThePathAreWritten)
{
    // No answer is prepared, so the notice is not confirmed with OK. The configuration is written
    // all the same, as that does not wait for the notice.
    DialogRecorder rec;
    open(project.path());
    // With no earlier file to keep an order from, the lock record comes first and the path last,
    // unlike in the test above.
    EXPECT_EQ(work.config_bytes(),
              QByteArray("{\n    \"project_locked\": true,\n    \"lock_reason\": \"project_open\",\n"
                         "    \"locked_at\": \"2026-03-05T14:07:09Z\",\n"
                         "    \"locked_by\": \"project_browser\",\n    \"project_path\": \"") +
                  project.path().toUtf8() + "\"\n}");
}

TEST_F(ProjectOpeningTest, AFolderThatIsNotAProjectOrAnEmptyFieldOpensNothing)
{
    QSignalSpy opened(browser.get(), &project::ProjectBrowserWidget::project_opened);
    {
        DialogRecorder rec;
        // Blanks alone count as an empty field, which is ignored without a message.
        open(QStringLiteral("   "));
        EXPECT_EQ(rec.count(), 0u);
    }
    // Without its database the folder no longer passes as a project.
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    DialogRecorder rec;
    open(project.path());
    EXPECT_EQ(titles(rec), QStringList{QStringLiteral("Invalid Project")});
    EXPECT_EQ(rec.last().text, QStringLiteral("Cannot open invalid project."));
    EXPECT_FALSE(QFileInfo::exists(work.config_path()));
    EXPECT_FALSE(lock().present);
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(ProjectOpeningTest, AHeldLockIsTakenOverOnlyAfterTheUserConfirmedIt)
{
    struct Case
    {
        const char* name;
        QByteArray lock; // empty: the other instance's lock of the test support
        // What the question is expected to say about the holder of the lock.
        QString user, at, status;
    };
    // A process can be looked up only on the machine it runs on, so the first case needs this
    // machine's host name. Its process id 1 belongs to a running process on a Unix-like system.
    const QString here = QStringLiteral("someone@") + core::ProjectLockManager::host_name();
    const QString unknown_status = QStringLiteral("Status: Unable to verify process status\n\n");
    // The first case can confirm the process; the others cannot, because of a foreign host, a
    // missing process id or an unreadable file. An unreadable lock still counts as held, by
    // "unknown" and with no time.
    const std::vector<Case> cases{
        {"a running process of this machine",
         R"({"locked": true, "locked_by": ")" + here.toUtf8() +
             R"(", "locked_at": "2026-01-03T00:00:00+00:00", "process_id": 1, "expires_at": "2099-01-01T00:00:00+00:00"})",
         here, QStringLiteral("2026-01-03T00:00:00+00:00"),
         QStringLiteral("Status: Process is still running\n"
                        "WARNING: The other user may still be working on this project!\n\n")},
        {"another machine",
         {},
         QStringLiteral("someone@elsewhere-host-x"),
         QStringLiteral("2026-01-01T10:00:00+00:00"),
         unknown_status},
        {"no process id",
         R"({"locked": true, "locked_by": "ann@box", "locked_at": "2026-01-02T00:00:00+00:00", "expires_at": "2099-01-01T00:00:00+00:00"})",
         QStringLiteral("ann@box"), QStringLiteral("2026-01-02T00:00:00+00:00"), unknown_status},
        {"unreadable", "not json", QStringLiteral("unknown"), QString(), unknown_status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock.isEmpty()) {
            testing_support::lock_by_other_instance(project.path());
        } else {
            project.write(QStringLiteral(".zepra_lock"), c.lock);
        }
        // The lock as the other side left it, to show that answering No changes none of its bytes.
        const QByteArray held = project.read(QStringLiteral(".zepra_lock"));
        // A new spy for each round, so the counts below start from zero.
        QSignalSpy opened(browser.get(), &project::ProjectBrowserWidget::project_opened);
        {
            DialogRecorder rec;
            rec.answer_button(QMessageBox::No);
            open(project.path());
            ASSERT_EQ(rec.count(), 1u);
            EXPECT_EQ(rec.last().icon, QMessageBox::Question);
            EXPECT_EQ(rec.last().title, QStringLiteral("Project Locked"));
            EXPECT_EQ(rec.last().text, lock_question(c.user, c.at, c.status));
            EXPECT_EQ(project.read(QStringLiteral(".zepra_lock")), held);
            EXPECT_FALSE(QFileInfo::exists(work.config_path()));
            EXPECT_EQ(opened.count(), 0);
        }
        DialogRecorder rec;
        // The answers are used in the order given: Yes to the question, then OK to the override
        // message and to the switch notice.
        rec.answer_button(QMessageBox::Yes).answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
        open(project.path());
        EXPECT_EQ(titles(rec), QStringList({"Project Locked", "Lock Overridden", "Project Switched Successfully"}));
        EXPECT_EQ(rec.requests()[1].text, QStringLiteral("Lock overridden successfully!"));
        EXPECT_TRUE(lock().own());
        EXPECT_EQ(opened.count(), 1);
        // The loop shares one project and one work folder. Both files go away so that the next
        // round can again expect no configuration after No.
        core::ProjectLockManager().remove_lock_file(project.path());
        QFile::remove(work.config_path());
    }
}

TEST_F(ProjectOpeningTest, AnUnreadableConfigFileStopsTheOpeningWithAnErrorBox)
{
    work.write_config("{broken");
    QSignalSpy opened(browser.get(), &project::ProjectBrowserWidget::project_opened);
    DialogRecorder rec;
    open(project.path());
    EXPECT_EQ(titles(rec), QStringList{QStringLiteral("Open Project Error")});
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Could not record the project in config.json: ")));
    // The broken file stays as it was for the user to repair, rather than being replaced by a new
    // one.
    EXPECT_EQ(work.config_bytes(), QByteArray("{broken"));
    // A lock left behind would keep others out of a project that was not opened.
    EXPECT_FALSE(lock().present);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_NE(browser->result(), QDialog::Accepted);
}

TEST_F(ProjectOpeningTest, AReceiverThatRefusesTheOpeningGetsThePreviousProjectBackAndNoQuit)
{
    // The lock keys are present from the start with empty values, so what the refusal restores can
    // be compared as a whole file.
    work.write_config(R"({"project_path": "/previous", "project_locked": false, "lock_reason": null,)"
                      R"( "locked_at": null, "locked_by": null})");
    const QByteArray before = work.config_bytes();
    // The refusal arrives while the signal is still being emitted, so the browser knows of it
    // before it would go on to the quit.
    QObject::connect(browser.get(), &project::ProjectBrowserWidget::project_opened, browser.get(),
                     [&] { browser->refuse_opening(QStringLiteral("the project failed validation")); });
    DialogRecorder rec;
    // Ready in case a box asks for OK. The exit code 5 below shows that the application was
    // nevertheless not asked to quit.
    rec.answer_button(QMessageBox::Ok);
    core::ConsoleCapture cap;
    EXPECT_EQ(project_test::run_in_event_loop([&] { open(project.path()); }), 5);
    // The earlier values are back, but the file has been written anew: it has the indented layout,
    // not the single line given above.
    EXPECT_EQ(work.config_bytes(),
              QByteArray("{\n    \"project_path\": \"/previous\",\n    \"project_locked\": false,\n"
                         "    \"lock_reason\": null,\n    \"locked_at\": null,\n"
                         "    \"locked_by\": null\n}"));
    EXPECT_FALSE(lock().present);
    EXPECT_NE(browser->result(), QDialog::Accepted);
    EXPECT_TRUE(cap.contains(QStringLiteral("refused: the project failed validation")));
    Q_UNUSED(before);
}

TEST_F(ProjectOpeningTest, ARecentEntryIsValidatedFirstAndCanBeRemovedFromTheList)
{
    TempProject gone;
    // A path inside a real temporary folder that was never created, so it is certain not to exist.
    const QString gone_path = project::normalize_project_path(gone.file(QStringLiteral("deleted")));
    browser->add_to_recent_projects(gone_path);
    // The latest addition goes to the front, so in the combo box the placeholder is at 0, this
    // project at 1 and the missing folder at 2.
    browser->add_to_recent_projects(project.path());
    QLabel* label = browser->findChild<QLabel*>(QStringLiteral("validation_label"));
    {
        DialogRecorder rec;
        button("open_selected_button")->click(); // the placeholder: nothing
        button("remove_button")->click();
        EXPECT_EQ(rec.count(), 0u);
    }
    combo()->setCurrentIndex(2);
    // A marker text: it shows that neither the failed opening nor the removal touches the path
    // field.
    path_edit()->setText(QStringLiteral("kept"));
    {
        DialogRecorder rec;
        button("open_selected_button")->click();
        EXPECT_EQ(titles(rec), QStringList{QStringLiteral("Project Not Found")});
        EXPECT_EQ(rec.last().text, QStringLiteral("The selected project folder does not exist."));
    }
    EXPECT_EQ(path_edit()->text(), QStringLiteral("kept"));
    // Finding the folder missing does not drop the entry; that takes the Remove button.
    EXPECT_EQ(browser->recent_projects().size(), 2);

    button("remove_button")->click();
    EXPECT_EQ(browser->recent_projects(), QStringList{project::normalize_project_path(project.path())});
    // The placeholder and the one entry left, with the selection back on the placeholder.
    EXPECT_EQ(combo()->count(), 2);
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_EQ(path_edit()->text(), QStringLiteral("kept"));

    combo()->setCurrentIndex(1);
    button("open_selected_button")->click();
    EXPECT_EQ(path_edit()->text(), project::normalize_project_path(project.path()));
    // Choosing an entry fills in the path and starts a validation. Until its result has been
    // handled the label says so and Open stays disabled.
    EXPECT_EQ(label->text(), QStringLiteral("Validating project..."));
    EXPECT_FALSE(button("open_button")->isEnabled());
    // Waits for the validation started above, so that it does not go on while the fixture is being
    // taken down.
    browser->wait_for_validations();
}

TEST_F(ProjectOpeningTest, ANewProjectFromTheBrowserIsRecordedAnnouncedAndThenTheQuitAsked)
{
    work.write_config(R"({"project_path": "/previous"})");
    TempProject place;
    QSignalSpy opened(browser.get(), &project::ProjectBrowserWidget::project_opened);
    {
        DialogRecorder rec; // the wizard is cancelled
        browser->create_new_project();
        EXPECT_EQ(titles(rec), QStringList{QStringLiteral("New Project Wizard")});
        // Cancelling the wizard leaves the configuration byte for byte as it was and announces
        // nothing.
        EXPECT_EQ(work.config_bytes(), QByteArray(R"({"project_path": "/previous"})"));
        EXPECT_EQ(opened.count(), 0);
    }
    project_test::WizardInput input;
    input.name = QStringLiteral("Alpha");
    input.location = place.path();
    DialogRecorder rec;
    project_test::script_wizard(rec, input, 3);
    // Kept for comparison: unlike an opening, creating a project does not put it on the recent
    // list.
    const QStringList recent_before = browser->recent_projects();
    EXPECT_EQ(project_test::run_in_event_loop([&] { browser->create_new_project(); }), 0);
    // The wizard and two boxes of its creation come first, and the browser's own notice is the
    // last one.
    EXPECT_EQ(titles(rec), QStringList({"New Project Wizard", "Project Created", "Project Created Successfully",
                                        "New Project Created Successfully"}));
    EXPECT_EQ(rec.last().text, QStringLiteral("Project 'Alpha' has been created!"));
    const QString alpha = place.file(QStringLiteral("Alpha"));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), alpha);
    const core::Json config = work.config();
    EXPECT_EQ(core::json_string(config, "project_path"), alpha);
    // The reason and the holder differ from those of an opening, which records "project_open" and
    // "project_browser".
    EXPECT_EQ(core::json_string(config, "lock_reason"), QStringLiteral("new_project"));
    EXPECT_EQ(core::json_string(config, "locked_by"), QStringLiteral("new_project_wizard"));
    EXPECT_EQ(browser->recent_projects(), recent_before);
    EXPECT_EQ(browser->result(), QDialog::Accepted);
}

// Folder names that look like markup are shown as written in the restart notices, with their line
// breaks: the browser's opening notice, its notice after a new project and the wizard's own.
TEST_F(ProjectOpeningTest, RestartNoticesShowMarkupLikeFolderNamesAsTheyStand)
{
    TempProject place;
    place.mkdir(QStringLiteral("<b>x"));
    const QString marked = testing_support::make_project_shell(place.file(QStringLiteral("<b>x")));
    {
        DialogRecorder rec; // the notice is closed without OK: no quit
        open(marked);
        ASSERT_EQ(titles(rec), QStringList{QStringLiteral("Project Switched Successfully")});
        EXPECT_EQ(rec.last().text, restart_notice(QStringLiteral("<b>x"), marked));
        EXPECT_EQ(rec.last().text_format, Qt::PlainText);
    }
    project_test::WizardInput input;
    input.name = QStringLiteral("Alpha");
    // The new project goes inside the marked folder, so its own name is plain and the markup comes
    // in through the location.
    input.location = marked;
    DialogRecorder rec;
    project_test::script_wizard(rec, input, 1);
    browser->create_new_project();
    ASSERT_EQ(titles(rec), QStringList({"New Project Wizard", "Project Created", "Project Created Successfully",
                                        "New Project Created Successfully"}));
    // Index 2 is the wizard's notice and 3 the browser's; 0 and 1 are the wizard itself and its
    // first message.
    for (const size_t box : {size_t{2}, size_t{3}}) {
        SCOPED_TRACE(rec.requests()[box].title.toStdString());
        EXPECT_EQ(rec.requests()[box].text_format, Qt::PlainText);
    }
    // The path appears unescaped and is followed by a real line break, as plain text needs no
    // markup for either.
    EXPECT_TRUE(rec.requests()[2].text.contains(QStringLiteral("Location: ") + marked + QStringLiteral("/Alpha\n")));
}
