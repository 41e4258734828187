/*
 * Checks how a project folder is validated, once by running the worker directly on prepared
 * folders and once by driving the dialog through its path field, button and status label. The
 * direct tests compare the outcome returned by the run. The dialog tests set a path, click, and
 * wait for the label to change, because a result reaches the widgets some time after the click.
 * The last two tests cover overlapping requests and a close during a run, where a result must not
 * be shown any more. Reports land in the working folder, so each test that runs a full validation
 * sets up a work folder first.
 */
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/ProjectValidationWorker.h"

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "core/base/thread_priority.h"
#include "tests/cleanup/step_hold.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using project_test::WorkFolder;
using testing_support::DialogRecorder;
using testing_support::TempProject;
using testing_support::wait_until;

namespace
{

// Edits the database file behind the project's back, which lets a test produce states such as a
// NULL author or a missing schema_version row once make_project has built the project.
void run_sql(const QString& project_path, const char* sql)
{
    testing_support::exec(core::project_db_path(project_path), sql);
}

// A project that passes the whole validation without a warning: its asset folders hold a
// tracked asset each (an empty asset folder is warned about).
void make_clean_project(const TempProject& project, int shots)
{
    // Has to come first: the insert below needs the assets table to be there already.
    testing_support::make_project(project, shots);
    for (const char* type : {"characters", "locations", "other"}) {
        project.write(QStringLiteral("media/%1/one/a.png").arg(QLatin1String(type)), "x");
    }
    // Each file_path is relative to the project folder and names one of the files written above,
    // so the loop and these rows have to be changed together.
    run_sql(project.path(), "INSERT INTO assets (id_key, asset_name, asset_type, file_path) VALUES "
                            "('1', 'one', 'characters', 'media/characters/one/a.png'), "
                            "('2', 'one', 'locations', 'media/locations/one/a.png'), "
                            "('3', 'one', 'other', 'media/other/one/a.png')");
}

// Holds a dialog together with the child widgets the tests use. The widgets are found by object
// name, so renaming one in the dialog turns its pointer here into null. With the default, empty
// function the dialog runs its ordinary validation.
struct Browser
{
    explicit Browser(project::ProjectBrowserWidget::Validation validation = {}) : dialog(nullptr, std::move(validation))
    {
    }

    // Must stay the first member: the pointers below are initialised from it in declaration order.
    // They are owned by the dialog and end with it.
    project::ProjectBrowserWidget dialog;
    QLineEdit* path = dialog.findChild<QLineEdit*>(QStringLiteral("project_path_edit"));
    QLabel* label = dialog.findChild<QLabel*>(QStringLiteral("validation_label"));
    QWidget* panel = dialog.findChild<QWidget*>(QStringLiteral("project_info_widget"));
    QPushButton* open = dialog.findChild<QPushButton*>(QStringLiteral("open_button"));
    QPushButton* validate = dialog.findChild<QPushButton*>(QStringLiteral("validate_button"));

    // Validates `folder` and waits until the status line leaves "Validating project...".
    bool validate_and_wait(const QString& folder)
    {
        path->setText(folder);
        validate->click();
        // Relies on the click itself setting the "Validating project..." text. If that happened
        // later, the old text would end the wait at once. A true result means only that no
        // validation is pending, not that it passed.
        return wait_until([this] { return label->text() != QStringLiteral("Validating project..."); }, 120000);
    }
    // The panel's rows as "caption value".
    QStringList panel_rows() const
    {
        QStringList rows;
        // Expects each item to be a nested layout with a caption label at 0 and a value label at
        // 1; any other item would give a null pointer here. The caption brings its own colon, so
        // "Author:" and "Ann" become "Author: Ann".
        QLayout* layout = panel->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QLayout* row = layout->itemAt(i)->layout();
            rows << qobject_cast<QLabel*>(row->itemAt(0)->widget())->text() + QLatin1Char(' ') +
                        qobject_cast<QLabel*>(row->itemAt(1)->widget())->text();
        }
        return rows;
    }
};

// Counts the times a widget becomes enabled.
class EnableWatcher final : public QObject
{
public:
    explicit EnableWatcher(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange for both directions once the state has changed, so isEnabled()
        // tells an enabling from a disabling.
        if (watched == m_widget && event->type() == QEvent::EnabledChange && m_widget->isEnabled()) {
            ++count;
        }
        // Returning false passes the event on, so the watched widget behaves as it would without
        // the filter.
        return false;
    }
    int count = 0;

private:
    QWidget* m_widget;
};

} // namespace

