/*
 * Exercises the CSV import of shots at three levels: validation of the file alone, the import into
 * database, media folders and name mapping, and the button flow with its dialogs. File contents
 * usually come from a shared header and row helper, are written into a test project, and the
 * returned result is then compared with what SQL queries, the media tree and the mapping file
 * show. Failure cases compare the state before and after, because an import must arrive whole or
 * leave nothing behind. In the button flow, scripted answers stand in for the user, and the page
 * callbacks are collected in one ordered list.
 */
#include "shots/bulk/csv_import.h"

#include "core/base/clock.h"
#include "core/base/json_file.h"
#include "core/base/take_id.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <ctime>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

// The validator requires all eleven of these columns. Their order matters to row() below, which
// fills the fields by position, while the importer itself finds columns by name.
const QByteArray HEADER = "order_number,shot_name,section,description,image_prompt,colour_scheme_image,time_of_day,"
                          "location,country,year,video_prompt\n";

// The name goes in raw, without quoting, so a comma or a quote in it would change how the row
// splits; tests that need such names spell out the row. The leading 1 is the same for each row
// because the import assigns its own order numbers.
QByteArray row(const QByteArray& name, const QByteArray& year = "2024")
{
    return "1," + name + ",Intro,desc,prompt,colours,dusk,castle,UK," + year + ",video\n";
}

// Calls with the same name share one path, so a second call with the default name replaces the
// earlier file. Pass another name when both files must exist at once.
QString write_csv(TestProject& p, const QByteArray& bytes, const QString& name = "shots.csv")
{
    p.write(QString("import/" + name), bytes);
    return p.file(QString("import/" + name));
}

// Gathers the three page callbacks in a single list, so a test can check their order relative to
// each other and not just that each one came.
struct Events
{
    QStringList lines;
    // The lambdas capture this, so the Events object must outlive the hooks and stay at the same
    // address while they are in use.
    shots::PageHooks hooks()
    {
        shots::PageHooks h;
        // The hook gets the message first and the type second; the recorded line turns them round,
        // as in "event:info|text".
        h.update_event_info = [this](const QString& m, const QString& t) { lines << QString("event:" + t + "|" + m); };
        h.log_to_project_log = [this](const QString& m, const QString& t) { lines << QString("log:" + t + "|" + m); };
        h.load_initial_data = [this] { lines << "reload"; };
        return h;
    }
};

} // namespace

