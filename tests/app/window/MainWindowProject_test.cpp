/*
 * Takes main windows through creating, opening and switching projects, migration notices, restart,
 * the information dialogs and CSV export. Most tests swap factories in world.registry, call a
 * window command and then compare the window's state, the files written and the boxes raised.
 * DialogRecorder answers the dialogs: its callback gets the open dialog, works its fields or emits
 * its signals, and returns the result code. Tests that look at the registry or the configuration
 * file keep a WorkFolder alive throughout.
 */
#include "tests/app/window/window_fixture.h"

#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/base/text_file.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/recent_projects.h"
#include "project/wizard/NewProjectWizard.h"
#include "shots/bulk/export_manager.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace window_test;
using testing_support::DialogRecorder;

namespace
{

// Gives -1 when the registry cannot be read. A comparison with an earlier count then fails: after
// a count of 3, a test that expects 5 would get -1.
qint64 access_count()
{
    const core::JsonReadResult read = core::read_json_file(project::registry_path());
    return read.status == core::JsonReadStatus::Ok ? read.value["debug_info"]["access_count"].get<qint64>() : -1;
}

// Keeps the stored order, in which the project recorded last is expected to come first.
QStringList recent_projects()
{
    QStringList list;
    const core::JsonReadResult read = core::read_json_file(project::registry_path());
    for (const auto& entry : read.value["project_registry"]["recent_projects"]) {
        list << core::to_q(entry.get<std::string>());
    }
    return list;
}

// A registry whose project browser is the real one, counting the browsers made.
app::Components& with_browser(FakeWorld& world, int& made)
{
    // This is the world's own registry and not a copy, so a caller can still replace a factory
    // through the returned reference after the window is built. The counter is captured by
    // reference and has to outlive the factory's use.
    app::Components& services = world.registry;
    services.create_project_browser = [&made](QWidget* parent) {
        ++made;
        return project::create_project_browser(parent);
    };
    return services;
}

} // namespace

// Creating and opening share every check; only the handler called and the wording differ. Each
// round has its own folder and world, so the registry counts and the number of browsers start
// afresh.
TEST(MainWindowProject, TheHandlersFollowTheNewFolderRecordItTwiceAndConfirm)
{
    // In registry_line the %1 stands for the path exactly as it was handed over, in text for the
    // folder's name alone.
    struct Case
    {
        bool created;
        QString arrival;
        QString registry_line;
        QString title;
        QString text;
    };
    const QList<Case> cases{
        {true, "New project created: ", "MSG: Added new project to recent projects cache: %1", "Project Created",
         "Project '%1' has been created and loaded successfully!"},
        {false, "Project opened: ", "MSG: Added %1 to recent projects cache", "Project Opened",
         "Project '%1' has been opened and loaded successfully!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        project_test::WorkFolder work;
        FakeWorld world;
        int made = 0;
        auto window = world.make_window(with_browser(world, made));
        // Read after the window is built, so that only the saves made by the handler are in the
        // difference.
        const qint64 before = access_count();
        QTemporaryDir next;
        // The trailing slash matters: QFileInfo finds an empty file name in "/tmp/x/" but "x" in
        // "/tmp/x". The expected name is therefore taken from the path without the slash, and the
        // window has to arrive at the same name from the path with it.
        const QString argument = next.path() + QStringLiteral("/");
        const QString name = QFileInfo(next.path()).fileName();
        // Set only after the window has filled its combo, so the section can be found there only
        // if the handler fills it again.
        world.db_sections = QStringList{QStringLiteral("New section")};
        world.boot.clear();

        core::ConsoleCapture cap;
        DialogRecorder rec;
        if (c.created) {
            window->on_project_created(argument);
        } else {
            window->on_project_opened(argument);
        }
        EXPECT_TRUE(cap.contains(c.arrival + argument));
        // The window keeps the path as given, slash included, while the registry entry checked
        // below is the canonical path, without the slash and with symbolic links resolved.
        EXPECT_EQ(peek(*window).project_path(), argument);
        EXPECT_EQ(peek(*window).start_project_path(), world.project.path())
            << "the close still handles the start project";
        EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: ") + name);
        EXPECT_EQ(peek(*window).proj_label()->toolTip(),
                  QStringLiteral("Current Project: %1\nProject Path: %2").arg(name, argument));
        EXPECT_NE(peek(*window).sect_combo()->findText(QStringLiteral("New section")), -1) << "the combo was refilled";
        EXPECT_EQ(recent_projects().first(), QFileInfo(next.path()).canonicalFilePath());
        EXPECT_EQ(access_count(), before + 2) << "the registry is saved twice";
        EXPECT_TRUE(window->findChildren<project::ProjectBrowserWidget*>().isEmpty()) << "no hidden browser stays";
        EXPECT_EQ(made, 2);
        EXPECT_TRUE(world.boot.contains(c.registry_line.arg(argument)));
        EXPECT_TRUE(world.boot.contains(
            QStringLiteral("MSG: Recent projects cache now contains %1 projects").arg(recent_projects().size())));
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Information);
        EXPECT_EQ(rec.last().title, c.title);
        EXPECT_EQ(rec.last().text, c.text.arg(name));
    }
}