// Each prepared folder gets one check further than the one before it, so the message shows at
// which check the run stopped.
TEST(ProjectValidationWorker, TheQuickChecksStopAtTheFirstThatFails)
{
    TempProject place;
    // A plain file passes the check for existence and then fails for all three required folders.
    place.write(QStringLiteral("a_file"), "x");
    place.mkdir(QStringLiteral("data_only/data"));
    for (const char* sub : {"three/data", "three/media", "three/logs"}) {
        place.mkdir(QString::fromLatin1(sub));
    }
    place.mkdir(QStringLiteral("no_meta/media"));
    place.mkdir(QStringLiteral("no_meta/logs"));
    place.mkdir(QStringLiteral("no_meta/data"));
    {
        // The data folder must exist already, since SQLite creates a missing file but not its
        // folder. The block ends the connection before the validation opens the same file.
        auto db =
            core::open_database(place.file(QStringLiteral("no_meta/data/shots.db")), core::DbOpen::CreateIfMissing);
        ASSERT_TRUE(db);
        // Gives the file a real table, so it is a valid database in which only meta is missing.
        db->exec("CREATE TABLE other (x)");
    }
    struct Case
    {
        const char* folder;
        QString message;
    };
    const std::vector<Case> cases{
        {"nothing", QStringLiteral("Project path does not exist.")},
        {"a_file", QStringLiteral("Missing required folders: data, media, logs")},
        {"data_only", QStringLiteral("Missing required folders: media, logs")},
        {"three", QStringLiteral("Database file (shots.db) not found.")},
        {"no_meta", QStringLiteral("Database error: no such table: meta")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = place.file(QString::fromLatin1(c.folder));
        const project::ValidationOutcome outcome = project::ProjectValidationWorker(folder).run();
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(outcome.project_info.has_value());
        EXPECT_EQ(outcome.project_path, folder);
    }
    // This check accepts a folder whose database has no meta table, although the full run above
    // fails on it. It still refuses one without shots.db.
    EXPECT_TRUE(project::ProjectBrowserWidget::is_valid_project(place.file(QStringLiteral("no_meta"))));
    EXPECT_FALSE(project::ProjectBrowserWidget::is_valid_project(place.file(QStringLiteral("three"))));
}

TEST(ProjectValidationWorker, AProjectIsReadAndValidatedWithDefaultsForMissingMetaRows)
{
    WorkFolder work;
    TempProject project;
    testing_support::make_project(project, 3);
    // A row that holds NULL is not the same as an absent row: author comes back empty, while
    // project_name and description have no row and come back as default texts.
    run_sql(project.path(), "INSERT INTO meta (key, value) VALUES ('author', NULL)");
    const project::ValidationOutcome outcome = project::ProjectValidationWorker(project.path()).run();
    ASSERT_TRUE(outcome.success) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, QStringLiteral("Project validation completed"));
    ASSERT_TRUE(outcome.project_info);
    const project::ProjectInfo& info = *outcome.project_info;
    EXPECT_EQ(info.project_name, QStringLiteral("Unknown"));
    EXPECT_EQ(info.description, QStringLiteral("No description available"));
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(info.author, QString());
    EXPECT_EQ(info.schema_version, QStringLiteral("1"));
    EXPECT_EQ(info.app_version, QStringLiteral("1.0"));
    EXPECT_EQ(info.shot_count, 3);
    EXPECT_EQ(info.media_count, 9);
    // The asset folders of this project are empty and get warnings, which neither fail the
    // validation nor count as errors.
    EXPECT_TRUE(info.validation_passed);
    EXPECT_EQ(info.validation_errors, 0);
    // The run writes its report into the working folder, nothing into the project.
    EXPECT_FALSE(QDir(QDir::current().filePath(QStringLiteral("logs/validation_fail"))).isEmpty());
    EXPECT_FALSE(project.exists(QStringLiteral("logs/validation_fail")));
}

