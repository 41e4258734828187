/*
 * Checks the creation of a project's folder tree and log file, along with the two validators for
 * project names and timecodes. The creation tests run it on a new folder, a complete one and a
 * blocked one, and compare the disk and the console lines.
 */
#include "core/base/console.h"
#include "core/store/project_layout.h"
#include "tests/support/TempProject.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{
const char* const FOLDERS[] = {
    "data",       "media", "logs", "data/csv", "data/backup", "data/saves", "media/characters", "media/locations",
    "media/other"};
}

TEST(ProjectLayout, CreatesEveryFolderAndAnEmptyLogInANewFolder)
{
    testing_support::TempProject dir;
    // The parent films does not exist either, so missing levels above the project must be created
    // too.
    const QString project = dir.file("films/demo");
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::create_project_structure(project));
    for (const char* folder : FOLDERS) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(QFileInfo(project + "/" + folder).isDir());
    }
    EXPECT_EQ(QFileInfo(project + "/logs/project_log.log").size(), 0);
    EXPECT_EQ(cap.lines(), QStringList({"Created log file: " + project + "/logs/project_log.log",
                                        "Project structure created at: " + project}));
}

TEST(ProjectLayout, LeavesACompleteProjectAndItsLogAlone)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::create_project_structure(dir.path()));
    // Existing log text must survive a second run, which also must not announce a created log
    // file.
    dir.write("logs/project_log.log", "line\n");
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::create_project_structure(dir.path()));
    EXPECT_EQ(dir.read("logs/project_log.log"), "line\n");
    EXPECT_EQ(cap.lines(), QStringList({"Project structure created at: " + dir.path()}));
}

TEST(ProjectLayout, StopsAtAFileStandingWhereAFolderBelongs)
{
    testing_support::TempProject dir;
    // Creation goes in order and stops at the first obstacle: data comes before media and stays,
    // logs comes after and is never reached. Nothing is rolled back.
    dir.write("media", "x");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::create_project_structure(dir.path()));
    EXPECT_TRUE(QFileInfo(dir.file("data")).isDir());
    EXPECT_FALSE(dir.exists("logs"));
    EXPECT_TRUE(cap.contains("Error creating project structure: "));
    EXPECT_FALSE(cap.contains("Project structure created at"));
}

TEST(ProjectLayout, ProjectNamesAreAsciiLettersDigitsUnderscoresAndHyphens)
{
    // The name ending in a newline is there because a dollar sign in a regular expression also
    // matches just before a final newline; such a name must still fail.
    const struct
    {
        QString name;
        bool ok;
    } cases[] = {
        {"My_Film-2", true}, {"a", true},           {"", false},
        {"My Film", false},  {"film.final", false}, {QStringLiteral("Caf\u00e9"), false},
        {"a/b", false},      {"name\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(core::validate_project_name(c.name), c.ok);
    }
    EXPECT_FALSE(core::validate_project_name(QString()));
}

TEST(ProjectLayout, TimecodesAreHoursMinutesSecondsAndFrames)
{
    // Only the hour may have a single digit. Frames run from 0 to 29, so 29 passes and 30 fails,
    // just as hour 24 and minute 60 do.
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {
        {"9:05:07:29", true},     {"23:59:59:29", true},  {"00:00:00:00", true}, {"24:00:00:00", false},
        {"09:05:07:30", false},   {"09:5:07:00", false},  {"09:05:07", false},   {"", false},
        {"09:05:07:29\n", false}, {"09:60:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::validate_timecode_format(QString::fromLatin1(c.text)), c.ok);
    }
}