// With no browser factory the handler has nothing to record through: no boot message appears and
// no registry file is created, yet the project is still followed and confirmed.
TEST(MainWindowProject, WithoutTheBrowserNoRecentProjectIsRecordedAndARootIsUnknown)
{
    project_test::WorkFolder work;
    FakeWorld world;
    auto window = world.make_window();
    world.boot.clear();
    DialogRecorder rec;
    // The root folder has no last path component, so its name is empty and "Unknown" takes its
    // place in the label and in the box.
    window->on_project_opened(QStringLiteral("/"));
    EXPECT_TRUE(world.boot.isEmpty()) << world.boot.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(project::registry_path()));
    EXPECT_EQ(peek(*window).proj_label()->text(), QStringLiteral("Project: Unknown"));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().text, QStringLiteral("Project 'Unknown' has been opened and loaded successfully!"));
}

// Uses the real wizard but emits its signal by hand, so no project files are needed. The window
// must follow the project as soon as the signal comes, whatever result the dialog ends with.
TEST(MainWindowProject, TheNewProjectActionRunsTheWizardAndFollowsItsProject)
{
    project_test::WorkFolder work;
    FakeWorld world;
    app::Components& services = world.registry;
    services.create_new_project_wizard = [](QWidget* parent) -> QDialog* {
        return project::create_new_project_wizard(parent);
    };
    auto window = world.make_window(services);
    QTemporaryDir created;
    DialogRecorder rec;
    rec.answer_dialog([&](QDialog& d) {
        EXPECT_EQ(d.parentWidget(), window.get());
        // The wizard announces its project from its accept step; here it is then closed as cancelled.
        emit static_cast<project::NewProjectWizard&>(d).project_created(created.path());
        return int(QDialog::Rejected);
    });
    core::ConsoleCapture cap;
    window->show_new_project_wizard();
    EXPECT_EQ(peek(*window).project_path(), created.path());
    // The wizard is the first request. The confirmation box is the second, raised while the wizard
    // is still open because the signal is handled at once.
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.last().title, QStringLiteral("Project Created"));
    EXPECT_TRUE(cap.contains(QStringLiteral("New project wizard cancelled")));
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty()) << "the wizard is gone after its run";
}

