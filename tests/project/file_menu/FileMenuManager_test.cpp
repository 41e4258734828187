/*
 * Checks what a FileMenuManager does alone or on a window: which project it takes from the config,
 * how it reports errors, what its menu holds, and how exit and show-folder behave. An AppConfig
 * comes first in each test, so a config left by an earlier run cannot name a project. The config
 * is written before the manager under test is built, and a changed config is met with a new
 * manager. A DialogRecorder receives the dialogs: answers are queued before the call and the
 * requests are read after it.
 */
#include "project/file_menu/FileMenuManager.h"

#include "core/base/console.h"
#include "tests/project/file_menu/file_menu_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using file_menu_test::AppConfig;
using file_menu_test::ManagedWindow;
using testing_support::DialogRecorder;
using testing_support::TempProject;

TEST(FileMenuManager, FindsTheCurrentProjectInTheConfigBesideTheProgram)
{
    AppConfig config;
    TempProject folder;
    // Nothing creates this folder here; the last check of the test expects the manager to have
    // made it, together with its logs folder.
    const QString missing_project = folder.file(QStringLiteral("new/film"));
    // A plain file takes the name of the folder that logging needs, so that folder cannot be
    // created.
    folder.write(QStringLiteral("logs_is_a_file/logs"), "x");
    struct Case
    {
        const char* name;
        QByteArray config; // empty: no file
        std::optional<QString> current;
        QString warning; // empty: no console line at all
    };
    // An absent, empty or null project_path is a normal state without a project and stays silent.
    // Unreadable config, or a value of the wrong type, also gives no project but costs one
    // warning. Several warnings stop at the colon because only the prefix is compared.
    const std::vector<Case> cases{
        {"no file", {}, std::nullopt, "Warning: Could not setup logging: No such file or directory"},
        {"no member", R"({"console_verbosity": "normal"})", std::nullopt, {}},
        {"empty", R"({"project_path": ""})", std::nullopt, {}},
        {"null", R"({"project_path": null})", std::nullopt, {}},
        {"not JSON", "{oops", std::nullopt, "Warning: Could not setup logging: "},
        {"an array", "[1]", std::nullopt, "Warning: Could not setup logging: "},
        {"a number", R"({"project_path": 12})", std::nullopt, "Warning: Could not setup logging: "},
        {"a missing folder", R"({"project_path": ")" + missing_project.toUtf8() + R"("})", missing_project, {}},
        {"logs is a file", R"({"project_path": ")" + folder.file(QStringLiteral("logs_is_a_file")).toUtf8() + R"("})",
         folder.file(QStringLiteral("logs_is_a_file")), "Warning: Could not setup logging: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's file must go, or the row without a config would read it.
        QFile::remove(core::app_config_path());
        if (!c.config.isEmpty()) {
            config.write(c.config);
        }
        // The capture has to exist before the manager, since the warnings are printed while the
        // manager is being constructed.
        core::ConsoleCapture cap;
        project::FileMenuManager manager;
        // In the last row logging fails and yet the path is kept: a logging failure does not cost
        // the user the project.
        EXPECT_EQ(manager.current_project_path(), c.current);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(cap.lines().isEmpty()) << cap.lines().join('\n').toStdString();
        } else {
            ASSERT_EQ(cap.lines().size(), 1);
            EXPECT_TRUE(cap.lines().first().startsWith(c.warning)) << cap.lines().first().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(missing_project + QStringLiteral("/logs")).isDir());
}

TEST(FileMenuManager, ReportsAnErrorOnTheConsoleAndInACriticalBox)
{
    AppConfig config;
    ManagedWindow managed;
    DialogRecorder rec;
    core::ConsoleCapture cap;
    // An empty message shows the fixed frame around it: the two line breaks before it and the two
    // after it meet, which gives the four in the expected text, and the console line ends right
    // after the colon and space.
    managed.manager->_show_error(QStringLiteral("Title"), QString());
    EXPECT_EQ(cap.lines(), QStringList{QStringLiteral("ERROR [Title]: ")});
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, QStringLiteral("Title"));
    EXPECT_EQ(rec.last().text,
              QStringLiteral("An error occurred:\n\n\n\nPlease check the application logs for more details."));
}