// Each row is a file that must be refused with one exact message. The cases also fix the order of
// the checks: a file with missing columns and a 60-character name is reported for its columns, not
// for the name.
TEST(CsvImportValidation, RefusesBadFilesWithTheirMessages)
{
    TestProject p;
    // A single mark at the start of a file is accepted, as the spreadsheet test further down
    // shows. With two, the second stays attached to the first column name, so order_number is not
    // found.
    const QByteArray bom = "\xEF\xBB\xBF";
    // The list is printed in the order of the header, with brackets and single quotes, and the
    // details box must match it character for character.
    const QString required = "['order_number', 'shot_name', 'section', 'description', 'image_prompt', "
                             "'colour_scheme_image', 'time_of_day', 'location', 'country', 'year', 'video_prompt']";
    // Lengths are counted untrimmed: 50 letters and a blank make 51 and are refused. Names of
    // blanks or tabs are listed as empty, while a column with no text at all has its own message.
    // Extra fields are counted per data row without the header, so the second row under it is
    // "data row 2", with 12 fields against 11. Details are shown as HTML, which is why a name with
    // tags must appear escaped.
    const struct
    {
        const char* label;
        QByteArray bytes;
        QString error;
        QString details; // empty: no details box; "*" any
    } cases[] = {
        {"misspelt column", QByteArray(HEADER).replace("shot_name", "Shot_Name") + row("a"), "Missing required columns",
         QString("<b>Required:</b> " + required +
                 "<br><br><b>Found:</b> ['order_number', 'Shot_Name', 'section', 'description', 'image_prompt', "
                 "'colour_scheme_image', 'time_of_day', 'location', 'country', 'year', 'video_prompt']"
                 "<br><br><b>Missing:</b> ['shot_name']")},
        {"second byte-order mark", bom + bom + HEADER + row("a"), "Missing required columns", "*"},
        {"missing column and long name", "shot_name,section\n" + QByteArray(60, 'x') + ",S\n",
         "Missing required columns", "*"},
        {"too long", HEADER + row(QByteArray(51, 'x')) + row("ok"), "Shot names too long",
         QString("Shot names exceed 50 character limit: ['" + QString(51, 'x') + "']")},
        {"trailing blank makes 51", HEADER + row(QByteArray(50, 'y') + " "), "Shot names too long", "*"},
        {"blank names", HEADER + row("   ") + row("ok") + row("\t"), "Empty shot names found",
         "Empty shot names: ['   ', '\t']"},
        {"unterminated quote", HEADER + "1,\"open,Intro\n", "unexpected end of data: a quoted field is not closed", ""},
        {"invalid utf-8", HEADER + row("caf\xe9"), "the file is not valid UTF-8 text", ""},
        {"zero bytes", QByteArray(), "No columns to parse from file", ""},
        {"all names empty", HEADER + row("") + row(""), "The shot_name column holds no text: every cell is empty", ""},
        {"extra fields", HEADER + row("a") + "1,b,Intro,d,p,c,t,l,c,2024,v,EXTRA\n",
         "Error tokenizing data. Expected 11 fields in data row 2, saw 12", ""},
        {"markup in a name is escaped", HEADER + row("<i>" + QByteArray(50, 'z') + "</i>"), "Shot names too long",
         QString("Shot names exceed 50 character limit: ['&lt;i&gt;" + QString(50, 'z') + "&lt;/i&gt;']")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = shots::validate_csv_for_import(write_csv(p, c.bytes));
        EXPECT_FALSE(result.valid);
        EXPECT_EQ(result.error, c.error);
        // The star stands for details that must be present but whose wording is not fixed here; an
        // empty expectation means there must be none.
        if (c.details == "*") {
            EXPECT_FALSE(result.details.isEmpty());
        } else {
            EXPECT_EQ(result.details, c.details);
        }
    }
}

// The counterpart to the refusals, sitting right on their borders: a name of exactly 50 passes,
// and one empty name cell is fine as long as another row has text. The count covers data rows, so
// blank lines add nothing and a quoted line break does not split its row.
TEST(CsvImportValidation, AcceptsNamesAsWrittenAndCountsRows)
{
    TestProject p;
    // The eleven required columns in reverse order, with an unknown one in front, which must be
    // ignored rather than refused.
    const QByteArray reordered =
        "extra,video_prompt,year,country,location,time_of_day,colour_scheme_image,image_prompt,"
        "description,section,shot_name,order_number\n";
    // Fifty copies of U+00E9 take 100 bytes in UTF-8, so this case fails if the limit is ever
    // applied to bytes instead of characters.
    const struct
    {
        const char* label;
        QByteArray bytes;
        int count;
    } cases[] = {
        {"exactly 50", HEADER + row(QByteArray(50, 'n')), 1},
        {"50 non-ASCII code points", HEADER + row(QString(50, QChar(0x00E9)).toUtf8()), 1},
        {"names of digits", HEADER + row("12") + row("007"), 2},
        {"empty name cell counts", HEADER + row("") + row("a"), 2},
        {"header only", HEADER, 0},
        {"blank lines skipped", HEADER + "\n" + row("a") + "\n\n", 1},
        {"other order and extra columns", reordered + "x,v,2024,UK,l,t,c,i,d,s,name,1\n", 1},
        {"quoted commas and line breaks", HEADER + "1,\"a, \"\"b\"\"\",s,\"two\nlines\",i,c,t,l,c,y,v\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = shots::validate_csv_for_import(write_csv(p, c.bytes));
        EXPECT_TRUE(result.valid) << result.error.toStdString();
        EXPECT_EQ(result.shot_count, c.count);
    }
}

// The ten shots take ids 1 to 10 and the archived one id 11, so the queries select the new rows
// with shot_id > 11. Numbering goes on from 10, giving 11, 12 and 13: the archived 999990 is left
// out of the maximum, and the 99 written in the file is ignored.
TEST(CsvImport, AppendsShotsAfterExistingOrdersWithTakesFoldersAndMapping)
{
    TestProject p;
    for (int i = 1; i <= 10; ++i) {
        p.add_shot(QString("s%1").arg(i), i);
    }
    p.add_shot("archived", 999990);
    // Two rows share a name on purpose, since names need not be unique. The middle row leaves
    // section and year empty, and those cells must be stored as NULL.
    const QString csv = write_csv(p, HEADER + row("007", "2024") + "99,same,,d,i,c,t,l,c,,v\n" + row("same", "1999"));
    const auto result = shots::import_shots_from_csv(p.path(), p.db(), csv);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.imported_count, 3);
    EXPECT_EQ(result.imported_shots, QStringList({"007", "same", "same"}));
    EXPECT_EQ(p.column("SELECT shot_name || '|' || order_number || '|' || IFNULL(year, 'NULL') || '|' || "
                       "IFNULL(section, 'NULL') FROM shots WHERE shot_id > 11 ORDER BY shot_id"),
              QStringList({"007|11|2024|Intro", "same|12|NULL|NULL", "same|13|1999|Intro"}));
    // The year is kept as text even when it looks like a number.
    EXPECT_EQ(p.text("SELECT typeof(year) FROM shots WHERE shot_name = '007'"), "text");
    EXPECT_EQ(p.count("SELECT order_number FROM shots WHERE shot_name = 'archived'"), 999990);
    // All rows of one import carry the same creation time, so it must be taken once and not per
    // row.
    EXPECT_EQ(p.count("SELECT COUNT(DISTINCT created_date) FROM shots WHERE shot_id > 11"), 1);
    const qint64 id = p.count("SELECT shot_id FROM shots WHERE shot_name = '007'");
    // Each shot gets three takes, in this order. The workflow take has a PNG path with the same
    // base name as the MP4, and none of them starts out starred.
    EXPECT_EQ(p.column(QString("SELECT take_type || '|' || file_path || '|' || starred FROM takes WHERE shot_id = %1 "
                               "ORDER BY rowid")
                           .arg(id)),
              QStringList({QString("base_image|media/%1/base_01.png|0").arg(id),
                           QString("final_video|media/%1/video_01.mp4|0").arg(id),
                           QString("video_workflow|media/%1/video_01.png|0").arg(id)}));
    EXPECT_EQ(p.text(QString("SELECT take_id FROM takes WHERE shot_id = %1 AND take_type = 'final_video'").arg(id)),
              core::make_take_id(id, "final_video", "video_01"));
    EXPECT_TRUE(p.exists(QString("media/%1/video_01.png").arg(id)));
    const auto mapping = core::read_json_file(p.file("data/shot_name_mapping.json"));
    ASSERT_TRUE(mapping.ok());
    // Entries are keyed by the shot id as a string. Keyed by name, the two shots called "same"
    // would collapse into one and leave two entries instead of three.
    EXPECT_EQ(mapping.value["mapping"].size(), 3u);
    EXPECT_EQ(mapping.value["mapping"][std::to_string(id)]["folder_path"], QString("media/%1").arg(id).toStdString());
}

// Import accepts a file with just two columns, although the validator would refuse it; the column
// check belongs to validation.
TEST(CsvImport, AbsentOptionalColumnIsEmptyTextAndHeaderOnlyImportsNothing)
{
    TestProject p;
    auto result = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, "shot_name,section\nonly,S\n"));
    ASSERT_TRUE(result.success);
    // A column that is absent gives an empty string, unlike an empty cell in a present column,
    // which gives NULL. The query tells them apart: joining NULL with || yields NULL, so "[]1" can
    // only come from empty text.
    EXPECT_EQ(p.text("SELECT '[' || year || ']' || order_number FROM shots"), "[]1");
    result = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.imported_count, 0);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
}

