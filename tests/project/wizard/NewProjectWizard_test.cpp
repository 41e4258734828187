/*
 * Takes the new-project wizard from its pages through Finish to the boxes that follow, working on
 * real folders. The fixture supplies the working folder with config.json, a temporary place for
 * projects and a stopped clock, so that stamps can be compared exactly. A test fills the pages,
 * presses Finish or calls accept(), and then reads the recorded boxes, the project's files and
 * database, and config.json. The DialogRecorder must exist before the step that opens a box, and a
 * quit request can be seen only when Finish runs inside run_in_event_loop.
 */
#include "project/wizard/NewProjectWizard.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "project/wizard/project_creation.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using project_test::WizardInput;
using project_test::WorkFolder;
using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

namespace clk = core::clock;

// The fixture's fixed time without its microseconds; the two have to be changed together.
const QString STAMP = QStringLiteral("2026-03-05T14:07:09Z");

// Compared as a whole with the text of the second box, so a change of wording in the wizard has to
// be made here too.
QString restart_notice(const QString& name, const QString& path)
{
    return QStringLiteral("Project '") + name + QStringLiteral("' created successfully!\n\nLocation: ") + path +
           QStringLiteral("\n\nIMPORTANT: When you press OK, this application will close.\n\n"
                          "You will need to manually restart ZEPRA to fully load the new project.\n\n"
                          "This is required because:\n"
                          "• The application needs to reload the project configuration\n"
                          "• Database connections need to be re-established\n"
                          "• UI components need to be refreshed with the new project data\n\n"
                          "Press OK to continue.");
}

// Reads the rows straight from the project's database. The tests look keys up with at(), which
// throws for a missing one and so fails the test instead of yielding an empty text.
std::map<QString, QString> meta_rows(const QString& project_path)
{
    std::map<QString, QString> meta;
    for (const QStringList& row :
         testing_support::rows(core::project_db_path(project_path), "SELECT key, value FROM meta")) {
        meta[row.value(0)] = row.value(1);
    }
    return meta;
}

int shot_count(const QString& project_path)
{
    return testing_support::scalar(core::project_db_path(project_path), "SELECT COUNT(*) FROM shots").toInt();
}

// Googletest builds a new fixture for each test, so the folders start afresh. The clock is shared
// by the whole program and has to be set and released by hand.
class NewProjectWizardTest : public ::testing::Test
{
protected:
    void SetUp() override { clk::set_fixed_now(clk::from_utc(2026, 3, 5, 14, 7, 9, 123456)); }
    // Without this the stopped clock would carry over into the tests that run later in the same
    // program.
    void TearDown() override { clk::set_fixed_now(std::nullopt); }

    // The other fields keep their defaults, so the project is "film_01" by "Ann" without a CSV
    // file.
    WizardInput input_at(const QString& location) const
    {
        WizardInput input;
        input.location = location;
        return input;
    }
    // Fills the wizard and presses Finish.
    void finish(project::NewProjectWizard& wizard, const WizardInput& input)
    {
        project_test::fill_wizard(wizard, input);
        wizard.button(QWizard::FinishButton)->click();
    }

    WorkFolder work;
    TempProject place;
};

} // namespace

TEST_F(NewProjectWizardTest, IsAThreePageModernWizardWithoutAHelpButton)
{
    project::NewProjectWizard wizard;
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("New Project Wizard"));
    EXPECT_EQ(wizard.wizardStyle(), QWizard::ModernStyle);
    EXPECT_FALSE(wizard.testOption(QWizard::HaveHelpButton));
    EXPECT_EQ(wizard.minimumSize(), QSize(600, 500));
    ASSERT_EQ(wizard.pageIds().size(), 3);
    // pageIds() lists the ids in ascending order, so the titles come out in page order. The other
    // tests take id 2 for the last page.
    QStringList titles;
    for (const int id : wizard.pageIds()) {
        titles << wizard.page(id)->title();
    }
    EXPECT_EQ(titles, QStringList({"Project Name", "Project Location", "Project Configuration"}));
}