TEST(FileMenuManager, TheMenuHasNineEntriesInFiveGroupsWithFourShortcuts)
{
    AppConfig config;
    ManagedWindow managed;
    QMenu* menu = managed.manager->create_file_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("File"));
    EXPECT_EQ(menu->parent(), managed.window.get());
    QStringList texts;
    QStringList keys;
    // Separators are noted as "-", so one list comparison covers order and grouping: nine entries
    // and five separators, 14 actions in all. Shortcuts are gathered for the nine entries only,
    // with an empty string where an entry has none.
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (!action->isSeparator()) {
            // The window is the actions' parent, which is what lets the exit test find its action
            // by name through the window.
            EXPECT_EQ(action->parent(), managed.window.get());
            EXPECT_TRUE(action->isEnabled());
            keys << action->shortcut().toString();
        }
    }
    EXPECT_EQ(texts, (QStringList{"&New Project...", "&Open Project...", "-", "Save Project (.zepra)", "-",
                                  "Archive Project...", "Backup Database...", "-", "Show Project Folder", "-",
                                  "Export CSV...", "Export Starred Takes (CSV)...", "-", "Exit"}));
    // The standard shortcuts are taken from QKeySequence because their keys depend on the
    // platform; only Ctrl+Q is fixed.
    EXPECT_EQ(keys,
              (QStringList{QKeySequence(QKeySequence::New).toString(), QKeySequence(QKeySequence::Open).toString(),
                           QKeySequence(QKeySequence::Save).toString(), "", "", "", "", "", "Ctrl+Q"}));
}

TEST(FileMenuManager, ExitAsksAndClosesTheWindowOnlyOnYes)
{
    AppConfig config;
    ManagedWindow managed;
    // The window must be visible first, otherwise the isVisible checks below would say nothing
    // about closing.
    managed.window->show();
    QMenu* menu = managed.manager->create_file_menu();
    managed.window->menuBar()->addMenu(menu);
    {
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        // The first round goes through the menu action and so also proves that it is connected;
        // the second calls the slot directly.
        managed.window->findChild<QAction*>(QStringLiteral("exit_action"))->trigger();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Question);
        EXPECT_EQ(rec.last().title, QStringLiteral("Exit Application"));
        EXPECT_EQ(rec.last().text, QStringLiteral("Are you sure you want to exit?"));
        EXPECT_EQ(rec.last().buttons, (QStringList{"Yes", "No"}));
        EXPECT_TRUE(managed.window->isVisible());
    }
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    managed.manager->on_exit();
    EXPECT_FALSE(managed.window->isVisible());
}

TEST(FileMenuManager, ExitWithoutAWindowQuitsTheApplication)
{
    AppConfig config;
    project::FileMenuManager manager;
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    int code = -1;
    // Exiting only works on a running event loop, so the call is posted to run once exec has
    // started.
    QTimer::singleShot(0, qApp, [&] {
        manager.on_exit();
        // If on_exit did not quit, this ends the loop with 5 instead of leaving the test hanging;
        // a normal quit returns 0.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(5); });
    });
    code = QApplication::exec();
    EXPECT_EQ(code, 0);
}

TEST(FileMenuManager, ShowProjectFolderHandsTheFolderToTheDesktop)
{
    AppConfig config;
    TempProject folder;
    {
        ManagedWindow managed; // no project
        DialogRecorder rec;
        managed.manager->on_open_project_folder();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Open Project Folder"));
        EXPECT_TRUE(rec.last().text.contains(QStringLiteral("No active project to open.")));
    }
    // The window above was built without a project, so a new one is made after the config names
    // the folder.
    config.name_project(folder.path());
    ManagedWindow managed;
    {
        DialogRecorder rec;
        core::ConsoleCapture cap;
        managed.manager->on_open_project_folder();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().kind, testing_support::DialogRequest::Kind::Url);
        EXPECT_EQ(rec.last().dir, folder.path());
        EXPECT_TRUE(cap.contains(QStringLiteral("Opened project folder: ") + folder.path()));
    }
    {
        DialogRecorder rec;
        testing_support::DialogAnswer refused;
        // Plays a desktop that declines to open the folder. The attempt itself is recorded too,
        // hence two requests: the URL, then the error box.
        refused.opened = false;
        rec.answer(refused);
        managed.manager->on_open_project_folder();
        ASSERT_EQ(rec.count(), 2u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Open Project Folder Error"));
    }
    // The manager still holds the path, but the folder is gone from disk, and this is answered
    // like having no project at all.
    QDir(folder.path()).removeRecursively();
    DialogRecorder rec;
    managed.manager->on_open_project_folder();
    EXPECT_TRUE(rec.last().text.contains(QStringLiteral("No active project to open.")));
}