// The setup dialog is reached in two ways: no wizard factory is set, or the factory throws. Only
// the second prints an error; everything after that is the same.
TEST(MainWindowProject, WithoutAWorkingWizardTheSetupDialogCreatesTheProject)
{
    project_test::WorkFolder work;
    QTemporaryDir location;
    struct Case
    {
        const char* name;
        bool wizard_fails;
    };
    for (const Case& c : {Case{"no wizard", false}, Case{"wizard fails", true}}) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        app::Components& services = world.registry;
        if (c.wizard_fails) {
            services.create_new_project_wizard = [](QWidget*) -> QDialog* { throw std::runtime_error("no pages"); };
        }
        auto window = world.make_window(services);
        DialogRecorder rec;
        rec.answer_dialog([&](QDialog& d) {
            d.show(); // its default button acts only while shown
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Project Setup"));
            EXPECT_EQ(QSize(d.width(), d.height()), QSize(500, 300));
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("project_name_input"));
            auto* place = d.findChild<QLineEdit*>(QStringLiteral("project_location_input"));
            EXPECT_EQ(name->placeholderText(), QStringLiteral("Enter project name"));
            EXPECT_EQ(place->placeholderText(), QStringLiteral("Select project folder"));
            place->setText(QStringLiteral("typed"));
            rec.answer_path(QString()); // the folder chooser cancelled: the typed text stays
            testing_support::push_button(d, "Browse...")->click();
            EXPECT_EQ(place->text(), QStringLiteral("typed"));
            rec.answer_path(location.path());
            testing_support::push_button(d, "Browse...")->click();
            EXPECT_EQ(place->text(), location.path());
            // Spaces alone are trimmed to an empty name, which raises the "Input Required" box and
            // leaves the dialog open for another try.
            name->setText(QStringLiteral("   "));
            testing_support::push_button(d, "Create Project")->click(); // only spaces: an empty name
            // The outer spaces are trimmed here as well, so the folder created is "film".
            name->setText(QStringLiteral("  film  "));
            // The answer has to be ready before the key press, because the success box opens while
            // that press is being handled.
            rec.answer_button(QMessageBox::Cancel); // created; no restart now
            QTest::keyClick(name, Qt::Key_Return);  // Enter in a field presses "Create Project"
            return d.result();
        });
        core::ConsoleCapture cap;
        window->show_new_project_wizard();
        EXPECT_EQ(cap.contains(QStringLiteral("Error in show_new_project_wizard: no pages")), c.wizard_fails);
        // The five requests in order are the setup dialog, the cancelled folder chooser, the
        // chooser that returns a path, the box for the empty name and the success box. The indices
        // below rely on this order.
        ASSERT_EQ(rec.count(), 5u);
        EXPECT_EQ(rec.requests()[1].title, QStringLiteral("Select Project Location"));
        EXPECT_EQ(rec.requests()[3].title, QStringLiteral("Input Required"));
        EXPECT_EQ(rec.requests()[4].title, QStringLiteral("Project Created Successfully"));
        const QString folder = QDir(location.path()).filePath(QStringLiteral("film"));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("data/shots.db"))));
        // The configuration already names the new project although the running window does not
        // follow it; the new path is left for a later start.
        EXPECT_EQ(work.config()["project_path"], core::to_std(folder));
        EXPECT_EQ(peek(*window).project_path(), world.project.path()) << "the window stays on its project";
        // Both rounds share one location, so the folder is removed to let the second round create
        // it anew.
        QDir(folder).removeRecursively();
    }
}

// Calls the fallback directly, so no wizard takes part. Both ways out must leave the location
// empty and write no configuration.
TEST(MainWindowProject, TheSetupDialogClosesByCancelOrEscapeWithoutCreatingAnything)
{
    project_test::WorkFolder work;
    QTemporaryDir location;
    FakeWorld world;
    auto window = world.make_window();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        DialogRecorder rec;
        bool hidden = false;
        rec.answer_dialog([&](QDialog& d) {
            // A dialog that was never shown also counts as hidden, so it is shown first to give
            // the check on isHidden a meaning.
            d.show();
            // Both fields get valid values, so that nothing but the way of closing can be the
            // reason why no project appears.
            d.findChild<QLineEdit*>(QStringLiteral("project_name_input"))->setText(QStringLiteral("film"));
            d.findChild<QLineEdit*>(QStringLiteral("project_location_input"))->setText(location.path());
            if (escape) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else {
                testing_support::push_button(d, "Cancel")->click();
            }
            hidden = d.isHidden();
            return d.result();
        });
        window->show_new_project_wizard_fallback();
        EXPECT_TRUE(hidden);
        // The setup dialog is the only request: closing it raises no question and no warning.
        EXPECT_EQ(rec.count(), 1u);
    }
    EXPECT_TRUE(QDir(location.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(work.config_path()));
}

