/*
 * These tests check the printed analysis of a project database and the structure it is built from.
 * Most of them capture the console while the command-line entry runs and compare whole lines,
 * including blanks and separators. The last test calls the validator directly to see how much has
 * been collected when a statement fails. A fresh project or folder is made for each situation, so
 * changes to one database do not reach another.
 */
#include "validation/schema/DatabaseValidator.h"

#include "core/base/console.h"
#include "tests/validation/validation_fixture.h"

#include <gtest/gtest.h>

using validation::DatabaseValidator;

namespace
{

// This separator is 50 characters wide, unlike the 60 of the validation summary.
const QString RULE = QString(50, QLatin1Char('='));

// The capture lives only for this call, so each analysis starts with an empty list of lines.
QStringList analysis_of(const QString& db)
{
    core::ConsoleCapture capture;
    validation::validate_database_schema_cli(db);
    return capture.lines();
}

// The six closing lines describe the expected schema and not the database that was read, so they
// are the same for a built project and for a missing file.
QStringList expected_tail()
{
    return {QString(),
            QStringLiteral("Expected v1.0 Schema:"),
            QStringLiteral("  Required tables: shots, takes, assets, deleted_shots, meta"),
            QStringLiteral(
                "  Required meta keys: schema_version, app_version, comfyui_output_path, comfyui_URL, project_info"),
            QStringLiteral(
                "  Required shots columns: shot_id, order_number, shot_name, section, description, image_prompt, "
                "colour_scheme_image, time_of_day, location, country, year, video_prompt, created_date"),
            RULE};
}

} // namespace

TEST(DatabaseAnalysis, ABuiltProjectPrintsItsTablesMetaRowsAndColumns)
{
    const BuiltProject built;
    const QStringList lines = analysis_of(built.db());
    ASSERT_GE(lines.size(), 20);
    EXPECT_EQ(lines.mid(0, 7),
              (QStringList{QString(), RULE, "DATABASE SCHEMA ANALYSIS", RULE, "Database: " + built.db(),
                           "Exists: \u2705 Yes", "Overall Status: PASSED"}));
    // Tables are listed in the order the database gives them, with SQLite's own sqlite_sequence
    // among them. That differs from the order of the required list in the closing lines.
    EXPECT_EQ(lines.at(7), QStringLiteral("Tables Found: shots, sqlite_sequence, takes, assets, meta, deleted_shots"));
    EXPECT_EQ(lines.mid(8, 3), (QStringList{QString(), "Meta Data:", "  schema_version: 1"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("  project_info: Add detailed project information here...")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Takes Table Columns: take_id, shot_id, take_type, file_path, starred, created_date")));
    EXPECT_FALSE(lines.contains(QStringLiteral("SCHEMA ERRORS:")));
    EXPECT_FALSE(lines.contains(QStringLiteral("SCHEMA WARNINGS:")));
    const qsizetype info = lines.indexOf(QStringLiteral("SCHEMA INFO:"));
    // indexOf gives -1 when the heading is absent, so this guards the index of the line after it.
    ASSERT_GT(info, 0);
    EXPECT_EQ(lines.at(info + 1), QStringLiteral("  Found expected table: shots"));
    EXPECT_EQ(lines.mid(lines.size() - 6), expected_tail());
}

TEST(DatabaseAnalysis, AMissingOrUnreadableDatabasePrintsTheValidationFailures)
{
    const testing_support::TempProject dir;
    const QString missing = dir.file(QStringLiteral("data/shots.db"));
    QStringList lines = analysis_of(missing);
    // For a missing file there is no status, table or column line: the output goes from "Exists"
    // straight to the errors. Each error is indented by two blanks, so a continuation line that
    // already starts with three ends up with five.
    QStringList expected = {QString(),
                            RULE,
                            "DATABASE SCHEMA ANALYSIS",
                            RULE,
                            "Database: " + missing,
                            "Exists: \u274C No",
                            QString(),
                            "SCHEMA ERRORS:",
                            "  Database file not found: " + missing,
                            "     This project is missing the required shots.db file",
                            "     \u2192 Expected location: data/shots.db"};
    expected += expected_tail();
    EXPECT_EQ(lines, expected);

    dir.write(QStringLiteral("text.db"), QByteArray("plain text").repeated(100));
    lines = analysis_of(dir.file(QStringLiteral("text.db")));
    // The file exists, so the status, table and column lines are printed, but with nothing after
    // the colons. The meta heading is left out altogether when there are no rows.
    EXPECT_EQ(lines.mid(5, 7),
              (QStringList{"Exists: \u2705 Yes", "Overall Status: PASSED", "Tables Found: ", QString(),
                           "Shots Table Columns: ", "Takes Table Columns: ", "Assets Table Columns: "}));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Error checking tables: file is not a database")));
}

TEST(DatabaseAnalysis, ReadingStopsAtTheFirstStatementThatFails)
{
    const BuiltProject built;
    built.sql("DROP TABLE meta");
    validation::DatabaseInfo info = DatabaseValidator(built.db()).get_database_info();
    EXPECT_TRUE(info.database_exists);
    // Six tables less the dropped one. The table list is read before the meta rows, so it survives
    // the failure, while the columns come later and stay empty.
    EXPECT_EQ(info.tables.size(), 5);
    EXPECT_TRUE(info.meta_data.empty());
    EXPECT_TRUE(info.shots_columns.isEmpty());
    EXPECT_TRUE(info.assets_columns.isEmpty());
    // The expected structure does not depend on what could be read, so it is complete even here.
    EXPECT_EQ(info.expected_structure.takes_columns,
              (QStringList{"take_id", "shot_id", "file_path", "created_date", "starred", "take_type"}));

    const BuiltProject no_assets;
    no_assets.sql("DROP TABLE assets");
    info = DatabaseValidator(no_assets.db()).get_database_info();
    // Assets columns are read last, so dropping that table leaves all 13 shots columns in place.
    EXPECT_EQ(info.shots_columns.size(), 13);
    EXPECT_TRUE(info.assets_columns.isEmpty());
}