// The existing shot has id 1, so rows a to e would get 2 to 6. The import fails at row c after a
// and b have had their turn, so whatever was made for ids 2 and 3 has to be taken back on disk as
// well as in the database.
TEST(CsvImport, FailedImportLeavesDiskDatabaseAndMappingAsBefore)
{
    TestProject p;
    p.add_shot("existing", 1);
    p.write("data/shot_name_mapping.json", "{\"version\": \"1.0\", \"mapping\": {}}");
    const QByteArray mapping_before = p.read("data/shot_name_mapping.json");
    const QStringList media_before = p.media_tree();
    // The third row's shot id is 4; a file where its folder would go makes the import fail there.
    p.write("media/4", "not a folder");
    // Taken after the blocking file is in place, because that file must survive the failed import
    // too.
    const QStringList media_with_blocker = p.media_tree();
    const QString csv = write_csv(p, HEADER + row("a") + row("b") + row("c") + row("d") + row("e"));
    const auto result = shots::import_shots_from_csv(p.path(), p.db(), csv);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 0);
    EXPECT_EQ(p.media_tree(), media_with_blocker);
    // Compared as raw bytes, so even rewriting the mapping with equal content in another format
    // would fail.
    EXPECT_EQ(p.read("data/shot_name_mapping.json"), mapping_before);
    EXPECT_TRUE(p.log().contains("] [ERROR] CSV Import Failed: "));
    // The discarded ids are handed out again.
    QFile::remove(p.file("media/4"));
    ASSERT_TRUE(shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER + row("z"))).success);
    EXPECT_EQ(p.count("SELECT shot_id FROM shots WHERE shot_name = 'z'"), 2);
    Q_UNUSED(media_before)
}