TEST(ProjectBrowserValidation, AnEmptyOrMissingPathIsAnsweredWithAWarningAndChangesNothing)
{
    WorkFolder work;
    Browser b;
    // The path of spaces counts as no selection. Both passes share one dialog, so the first must
    // leave the label and the button untouched for the second.
    for (const auto& [typed, title, text] :
         {std::tuple{QStringLiteral("   "), "No Project Selected", "Please select a project folder first."},
          std::tuple{QStringLiteral("/no/such/folder"), "Project Not Found",
                     "The selected project folder does not exist."}}) {
        SCOPED_TRACE(title);
        b.path->setText(typed);
        // Made anew in each pass and before the click, so the count of 1 covers just this click.
        DialogRecorder rec;
        b.validate->click();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_EQ(rec.last().title, QString::fromUtf8(title));
        EXPECT_EQ(rec.last().text, QString::fromUtf8(text));
        EXPECT_EQ(b.label->text(), QStringLiteral("Project validation will appear here..."));
        EXPECT_FALSE(b.open->isEnabled());
    }
}

TEST(ProjectBrowserValidation, APassingProjectShowsItsPanelAndEnablesOpenOnceAndOnlyOnce)
{
    WorkFolder work;
    TempProject project;
    make_clean_project(project, 2);
    run_sql(project.path(), "INSERT INTO meta (key, value) VALUES ('project_name', 'Alpha'), ('author', 'Ann')");
    Browser b;
    ASSERT_TRUE(b.validate_and_wait(project.path()));
    EXPECT_EQ(b.label->text(), QStringLiteral("✓ Project validation successful!"));
    EXPECT_EQ(b.label->styleSheet(), QStringLiteral("color: #00aa00;"));
    EXPECT_TRUE(b.open->isEnabled());
    EXPECT_FALSE(b.panel->isHidden());
    const QStringList rows = b.panel_rows();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0], QStringLiteral("Project Name: Alpha"));
    EXPECT_EQ(rows[1], QStringLiteral("Description: No description available"));
    EXPECT_EQ(rows[2], QStringLiteral("Author: Ann"));
    EXPECT_EQ(rows[4], QStringLiteral("Schema Version: 1"));
    EXPECT_EQ(rows[5], QStringLiteral("Shot Count: 2"));
    // The media count is three for each shot, 2 * 3 = 6, as in the test above where 3 shots give
    // 9. The three asset files are not part of it.
    EXPECT_EQ(rows[6], QStringLiteral("Media Files: 6"));

    // The same folder again (with a trailing separator): no second run.
    b.path->setText(project.path() + QStringLiteral("/"));
    // No wait is needed, since the answer is set within the click. It also takes back what the
    // successful run had shown: the panel is hidden and the button disabled.
    b.validate->click();
    EXPECT_EQ(b.label->text(),
              QStringLiteral("Project already validated. Please select a different project to re-validate."));
    EXPECT_EQ(b.label->styleSheet(), QStringLiteral("color: #ff6600;"));
    EXPECT_TRUE(b.panel->isHidden());
    EXPECT_FALSE(b.open->isEnabled());
}

TEST(ProjectBrowserValidation, WarningsAndErrorsOfTheFullValidationShowInTheStatusLine)
{
    WorkFolder work;
    TempProject warned; // its three asset folders are empty
    testing_support::make_project(warned, 1);
    TempProject failed;
    make_clean_project(failed, 1);
    // The one missing row is the single error reported below; the message keeps the plural for 1.
    run_sql(failed.path(), "DELETE FROM meta WHERE key = 'schema_version'");
    Browser b;
    ASSERT_TRUE(b.validate_and_wait(warned.path()));
    EXPECT_EQ(b.label->text(), QStringLiteral("⚠ This project has 3 validation warnings.\n"
                                              "The project can be opened but may have compatibility issues.\n\n"
                                              "For best results, consider addressing the validation warnings.\n"
                                              "See validation report in logs/validation_fail/ for details."));
    EXPECT_EQ(b.label->styleSheet(), QStringLiteral("color: #00aa00;"));
    EXPECT_TRUE(b.open->isEnabled());
    // The same dialog is used again while its open button is enabled, so the check below shows
    // that a failed validation disables it.
    ASSERT_TRUE(b.validate_and_wait(failed.path()));
    EXPECT_EQ(b.label->text(), QStringLiteral("❌ This project failed validation with 1 errors.\n"
                                              "The project cannot be opened until issues are resolved.\n\n"
                                              "Validation provides detailed information about what needs to be "
                                              "fixed.\nSee validation report in logs/validation_fail/ for details."));
    EXPECT_EQ(b.label->styleSheet(), QStringLiteral("color: #00aa00;"));
    EXPECT_FALSE(b.open->isEnabled());
    // The panel appears despite the failure because the project's data could be read; only the
    // validation after that found an error.
    EXPECT_FALSE(b.panel->isHidden());
    EXPECT_EQ(b.panel_rows().size(), 7);
}

