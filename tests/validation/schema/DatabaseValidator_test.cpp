/*
 * These tests pin down the schema check of a project database, mostly by building a valid project,
 * changing it with SQL and comparing the findings. The checks run in a fixed order: tables, meta
 * keys, shots columns, takes columns, the pairing of videos with workflow images, and assets
 * columns. Errors, warnings and information are separate ordered lists, so many tests compare
 * whole lists or fixed positions. A new check or a changed order therefore shifts the expected
 * values here.
 */
#include "validation/schema/DatabaseValidator.h"

#include "tests/validation/validation_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using validation::DatabaseValidator;
using validation::ValidationResult;

namespace
{

// Builds a new validator for each call, so no finding carries over, and a database changed between
// two calls is read afresh.
ValidationResult validate(const QString& db)
{
    return DatabaseValidator(db).validate_schema();
}

// Keeps the order and any duplicates of the matching lines, so a comparison of the result also
// checks sequence and count. The prefix is case-sensitive.
QStringList starting_with(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

} // namespace

TEST(DatabaseSchema, ABuiltProjectPassesAndEachBreakFailsWithItsOwnFinding)
{
    // Each case expects the complete error and warning lists, so an unplanned extra finding fails
    // it as surely as a missing one.
    struct Case
    {
        const char* name;
        const char* sql; // nullptr: the project as built
        QStringList errors;
        QStringList warnings;
    };
    // This is the order in which the message lists the required columns. It is the validator's own
    // order and does not come from the database under test.
    const QString expected_shots =
        QStringLiteral("shot_id, order_number, shot_name, section, description, image_prompt, colour_scheme_image, "
                       "time_of_day, location, country, year, video_prompt, created_date");
    // A table or column fault gives a headline and two indented lines, each a separate entry in
    // the list, while a meta fault gives one entry. The last two cases break a pair from either
    // side: removing the image of shot 1 leaves a video alone, which is an error, but removing the
    // video of shot 2 leaves an image alone, which is only a warning.
    const std::vector<Case> cases = {
        {"built project", nullptr, {}, {}},
        {"extra table",
         "CREATE TABLE notes (id INTEGER)",
         {"Unexpected table found: notes (project must match current schema exactly)",
          "   Table 'notes' should be removed to match current schema",
          "   Current schema expects only: shots, takes, assets, deleted_shots, meta"},
         {}},
        {"missing table",
         "DROP TABLE deleted_shots",
         {"Missing required table: deleted_shots", "   Required table 'deleted_shots' is missing from the database",
          "   This project does not match the current schema"},
         {}},
        {"missing column",
         "ALTER TABLE shots DROP COLUMN year",
         {"Missing required column in shots table: year", "   Column 'year' is missing from shots table",
          "   Current schema requires these columns: " + expected_shots},
         {}},
        {"extra column",
         "ALTER TABLE takes ADD COLUMN note TEXT",
         {"Unexpected column in takes table: note (project must match current schema exactly)",
          "   Column 'note' should be removed from takes table",
          "   Current schema expects only: take_id, shot_id, file_path, created_date, starred, take_type"},
         {}},
        {"missing meta key",
         "DELETE FROM meta WHERE key = 'comfyui_URL'",
         {"Missing required meta key: comfyui_URL"},
         {}},
        {"invalid version",
         "UPDATE meta SET value = '2' WHERE key = 'schema_version'",
         {"Invalid schema_version: '2' (expected '1')"},
         {}},
        {"video without workflow image",
         "DELETE FROM takes WHERE take_type = 'video_workflow' AND shot_id = 1",
         {"Found 1 final_video(s) without matching video_workflow entries in the takes table",
          "    - Shot 1: media/1/video_01.mp4 (missing video_workflow entry in takes table)"},
         {}},
        {"workflow image without video (a warning)",
         "DELETE FROM takes WHERE take_type = 'final_video' AND shot_id = 2",
         {},
         {"Found 1 video_workflow(s) without matching final_video entries",
          "    - Shot 2: media/2/video_01.png (orphaned workflow entry)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so that each case starts from a valid project and shows the effect
        // of its own SQL alone.
        const BuiltProject built;
        if (c.sql) {
            built.sql(c.sql);
        }
        const ValidationResult result = validate(built.db());
        // Only the errors decide this. The case with an orphaned workflow image has two warning
        // lines and must still pass.
        EXPECT_EQ(result.passed, c.errors.isEmpty());
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

TEST(DatabaseSchema, ABuiltProjectListsWhatItFoundInCheckOrder)
{
    const BuiltProject built;
    const ValidationResult result = validate(built.db());
    ASSERT_TRUE(result.passed);
    // Meta and column lines also begin with "Found ", so the cut to six keeps just the table
    // lines, which come first.
    const QStringList tables = starting_with(result.info, QStringLiteral("Found ")).mid(0, 6);
    EXPECT_EQ(tables, (QStringList{"Found expected table: shots",
                                   "Found system table: sqlite_sequence (automatically created by SQLite)",
                                   "Found expected table: takes", "Found expected table: assets",
                                   "Found expected table: meta", "Found expected table: deleted_shots"}));
    EXPECT_EQ(starting_with(result.info, QStringLiteral("Found meta key: ")),
              (QStringList{"Found meta key: schema_version = 1", "Found meta key: app_version = 1.0",
                           "Found meta key: comfyui_output_path = C:/ComfyUI/output",
                           "Found meta key: comfyui_URL = http://127.0.0.1:8188/",
                           "Found meta key: project_info = Add detailed project information here..."}));
    // 6 tables, 5 meta keys, 13 shots columns, 6 takes columns, the pairing line, 6 assets columns.
    ASSERT_EQ(result.info.size(), 6 + 5 + 13 + 6 + 1 + 6);
    // The positions are running totals: 6 tables and 5 meta keys put the first shots column at 11,
    // 13 more put the first takes column at 24, and 6 more put the pairing line at 30. Assets
    // follow at 31.
    EXPECT_EQ(result.info.at(11), QStringLiteral("Found expected column: shots.shot_id"));
    EXPECT_EQ(result.info.at(24), QStringLiteral("Found expected column: takes.take_id"));
    EXPECT_EQ(result.info.at(30),
              QStringLiteral("\u2705 All final_video entries have matching video_workflow entries"));
    EXPECT_EQ(result.info.at(31), QStringLiteral("Found expected column: assets.id_key"));
}

TEST(DatabaseSchema, WhatIsAtThePathDecidesWhetherTheChecksRun)
{
    const testing_support::TempProject dir;
    const QString missing = dir.file(QStringLiteral("data/shots.db"));
    ValidationResult result = validate(missing);
    EXPECT_FALSE(result.passed);
    // A missing file ends the validation at once, so these three lines are the whole result and
    // none of the table checks adds to them.
    EXPECT_EQ(result.errors, (QStringList{"Database file not found: " + missing,
                                          "   This project is missing the required shots.db file",
                                          "   \u2192 Expected location: data/shots.db"}));
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.info.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing)) << "a read never creates a database";

    dir.mkdir(QStringLiteral("folder.db"));
    // A folder passes the existence test, but SQLite cannot open it as a database. The failure
    // therefore comes from opening, as a single error, and none of the checks runs.
    result = validate(dir.file(QStringLiteral("folder.db")));
    EXPECT_FALSE(result.passed);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.at(0).startsWith(QStringLiteral("Error accessing database: ")));

    // Not a database: each of the first three checks fails on its own statement and passed stays true.
    dir.write(QStringLiteral("text.db"), QByteArray("this is plain text, not a database at all").repeated(40));
    // SQLite reads the file's header only when the first statement needs it, so opening succeeds
    // and the failure shows up in the checks themselves. Three errors appear and not more because
    // the takes, pairing and assets checks depend on the shots check getting through.
    result = validate(dir.file(QStringLiteral("text.db")));
    EXPECT_TRUE(result.passed);
    ASSERT_EQ(result.errors.size(), 3);
    EXPECT_EQ(result.errors.at(0), QStringLiteral("Error checking tables: file is not a database"));
    EXPECT_EQ(result.errors.at(1), QStringLiteral("Error checking meta table: file is not a database"));
    EXPECT_EQ(result.errors.at(2), QStringLiteral("Error checking shots table: file is not a database"));
    EXPECT_TRUE(result.info.isEmpty());

    // An empty file is an empty database.
    dir.write(QStringLiteral("empty.db"), QByteArray());
    result = validate(dir.file(QStringLiteral("empty.db")));
    EXPECT_FALSE(result.passed);
    // Five missing tables give three lines each, which makes 15, and the meta and shots checks add
    // one line each for their missing table.
    ASSERT_EQ(result.errors.size(), 17);
    QStringList missing_tables;
    // Every third entry is a headline, at 0, 3, 6, 9 and 12, and the two entries after it are its
    // explanation.
    for (int i = 0; i < 15; i += 3) {
        missing_tables.append(result.errors.at(i));
    }
    // Missing tables are reported in the order of the expected list. Found tables, by contrast,
    // are reported in the order the database returns them.
    EXPECT_EQ(missing_tables, (QStringList{"Missing required table: shots", "Missing required table: takes",
                                           "Missing required table: assets", "Missing required table: deleted_shots",
                                           "Missing required table: meta"}));
    EXPECT_EQ(result.errors.at(15), QStringLiteral("Meta table not found (required for v1.0)"));
    EXPECT_EQ(result.errors.at(16), QStringLiteral("Shots table not found (required for v1.0)"));
    EXPECT_TRUE(result.info.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("empty.db")), QByteArray()) << "the validator only reads";
}

TEST(DatabaseSchema, NamesAreComparedExactlyAndAMissingTableSkipsOnlyWhatNeedsIt)
{
    {
        SCOPED_TRACE("shots in other letter case");
        const BuiltProject built;
        // SQLite ignores letter case in table names and would refuse a direct rename to Shots
        // because that name is already taken. The detour through another name gets round this.
        built.sql("ALTER TABLE shots RENAME TO renamed; ALTER TABLE renamed RENAME TO Shots");
        const ValidationResult result = validate(built.db());
        EXPECT_TRUE(result.errors.contains(QStringLiteral("Missing required table: shots")));
        EXPECT_TRUE(result.errors.contains(
            QStringLiteral("Unexpected table found: Shots (project must match current schema exactly)")));
        // The lookup of the shots table is exact as well, so Shots does not count. Being the last
        // error shows that nothing after this check ran.
        EXPECT_EQ(result.errors.last(), QStringLiteral("Shots table not found (required for v1.0)"));
        EXPECT_TRUE(starting_with(result.info, QStringLiteral("Found expected column: takes.")).isEmpty())
            << "without shots, the takes, pairing and assets checks do not run";
    }
    {
        SCOPED_TRACE("no takes table");
        const BuiltProject built;
        built.sql("DROP TABLE takes");
        const ValidationResult result = validate(built.db());
        // Takes everything from the takes error to the end, so the size check below also proves
        // that the assets check added no error.
        const QStringList tail =
            result.errors.mid(result.errors.indexOf(QStringLiteral("Takes table not found (required for v1.0)")));
        ASSERT_EQ(tail.size(), 2);
        // A missing takes table does not stop the pairing check. It runs its query, records the
        // failure as an error and lets the assets check follow, which finds all six columns.
        EXPECT_EQ(tail.at(1), QStringLiteral("Error checking video workflow consistency: no such table: takes"));
        EXPECT_EQ(starting_with(result.info, QStringLiteral("Found expected column: assets.")).size(), 6);
    }
    {
        SCOPED_TRACE("a column in other letter case");
        const BuiltProject built;
        // Unlike a table, a column can be renamed directly to the same name in another case. The
        // one change gives two findings, since the expected name is gone and an unknown one is
        // there.
        built.sql("ALTER TABLE assets RENAME COLUMN starred TO Starred");
        const ValidationResult result = validate(built.db());
        EXPECT_EQ(starting_with(result.errors, QStringLiteral("Missing required column")),
                  QStringList{"Missing required column in assets table: starred"});
        EXPECT_EQ(
            starting_with(result.errors, QStringLiteral("Unexpected column")),
            QStringList{"Unexpected column in assets table: Starred (project must match current schema exactly)"});
        // An unexpected column is recorded twice, once as an error and once among the information
        // lines.
        EXPECT_TRUE(result.info.contains(QStringLiteral("Found unexpected column: assets.Starred")));
    }
    {
        SCOPED_TRACE("two missing columns, grouped per column in the expected order");
        const BuiltProject built;
        // The columns are dropped in the reverse of their expected order, so the comparison below
        // would fail if errors followed the order of the changes.
        built.sql("ALTER TABLE takes DROP COLUMN created_date");
        built.sql("ALTER TABLE takes DROP COLUMN file_path");
        const ValidationResult result = validate(built.db());
        EXPECT_EQ(starting_with(result.errors, QStringLiteral("Missing required column")),
                  (QStringList{"Missing required column in takes table: file_path",
                               "Missing required column in takes table: created_date"}));
        // The pairing findings quote each take's file path, so without that column the check fails
        // with an error of its own. It is the last error because the assets table is intact.
        EXPECT_TRUE(result.errors.last().startsWith(QStringLiteral("Error checking video workflow consistency: ")));
    }
}

TEST(DatabaseSchema, MetaValuesAreComparedAsStoredText)
{
    struct Case
    {
        const char* name;
        const char* sql;
        QStringList errors;
        QString schema_info; // the schema_version information line, empty when none
    };
    // Values are neither trimmed nor read as numbers: ' 1' differs from '1', and '1.00' from
    // '1.0'. A NULL is shown as None. The information line repeats the stored value even when it
    // is rejected, so the leading blank appears there as two blanks after the equals sign.
    const std::vector<Case> cases = {
        {"leading blank",
         "UPDATE meta SET value = ' 1' WHERE key = 'schema_version'",
         {"Invalid schema_version: ' 1' (expected '1')"},
         "Found meta key: schema_version =  1"},
        {"null version",
         "UPDATE meta SET value = NULL WHERE key = 'schema_version'",
         {"Invalid schema_version: 'None' (expected '1')"},
         "Found meta key: schema_version = None"},
        {"both versions, schema_version first",
         "UPDATE meta SET value = '0' WHERE key = 'schema_version'; UPDATE meta SET value = '1.00' WHERE key = "
         "'app_version'",
         {"Invalid schema_version: '0' (expected '1')", "Invalid app_version: '1.00' (expected '1.0')"},
         "Found meta key: schema_version = 0"},
        {"empty project_info passes",
         "UPDATE meta SET value = '' WHERE key = 'project_info'",
         {},
         "Found meta key: schema_version = 1"},
        {"empty meta table",
         "DELETE FROM meta",
         {"Missing required meta key: schema_version", "Missing required meta key: app_version",
          "Missing required meta key: comfyui_output_path", "Missing required meta key: comfyui_URL",
          "Missing required meta key: project_info"},
         {}},
        {"no meta table",
         "DROP TABLE meta",
         {"Missing required table: meta", "   Required table 'meta' is missing from the database",
          "   This project does not match the current schema", "Meta table not found (required for v1.0)"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltProject built;
        built.sql(c.sql);
        const ValidationResult result = validate(built.db());
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.passed, c.errors.isEmpty());
        const QStringList schema_lines = starting_with(result.info, QStringLiteral("Found meta key: schema_version"));
        // An empty schema_info stands for no line at all. Comparing whole lists also catches a
        // line that is printed twice.
        EXPECT_EQ(schema_lines, c.schema_info.isEmpty() ? QStringList() : QStringList{c.schema_info});
    }
    const BuiltProject built;
    built.sql("UPDATE meta SET value = '' WHERE key = 'project_info'");
    // An empty value still counts as a present key, and its line ends with the blank after the
    // equals sign.
    EXPECT_TRUE(validate(built.db()).info.contains(QStringLiteral("Found meta key: project_info = ")));

    const BuiltProject no_value;
    // The new table has the right name, so the table check accepts it. Only the query for the
    // value column fails, and that is recorded as an error without clearing passed.
    no_value.sql("DROP TABLE meta; CREATE TABLE meta (key TEXT PRIMARY KEY)");
    const ValidationResult result = validate(no_value.db());
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.errors, QStringList{"Error checking meta table: no such column: value"});
}

TEST(DatabaseSchema, PairingListsFiveTakesAndCountsTheRest)
{
    // The two numbers say how many unmatched takes to insert on each side, and the strings hold
    // the lines that depend on them.
    struct Case
    {
        const char* name;
        int videos_without_image;
        int images_without_video;
        QString more_error;   // empty: no "... and" line among the errors
        QString more_warning; // the same for the warnings
        QString info;
    };
    // At most five takes are listed by name. Five need no further line, six give "1 more" and
    // seven give "2 more". The information line states the full number, and one combined line
    // covers both kinds.
    const std::vector<Case> cases = {
        {"five videos", 5, 0, {}, {}, "\u2139\uFE0F  Found 5 videos missing workflow entries"},
        {"six videos",
         6,
         0,
         "    ... and 1 more videos without workflow entries in takes table",
         {},
         "\u2139\uFE0F  Found 6 videos missing workflow entries"},
        {"seven images",
         0,
         7,
         {},
         "    ... and 2 more orphaned workflow entries",
         "\u2139\uFE0F  Found 7 orphaned workflow entries"},
        {"both", 1, 1, {}, {}, "\u2139\uFE0F  Found 1 videos missing workflows and 1 orphaned workflows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built with 0 so that the takes inserted below are the only ones the expected counts have
        // to allow for.
        const BuiltProject built(0);
        {
            // The inner block closes the statement and then the connection before the validator
            // opens the same file.
            SQLite::Database db(built.db().toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement insert(db,
                                     "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES (?, ?, ?, ?)");
            // Shared by all calls of the lambda, so the ids run t1, t2, t3 and so on without a
            // repeat.
            int n = 0;
            auto add = [&](int shot, const char* type, const QString& file) {
                insert.bind(1, "t" + std::to_string(++n));
                insert.bind(2, shot);
                insert.bind(3, type);
                insert.bind(4, file.toStdString());
                insert.exec();
                // A statement that has been run must be reset before new values can be bound to
                // it, and the next call of the lambda binds again.
                insert.reset();
            };
            for (int i = 1; i <= c.videos_without_image; ++i) {
                add(i, "final_video", QStringLiteral("media/%1/video_01.mp4").arg(i));
            }
            for (int i = 1; i <= c.images_without_video; ++i) {
                // Starting at 101 keeps the images away from the video shots. In the "both" case
                // the video is at shot 1 and the image at shot 101; at the same shot they would
                // form a pair and report nothing.
                add(100 + i, "video_workflow", QStringLiteral("media/%1/video_01.png").arg(100 + i));
            }
            // A paired shot with two videos and one image reports nothing.
            add(500, "final_video", QStringLiteral("media/500/video_01.mp4"));
            // Pairs are matched by shot and not by file name or number, so one image covers both
            // videos.
            add(500, "final_video", QStringLiteral("media/500/video_02.mp4"));
            add(500, "video_workflow", QStringLiteral("media/500/video_01.png"));
        }
        const ValidationResult result = validate(built.db());
        // One headline, up to five takes and perhaps the "more" line: six videos give 1 + 5 + 1 =
        // 7, five give 6, and one gives 2.
        const int error_lines = c.videos_without_image == 0
                                    ? 0
                                    : 1 + std::min(c.videos_without_image, 5) + (c.more_error.isEmpty() ? 0 : 1);
        EXPECT_EQ(result.errors.size(), error_lines);
        EXPECT_EQ(result.passed, c.videos_without_image == 0);
        if (!c.more_error.isEmpty()) {
            EXPECT_EQ(result.errors.last(), c.more_error);
        }
        if (!c.more_warning.isEmpty()) {
            // The headline, five listed images and the "more" line make 7.
            EXPECT_EQ(result.warnings.size(), 7);
            EXPECT_EQ(result.warnings.first(),
                      QStringLiteral("Found %1 video_workflow(s) without matching final_video entries")
                          .arg(c.images_without_video));
            EXPECT_EQ(result.warnings.last(), c.more_warning);
        }
        EXPECT_TRUE(result.info.contains(c.info));
    }
}

TEST(DatabaseSchema, AVideoTakeWithoutAShotIsAlwaysReported)
{
    const BuiltProject built(1);
    // Both takes have a NULL shot, and in SQL one NULL does not equal another, so the image cannot
    // serve as the video's partner. The built shot has its own complete pair and adds no error.
    built.sql(
        "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('x', NULL, 'final_video', 'loose.mp4'),"
        " ('y', NULL, 'video_workflow', 'loose.png')");
    const ValidationResult result = validate(built.db());
    EXPECT_FALSE(result.passed);
    // A NULL shot is printed as None, the same text that a NULL meta value gets.
    EXPECT_EQ(result.errors,
              (QStringList{"Found 1 final_video(s) without matching video_workflow entries in the takes table",
                           "    - Shot None: loose.mp4 (missing video_workflow entry in takes table)"}));
}