// Covers three states of the browser factory: not set, which gives a box with instructions;
// working, which follows the chosen project; and throwing, which gives an error box.
TEST(MainWindowProject, TheSwitchingActionRunsTheBrowserOrTellsWhatToDo)
{
    project_test::WorkFolder work;
    {
        FakeWorld world;
        auto window = world.make_window();
        DialogRecorder rec;
        window->switch_project();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Open Project"));
        EXPECT_EQ(rec.last().text, QStringLiteral("Open Project functionality - please use the terminal command:\n1. "
                                                  "Update config.json with new project path\n2. Restart the "
                                                  "application\n\nThis will be integrated into the GUI in Phase 2."));
    }
    {
        FakeWorld world;
        int made = 0;
        auto window = world.make_window(with_browser(world, made));
        QTemporaryDir opened;
        DialogRecorder rec;
        rec.answer_dialog([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Project Browser"));
            // The signal is sent while the dialog is still running, so the window changes project
            // before the browser returns its result.
            emit static_cast<project::ProjectBrowserWidget&>(d).project_opened(opened.path());
            return int(QDialog::Accepted);
        });
        window->switch_project();
        EXPECT_EQ(peek(*window).project_path(), opened.path());
        EXPECT_EQ(rec.last().title, QStringLiteral("Project Opened"));
        EXPECT_TRUE(window->findChildren<project::ProjectBrowserWidget*>().isEmpty());
    }
    {
        FakeWorld world;
        int made = 0;
        app::Components& services = with_browser(world, made);
        auto window = world.make_window(services);
        // Replaced only after the window is built, so building goes normally and just this call
        // meets the failure. It works because the window asks the registry for the factory each
        // time it needs a browser.
        services.create_project_browser = [](QWidget*) -> project::ProjectBrowserWidget* {
            throw std::runtime_error("no registry");
        };
        DialogRecorder rec;
        window->show_project_browser();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
        EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
        EXPECT_EQ(rec.last().text, QStringLiteral("Failed to show project browser: no registry"));
    }
}

TEST(MainWindowProject, MigrationNoticesAndTheRestart)
{
    FakeWorld world;
    auto window = world.make_window();
    // The window's combo was filled before this change, so "Migrated" shows up in it only after a
    // refill.
    world.db_sections = QStringList{QStringLiteral("Migrated")};
    {
        core::ConsoleCapture cap;
        window->on_migration_started();
        window->on_migration_completed(false);
        EXPECT_TRUE(cap.contains(QStringLiteral("Migration started")));
        EXPECT_TRUE(cap.contains(QStringLiteral("Migration failed")));
        // A failed migration only prints its message; the sections stay as they were until a
        // successful one is reported.
        EXPECT_EQ(peek(*window).sect_combo()->findText(QStringLiteral("Migrated")), -1);
    }
    world.shots->calls.clear();
    world.shots->set_section_filter(QStringLiteral("Elsewhere"));
    window->on_migration_completed(true);
    EXPECT_NE(peek(*window).sect_combo()->findText(QStringLiteral("Migrated")), -1);
    EXPECT_FALSE(world.shots->calls.isEmpty()) << "the current page was handed the section";
    // Earlier calls are dropped, so the removed lock can only come from the restart.
    world.calls.clear();
    window->restart_app();
    EXPECT_TRUE(world.calls.contains(QStringLiteral("remove_lock")));
}

