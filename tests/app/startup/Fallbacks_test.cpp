#include "app/startup/fallbacks.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/csv.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using testing_support::TempProject;

namespace
{

// A project whose database holds the given sections (one shot each; a null QString is NULL).
void make_shots_db(const TempProject& project, const QStringList& sections)
{
    // SQLite creates a missing database file but not its folder.
    project.mkdir(QStringLiteral("data"));
    SQLite::Database db(project.file(QStringLiteral("data/shots.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE shots (shot_id INTEGER PRIMARY KEY, order_number INTEGER, shot_name TEXT, "
            "section TEXT, created_date TEXT)");
    int n = 0;
    for (const QString& section : sections) {
        SQLite::Statement insert(db, "INSERT INTO shots (order_number, shot_name, section, created_date) "
                                     "VALUES (?, ?, ?, '2025-01-01 10:00:00')");
        // Numbering starts at 1 and follows the list, so the second section belongs to shot SH2
        // with order number 2.
        insert.bind(1, ++n);
        insert.bind(2, QStringLiteral("SH%1").arg(n).toStdString());
        // QString() is null and is stored as NULL through the one-argument bind, while QString("")
        // is empty but not null and is stored as empty text. The section test needs both kinds of
        // row.
        if (section.isNull())
            insert.bind(3);
        else
            insert.bind(3, section.toStdString());
        insert.exec();
    }
}

// A database that opens normally but has no shots table, so that the query fails and not the
// opening.
void make_db_without_shots(const TempProject& project)
{
    project.mkdir(QStringLiteral("data"));
    SQLite::Database db(project.file(QStringLiteral("data/shots.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE takes (take_id TEXT)");
}

} // namespace

TEST(FallbackLoadConfig, ReturnsTheParsedValueOrAnEmptyObject)
{
    const QString path = core::work_file(QStringLiteral("config.json"));
    struct Case
    {
        const char* name;
        // The bytes are written only when present is set; the flag, not the empty array, decides
        // whether a file exists.
        QByteArray bytes; // empty: no file
        bool present;
        core::Json expected;
        bool failure_line;
    };
    const std::vector<Case> cases = {
        {"missing", {}, false, core::Json::object(), false},
        {"malformed", "{\"project_path\": ", true, core::Json::object(), true},
        {"array", "[1, 2]", true, core::Json::array({1, 2}), false},
        {"object", "{\"project_path\": \"/p\"}", true, core::Json{{"project_path", "/p"}}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one path, so the file of the case before has to go first, or "missing"
        // could find one left behind.
        QFile::remove(path);
        if (test.present) {
            // The file object closes at the end of this block, which flushes the bytes before the
            // function reads them.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test.bytes);
        }
        core::ConsoleCapture cap;
        EXPECT_EQ(app::fallback_load_config(true), test.expected);
        ASSERT_FALSE(cap.lines().isEmpty());
        EXPECT_EQ(cap.lines().first(), QStringLiteral("Using fallback implementation for load_config"));
        // The "Using" line comes in every case, and the malformed file adds one failure line: two
        // lines there, one elsewhere.
        EXPECT_EQ(cap.lines().size(), test.failure_line ? 2 : 1);
        if (test.failure_line) {
            EXPECT_TRUE(cap.lines().last().startsWith(QStringLiteral("Fallback load_config failed: ")));
        }
    }
    QFile::remove(path);
}

TEST(FallbackCreateProjectStructure, CreatesTheThreeFoldersAndAcceptsExistingOnes)
{
    TempProject project;
    core::ConsoleCapture cap;
    // Neither nested nor project exists yet, so the parent folders have to be created too.
    const QString root = project.file(QStringLiteral("nested/project"));
    EXPECT_TRUE(app::fallback_create_project_structure(root));
    for (const char* name : {"data", "media", "logs"})
        EXPECT_TRUE(QFileInfo(QDir(root).filePath(QString::fromLatin1(name))).isDir()) << name;
    // The second call finds the three folders in place and must still succeed.
    EXPECT_TRUE(app::fallback_create_project_structure(root));
    EXPECT_EQ(cap.lines().count(QStringLiteral("Using fallback implementation for create_project_structure")), 2);
    // Two calls and two "Using" lines leave no room for a failure line.
    EXPECT_EQ(cap.lines().size(), 2);
}

TEST(FallbackCreateProjectStructure, StopsAtADataFileAndCreatesNothingAfterIt)
{
    TempProject project;
    // An ordinary file now holds the name of the first folder, so that folder cannot be made. The
    // absence of media and logs shows that the function stops there.
    project.write(QStringLiteral("data"), "not a folder");
    core::ConsoleCapture cap;
    EXPECT_FALSE(app::fallback_create_project_structure(project.path()));
    EXPECT_TRUE(cap.lines().last().startsWith(QStringLiteral("Fallback create_project_structure failed: ")));
    EXPECT_FALSE(project.exists(QStringLiteral("media")));
    EXPECT_FALSE(project.exists(QStringLiteral("logs")));
}

// No database is an ordinary state for a project, so the exact list of lines allows no failure
// line. The last two checks matter because opening SQLite with its create flag would leave a new
// file behind.
TEST(FallbackDatabase, WithoutADatabaseReturnsEmptyResultsAndCreatesNothing)
{
    TempProject project;
    core::ConsoleCapture cap;
    EXPECT_TRUE(app::fallback_load_data_from_db(project.path()).columns.isEmpty());
    EXPECT_TRUE(app::fallback_get_all_sections(project.path()).isEmpty());
    EXPECT_TRUE(app::fallback_get_sections_from_db(project.path()).isEmpty());
    EXPECT_TRUE(app::fallback_export_shots_to_csv(project.path()).isEmpty());
    EXPECT_EQ(cap.lines(), QStringList({QStringLiteral("Using fallback implementation for load_data_from_db"),
                                        QStringLiteral("Using fallback implementation for get_all_sections"),
                                        QStringLiteral("Using fallback implementation for get_sections_from_db"),
                                        QStringLiteral("Using fallback implementation for export_shots_to_csv")}));
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
    EXPECT_FALSE(project.exists(QStringLiteral("data/csv")));
}

TEST(FallbackDatabase, WithoutAShotsTableEachReportsItsFailure)
{
    TempProject project;
    make_db_without_shots(project);
    core::ConsoleCapture cap;
    EXPECT_TRUE(app::fallback_load_data_from_db(project.path()).columns.isEmpty());
    EXPECT_TRUE(app::fallback_get_sections_from_db(project.path()).isEmpty());
    EXPECT_TRUE(app::fallback_export_shots_to_csv(project.path()).isEmpty());
    int failures = 0;
    for (const QString& line : cap.lines())
        failures += line.startsWith(QStringLiteral("Fallback ")) && line.contains(QStringLiteral(" failed: "));
    EXPECT_EQ(failures, 3);
    EXPECT_TRUE(cap.contains(QStringLiteral("Fallback get_sections_from_db failed: ")));
    // The failed export must not leave an empty folder, so the folder may only be made after the
    // query has worked.
    EXPECT_FALSE(project.exists(QStringLiteral("data/csv")));
}

// Seven rows give four sections. NULL and the empty text are dropped, and so is the second
// "Intro". The two spaces count as a name, and "intro" stays beside "Intro" because letter case
// matters. The result keeps the order of first appearance, which is why "Act 2" comes last.
TEST(FallbackDatabase, SectionsAreDistinctNonEmptyAndUnsorted)
{
    TempProject project;
    make_shots_db(project, {QStringLiteral("Intro"), QString(), QString(""), QStringLiteral("  "),
                            QStringLiteral("intro"), QStringLiteral("Intro"), QStringLiteral("Act 2")});
    const QStringList expected = {QStringLiteral("Intro"), QStringLiteral("  "), QStringLiteral("intro"),
                                  QStringLiteral("Act 2")};
    EXPECT_EQ(app::fallback_get_all_sections(project.path()), expected);
    EXPECT_EQ(app::fallback_get_sections_from_db(project.path()), expected);
}

TEST(FallbackDatabase, LoadsEveryColumnOfShots)
{
    TempProject project;
    make_shots_db(project, {QStringLiteral("A"), QString()});
    const app::DataTable table = app::fallback_load_data_from_db(project.path());
    EXPECT_EQ(table.columns,
              QStringList({QStringLiteral("shot_id"), QStringLiteral("order_number"), QStringLiteral("shot_name"),
                           QStringLiteral("section"), QStringLiteral("created_date")}));
    ASSERT_EQ(table.rows.size(), 2u);
    // Cells are addressed by row and then column, in the order of the columns list: column 2 is
    // shot_name and column 3 is section.
    EXPECT_EQ(table.rows[0][2], QStringLiteral("SH1"));
    // The second shot's NULL section arrives as empty text; QString treats null and empty as
    // equal.
    EXPECT_EQ(table.rows[1][3], QString());
}

TEST(FallbackExport, WritesTheShotsTableUnderAStampedNameAndReplacesWithinTheSameSecond)
{
    TempProject project;
    make_shots_db(project, {QStringLiteral("A"), QStringLiteral("B, with comma")});
    // The file name holds the time to the second. Fixing the clock gives both exports the same
    // name, which the replacement check depends on.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 5, 6, 7));
    const QString first = app::fallback_export_shots_to_csv(project.path());
    // The stamp is in local time, so it is computed here and not written out, or the test would
    // depend on the time zone.
    const QString expected =
        project.path() + QStringLiteral("/data/csv/shots_") + core::clock::local_stamp() + QStringLiteral(".csv");
    EXPECT_EQ(first, expected);
    const core::CsvData csv = core::read_csv_file(first);
    ASSERT_TRUE(csv.ok);
    EXPECT_EQ(csv.header.size(), 5);
    ASSERT_EQ(csv.rows.size(), 2u);
    // The comma inside the value has to survive quoting on writing and parsing on reading, and not
    // split into a sixth cell.
    EXPECT_EQ(csv.rows[1][3], QStringLiteral("B, with comma"));

    {
        // The inner block closes this connection before the next export opens the database.
        SQLite::Database db(project.file(QStringLiteral("data/shots.db")).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO shots (order_number, shot_name, section) VALUES (3, 'SH3', 'C')");
    }
    EXPECT_EQ(app::fallback_export_shots_to_csv(project.path()), first);
    // Two rows at first and three now, still in one file: the second export replaced the first,
    // neither appending to it nor adding another file.
    EXPECT_EQ(core::read_csv_file(first).rows.size(), 3u);
    EXPECT_EQ(QDir(project.file(QStringLiteral("data/csv"))).entryList(QDir::Files).size(), 1);
    // The fixed time is not tied to this test's own objects, so it is cleared for the tests that
    // follow.
    core::clock::set_fixed_now(std::nullopt);
}

// Compares the saved file byte for byte: two-space indentation, no newline at the end, and letters
// outside ASCII written as escapes.
TEST(FallbackSectionSelection, SavesIntoAFreshFileAndKeepsOtherKeysInPlace)
{
    TempProject project;
    EXPECT_TRUE(app::fallback_save_section_selection(project.path(), QStringLiteral("Intro")));
    EXPECT_EQ(project.read(QStringLiteral("project_config.json")),
              QByteArray("{\n  \"last_selected_section\": \"Intro\"\n}"));

    // The key sits between two others, so the comparison shows that its value is replaced in place
    // and not moved to the end.
    project.write(QStringLiteral("project_config.json"),
                  "{\"a\": 1, \"last_selected_section\": \"Old\", \"z\": [true]}");
    EXPECT_TRUE(app::fallback_save_section_selection(project.path(), QStringLiteral("Café")));
    EXPECT_EQ(project.read(QStringLiteral("project_config.json")),
              QByteArray("{\n  \"a\": 1,\n  \"last_selected_section\": \"Caf\\u00e9\",\n  \"z\": [\n    true\n  ]\n}"));
    EXPECT_EQ(app::fallback_load_section_selection(project.path()), QStringLiteral("Café"));
}

// Saving has to refuse whatever it cannot update without losing content: broken JSON, a top level
// that is not an object, and a folder that does not exist. The file checks show that a refusal
// leaves the old bytes alone.
TEST(FallbackSectionSelection, RefusesBrokenFilesAndMissingFolders)
{
    TempProject project;
    project.write(QStringLiteral("project_config.json"), "{not json");
    core::ConsoleCapture cap;
    EXPECT_FALSE(app::fallback_save_section_selection(project.path(), QStringLiteral("X")));
    EXPECT_EQ(project.read(QStringLiteral("project_config.json")), QByteArray("{not json"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Fallback save_section_selection failed: ")));
    // Loading from the broken file still gives a usable selection, the default, and reports the
    // failure on the console.
    EXPECT_EQ(app::fallback_load_section_selection(project.path()), QStringLiteral("All Sections"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Fallback load_section_selection failed: ")));

    // This parses without error, but an array has no place for a named key.
    project.write(QStringLiteral("project_config.json"), "[1]");
    EXPECT_FALSE(app::fallback_save_section_selection(project.path(), QStringLiteral("X")));
    EXPECT_EQ(project.read(QStringLiteral("project_config.json")), QByteArray("[1]"));

    const QString missing = project.file(QStringLiteral("no/such/project"));
    EXPECT_FALSE(app::fallback_save_section_selection(missing, QStringLiteral("X")));
    // The save must not create the missing project folder on its way.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(FallbackSectionSelection, LoadsTheStoredTextOrAllSections)
{
    TempProject project;
    core::ConsoleCapture cap;
    EXPECT_EQ(app::fallback_load_section_selection(project.path()), QStringLiteral("All Sections"));
    // A missing config is not a failure, so this is the only line printed.
    EXPECT_EQ(cap.lines(), QStringList{QStringLiteral("Using fallback implementation for load_section_selection")});
    project.write(QStringLiteral("project_config.json"), "{\"other\": 1}");
    EXPECT_EQ(app::fallback_load_section_selection(project.path()), QStringLiteral("All Sections"));
    // An empty stored text is a value of its own and is returned as it is; only a missing key or
    // file gives "All Sections" here.
    project.write(QStringLiteral("project_config.json"), "{\"last_selected_section\": \"\"}");
    EXPECT_EQ(app::fallback_load_section_selection(project.path()), QString(""));
}
