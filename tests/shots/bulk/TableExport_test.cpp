/*
 * Checks the section lists and table data read from a project, and the two ways of writing CSV
 * files from it: the full export with its summary and the page export of filtered shots. Tests
 * fill a TestProject, call the functions and compare the results, mostly files in data/csv. The
 * names of those files carry a time stamp, so a test that needs an exact name freezes the shared
 * clock and releases it again after the export.
 */
#include "shots/bulk/csv_import.h"
#include "shots/bulk/database_operations.h"
#include "shots/bulk/export_manager.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "tests/support/project_fixture.h"

#include <gtest/gtest.h>

using testing_support::TestProject;
namespace ops = shots::database_operations;
namespace xport = shots::export_manager;

TEST(SectionQueries, ListSectionsInUseAndAppendThePermanentOnes)
{
    TestProject p;
    EXPECT_TRUE(ops::get_all_sections(p.path()).isEmpty());
    EXPECT_EQ(ops::get_sections_from_db(p.path()), QStringList({"Archived", "Sequences"}));
    EXPECT_EQ(ops::load_data_from_db(p.path()).columns.size(), 11);
    p.add_shot("a", 2, "Intro");
    p.add_shot("b", 1, "Archived");
    p.add_shot("c", 3, "Intro");
    p.add_shot("d", 4, "");
    p.add_shot("e", 5, "archived");
    p.exec("INSERT INTO shots (order_number, shot_name) VALUES (6, 'f')");
    // Sections in use come first, sorted by byte value, so capitals precede archived, which counts
    // as a section of its own. The empty and the unset section are left out, Archived is not
    // repeated, and Sequences is appended because no shot uses it.
    EXPECT_EQ(ops::get_sections_from_db(p.path()), QStringList({"Archived", "Intro", "archived", "Sequences"}));
    EXPECT_EQ(ops::get_all_sections(p.path()), QStringList({"Archived", "Intro", "archived"}));
    const shots::DataTable table = ops::load_data_from_db(p.path());
    ASSERT_EQ(table.rows.size(), 6u);
    EXPECT_EQ(table.columns.front(), "order_number");
    // Rows follow order_number, not insertion: b has order 1 although it was added second.
    EXPECT_EQ(table.rows.front()[1].toString(), "b");
}

TEST(SectionQueries, MissingDatabaseFallsBackWithoutCreatingAFile)
{
    TestProject p;
    QFile::remove(p.db());
    core::ConsoleCapture cap;
    EXPECT_EQ(ops::get_sections_from_db(p.path()), QStringList({"Archived", "Sequences"}));
    EXPECT_TRUE(ops::get_all_sections(p.path()).isEmpty());
    EXPECT_TRUE(ops::load_data_from_db(p.path()).empty());
    EXPECT_TRUE(cap.contains("Error getting sections from database: "));
    EXPECT_TRUE(cap.contains("Error getting sections: "));
    EXPECT_TRUE(cap.contains("Error loading data from database: "));
    EXPECT_FALSE(QFileInfo::exists(p.db()));
}

TEST(TableExport, WritesEveryTableWithSummaryAsStoredText)
{
    TestProject p;
    core::clock::set_fixed_now(core::clock::from_utc(2024, 3, 15, 14, 25, 7));
    p.add_shot("b, \"quoted\"", 2, "Intro");
    p.exec("INSERT INTO shots (order_number, shot_name, year) VALUES (1, 'a', '2024')");
    p.exec("DROP TABLE deleted_shots");
    core::ConsoleCapture cap;
    const core::TableExportResult result = xport::export_shots_to_csv(p.path());
    // Released before the first ASSERT, because a failed one returns at once and would leave the
    // clock frozen for later tests.
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(result.is_fallback);
    EXPECT_TRUE(result.path.endsWith("csv"));
    // The expected stamp comes from the same conversion to local time, so the test does not depend
    // on the time zone.
    const QString stamp = core::clock::local_stamp(core::clock::from_utc(2024, 3, 15, 14, 25, 7));
    const QString shots_csv = QString::fromUtf8(p.read(QString("data/csv/shots_%1.csv").arg(stamp)));
    // A field with a comma or a quote is wrapped in quotes and its inner quotes are doubled, while
    // empty fields stay bare. Shot a was added second but has order 1, so it comes first.
    EXPECT_EQ(shots_csv, "order_number,shot_name,section,description,image_prompt,colour_scheme_image,time_of_day,"
                         "location,country,year,video_prompt\n"
                         "1,a,,,,,,,,2024,\n"
                         "2,\"b, \"\"quoted\"\"\",Intro,,,,,,,,\n");
    for (const QString table : {"takes", "assets", "meta"}) {
        EXPECT_TRUE(p.exists(QString("data/csv/%1_%2.csv").arg(table, stamp))) << table.toStdString();
    }
    EXPECT_FALSE(p.exists(QString("data/csv/deleted_shots_%1.csv").arg(stamp)));
    EXPECT_TRUE(cap.contains("Warning: Could not export deleted_shots table (may not exist): "));
    const QString summary = QString::fromUtf8(p.read(QString("data/csv/export_summary_%1.txt").arg(stamp)));
    EXPECT_TRUE(summary.startsWith("ZEPRA CSV Export Summary\nExport Date: "));
    EXPECT_TRUE(summary.contains(QString("\nProject Path: %1\n").arg(p.path())));
    // The total of 4 is shots, takes, assets and meta; the dropped table is missing from both the
    // list and the count.
    EXPECT_TRUE(summary.endsWith(QString("\n\nExported Files:\n- shots_%1.csv\n- takes_%1.csv\n- assets_%1.csv\n"
                                         "- meta_%1.csv\n\nTotal Tables Exported: 4\n")
                                     .arg(stamp)));
}

