/*
 * Checks the project report that generate_project_info_text builds from a configuration, and the
 * dialog that displays such a text. expected_text rebuilds the whole report around the two count
 * texts, so a successful case is compared as one string and a change in whichever line fails it.
 * Database errors are compared by their start, because the detail after it varies. The tests also
 * look at the disk afterwards, since producing the report must not create folders or a database.
 */
#include "project/actions/project_information.h"

#include "project/actions/ProjectLocationsDialog.h"
#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The smallest configuration the report needs: project_path and nothing else.
core::Json config_for(const QString& project_path)
{
    return core::Json{{"project_path", core::to_std(project_path)}};
}

// The expected text around the two count lines.
QString expected_text(const QString& p, const QString& shots, const QString& takes)
{
    // Converts the joined path to the platform's separators, so the same expectation holds where
    // those are backslashes.
    const auto at = [&](const char* relative) { return QDir::toNativeSeparators(p + QLatin1Char('/') + relative); };
    // The 27 entries are joined by line feeds and one more follows the last, so splitting the text
    // at line feeds gives 28 parts, the final one empty.
    return QStringList{
               "Project Information",
               "==================",
               "",
               "Project Details:",
               "--------------",
               "Project path: " + QDir::toNativeSeparators(p),
               "",
               "Media folder: " + at("media"),
               "",
               "Database path: " + at("data/shots.db"),
               "",
               "Database Statistics:",
               "-----------------",
               "Total shots: " + shots,
               "Total takes: " + takes,
               "",
               "Logs: " + at("logs"),
               "",
               "Backup Locations:",
               "--------------",
               "CSV backup folder: " + at("data/csv"),
               "",
               "Media relationship (.zepra) backup folder: " + at("data/saves"),
               "",
               "Database backup folder: " + at("data/backup"),
               "",
               "Note: This information is managed automatically by ZEPRA.",
           }
               .join('\n') +
           '\n';
}

} // namespace

TEST(ProjectInformation, CountsShotsAndTakesOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        std::function<void(testing_support::TestProject&)> prepare;
        QString shots; // the expected count text, or the start of the error line
        QString takes;
        // Selects the comparison: false compares the whole report, true just the start of the two
        // count lines.
        bool error;
    };
    const std::vector<Case> cases{
        {"counts",
         [](testing_support::TestProject& p) {
             p.add_shot("a", 1);
             p.add_take(1, "base_image", "base_01.png");
         },
         "1", "1", false},
        {"empty tables", [](testing_support::TestProject&) {}, "0", "0", false},
        {"no database", [](testing_support::TestProject& p) { QFile::remove(p.db()); }, "Database not found",
         "Database not found", false},
        {"not a database",
         [](testing_support::TestProject& p) {
             // The file has to exist with foreign content; with the file merely removed, this
             // would be the "no database" case again.
             QFile::remove(p.db());
             p.write("data/shots.db", "text");
         },
         "Error reading database (", "Error reading database (", true},
        {"no takes table",
         [](testing_support::TestProject& p) {
             // The shot can still be counted here while the takes cannot, which is the situation
             // where one count next to one error could slip through.
             p.add_shot("a", 1);
             p.exec("DROP TABLE takes");
         },
         "Error reading database (", "Error reading database (", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestProject p;
        c.prepare(p);
        const QString text = project::generate_project_info_text(config_for(p.path()));
        const QStringList lines = text.split('\n');
        // The lines at 13 and 14 are indexed below, so a wrong number of lines must end the test
        // here. An error message with a line break in it would fail here too.
        ASSERT_EQ(lines.size(), 28);
        if (!c.error) {
            EXPECT_EQ(text, expected_text(p.path(), c.shots, c.takes));
            continue;
        }
        // Both lines carry the same error, never one count beside one error.
        EXPECT_TRUE(lines[13].startsWith("Total shots: " + c.shots)) << lines[13].toStdString();
        // Swaps the label of the shots line and expects exactly the takes line, so the error after
        // the label must be the same in both.
        EXPECT_EQ(lines[14], QString(lines[13]).replace("Total shots: ", "Total takes: "));
        EXPECT_FALSE(QFile::exists(p.db()) && QFile(p.db()).size() == 0) << "reading creates no database";
    }
}

TEST(ProjectInformation, ListsMissingFoldersAsTheyAreAndReadsOnlyTheConfiguredProject)
{
    testing_support::TempProject bare; // no folders at all
    EXPECT_EQ(project::generate_project_info_text(config_for(bare.path())),
              expected_text(bare.path(), "Database not found", "Database not found"));
    EXPECT_FALSE(QDir(bare.path() + "/data").exists()) << "the text writes nothing";
}

TEST(ProjectInformation, AConfigurationWithoutAProjectGivesTheShortErrorText)
{
    // An object without the key, a number where a path is expected, and an array, which has no
    // keys at all, must give the same short text instead of an exception.
    for (const core::Json& config : {core::Json::object(), core::Json{{"project_path", 3}}, core::Json::array()}) {
        SCOPED_TRACE(config.dump());
        EXPECT_EQ(project::generate_project_info_text(config),
                  "Project Information\n==================\n\nError generating project information: the configuration "
                  "names no project_path\n\nPlease check that your project is properly configured.");
    }
}

TEST(ProjectInformation, TheDialogShowsTheTextReadOnlyWithACloseButton)
{
    QWidget window;
    testing_support::DialogRecorder rec;
    QString seen;
    rec.answer_dialog([&](QDialog& d) {
        const auto labels = d.findChildren<QLabel*>();
        EXPECT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), QStringLiteral("Project Information"));
        EXPECT_EQ(labels.front()->styleSheet(), QStringLiteral("font-size: 14px; font-weight: bold;"));
        auto* text = d.findChild<QTextEdit*>(QStringLiteral("information_text"));
        // EXPECT does not end the callback, so the next line tests the pointer again before it
        // uses it.
        EXPECT_TRUE(text && text->isReadOnly());
        seen = text ? text->toPlainText() : QString();
        EXPECT_EQ(d.parentWidget(), &window);
        EXPECT_EQ(QSize(d.width(), d.height()), QSize(600, 500));
        // Closing through the button itself and then returning d.result() keeps the outcome the
        // button set, so the recorder adds none of its own.
        d.findChild<QPushButton*>()->click();
        return d.result();
    });
    project::run_project_locations_dialog(&window, QStringLiteral("<b>one</b>\ntwo"));
    // Had the text been taken as HTML, the tags would be missing from what toPlainText returned.
    EXPECT_EQ(seen, QStringLiteral("<b>one</b>\ntwo"));
}
