/*
 * Runs the CSV check and the CSV import on real files in temporary projects and pins their
 * messages and side effects. A test writes in.csv, calls core::validate_csv_columns or
 * core::populate_database_from_csv, then looks at what the call left behind: rows in the SQLite
 * database, media files, the mapping file, console lines. The import does not depend on a good
 * verdict from the check, and it accepts files that the check refuses, such as one with no data
 * rows. Its failure tests rest on one order of work: shots and takes are committed together, and
 * the mapping is saved after that.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/take_id.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/shots_csv_import.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testing_support::rows;
using testing_support::scalar;

namespace
{

// A QByteArray and not a plain literal, so that + can join rows or a byte-order mark to it. The
// check lists missing columns in this same order.
const QByteArray HEADER = "order_number,shot_name,section,description,image_prompt,colour_scheme_image,"
                          "time_of_day,location,country,year,video_prompt\n";

// Each call overwrites in.csv, so one project can serve a whole table of cases.
std::pair<bool, QString> check(const testing_support::TempProject& dir, const QByteArray& bytes)
{
    dir.write("in.csv", bytes);
    return core::validate_csv_columns(dir.file("in.csv"), dir.path());
}

// Only builds the path and opens nothing, so it can be used whether or not the database exists.
QString db_of(const testing_support::TempProject& dir)
{
    return dir.file("data/shots.db");
}

} // namespace

// The cases also fix which verdict wins when several apply: a header with two columns and no rows
// is reported for its missing columns, not for its missing rows. Column names must match exactly
// in case and spacing, and just one byte-order mark is dropped. In "blank names" the reported 2
// and 5 are positions among the data rows, with neither the header nor the empty line counted; a
// name of spaces or a tab is blank.
TEST(ShotsCsvCheck, GivesEachVerdictInItsOrder)
{
    testing_support::TempProject dir;
    const struct
    {
        const char* label;
        QByteArray bytes;
        bool ok;
        // Left empty where the reason comes from the reader: the test then asks only for the
        // "Error reading CSV file: " prefix, not for the wording after it.
        QString message;
    } cases[] = {
        {"empty file", "", false, "CSV file appears to be empty or malformed"},
        {"header only", HEADER, false, "CSV file contains no data rows"},
        {"first line empty", "\n" + HEADER + "1,a,,,,,,,,,\n", false,
         "Missing required columns: order_number, shot_name, section, description, image_prompt, "
         "colour_scheme_image, time_of_day, location, country, year, video_prompt"},
        {"capitalised column", QByteArray(HEADER).replace("shot_name", "Shot_Name") + "1,a,,,,,,,,,\n", false,
         "Missing required columns: shot_name"},
        {"trailing space", QByteArray(HEADER).replace("shot_name", "shot_name ") + "1,a,,,,,,,,,\n", false,
         "Missing required columns: shot_name"},
        {"byte-order mark", "\xEF\xBB\xBF" + HEADER + "1,a,,,,,,,,,\n", true,
         "CSV file valid: 1 rows, all required columns present"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + HEADER + "1,a,,,,,,,,,\n", false,
         "Missing required columns: order_number"},
        {"missing columns beat no rows", "order_number,shot_name\n", false,
         "Missing required columns: section, description, image_prompt, colour_scheme_image, time_of_day, location, "
         "country, year, video_prompt"},
        {"blank names", HEADER + "1,a,,,,,,,,,\n2,  ,,,,,,,,,\n\n3,b,,,,,,,,,\n4,c,,,,,,,,,\n5,\"\t\",,,,,,,,,\n",
         false, "Empty shot names found in rows: 2, 5"},
        {"short row", HEADER + "1,a,,,,,,,,,\n2\n", false, "Empty shot names found in rows: 2"},
        {"valid", HEADER + "1,a,,,,,,,,,\n2,\"b, with comma\",,,,,,,,,\n", true,
         "CSV file valid: 2 rows, all required columns present"},
        {"not UTF-8", HEADER + "1,Caf\xE9,,,,,,,,,\n", false, ""},
        {"open quote", HEADER + "1,\"abc,,,,,,,,,\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [ok, message] = check(dir, c.bytes);
        EXPECT_EQ(ok, c.ok);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(message.startsWith("Error reading CSV file: ")) << message.toStdString();
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
    // A file that cannot be opened gives the same kind of message as one that cannot be parsed.
    // The project folder is an optional argument and is left out here.
    EXPECT_TRUE(core::validate_csv_columns(dir.file("missing.csv")).second.startsWith("Error reading CSV file: "));
}

// The header holds the required columns in reverse, with two others mixed in, so the verdict
// cannot rest on column positions. Extra columns do not make the file invalid.
TEST(ShotsCsvCheck, WarnsAboutExtraColumnsExceptLength)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    const auto [ok, message] = check(dir, "video_prompt,year,Notes,country,location,time_of_day,colour_scheme_image,"
                                          "image_prompt,description,section,shot_name,Length,order_number\n"
                                          "v,1999,n,c,l,t,cs,ip,d,s,Name,3,1\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "CSV file valid: 1 rows, all required columns present");
    // Compares the whole output, so a mention of Length or a second warning would fail the test.
    EXPECT_EQ(cap.lines(), QStringList({"Warning: CSV contains extra columns that will be ignored: Notes"}));
}

// A blank name costs a shot its media and takes but not its row or its mapping entry. The second
// CSV row is that case; the rows around it show that the other shots are not disturbed.
TEST(ShotsCsvImport, ImportsRowsTakesMediaAndMappingWithBlankNamesSkippingMedia)
{
    testing_support::TempProject dir;
    // The project starts without shots, so the ids of the imported rows count from 1 and the paths
    // below can be written out.
    testing_support::make_project(dir, 0);
    dir.write("in.csv", HEADER + "7,\" Intro \",Act 1,d1,ip1,cs1,day,loc,FR,1999,vp1\n"
                                 ",  ,Act 1,,,,,,,,\n"
                                 "x,Third,Act 2,\"multi\r\nline\",,,,,,,\n");
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));

    // typeof shows how SQLite stored the order number: "7" ends up as an integer, while the empty
    // cell and "x" stay text and are not refused.
    const auto shots = rows(db_of(dir), "SELECT shot_id, order_number, typeof(order_number), shot_name, section, "
                                        "description, year, video_prompt FROM shots ORDER BY shot_id");
    ASSERT_EQ(shots.size(), 3u);
    // The name keeps its outer spaces: blankness is judged without them, but the cell is stored as
    // written.
    EXPECT_EQ(shots[0], QStringList({"1", "7", "integer", " Intro ", "Act 1", "d1", "1999", "vp1"}));
    EXPECT_EQ(shots[1], QStringList({"2", "", "text", "  ", "Act 1", "", "", ""}));
    // The CR LF inside the quoted cell arrives as a single line feed.
    EXPECT_EQ(shots[2], QStringList({"3", "x", "text", "Third", "Act 2", "multi\nline", "", ""}));

    for (const char* folder : {"media/1", "media/3"}) {
        for (const char* file : {"base_01.png", "video_01.mp4", "video_01.png"}) {
            EXPECT_EQ(QFileInfo(dir.file(QString::fromLatin1(folder) + "/" + file)).size(), 0);
        }
    }
    // Folders are named by shot_id, so skipping shot 2 leaves a gap and the third row still gets
    // media/3.
    EXPECT_FALSE(dir.exists("media/2"));

    // Two named shots with three takes each make six rows. Sorting by rowid within a shot keeps
    // the order of insertion, so indexes 0 to 2 belong to shot 1 and 3 to 5 to shot 3.
    const auto takes = rows(db_of(dir), "SELECT take_id, shot_id, take_type, file_path, starred, created_date "
                                        "FROM takes ORDER BY shot_id, rowid");
    ASSERT_EQ(takes.size(), 6u);
    // The id is derived from shot id, take type and file stem, here "1", "base_image" and
    // "base_01", so the same take gets the same id on every import. The date differs from run to
    // run, so the row's own value is put in here and its form is checked further down.
    EXPECT_EQ(takes[0], QStringList({core::uuid5_dns("1_base_image_base_01"), "1", "base_image", "media/1/base_01.png",
                                     "0", takes[0][5]}));
    EXPECT_EQ(takes[1][0], core::uuid5_dns("1_final_video_video_01"));
    EXPECT_EQ(takes[1][3], "media/1/video_01.mp4");
    // The workflow image shares the stem video_01 with the video; the take type in the hashed name
    // keeps their ids apart.
    EXPECT_EQ(takes[2][0], core::uuid5_dns("1_video_workflow_video_01"));
    EXPECT_EQ(takes[2][3], "media/1/video_01.png");
    EXPECT_EQ(takes[3][3], "media/3/base_01.png");
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$").match(takes[0][5]).hasMatch());
    for (const auto& t : takes) {
        EXPECT_EQ(t[4], "0");
        // With six fraction digits, separate clock readings would hardly agree, so this holds the
        // import to one time stamp for all its takes.
        EXPECT_EQ(t[5], takes[0][5]);
    }

    // Mapping keys are shot ids written as strings, and the blank-named shot 2 is among them.
    const core::Json map = testing_support::read_json(dir.file("data/shot_name_mapping.json"));
    ASSERT_EQ(map["mapping"].size(), 3u);
    EXPECT_EQ(map["mapping"]["1"]["shot_name"], " Intro ");
    EXPECT_EQ(map["mapping"]["2"]["shot_name"], "  ");
    EXPECT_EQ(map["mapping"]["3"]["folder_path"], "media/3");
    EXPECT_EQ(map["mapping"].begin().key(), "1");

    // Only the last three lines are compared, so earlier output is free to change. Both counts are
    // of imported rows: 3, though two shots got folders.
    const QStringList tail = cap.lines().mid(cap.lines().size() - 3);
    EXPECT_EQ(tail, QStringList({"CSV data imported from: " + dir.file("in.csv"),
                                 "Created media folders and placeholder files for 3 shots",
                                 "Updated shot_name mapping for 3 shots"}));
}

// The check calls such a file invalid, but for the import zero rows is a success and it still
// prints its closing messages with a count of 0.
TEST(ShotsCsvImport, HeaderOnlyFileImportsNothingAndSucceeds)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    dir.write("in.csv", HEADER);
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots"), "0");
    EXPECT_TRUE(cap.contains("Created media folders and placeholder files for 0 shots"));
    EXPECT_TRUE(cap.contains("Updated shot_name mapping for 0 shots"));
}

// The import fills in for missing columns where the check would refuse the file. Without shot_name
// every name counts as blank, so no takes or folders are made, yet both shots enter the mapping.
TEST(ShotsCsvImport, WithoutANameColumnStoresEmptyNamesAndMakesNoMedia)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    dir.write("in.csv", "order_number,section\n1,A\n2,B\n");
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_EQ(rows(db_of(dir), "SELECT shot_name, description FROM shots").size(), 2u);
    // Comparing with '' also rules out NULL, which would not match: absent columns are stored as
    // empty text.
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots WHERE shot_name = '' AND description = ''"), "2");
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes"), "0");
    EXPECT_EQ(testing_support::read_json(dir.file("data/shot_name_mapping.json"))["mapping"].size(), 2u);
    EXPECT_FALSE(dir.exists("media/1"));
}

// An existing file is touched, not rewritten: its bytes stay and its modification time moves
// forward.
TEST(ShotsCsvImport, KeepsTheContentOfExistingPlaceholderFiles)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    dir.write("media/1/base_01.png", "PNGDATA");
    // Sets the time far back, because a file written a moment ago could show the same second after
    // the import.
    testing_support::set_mtime(dir.file("media/1/base_01.png"), 1600000000);
    dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n");
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_EQ(dir.read("media/1/base_01.png"), "PNGDATA");
    EXPECT_GT(testing_support::mtime_seconds(dir.file("media/1/base_01.png")), 1600000000);
}

// In the second case a good row comes before the broken one. It must leave no trace either, so a
// parse error anywhere discards the whole file.
TEST(ShotsCsvImport, UnreadableFilesLeaveNoRowsNoMappingEntriesAndNoMedia)
{
    const struct
    {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"single-byte code page", HEADER + "1,Caf\xE9,,,,,,,,,\n"},
        {"quote left open", HEADER + "1,a,,,,,,,,,\n2,\"b,,,,,,,,,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempProject dir;
        testing_support::make_project(dir, 0);
        // Taken after the project is made and before the import, so the comparison below is byte
        // for byte against the untouched file.
        const QByteArray mapping_before = dir.read("data/shot_name_mapping.json");
        dir.write("in.csv", c.bytes);
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
        EXPECT_TRUE(cap.contains("Error importing CSV data: "));
        EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots"), "0");
        EXPECT_EQ(dir.read("data/shot_name_mapping.json"), mapping_before);
        EXPECT_FALSE(dir.exists("media/1"));
    }
}

// A plain file sits at media/2, so the folder for shot 2 cannot be made. By then the shots have
// their ids, since the folder is named after one; the inserts must therefore be undone, and the
// mapping must not have been saved yet.
TEST(ShotsCsvImport, FailureInTheMediaPassRollsBackAndLeavesTheMappingUntouched)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const QByteArray mapping_before = dir.read("data/shot_name_mapping.json");
    dir.write("media/2", "a file where the second shot's folder belongs");
    dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n2,b,,,,,,,,,\n");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_TRUE(cap.contains("Error importing CSV data: "));
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots"), "0");
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes"), "0");
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), mapping_before);
    // The discarded inserts gave their ids back: the next import uses them again.
    QFile::remove(dir.file("media/2"));
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    // Had the failed attempt used up its ids, this would read 3,4.
    EXPECT_EQ(scalar(db_of(dir), "SELECT group_concat(shot_id) FROM shots"), "1,2");
}

TEST(ShotsCsvImport, NeverCreatesAMissingDatabase)
{
    testing_support::TempProject dir;
    // The data folder exists on purpose: SQLite could create a database file in it, so the missing
    // file below shows that the import opens only an existing one.
    dir.mkdir("data");
    dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_TRUE(cap.contains("Error importing CSV data: "));
    EXPECT_FALSE(dir.exists("data/shots.db"));
    EXPECT_FALSE(dir.exists("data/shot_name_mapping.json"));
    EXPECT_FALSE(dir.exists("media/1"));
}

TEST(ShotsCsvImport, ReplacesTakeRowsWithTheSameIdInsteadOfDuplicating)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const QString db = db_of(dir);
    // Plants a row with the id that the import will derive for the base image of shot 1, but with
    // another path and a star. Shot 1 itself comes only with the import.
    testing_support::exec(db, ("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES ('" +
                               core::uuid5_dns("1_base_image_base_01").toStdString() + "', 1, 'base_image', 'old', 1)")
                                  .c_str());
    dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n");
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    // Three and not four: the planted row is replaced, and the two video takes are added.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM takes"), "3");
    // Joins path and star into one value; the trailing 0 shows that the old star is lost along
    // with the old path.
    EXPECT_EQ(scalar(db, "SELECT file_path || starred FROM takes WHERE take_type = 'base_image'"),
              "media/1/base_01.png0");
}

// A link at the shot folder or at one placeholder file must stop the whole import, rows included,
// before anything appears at the link's target.
TEST(ShotsCsvImport, WritesNothingThroughLinksThatLeaveTheMediaFolder)
{
    // Shared by both cases and must stay empty throughout, as the check at the end of the loop
    // lists everything in it.
    testing_support::TempProject outside;
    const struct
    {
        const char* label;
        const char* link;
        QString target;
    } cases[] = {
        {"shot folder", "media/1", outside.path()},
        {"placeholder file", "media/1/video_01.mp4", outside.file("planted.mp4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempProject dir;
        testing_support::make_project(dir, 0);
        // Making the folder and then removing it leaves media in place with the name media/1 free
        // for a link.
        dir.mkdir("media/1");
        QDir(dir.file("media/1")).removeRecursively();
        // The file case needs a real shot folder to hold its link; in the folder case the link
        // takes that name itself.
        if (QString(c.link) != "media/1") {
            dir.mkdir("media/1");
        }
        ASSERT_TRUE(QFile::link(c.target, dir.file(c.link)));
        dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n");
        core::ConsoleCapture cap;
        EXPECT_FALSE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
        EXPECT_TRUE(cap.contains("Error importing CSV data: "));
        EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots"), "0");
    }
}

// A quote opens a quoted cell only at the start of the cell. Each row here holds one stray quote,
// so a reader that took the first as an opening quote would find its partner in the second row and
// merge the two without an error; the row count of 2 rules that out.
TEST(ShotsCsvImport, AQuoteInsideAPlainCellStaysInThatCell)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const QByteArray bytes = HEADER + "1,Poster,,a 12\" vinyl on the wall,,,,,,,\n"
                                      "2,Close-up,,the 5\" screen,,,,,,,\n";
    EXPECT_EQ(check(dir, bytes).second, "CSV file valid: 2 rows, all required columns present");
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    const auto shots = rows(db_of(dir), "SELECT shot_name, description FROM shots ORDER BY shot_id");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0], QStringList({"Poster", "a 12\" vinyl on the wall"}));
    EXPECT_EQ(shots[1], QStringList({"Close-up", "the 5\" screen"}));
}

// The order number read back as 1 shows that the byte-order mark did not stick to the first column
// name, and the names show that the bytes were read as UTF-8.
TEST(ShotsCsvImport, ReadsASpreadsheetCsvWithByteOrderMarkCrlfAndQuotedCells)
{
    // What a spreadsheet writes for "CSV UTF-8": a byte-order mark, CR LF line ends, and quotes
    // around cells that hold a comma or a line break.
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "order_number,shot_name,section,description,image_prompt,colour_scheme_image,"
                             "time_of_day,location,country,year,video_prompt\r\n"
                             "1,\xE6\x9D\xB1\xE4\xBA\xAC,Act 1,\"rain, neon\",,,night,,,2024,\r\n"
                             "2,Caf\xC3\xA9,Act 1,\"two\r\nlines\",,,,,,,\r\n";
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    EXPECT_EQ(check(dir, bytes), std::make_pair(true, QString("CSV file valid: 2 rows, all required columns present")));
    ASSERT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    const auto shots =
        rows(db_of(dir), "SELECT order_number, shot_name, description, year FROM shots ORDER BY shot_id");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0], QStringList({"1", QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC"), "rain, neon", "2024"}));
    EXPECT_EQ(shots[1], QStringList({"2", QString::fromUtf8("Caf\xC3\xA9"), "two\nlines", ""}));
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes"), "6");
}

// Once the rows are committed, a failed mapping save no longer turns the result into false: the
// import returns true, keeps both shots and reports the mapping error on the console.
TEST(ShotsCsvImport, AMappingThatCannotBeSavedIsReportedAndNotAnnouncedAsUpdated)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    // A folder where the mapping file belongs: the save after the commit fails.
    QFile::remove(dir.file("data/shot_name_mapping.json"));
    dir.mkdir("data/shot_name_mapping.json");
    dir.write("in.csv", HEADER + "1,a,,,,,,,,,\n2,b,,,,,,,,,\n");
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::populate_database_from_csv(dir.file("in.csv"), dir.path()));
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM shots"), "2");
    EXPECT_TRUE(cap.contains("Error updating mapping: ")) << cap.lines().join("|").toStdString();
    EXPECT_TRUE(cap.contains("Created media folders and placeholder files for 2 shots"));
    EXPECT_FALSE(cap.contains("Updated shot_name mapping for 2 shots")) << cap.lines().join("|").toStdString();
}