TEST_F(NewProjectWizardTest, FinishCreatesTheWholeProjectThenAnnouncesItAndOnlyThenAsksToQuit)
{
    // An earlier project and an unrelated setting: the first must be replaced, the second must
    // survive.
    work.write_config(R"({"project_path": "/previous", "console_verbosity": "normal"})");
    const QString project = place.file(QStringLiteral("film_01"));
    project::NewProjectWizard wizard;
    QStringList during_signal;
    int nested_loop = 0;
    QObject::connect(&wizard, &project::NewProjectWizard::project_created, &wizard, [&](const QString& path) {
        // Reads config.json while the signal is being delivered: it must name the new project
        // before any receiver runs.
        during_signal << path << core::json_string(work.config(), "project_path");
        // A receiver's own box still runs: the quit is asked for only after the receivers.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
        // Once the application has been told to quit, a new event loop returns at once. Getting
        // the 7 back shows that the quit had not yet been requested.
        nested_loop = loop.exec();
        // The wizard closes as accepted only after its receivers have returned.
        EXPECT_NE(wizard.result(), QDialog::Accepted);
    });
    DialogRecorder rec;
    // The first OK answers the summary, the second the restart notice. It is the OK of the notice
    // that leads to the quit, and so to exit code 0.
    rec.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    core::ConsoleCapture cap;
    EXPECT_EQ(project_test::run_in_event_loop([&] { finish(wizard, input_at(place.path())); }), 0);

    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.requests()[0].icon, QMessageBox::Information);
    EXPECT_EQ(rec.requests()[0].title, QStringLiteral("Project Created"));
    EXPECT_EQ(rec.requests()[0].text,
              QStringLiteral("Project 'film_01' created successfully!\n\nLocation: ") + project + "\nAuthor: Ann");
    EXPECT_EQ(rec.requests()[1].kind, testing_support::DialogRequest::Kind::MessageBox);
    EXPECT_EQ(rec.requests()[1].title, QStringLiteral("Project Created Successfully"));
    EXPECT_EQ(rec.requests()[1].text, restart_notice(QStringLiteral("film_01"), project));
    EXPECT_EQ(rec.requests()[1].buttons, QStringList{QStringLiteral("OK")});

    // The first entry is the path given to the receiver, the second the one then found in
    // config.json.
    EXPECT_EQ(during_signal, QStringList({project, project}));
    EXPECT_EQ(nested_loop, 7);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);

    // The files of a new project.
    EXPECT_EQ(place.read(QStringLiteral("film_01/data/shot_name_mapping.json")),
              QByteArray("{\n  \"version\": \"1.0\",\n  \"created\": \"2026-03-05T14:07:09Z\",\n  \"mapping\": {}\n}"));
    // Compared byte for byte, so key order, indentation and the missing final line break count as
    // well. The start date is the day of the fixed time.
    EXPECT_EQ(place.read(QStringLiteral("film_01/project_config.json")),
              QByteArray("{\n    \"last_selected_workflow\": \"\",\n    \"project_start_date\": \"2026-03-05\"\n}"));
    const auto meta = meta_rows(project);
    EXPECT_EQ(meta.at("author"), QStringLiteral("Ann"));
    EXPECT_EQ(meta.at("project_name"), QStringLiteral("film_01"));
    EXPECT_EQ(meta.at("description"), QStringLiteral("A short film"));
    EXPECT_EQ(meta.at("created_at"), STAMP);
    EXPECT_EQ(meta.at("schema_version"), QStringLiteral("1"));
    EXPECT_EQ(meta.at("app_version"), QStringLiteral("1.0"));
    EXPECT_TRUE(place.exists(QStringLiteral("film_01/logs/project_log.log")));
    // The error log appears only when a creation fails, so its absence is part of success.
    EXPECT_FALSE(place.exists(QStringLiteral("film_01/logs/project_initialisation_error_log.txt")));

    // project_path changes where it stands, console_verbosity stays, and the four lock entries are
    // added at the end.
    EXPECT_EQ(work.config_bytes(),
              QByteArray("{\n    \"project_path\": \"") + project.toUtf8() +
                  "\",\n    \"console_verbosity\": \"normal\",\n    \"project_locked\": true,\n"
                  "    \"lock_reason\": \"new_project_creation\",\n    \"locked_at\": \"2026-03-05T14:07:09Z\",\n"
                  "    \"locked_by\": \"new_project_wizard\"\n}");
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("Final created_at timestamp set to: ") + STAMP));
    // The location already existed, so nothing may be reported as made; AMissingParentFolder below
    // covers the other case.
    EXPECT_FALSE(cap.lines().contains(QStringLiteral("Created parent directory: ") + place.path()));
}