// Covers three causes that end an import early: a file that cannot be parsed, a database locked by
// someone else, and a database that does not exist.
TEST(CsvImport, RefusedFilesAndLockedProjectsChangeNothing)
{
    TestProject p;
    const QString bad = write_csv(p, HEADER + "1,\"open\n");
    EXPECT_FALSE(shots::import_shots_from_csv(p.path(), p.db(), bad).success);
    p.lock_elsewhere();
    const auto locked = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER + row("a")));
    EXPECT_FALSE(locked.success);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 0);
    EXPECT_EQ(p.media_tree().size(), 3);
    TestProject no_db;
    QFile::remove(no_db.db());
    EXPECT_FALSE(shots::import_shots_from_csv(no_db.path(), no_db.db(), write_csv(no_db, HEADER + row("a"))).success);
    // SQLite creates a missing database file when it opens one in its default mode. The import
    // must not do so, or a wrong path would leave an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(no_db.db()));
}

// More rows than SQLite's old limit of 999 bound values and any batch of a thousand: every row,
// its three takes and its mapping entry arrive. The cost of a 10,000-row import is measured by
// bench/bulk_ops_bench (BM_ImportCsv10000), outside the suite.
TEST(CsvImport, ALargeFileIsImportedWhole)
{
    TestProject p;
    constexpr int ROWS = 1500;
    QByteArray bytes = HEADER;
    for (int i = 0; i < ROWS; ++i) {
        bytes += row("shot_" + QByteArray::number(i));
    }
    const QString csv = write_csv(p, bytes);
    ASSERT_TRUE(shots::validate_csv_for_import(csv).valid);
    const auto result = shots::import_shots_from_csv(p.path(), p.db(), csv);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.imported_count, ROWS);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 3 * ROWS);
    // Numbering in a project without shots starts at 1, so the highest order number equals the row
    // count, 1500.
    EXPECT_EQ(p.count("SELECT MAX(order_number) FROM shots"), ROWS);
    const auto mapping = core::read_json_file(p.file("data/shot_name_mapping.json"));
    EXPECT_EQ(mapping.value["mapping"].size(), size_t(ROWS));
}