TEST(ProjectBrowserValidation, OnlyTheLastRequestedFolderIsShownAndAReturnToTheFirstRunsAgain)
{
    WorkFolder work;
    TempProject project;
    make_clean_project(project, 1);
    TempProject other;
    // The path of this file exists, so the dialog accepts it and the worker soon fails on the
    // required folders.
    other.write(QStringLiteral("file"), "x");
    Browser b;
    // Attached before the first click, so that even a short enabling by the dropped result would
    // be counted.
    EnableWatcher opened_up(b.open);
    b.path->setText(project.path());
    b.validate->click();
    // Asked for before the first result came: the first folder's result is dropped, it never
    // shows (it would enable "Open Project").
    ASSERT_TRUE(b.validate_and_wait(other.file(QStringLiteral("file"))));
    const QString other_result = QStringLiteral("✗ Missing required folders: data, media, logs");
    EXPECT_EQ(b.label->text(), other_result);
    // Lets the first run finish and then delivers whatever it posted. Only after both steps does
    // an unchanged label show that its result was dropped.
    b.dialog.wait_for_validations();
    QCoreApplication::processEvents();
    EXPECT_EQ(b.label->text(), other_result);
    EXPECT_EQ(opened_up.count, 0);
    // The dropped run does not count as validated: this click starts a new run instead of
    // answering "already validated".
    ASSERT_TRUE(b.validate_and_wait(project.path()));
    EXPECT_EQ(b.label->text(), QStringLiteral("✓ Project validation successful!"));
}

// The validation of the folder the user chose runs at the window's priority. Closing the dialog
// while the validation is held inside a step waits for none of it: once it goes on it stops at its
// next check, delivering nothing and writing no report and no line of the validation.
TEST(ProjectBrowserValidation, ADialogClosedDuringAValidationWaitsForNoneOfItWhichRanAtTheWindowsPriority)
{
    WorkFolder work;
    TempProject project;
    testing_support::make_project(project, 20);
    const QDir logs(QDir(core::working_dir()).filePath(QStringLiteral("logs")));
    // Lists the file names in logs and in its validation_fail folder; a folder that does not exist
    // adds nothing. It is taken once before the dialog exists and once after the run, and the two
    // must match.
    const auto validation_files = [&logs] {
        return logs.entryList(QDir::Files) +
               QDir(logs.filePath(QStringLiteral("validation_fail"))).entryList(QDir::Files);
    };
    const QStringList files_before = validation_files();
    // The validation outlives the dialog, so the function shares ownership of both objects and
    // does not depend on the dialog or on this scope.
    auto hold = std::make_shared<step_hold_testing::StepHold>();
    auto ended = std::make_shared<std::atomic_bool>(false);
    // Replaces the dialog's validation: it stays in the hold until released and then runs the real
    // worker with the dialog's own cancel check.
    auto b = std::make_unique<Browser>([hold, ended](const QString& path, const core::CancelCheck& cancelled) {
        hold->enter();
        const project::ValidationOutcome outcome = project::ProjectValidationWorker(path).run(cancelled);
        *ended = true;
        return outcome;
    });
    b->path->setText(project.path());
    b->validate->click();
    ASSERT_TRUE(wait_until([&] { return hold->inside() == 1; }, 60000));
    // Destroys the dialog while the validation is still held. The release comes only further down,
    // so one run still inside shows that the close did not wait for it.
    b.reset();
    EXPECT_EQ(hold->inside(), 1) << "the close waited for the validation";

    hold->release();
    // The flag is set after run() has returned, so the file lists are compared only when the
    // worker can write nothing more.
    ASSERT_TRUE(wait_until([&] { return ended->load(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(validation_files(), files_before);
    for (const std::optional<int>& nice : hold->nices()) {
        // On Linux the process id is also the thread id of the main thread, so this reads the nice
        // value of the thread the window runs on.
        EXPECT_EQ(nice, core::thread_nice(QCoreApplication::applicationPid()));
    }
}