TEST_F(NewProjectWizardTest, ANoticeClosedWithoutOkStillAnnouncesTheProjectButAsksNoQuit)
{
    project::NewProjectWizard wizard;
    QSignalSpy created(&wizard, &project::NewProjectWizard::project_created);
    DialogRecorder rec; // the notice gets no answer: its OK is never clicked
    // The project exists by the time the notice is shown, so closing the notice undoes nothing:
    // the signal and the accepted result still come, and only the quit is left out.
    EXPECT_EQ(project_test::run_in_event_loop([&] { finish(wizard, input_at(place.path())); }), 5);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST_F(NewProjectWizardTest, AMissingParentFolderIsMadeAndAnExistingFolderIsUsedAsItIs)
{
    {
        project::NewProjectWizard wizard;
        DialogRecorder rec;
        core::ConsoleCapture cap;
        // Neither "a" nor "a/b" exists. One line is expected, naming the chosen location and not
        // each folder made on the way.
        finish(wizard, input_at(place.file(QStringLiteral("a/b"))));
        EXPECT_EQ(cap.lines().filter(QStringLiteral("Created parent directory: ")),
                  QStringList{QStringLiteral("Created parent directory: ") + place.file(QStringLiteral("a/b"))});
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }
    place.write(QStringLiteral("existing/notes.txt"), "keep me");
    project::NewProjectWizard wizard;
    WizardInput input = input_at(place.path());
    input.name = QStringLiteral("existing");
    DialogRecorder rec;
    // This question comes while the pages are being filled, so the answer must be queued before
    // fill_wizard and not just before Finish.
    rec.answer_button(QMessageBox::Yes); // "Project Exists": use the folder
    project_test::fill_wizard(wizard, input);
    // Being on the last page shows that Yes let the wizard go on with the existing folder.
    EXPECT_EQ(wizard.currentId(), 2);
    wizard.button(QWizard::FinishButton)->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(place.read(QStringLiteral("existing/notes.txt")), QByteArray("keep me"));
    EXPECT_EQ(meta_rows(place.file(QStringLiteral("existing"))).at("project_name"), QStringLiteral("existing"));
}

TEST_F(NewProjectWizardTest, AFailedCreationKeepsTheWizardOpenTheOldProjectConfiguredAndLogsTheError)
{
    struct Case
    {
        const char* name;
        std::function<void(const TempProject&)> prepare; // inside the location; the project is "film_01"
        QStringList titles;                              // the boxes, in order
        QString logged;                                  // a part of the error-log entry
    };
    const QStringList failed{QStringLiteral("Error")};
    // The obstacles all lie inside film_01: a lock, a database, a mapping, or a folder standing
    // where project_config.json has to be written. The lock brings a box of its own before the
    // common error. In the last case the log is checked only for its prefix.
    const std::vector<Case> cases{
        {"locked by another instance",
         [](const TempProject& t) {
             t.mkdir(QStringLiteral("film_01"));
             testing_support::lock_by_other_instance(t.file(QStringLiteral("film_01")));
         },
         {QStringLiteral("Operation Blocked"), QStringLiteral("Error")},
         QStringLiteral("Cannot perform 'write' operation. Project is currently locked by someone@elsewhere-host-x")},
        {"a project there", [](const TempProject& t) { t.write(QStringLiteral("film_01/data/shots.db"), "db"); },
         failed, QStringLiteral("already holds a ZEPRA project")},
        {"a mapping there",
         [](const TempProject& t) { t.write(QStringLiteral("film_01/data/shot_name_mapping.json"), "{}"); }, failed,
         QStringLiteral("already holds a ZEPRA project")},
        {"project_config.json cannot be written",
         [](const TempProject& t) { t.mkdir(QStringLiteral("film_01/project_config.json")); }, failed,
         QStringLiteral("ERROR: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject location;
        c.prepare(location);
        // Stays empty in the cases that start without a database, which also skips the comparison
        // further down.
        const QByteArray before = location.exists(QStringLiteral("film_01/data/shots.db"))
                                      ? location.read(QStringLiteral("film_01/data/shots.db"))
                                      : QByteArray();
        work.write_config(R"({"project_path": "/previous"})");
        project::NewProjectWizard wizard;
        // The location page would refuse these folders itself; creation refuses them on its own too.
        project_test::fill_wizard(wizard, input_at(place.path()));
        // Changed once the last page is reached, when the location page has already accepted
        // another folder. This way the refusal has to come from the creation itself.
        wizard.findChild<QLineEdit*>(QStringLiteral("location_edit"))->setText(location.path());
        QSignalSpy created(&wizard, &project::NewProjectWizard::project_created);
        DialogRecorder rec;
        // The second attempt shows that a failure leaves the wizard usable, and that the error log
        // is added to and not overwritten.
        for (int attempt = 0; attempt < 2; ++attempt) {
            wizard.accept();
        }
        QStringList titles;
        for (const auto& r : rec.requests()) {
            titles << r.title;
        }
        EXPECT_EQ(titles, c.titles + c.titles);
        EXPECT_EQ(rec.last().text, QStringLiteral("Failed to create project. Check the error log for details."));
        EXPECT_EQ(created.count(), 0);
        EXPECT_NE(wizard.result(), QDialog::Accepted);
        EXPECT_EQ(wizard.currentId(), 2);
        // The configuration must still name the earlier project, byte for byte, so a failed
        // creation switches nothing.
        EXPECT_EQ(work.config_bytes(), QByteArray(R"({"project_path": "/previous"})"));
        if (!before.isEmpty()) {
            EXPECT_EQ(location.read(QStringLiteral("film_01/data/shots.db")), before);
        }
        const QString project = location.file(QStringLiteral("film_01"));
        const QStringList log =
            QString::fromUtf8(location.read(QStringLiteral("film_01/logs/project_initialisation_error_log.txt")))
                .split(QLatin1Char('\n'));
        ASSERT_EQ(log.size(), 9); // two entries of four lines, and the final line break
        // The log keeps the microseconds of the fixed time and writes both "+00:00" and "Z",
        // unlike the stamps in the project's files.
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("2026-03-05T14:07:09.123456+00:00Z - ERROR: ")));
        EXPECT_TRUE(log[0].contains(c.logged)) << log[0].toStdString();
        EXPECT_EQ(log[1], QStringLiteral("  Project path that failed: ") + project);
        // The preparation of each case has made film_01 already, so the path exists although the
        // creation failed.
        EXPECT_EQ(log[2], QStringLiteral("  Project path exists: True"));
        EXPECT_EQ(log[3], QStringLiteral("  Parent directory exists: True"));
        EXPECT_TRUE(log[4].startsWith(QStringLiteral("2026-03-05T14:07:09.123456+00:00Z - ERROR: ")));
        EXPECT_EQ(log[8], QString());
    }
}

TEST_F(NewProjectWizardTest, WithoutALocationThereIsNoProjectPath)
{
    project::NewProjectWizard wizard;
    project_test::fill_wizard(wizard, input_at(place.path()));
    // Blanks alone count as no location. They are put in after the pages were passed, so it is
    // accept() that has to notice them.
    wizard.findChild<QLineEdit*>(QStringLiteral("location_edit"))->setText(QStringLiteral("  "));
    DialogRecorder rec;
    wizard.accept();
    // One box, with a text of its own: the wizard stops before it tries to create anything.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Invalid project path."));
    EXPECT_NE(wizard.result(), QDialog::Accepted);
}

TEST_F(NewProjectWizardTest, TheShotsCsvIsImportedAndAFailedImportIsReportedAsSuch)
{
    place.write(QStringLiteral("shots.csv"),
                project_test::shots_csv({QStringLiteral("Opening"), QStringLiteral("Chase")}));
    {
        project::NewProjectWizard wizard;
        WizardInput input = input_at(place.path());
        input.csv_file = place.file(QStringLiteral("shots.csv"));
        DialogRecorder rec;
        finish(wizard, input);
        EXPECT_EQ(rec.requests().at(0).title, QStringLiteral("Project Created"));
        EXPECT_EQ(rec.requests().at(0).icon, QMessageBox::Information);
        EXPECT_EQ(shot_count(place.file(QStringLiteral("film_01"))), 2);
        EXPECT_TRUE(place.exists(QStringLiteral("film_01/data/shot_name_mapping.json")));
        // The import fills the mapping as well as the shots table, where a project without a CSV
        // starts with an empty mapping.
        EXPECT_TRUE(place.read(QStringLiteral("film_01/data/shot_name_mapping.json")).contains("Chase"));
    }
    place.write(QStringLiteral("broken.csv"), "shot_name\n\xff\xfe\n"); // not UTF-8: the import fails
    project::NewProjectWizard wizard;
    WizardInput input = input_at(place.path());
    // film_01 exists since the block above, so a second project needs another name to avoid the
    // question about an existing folder.
    input.name = QStringLiteral("film_02");
    input.csv_file = place.file(QStringLiteral("broken.csv"));
    DialogRecorder rec;
    finish(wizard, input);
    ASSERT_EQ(rec.count(), 2u);
    // The warning takes the place of the usual summary under the same title; the restart notice
    // still follows.
    EXPECT_EQ(rec.requests()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(rec.requests()[0].title, QStringLiteral("Project Created"));
    EXPECT_EQ(rec.requests()[0].text,
              QStringLiteral("Project 'film_02' was created, but the CSV import failed. See the "
                             "console for details."));
    EXPECT_EQ(rec.requests()[1].title, QStringLiteral("Project Created Successfully"));
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // A failed import leaves no shots behind, but the project itself stays and becomes the
    // configured one, as the next check shows.
    EXPECT_EQ(shot_count(place.file(QStringLiteral("film_02"))), 0);
    EXPECT_EQ(core::json_string(work.config(), "project_path"), place.file(QStringLiteral("film_02")));
}