// Runs the steps on one project in sequence, so later steps rely on earlier ones: the two shots
// imported first are still the total after the cancelled run, and the lock comes last because it
// would block the other steps.
TEST(CsvImport, ButtonFlowConfirmsImportsAndReportsInOrder)
{
    TestProject p;
    QWidget page;
    // The angle brackets show where escaping applies: the confirmation box is HTML and shows them
    // escaped, while the log line keeps the name as it is.
    const QString csv = write_csv(p, HEADER + row("a") + row("b"), "my<file>.csv");
    Events events;
    {
        // A new recorder in its own scope for each step keeps the request numbers starting at 0
        // and the scripted answers from leaking into the next step.
        DialogRecorder rec;
        rec.answer_path(csv);
        rec.answer_click("Import");
        shots::import_csv(&page, p.path(), p.db(), events.hooks());
        ASSERT_EQ(rec.count(), 3u);
        EXPECT_EQ(rec.requests()[0].title, "Select CSV File to Import");
        EXPECT_EQ(rec.requests()[0].filter, "CSV Files (*.csv);;All Files (*)");
        EXPECT_EQ(rec.requests()[1].title, "Confirm Import");
        EXPECT_TRUE(rec.requests()[1].text.contains("<b>File:</b> my&lt;file&gt;.csv</div>"));
        EXPECT_TRUE(rec.requests()[1].text.contains("<b>Shots to Import:</b> 2</div>"));
        EXPECT_EQ(rec.requests()[2].title, "Import Complete");
        EXPECT_EQ(rec.requests()[2].text, "Successfully imported 2 shots!");
        // The reload comes before the success reports, so the page already shows the new shots
        // when the user reads the message.
        EXPECT_EQ(events.lines, QStringList({"event:processing|📤 Importing shots from CSV...",
                                             "log:INFO|Starting CSV import: my<file>.csv", "reload",
                                             "log:SUCCESS|Successfully imported 2 shots from CSV: my<file>.csv",
                                             "event:success|✅ Successfully imported 2 shots from CSV"}));
    }
    events.lines.clear();
    {
        DialogRecorder rec;
        rec.answer_click("Cancel");
        // Enters after the file choice, so no path has to be scripted and the confirmation is the
        // first dialog.
        shots::process_csv_import(&page, p.path(), p.db(), csv, events.hooks());
        EXPECT_EQ(events.lines, QStringList({"event:info|❌ CSV import cancelled by user"}));
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 2);
    }
    events.lines.clear();
    {
        DialogRecorder rec;
        // Written under the default name, which leaves the good file untouched for the locked step
        // at the end.
        shots::process_csv_import(&page, p.path(), p.db(), write_csv(p, "shot_name\na\n"), events.hooks());
        // The error and its details come as two separate boxes. A refused file reaches no callback
        // at all, so the event list stays empty.
        ASSERT_EQ(rec.count(), 2u);
        EXPECT_EQ(rec.requests()[0].title, "Validation Failed");
        EXPECT_EQ(rec.requests()[0].text, "CSV Validation Failed: Missing required columns");
        EXPECT_EQ(rec.requests()[1].title, "Validation Details");
        EXPECT_TRUE(events.lines.isEmpty());
    }
    {
        DialogRecorder rec;
        shots::import_csv(&page, p.path(), p.db(), events.hooks()); // the file dialog is cancelled
        EXPECT_EQ(rec.count(), 1u);
        EXPECT_TRUE(events.lines.isEmpty());
    }
    {
        // Validation reads just the CSV, so the confirmation still appears and the lock is noticed
        // only once the import itself starts. No reload may follow, as nothing has changed.
        p.lock_elsewhere();
        DialogRecorder rec;
        rec.answer_click("Import");
        shots::process_csv_import(&page, p.path(), p.db(), csv, events.hooks());
        EXPECT_EQ(rec.last().title, "Import Failed");
        EXPECT_TRUE(rec.last().text.startsWith("Error importing shots: "));
        EXPECT_FALSE(events.lines.contains("reload"));
        EXPECT_TRUE(events.lines.last().startsWith("event:error|❌ Error importing shots: "));
    }
}