TEST(TableExport, ExportedShotsImportAgainWithTheSameValues)
{
    TestProject source;
    // These values would break under a careless round trip: 007 would lose its zeros as a number,
    // NULL could come back as empty text, and the second section holds both a comma and quotes.
    source.exec("INSERT INTO shots (order_number, shot_name, section, year, country) VALUES "
                "(1, '007', 'Intro', '2024', NULL), (2, 'two', 'Main, part \"2\"', '1999', 'UK')");
    const core::TableExportResult result = xport::export_shots_to_csv(source.path());
    ASSERT_TRUE(result.ok);
    // The pattern has to match the whole name, so a deleted_shots file is not picked up.
    const QStringList files = QDir(result.path).entryList({"shots_*.csv"});
    ASSERT_EQ(files.size(), 1);
    const QString csv = QDir(result.path).filePath(files.front());
    ASSERT_TRUE(shots::validate_csv_for_import(csv).valid);
    TestProject target;
    ASSERT_TRUE(shots::import_shots_from_csv(target.path(), target.db(), csv).success);
    // IFNULL is needed because joining NULL with || makes the whole result NULL. typeof adds the
    // storage class, so a year that changed between text and number would show up.
    const QString query = "SELECT shot_name || '|' || IFNULL(section, 'NULL') || '|' || IFNULL(year, 'NULL') || '|' "
                          "|| IFNULL(country, 'NULL') || '|' || typeof(year) FROM shots ORDER BY order_number";
    EXPECT_EQ(target.column(query), source.column(query));
}

TEST(TableExport, FallbackWritesTheShotsFileAndSaysSo)
{
    TestProject p;
    p.add_shot("a", 1);
    // data/csv is a file: the export folder cannot be made.
    QDir(p.file("data/csv")).removeRecursively();
    p.write("data/csv", "");
    core::ConsoleCapture cap;
    const core::TableExportResult result = xport::export_shots_to_csv(p.path());
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.is_fallback);
    EXPECT_EQ(result.path, QDir::toNativeSeparators(p.file("data/shots.csv")));
    EXPECT_TRUE(cap.contains("Error during CSV export: "));
    EXPECT_TRUE(QString::fromUtf8(p.read("data/shots.csv")).endsWith("\n1,a,Intro,,,,,,,,\n"));
}

TEST(TableExport, MissingDatabaseGivesAnEmptyShotsFileAndNoDatabase)
{
    TestProject p;
    QFile::remove(p.db());
    const core::TableExportResult result = xport::export_shots_to_csv(p.path());
    ASSERT_TRUE(result.ok);
    // A missing database is no reason for the fallback: the normal folder is used, and the total
    // of 1 below is the shots file alone.
    EXPECT_FALSE(result.is_fallback);
    EXPECT_FALSE(QFileInfo::exists(p.db()));
    const QStringList summaries = QDir(p.file("data/csv")).entryList({"export_summary_*.txt"});
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.read("data/csv/" + summaries.front())).endsWith("Total Tables Exported: 1\n"));
}

TEST(TableExport, PageExportWritesTheFilteredShotsAndThreeTables)
{
    TestProject p;
    p.add_shot("a", 1, "Intro");
    p.add_shot("b", 2, "Other");
    // The stamp of the page export stops at the minute: 13:25:59 gives 1325, with the seconds cut
    // off, not rounded.
    core::clock::set_fixed_now(core::clock::from_utc(2024, 3, 15, 13, 25, 59));
    const xport::PageExportResult result = xport::export_page_shots_to_csv(p.path(), "intro");
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.paths[0].has_value());
    EXPECT_TRUE(result.paths[0]->endsWith("shots_20240315_1325.csv"));
    const QString shots_csv = QString::fromUtf8(p.read("data/csv/shots_20240315_1325.csv"));
    EXPECT_TRUE(shots_csv.startsWith("shot_id,order_number,shot_name,section,"));
    EXPECT_FALSE(shots_csv.contains("created_date"));
    EXPECT_TRUE(shots_csv.contains(",a,Intro,"));
    EXPECT_FALSE(shots_csv.contains(",b,Other,"));
    // Slot 0 is the shots file; slots 1 to 3 belong to the three other tables.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(result.paths[i].has_value());
    }
    EXPECT_FALSE(p.exists("data/csv/deleted_shots_20240315_1325.csv"));
    // This text lifts the filter, so b appears as well. The clock runs again here, which is why
    // the file name is read from the result.
    const xport::PageExportResult all = xport::export_page_shots_to_csv(p.path(), "All Sections");
    ASSERT_TRUE(all.ok);
    EXPECT_TRUE(QString::fromUtf8(p.read("data/csv/" + QFileInfo(*all.paths[0]).fileName())).contains(",b,Other,"));
}