// The information dialog reads the configuration start-up loaded, the About dialog its
// application root: both stay with what start-up found while the window follows a project change.
TEST(MainWindowProject, InformationAndAboutReadStartUpsConfigurationAndRoot)
{
    FakeWorld world;
    // The start-up state is filled in before make_window, and the project change further down must
    // not alter what the dialogs read from it.
    world.state.config = core::Json{{"project_path", core::to_std(world.project.path())}};
    QTemporaryDir root;
    world.state.root_app_path = root.path();
    auto window = world.make_window();
    QTemporaryDir other;
    window->on_project_changed(other.path());
    DialogRecorder rec;
    QString text;
    rec.answer_dialog([&](QDialog& d) {
        text = d.findChild<QTextEdit*>()->toPlainText();
        return int(QDialog::Rejected);
    });
    window->show_project_locations();
    // The line breaks on both sides make this match a complete line, so a longer path that merely
    // starts with the project's would not pass.
    EXPECT_TRUE(text.contains(QStringLiteral("\nProject path: ") + world.project.path() + '\n'));
    rec.answer_dialog([&](QDialog& d) {
        // The application root is an empty temporary folder, so the button finds no file and the
        // box names the root that was searched.
        testing_support::push_button(d, "LICENSE.txt")->click();
        return int(QDialog::Accepted);
    });
    window->show_about();
    EXPECT_EQ(rec.last().title, QStringLiteral("File not found"));
    EXPECT_EQ(rec.last().text, QStringLiteral("Could not find LICENSE.txt in application root: ") + root.path());
}

// The reproduction of a failed export: data/csv is a file, so only the shots reach data/shots.csv;
// the box says so, with the reason, instead of reporting the export as done.
TEST(MainWindowProject, AnExportThatFellBackWarnsWithTheReasonAndTheShotsFile)
{
    FakeWorld world;
    testing_support::make_project(world.project, 2);
    // The folder has to go first, since a file cannot be written where a folder stands. The file
    // then blocks the creation of a folder with the same name.
    QDir(world.project.file(QStringLiteral("data/csv"))).removeRecursively();
    world.project.write(QStringLiteral("data/csv"), "");
    app::Components& services = world.registry;
    // The real exporter is needed here, because the fallback and its reason come from it.
    services.export_shots_to_csv = &shots::export_manager::export_shots_to_csv;
    auto window = world.make_window(services);
    DialogRecorder rec;
    window->export_csv();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, QStringLiteral("Export CSV"));
    // Only the beginning and the end of the text are compared; the part between them, with the
    // rest of the failure reason, is left open.
    EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("The export of the project tables failed: Cannot create "
                                                          "folder ")))
        << rec.last().text.toStdString();
    EXPECT_TRUE(rec.last().text.endsWith(QStringLiteral("The shots alone were exported to: ") +
                                         world.project.file(QStringLiteral("data/shots.csv"))));
    EXPECT_TRUE(world.project.exists(QStringLiteral("data/shots.csv")));
}

// The three texts of the About dialog are shipped and read as the viewers read them.
TEST(MainWindowProject, TheAboutDocumentsAreShippedAsUtf8Text)
{
    for (const char* name : {"LICENSE.txt", "QT_LICENSE.txt", "INSTALL_QT.txt"}) {
        SCOPED_TRACE(name);
        QString error;
        // The macro is a string literal, so the compiler joins it with "/" into one path. A failed
        // read gives no value and puts its reason in error, which the check below prints.
        const std::optional<QString> text =
            core::read_utf8_text(QStringLiteral(ZEPRA_RESOURCES_DIR "/") + QLatin1String(name), &error);
        ASSERT_TRUE(text) << error.toStdString();
        // The lower limit also catches a file that can be read but is empty or cut down to a few
        // lines.
        EXPECT_GT(text->size(), 1000);
    }
}