// Sends one file for each kind of refusal through the flow behind the button. Refusal must come
// before anything is written: even the project log stays as it was, whereas an import that fails
// later does log an error.
TEST(CsvImport, RefusedFilesThroughTheButtonChangeNothing)
{
    TestProject p;
    p.add_shot("existing", 1);
    const QStringList media_before = p.media_tree();
    const QString log_before = p.log();
    QWidget page;
    Events events;
    const QByteArray bad_files[] = {
        QByteArray(HEADER).replace("year", "yaer") + row("a"),
        "\xEF\xBB\xBF\xEF\xBB\xBF" + HEADER + row("a"),
        HEADER + row(QByteArray(51, 'x')),
        HEADER + row("  "),
        HEADER + "1,\"never closed\n",
        HEADER + row("\xff\xfe"),
        QByteArray(),
        HEADER + row("a") + "1,b,s,d,i,c,t,l,c,y,v,one too many\n",
    };
    for (const QByteArray& bytes : bad_files) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        DialogRecorder rec;
        shots::process_csv_import(&page, p.path(), p.db(), write_csv(p, bytes), events.hooks());
        // At least one rather than an exact number, because some refusals add a details box and
        // others do not.
        ASSERT_GE(rec.count(), 1u);
        EXPECT_EQ(rec.requests()[0].title, "Validation Failed");
        EXPECT_TRUE(rec.requests()[0].text.startsWith("CSV Validation Failed: "));
    }
    EXPECT_TRUE(events.lines.isEmpty());
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
    EXPECT_EQ(p.media_tree(), media_before);
    EXPECT_FALSE(p.exists("data/shot_name_mapping.json"));
    EXPECT_EQ(p.log(), log_before);
}

// The zone is set nine hours ahead of UTC, so a stamp in local time would read 23:25:07 instead of
// 14:25:07. The last argument of the fixed time is in microseconds, hence 120 becomes .000120.
TEST(CsvImport, TimeStampsAreUtcWhateverTheMachineZone)
{
    // Null means the variable was not set at all, which is why it is removed afterwards instead of
    // being set to an empty value.
    const QByteArray old_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    // The C library may keep the zone it read earlier, so tzset is needed after each change of TZ,
    // including the one that restores it.
    tzset();
    core::clock::set_fixed_now(core::clock::from_utc(2024, 3, 15, 14, 25, 7, 120));
    TestProject p;
    const auto result = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER + row("a")));
    // Clock and zone are put back before the first assertion, since a failing ASSERT leaves the
    // test at once and would pass the fixed time on to the tests after it.
    core::clock::set_fixed_now(std::nullopt);
    if (old_tz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", old_tz);
    }
    tzset();
    ASSERT_TRUE(result.success);
    EXPECT_EQ(p.text("SELECT created_date FROM shots"), "2024-03-15T14:25:07.000120Z");
    EXPECT_EQ(p.text("SELECT DISTINCT created_date FROM takes"), "2024-03-15T14:25:07.000120Z");
}

// Row a succeeds on disk as shot 1 before row b meets the link at shot 2, so the test checks two
// things: nothing is written through the link, and the folder of shot 1 is removed again.
TEST(CsvImport, LinkedMediaFolderOrPlaceholderFailsTheImportWithoutWritingOutside)
{
    for (const bool link_folder : {true, false}) {
        SCOPED_TRACE(link_folder ? "media/<id> is a link" : "a placeholder is a link");
        TestProject p;
        QTemporaryDir outside;
        const QString target = outside.filePath("precious.png");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
            // Ageing the file by ten days makes a rewrite visible even if it stores the same
            // content or happens within the resolution of the file system's clock.
            const QDateTime old_time = QDateTime::currentDateTime().addDays(-10);
            ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        // Read back from the disk instead of reusing old_time, because the file system may have
        // rounded the value.
        const QDateTime time_before = QFileInfo(target).lastModified();
        // A fresh project hands out shot ids 1 and 2 to the two rows.
        if (link_folder) {
            ASSERT_TRUE(QFile::link(outside.path(), p.file("media/2")));
        } else {
            p.mkdir("media/2");
            ASSERT_TRUE(QFile::link(target, p.file("media/2/base_01.png")));
        }
        const auto result = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER + row("a") + row("b")));
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.contains("a symbolic link stands in its place")) << result.error.toStdString();
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 0);
        EXPECT_FALSE(p.exists("media/1"));
        // With the folder linked, placeholders written through it would show up here as additional
        // files.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList({"precious.png"}));
        EXPECT_EQ(QFileInfo(target).lastModified(), time_before);
    }
}

