/*
 * Drives the start-up dialog through app::show_startup_dialog and checks what each choice leaves
 * behind: message boxes, console lines, boot log lines and config.json. A test queues its answers
 * in a DialogRecorder first, in the order the dialogs will open, because the call returns only
 * after the dialogs are over. A button click made inside one answer may open a nested dialog,
 * which uses up the next answer. The return value is 0 on each path tested here, so the outcome
 * has to be read from the recorded lines and the file.
 */
#include "app/startup/startup_dialog.h"

#include "app/startup/registration.h"
#include "tests/app/startup/startup_fixtures.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

// Builds an answer for the recorder that presses the button with this object name and hands back
// the dialog's result. The name is kept as a bare pointer, so pass a string literal or something
// else that outlives the answer. If the button does not exist, the test fails with its name and
// the dialog's unchanged result is returned, with no null pointer used.
std::function<int(QDialog&)> click(const char* name)
{
    return [name](QDialog& d) {
        auto* button = d.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_TRUE(button) << name;
        if (button)
            button->click();
        return d.result();
    };
}

// A file that cannot be opened reads as empty bytes, so a comparison with expected content fails
// instead of crashing.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion ends this helper alone; the calling test records the failure and carries on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test an empty boot log, a fresh set of components and no config.json. GoogleTest
// makes a new fixture object per test, so lines or replaced components do not carry over.
class StartupDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path does not change between tests, so a file left by an interrupted earlier run
        // could alter the first result.
        QFile::remove(config_path());
        boot_log.message = [this](const QString& m) { boot_lines.append(m); };
        // The prefix lets a comparison of boot_lines check the level as well as the text: an error
        // could not pass for a plain message.
        boot_log.error = [this](const QString& m) { boot_lines.append(QStringLiteral("ERROR: ") + m); };
    }
    void TearDown() override { QFile::remove(config_path()); }
    static QString config_path() { return core::work_file(QStringLiteral("config.json")); }

    // A project folder the browse choice accepts.
    static void make_project(const TempProject& project) { project.write(QStringLiteral("data/shots.db"), ""); }

    // The boot log the dialog is given, recording its lines.
    core::BootLog boot_log;
    QStringList boot_lines;
    // Built from full_components() for every test. A test replaces single entries through
    // registry.get() before it opens the dialog.
    ScopedComponents registry{full_components()};
};

} // namespace

TEST_F(StartupDialogTest, ShowsTheWelcomeLayout)
{
    app::StartupProjectDialog dialog(boot_log);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ZEPRA - Project Manager"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(500, 300));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("header"))->text(),
              QStringLiteral("🎯 Welcome to ZEPRA - Storyboard Manager"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("features"))
                    ->text()
                    .contains(QStringLiteral("🗄️  Perfect recovery capability from any corruption")));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("footer"))
                    ->text()
                    .endsWith(QStringLiteral("\n   and allows perfect recovery from any filesystem issues.")));
    auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("browse_btn"));
    // Stops here if the button was not found, since the next lines dereference it.
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->text(), QStringLiteral("📁 Browse for Project"));
    EXPECT_EQ(browse->size(), QSize(180, 40));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("exit_btn"))->size(), QSize(100, 40));
}

// Three ways to leave without choosing must look the same from outside: return value 0, one
// console line, no config.json and nothing in the boot log.
TEST_F(StartupDialogTest, ExitCloseAndEscapeEndRejectedWithResultZero)
{
    const std::vector<std::pair<const char*, std::function<int(QDialog&)>>> ways = {
        {"exit button", click("exit_btn")},
        {"close button", [](QDialog&) { return int(QDialog::Rejected); }},
        {"escape",
         [](QDialog& d) {
             // The dialog is shown first so that the key press reaches a visible window. QDialog
             // turns Escape into reject(), which makes result() 0.
             d.show();
             QTest::keyClick(&d, Qt::Key_Escape);
             return d.result();
         }},
    };
    for (const auto& [name, answer] : ways) {
        SCOPED_TRACE(name);
        DialogRecorder rec;
        // Recorder and console capture are made anew in each round, so the exact comparison of
        // lines below sees one way of leaving at a time.
        rec.answer_dialog(answer);
        core::ConsoleCapture cap;
        EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
        EXPECT_EQ(cap.lines(), QStringList{QStringLiteral("Application startup cancelled by user")});
        EXPECT_FALSE(QFile::exists(config_path()));
    }
    // boot_lines belongs to the fixture and is not cleared between rounds, so this one check
    // covers all three.
    EXPECT_TRUE(boot_lines.isEmpty());
}