// Only a click on Import may start the import; any other way out of the box must count as a cancel
// and be reported the same way.
TEST(CsvImport, ConfirmationClosedWithoutAButtonCancelsLikeCancel)
{
    TestProject p;
    QWidget page;
    Events events;
    DialogRecorder rec; // no scripted answer: the box closes as Escape or its close button would
    shots::process_csv_import(&page, p.path(), p.db(), write_csv(p, HEADER + row("a")), events.hooks());
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Confirm Import");
    EXPECT_EQ(events.lines, QStringList({"event:info|❌ CSV import cancelled by user"}));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 0);
}

// The mark must be dropped before the header is compared, and CR LF has to end a row without
// leaving a CR in the last column.
TEST(CsvImport, ReadsASpreadsheetCsvWithByteOrderMarkCrlfAndQuotedCells)
{
    // What a spreadsheet writes for "CSV UTF-8": a byte-order mark, CR LF line ends, and quotes
    // around cells that hold a comma or a line break.
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "order_number,shot_name,section,description,image_prompt,colour_scheme_image,"
                             "time_of_day,location,country,year,video_prompt\r\n"
                             "1,\xE6\x9D\xB1\xE4\xBA\xAC,Act 1,\"rain, neon\",p,c,night,l,JP,2024,v\r\n"
                             "2,Caf\xC3\xA9,Act 1,\"two\r\nlines\",p,c,day,l,FR,2025,v\r\n";
    TestProject p;
    const QString csv = write_csv(p, bytes);
    // Validation and import each read the file, so both are run on the same bytes to show that
    // they agree on it.
    const auto validation = shots::validate_csv_for_import(csv);
    EXPECT_TRUE(validation.valid) << validation.error.toStdString();
    EXPECT_EQ(validation.shot_count, 2);
    const auto result = shots::import_shots_from_csv(p.path(), p.db(), csv);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.imported_shots,
              QStringList({QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC"), QString::fromUtf8("Caf\xC3\xA9")}));
    EXPECT_EQ(p.column("SELECT order_number || '|' || description || '|' || country FROM shots ORDER BY shot_id"),
              QStringList({"1|rain, neon|JP", "2|two\r\nlines|FR"})); // a quoted line break as written
}

// The first new number is the highest existing one plus 1, with 999990 and above left out. For -5
// and -3 that is -2, then -1; a maximum that starts from 0 would wrongly give 1. When nothing
// remains below the bound, numbering begins at 1.
TEST(CsvImport, NumbersAfterTheHighestOrderNumberEvenWhenItIsNegative)
{
    const struct
    {
        const char* label;
        std::vector<qint64> existing;
        qint64 first;
    } cases[] = {
        {"negative numbers", {-5, -3}, -2},
        {"zero", {-4, 0}, 1},
        {"only at or above the bound", {999990, 1000000}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestProject p;
        for (size_t i = 0; i < c.existing.size(); ++i) {
            p.add_shot(QString("old%1").arg(i), c.existing[i]);
        }
        const auto result = shots::import_shots_from_csv(p.path(), p.db(), write_csv(p, HEADER + row("a") + row("b")));
        ASSERT_TRUE(result.success) << result.error.toStdString();
        EXPECT_EQ(p.column("SELECT order_number FROM shots WHERE shot_name IN ('a', 'b') ORDER BY shot_id"),
                  QStringList({QString::number(c.first), QString::number(c.first + 1)}));
    }
}