TEST_F(StartupDialogTest, CancelledChooserLeavesTheConfigAndIsLoggedAsCancelled)
{
    write_file(config_path(), "{\"project_path\": \"\"}");
    DialogRecorder rec;
    // The first answer presses the browse button; the empty path stands for a cancelled folder
    // chooser, which opens while that click is still running.
    rec.answer_dialog(click("browse_btn")).answer_path(QString());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    // Compared byte for byte: even a rewrite with the same content but other spacing would fail.
    EXPECT_EQ(read_file(config_path()), QByteArray("{\"project_path\": \"\"}"));
    // Request 0 is the start-up dialog and request 1 the chooser it opened.
    EXPECT_EQ(rec.requests().at(1).title, QStringLiteral("Select ZEPRA Project Folder"));
    EXPECT_EQ(boot_lines, QStringList{QStringLiteral("Project folder selection cancelled")});
    EXPECT_FALSE(cap.contains(QStringLiteral("New project created")));
}

// The wizard's result code decides what is reported. Both codes make the start-up call return 0,
// so the two outcomes differ in their console and boot log lines.
TEST_F(StartupDialogTest, WizardOutcomesAreReportedAsWhatHappened)
{
    {
        DialogRecorder rec;
        rec.answer_dialog(click("new_project_btn")).answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
        core::ConsoleCapture cap;
        EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
        EXPECT_TRUE(cap.lines().contains(QStringLiteral("New project creation cancelled")));
        EXPECT_FALSE(cap.contains(QStringLiteral("New project created, restarting application...")));
        EXPECT_EQ(boot_lines, QStringList{QStringLiteral("New project creation cancelled")});
    }
    // The recorder and the capture end with their block, but boot_lines lives in the fixture and
    // would still hold the cancellation line.
    boot_lines.clear();
    {
        DialogRecorder rec;
        rec.answer_dialog(click("new_project_btn")).answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
        core::ConsoleCapture cap;
        EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
        // The console gets two lines on success, the boot log just the restart line.
        EXPECT_EQ(cap.lines(), QStringList({QStringLiteral("New project creation completed successfully"),
                                            QStringLiteral("New project created, restarting application...")}));
        EXPECT_EQ(boot_lines, QStringList{QStringLiteral("New project created, restarting application...")});
    }
}

TEST_F(StartupDialogTest, TheRealWizardCreatesAProjectAndStartUpEndsWithZero)
{
    app::Components program;
    app::register_components(program);
    // Swaps the wizard entry for the one the program registers; the other entries stay those of
    // full_components().
    registry.get().create_new_project_wizard = program.create_new_project_wizard;
    TempProject place;
    project_test::WizardInput input;
    input.location = place.path();
    DialogRecorder rec;
    rec.answer_dialog(click("new_project_btn"));
    // Two boxes follow the wizard here, as the list of titles below shows; the start-up dialog's
    // own answer is queued before them.
    project_test::script_wizard(rec, input, 2);
    core::ConsoleCapture cap;
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    QStringList titles;
    for (const auto& request : rec.requests()) {
        titles << request.title;
    }
    EXPECT_EQ(titles, QStringList({"ZEPRA - Project Manager", "New Project Wizard", "Project Created",
                                   "Project Created Successfully"}));
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("New project creation completed successfully")));
    EXPECT_EQ(boot_lines, QStringList{QStringLiteral("New project created, restarting application...")});
    const QString project = place.file(QStringLiteral("film_01"));
    EXPECT_TRUE(place.exists(QStringLiteral("film_01/data/shots.db")));
    const QByteArray config = read_file(config_path());
    // Looks for the key together with the full path, so the path turning up under another key
    // would not satisfy the check.
    const QByteArray expected = QByteArray("\"project_path\": \"") + project.toUtf8() + '"';
    EXPECT_TRUE(config.contains(expected)) << config.toStdString();
    EXPECT_TRUE(config.contains("\"locked_by\": \"new_project_wizard\""));
}

TEST_F(StartupDialogTest, MissingWizardShowsTheErrorAndKeepsTheDialogOpen)
{
    // An empty entry stands for a program in which no wizard was registered.
    registry.get().create_new_project_wizard = nullptr;
    DialogRecorder rec;
    bool still_open = false;
    // One answer presses two buttons. The error box opens and closes inside the first click, so
    // the result can be sampled before the exit button ends the dialog.
    rec.answer_dialog([&still_open](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("new_project_btn"))->click();
        still_open = d.result() != QDialog::Accepted;
        d.findChild<QPushButton*>(QStringLiteral("exit_btn"))->click();
        return d.result();
    });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    EXPECT_TRUE(still_open);
    EXPECT_TRUE(cap.lines().first().startsWith(QStringLiteral("Error creating new project: ")));
    const auto boxes = rec.with_icon(QMessageBox::Critical);
    // Guards the boxes[0] reads below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("New Project Error"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Failed to create new project: ")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("\n\nPlease use the terminal command:\n")));
    EXPECT_EQ(cap.lines().last(), QStringLiteral("Application startup cancelled by user"));
}

// The two refusals need different texts: a folder with no data subfolder, and one whose data
// subfolder has no shots.db. After either, the user is back at the start-up dialog and no
// configuration has been written.
TEST_F(StartupDialogTest, FoldersWithoutDataOrDatabaseAreRefusedAndTheDialogOfferedAgain)
{
    struct Case
    {
        const char* name;
        bool data;
        QString text;
    };
    const std::vector<Case> cases = {
        {"no data", false,
         QStringLiteral("Selected folder does not contain a valid ZEPRA project.\n"
                        "Please select a folder that contains a 'data' subfolder with shots.db")},
        {"no database", true,
         QStringLiteral("Selected folder does not contain a valid ZEPRA database.\n"
                        "Please select a folder with a valid shots.db file in the data folder")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempProject folder;
        if (test.data)
            folder.mkdir(QStringLiteral("data"));
        DialogRecorder rec;
        // The warning box has no answer of its own in the queue. The exit click is queued as a
        // dialog answer and goes to the start-up dialog offered again.
        rec.answer_dialog(click("browse_btn")).answer_path(folder.path()).answer_dialog(click("exit_btn"));
        core::ConsoleCapture cap;
        EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
        const auto warnings = rec.with_icon(QMessageBox::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].title, QStringLiteral("Invalid Project"));
        EXPECT_EQ(warnings[0].text, test.text);
        EXPECT_EQ(rec.count(), 4u); // dialog, chooser, warning, the dialog again
        EXPECT_FALSE(QFile::exists(config_path()));
        EXPECT_FALSE(cap.contains(QStringLiteral("New project created")));
    }
}

// The dialog offered again after a refused folder writes to the boot log the first one was given.
TEST_F(StartupDialogTest, TheDialogOfferedAgainWritesToTheSameBootLog)
{
    TempProject folder;
    DialogRecorder rec;
    rec.answer_dialog(click("browse_btn")).answer_path(folder.path()).answer_button(QMessageBox::Ok);
    // The second browse click lands in the new dialog, and cancelling its chooser makes that
    // dialog write a line. The refusal itself writes none, so the line found can only come from
    // there.
    rec.answer_dialog(click("browse_btn")).answer_path(QString());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    EXPECT_EQ(rec.count(), 5u); // dialog, chooser, warning, the dialog again, its chooser
    EXPECT_EQ(boot_lines, QStringList{QStringLiteral("Project folder selection cancelled")});
}

TEST_F(StartupDialogTest, ChosenProjectIsRecordedAsTheOnlyNewKey)
{
    TempProject project;
    make_project(project); // no media, logs or project_config.json: still accepted
    DialogRecorder rec;
    rec.answer_dialog(click("browse_btn")).answer_path(project.path());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    // With no earlier file the result is one key, indented by four spaces, without a newline at
    // the end.
    EXPECT_EQ(read_file(config_path()),
              QByteArray("{\n    \"project_path\": \"") + project.path().toUtf8() + QByteArray("\"\n}"));
    EXPECT_EQ(cap.lines(), QStringList({QStringLiteral("Project loaded: ") + project.path(),
                                        QStringLiteral("New project created, restarting application...")}));
    EXPECT_EQ(rec.count(), 2u); // no message box
}

TEST_F(StartupDialogTest, ChosenProjectKeepsEveryOtherKeyAndItsPlace)
{
    TempProject project;
    make_project(project);
    // project_path stands between other keys and the last value holds a non-ASCII letter, so lost
    // order, a dropped key or damaged text would each show.
    write_file(config_path(), "{\"a\": 1, \"project_path\": \"/old\", \"project_locked\": true, \"z\": \"\xc3\xa9\"}");
    DialogRecorder rec;
    rec.answer_dialog(click("browse_btn")).answer_path(project.path());
    EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
    EXPECT_EQ(read_file(config_path()),
              QByteArray("{\n    \"a\": 1,\n    \"project_path\": \"") + project.path().toUtf8() +
                  QByteArray("\",\n    \"project_locked\": true,\n    \"z\": \"\\u00e9\"\n}"));
}

TEST_F(StartupDialogTest, UnreadableConfigGivesConfigErrorAndLeavesTheFile)
{
    // The first text does not parse at all; the second is valid JSON but an array, which has no
    // keys to update.
    for (const QByteArray& bytes : {QByteArray("{broken"), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(bytes.toStdString());
        TempProject project;
        make_project(project);
        write_file(config_path(), bytes);
        DialogRecorder rec;
        rec.answer_dialog(click("browse_btn")).answer_path(project.path()).answer_dialog(click("exit_btn"));
        EXPECT_EQ(app::show_startup_dialog(boot_log), 0);
        const auto errors = rec.with_icon(QMessageBox::Critical);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, QStringLiteral("Config Error"));
        EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Failed to update configuration: ")));
        // The old bytes must survive, since writing a new file here would destroy settings a user
        // might still repair by hand.
        EXPECT_EQ(read_file(config_path()), bytes);
        // The last request is a dialog and not the error box, so the user was offered the choice
        // again.
        EXPECT_EQ(rec.requests().back().kind, testing_support::DialogRequest::Kind::Dialog);
    }
}
