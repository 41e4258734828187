/*
 * Exercises project database creation and backup against SQLite files in temporary folders. A test
 * usually runs init_project_db, finds the file through get_database_path, then inspects or changes
 * it with raw SQL, so schema, defaults and rows are judged from the file itself. Tests that need a
 * known time pin the clock around the call they check and release it right afterwards. Failures
 * are read from two signals together, the returned value and the captured console lines.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/store/project_db.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testing_support::rows;
using testing_support::scalar;

namespace
{

// Lists schema objects of one type, sorted by name so that the result can be compared with a fixed
// list. Indexes that SQLite makes by itself for primary keys are left out. The type is spliced
// into the SQL unescaped, so pass only a literal such as table or index.
QStringList names_of(const QString& db, const char* type)
{
    QStringList names;
    const std::string sql = std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                            "' AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name";
    for (const QStringList& r : rows(db, sql.c_str())) {
        names.append(r.front());
    }
    return names;
}

} // namespace

TEST(ProjectDatabase, CreatesFolderSchemaIndexesAndDefaultMetaRows)
{
    testing_support::TempProject dir;
    const QString project = dir.file("new/film");
    // The microseconds are there to show that they are dropped: created_at must read 09:15:02Z
    // with no fraction.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 9, 15, 2, 123456));
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::init_project_db(project));
    // The pinned time stays in force until it is cleared, so it is released before anything else
    // can read the clock.
    core::clock::set_fixed_now(std::nullopt);

    const QString db = core::get_database_path(project);
    EXPECT_EQ(db, project + "/data/shots.db");
    EXPECT_TRUE(core::check_database_exists(project));
    // SQLite adds sqlite_sequence on its own once a table uses AUTOINCREMENT, so its presence here
    // is part of the expected schema.
    EXPECT_EQ(names_of(db, "table"),
              QStringList({"assets", "deleted_shots", "meta", "shots", "sqlite_sequence", "takes"}));
    EXPECT_EQ(names_of(db, "index"),
              QStringList({"idx_deleted_shots_old_id", "idx_shots_order", "idx_shots_section", "idx_shots_shot_name",
                           "idx_takes_shot_id", "idx_takes_starred", "idx_takes_type"}));
    // Ordering by rowid shows the order in which the default rows were written, which the indexed
    // checks below rely on. The size is asserted first because a shorter result would make those
    // index accesses invalid.
    const auto meta = rows(db, "SELECT key, value FROM meta ORDER BY rowid");
    ASSERT_EQ(meta.size(), 6u);
    EXPECT_EQ(meta[0], QStringList({"schema_version", "1"}));
    EXPECT_EQ(meta[1], QStringList({"app_version", "1.0"}));
    EXPECT_EQ(meta[2], QStringList({"comfyui_output_path", "C:/ComfyUI/output"}));
    EXPECT_EQ(meta[3][0], "comfyui_URL");
    // Only the host and the closing slash are pinned; the port may change without breaking this
    // test.
    EXPECT_TRUE(meta[3][1].startsWith("http://127.0.0.1:") && meta[3][1].endsWith("/"));
    EXPECT_EQ(meta[4], QStringList({"project_info", "Add detailed project information here..."}));
    EXPECT_EQ(meta[5], QStringList({"created_at", "2025-03-04T09:15:02Z"}));

    // The cid column is the position in the table, so this list checks column order as well as
    // names. A column added in the middle fails here even if all the old ones remain.
    const QStringList shot_columns = [&] {
        QStringList c;
        for (const auto& r : rows(db, "SELECT name FROM pragma_table_info('shots') ORDER BY cid")) {
            c.append(r.front());
        }
        return c;
    }();
    EXPECT_EQ(shot_columns, QStringList({"shot_id", "order_number", "shot_name", "section", "description",
                                         "image_prompt", "colour_scheme_image", "time_of_day", "location", "country",
                                         "year", "video_prompt", "created_date"}));
    // The column name is quoted because NOTNULL is a keyword in SQLite.
    EXPECT_EQ(scalar(db, "SELECT \"notnull\" FROM pragma_table_info('deleted_shots') WHERE name = 'old_shot_id'"), "1");
    EXPECT_EQ(scalar(db, "SELECT dflt_value FROM pragma_table_info('takes') WHERE name = 'starred'"), "0");

    EXPECT_TRUE(cap.contains("Database initialized at: " + db));
    EXPECT_TRUE(cap.contains("Created_at timestamp set to: 2025-03-04T09:15:02Z"));
}

TEST(ProjectDatabase, CreatedDateDefaultIsUtcEvenInTokyo)
{
    // Tokyo is nine hours ahead of UTC, so a default written in local time would be off by 32400
    // seconds, far beyond the 5 allowed below.
    testing_support::ScopedTimeZone tokyo("Asia/Tokyo");
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    // The inserts leave created_date out, so the column default has to fill it. They go through
    // plain SQL, which means no store code can supply the value instead.
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('a')");
    testing_support::exec(db, "INSERT INTO takes (take_id, shot_id) VALUES ('t', 1)");
    testing_support::exec(db, "INSERT INTO assets (id_key) VALUES ('k')");
    testing_support::exec(db, "INSERT INTO deleted_shots (old_shot_id) VALUES (9)");
    // Taken after the inserts, so the stored times lie slightly in the past; the tolerance covers
    // the lost fraction of a second and a slow run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const char* table : {"shots", "takes", "assets", "deleted_shots"}) {
        SCOPED_TRACE(table);
        const QString text = scalar(db, (std::string("SELECT created_date FROM ") + table).c_str());
        // The shape is asserted before parsing, so a default in another format fails with its text
        // shown and not as a puzzling time difference.
        ASSERT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(text).hasMatch())
            << text.toStdString();
        // The trailing Z makes Qt read the text as UTC, so secsTo compares two instants and the
        // local zone plays no part.
        const QDateTime stored = QDateTime::fromString(text, Qt::ISODate);
        EXPECT_LE(std::abs(stored.secsTo(now)), 5) << text.toStdString();
    }
}

TEST(ProjectDatabase, SecondRunKeepsDataAndResetsDefaultRows)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('Intro')");
    // Three kinds of data are set up for the second run: a changed default row, which must go back
    // to its initial text, a meta key that init does not own, which must stay, and rows in other
    // tables, which must stay too.
    testing_support::exec(db, "UPDATE meta SET value = 'edited' WHERE key = 'project_info'");
    testing_support::exec(db, "INSERT INTO meta (key, value) VALUES ('author', 'Ann')");
    testing_support::exec(db, "INSERT INTO deleted_shots (old_shot_id) VALUES (3)");

    // A later fixed time makes the rewrite of created_at visible. The value records the latest
    // initialization, not the first one.
    core::clock::set_fixed_now(core::clock::from_utc(2030, 1, 2, 3, 4, 5));
    EXPECT_TRUE(core::init_project_db(dir.path()));
    core::clock::set_fixed_now(std::nullopt);
    EXPECT_EQ(scalar(db, "SELECT shot_name FROM shots"), "Intro");
    EXPECT_EQ(scalar(db, "SELECT value FROM meta WHERE key = 'project_info'"),
              "Add detailed project information here...");
    EXPECT_EQ(scalar(db, "SELECT value FROM meta WHERE key = 'author'"), "Ann");
    EXPECT_EQ(scalar(db, "SELECT value FROM meta WHERE key = 'created_at'"), "2030-01-02T03:04:05Z");
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM deleted_shots"), "1");
}

TEST(ProjectDatabase, LeavesAnExistingTableWithOtherColumnsAsItIs)
{
    testing_support::TempProject dir;
    dir.mkdir("data");
    {
        auto db = core::open_database(dir.file("data/shots.db"), core::DbOpen::CreateIfMissing);
        ASSERT_NE(db, nullptr);
        // This table has the name init expects but lacks starred and created_date, as a database
        // with another layout might. Creating a table only if it is absent leaves such a table
        // untouched.
        db->exec("CREATE TABLE takes (take_id TEXT PRIMARY KEY, shot_id INTEGER, take_type TEXT, file_path TEXT)");
    }
    // The index on the missing column cannot be made, so the run reports a failure; the table
    // itself is never altered.
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::init_project_db(dir.path()));
    EXPECT_TRUE(cap.contains("Error initializing database: "));
    EXPECT_EQ(
        scalar(dir.file("data/shots.db"), "SELECT COUNT(*) FROM pragma_table_info('takes') WHERE name = 'starred'"),
        "0");
}

TEST(ProjectDatabase, NeverReusesTheIdOfADeletedShot)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('a')");
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('b')");
    // Removing the highest id is the case that matters. A plain integer key would take the largest
    // remaining id plus one and give 2 again; with AUTOINCREMENT SQLite remembers that 2 was used,
    // so the next row gets 3. Reuse would tie takes or media folders of the old shot to the new
    // one.
    testing_support::exec(db, "DELETE FROM shots WHERE shot_id = 2");
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('c')");
    EXPECT_EQ(scalar(db, "SELECT shot_id FROM shots WHERE shot_name = 'c'"), "3");
}

TEST(ProjectDatabase, RefusesAFileThatIsNotADatabaseAndLeavesItUnchanged)
{
    testing_support::TempProject dir;
    // A SQLite file starts with a fixed header, and this text does not, so the first real access
    // is refused. The later byte comparison shows that init does not replace a file it cannot
    // read.
    const QByteArray junk("this is not a database, just some text that is long enough to matter\n");
    dir.write("data/shots.db", junk);
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::init_project_db(dir.path()));
    EXPECT_TRUE(cap.contains("Error initializing database: "));
    EXPECT_FALSE(cap.contains("Database initialized at"));
    EXPECT_EQ(dir.read("data/shots.db"), junk);
}

TEST(ProjectDatabase, ExistenceCheckCountsAFolderAtTheDatabasePath)
{
    testing_support::TempProject dir;
    EXPECT_FALSE(core::check_database_exists(dir.path()));
    // The check asks only whether something exists at the path. A true result therefore does not
    // promise a database that can be opened.
    dir.mkdir("data/shots.db");
    EXPECT_TRUE(core::check_database_exists(dir.path()));
}

TEST(DatabaseBackup, CopiesBytesTimesAndPermissionsUnderTheLocalTimeName)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    QFile::remove(dir.file("data/backup"));
    // A time far from the present proves that the copy takes over the source's modification time;
    // a plain new file would carry the current one.
    testing_support::set_mtime(db, 1700000000);
    const auto when = core::clock::from_utc(2025, 3, 4, 10, 15, 2);
    core::clock::set_fixed_now(when);
    const auto path = core::backup_database(dir.path());
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_TRUE(path.has_value());
    // The name uses local time, so it differs between machines. The expected text comes from
    // local_stamp with the same instant and not from a literal, which would hold in one time zone
    // only.
    EXPECT_EQ(*path, dir.file("data/backup/shots-db-backup_" + core::clock::local_stamp(when) + ".db"));
    QFile a(db), b(*path);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The whole content is compared byte for byte, so the backup is a file copy and not a rebuilt
    // database with equal rows.
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(testing_support::mtime_seconds(*path), 1700000000);
    EXPECT_EQ(QFileInfo(*path).permissions(), QFileInfo(db).permissions());

    // A second backup with the same name replaces the first; a given name is used as is.
    EXPECT_EQ(core::backup_database(dir.path(), QStringLiteral("mine.db")), dir.file("data/backup/mine.db"));
    EXPECT_TRUE(dir.exists("data/backup/mine.db"));
    EXPECT_EQ(core::backup_database(dir.path(), QStringLiteral("mine.db")), dir.file("data/backup/mine.db"));
}

TEST(DatabaseBackup, GivesNoValueWithoutADatabaseAndRefusesNamesThatLeaveTheFolder)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    // A missing database is not treated as an error: there is no value, no message and no backup
    // folder left behind. Callers can tell this case from a refused name, which prints an error.
    EXPECT_FALSE(core::backup_database(dir.path()).has_value());
    EXPECT_FALSE(dir.exists("data/backup"));
    EXPECT_TRUE(cap.lines().isEmpty());

    ASSERT_TRUE(core::init_project_db(dir.path()));
    // A name must be a single component. The first would climb out of the backup folder, the
    // second would go into a subfolder, and the last is the parent folder itself.
    for (const char* name : {"../escape.db", "sub/x.db", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(core::backup_database(dir.path(), QString::fromLatin1(name)).has_value());
        EXPECT_TRUE(cap.contains("Error creating database backup: "));
    }
    // Joined to data/backup, the first name would resolve to this path, so its absence shows that
    // nothing was written before the refusal.
    EXPECT_FALSE(dir.exists("data/escape.db"));
}

TEST(ProjectDatabase, TablesOfferTheColumnsKeysAndDefaultsTheirReadersUse)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    // SQLite reports the default expression without its enclosing parentheses.
    const QString stamp_default = QString::fromLatin1(core::CREATED_DATE_DEFAULT_SQL).mid(1).chopped(1);
    // Guards the trimming itself: if the constant lost its outer parentheses, this line would fail
    // first and explain the mismatches that follow in the tables. Only the prefix is tested, so
    // further strftime arguments may follow.
    EXPECT_TRUE(stamp_default.startsWith("strftime('%Y-%m-%dT%H:%M:%SZ', 'now'")) << stamp_default.toStdString();
    // name, type, primary key, default, per table in column order
    const struct
    {
        const char* table;
        // Each entry holds four texts in the order of the query below. NULL in the last place
        // means that a column left out of an insert is stored as null, while 0 makes a new take or
        // asset unstarred.
        std::vector<QStringList> columns;
    } tables[] = {
        {"takes",
         {{"take_id", "TEXT", "1", "NULL"},
          {"shot_id", "INTEGER", "0", "NULL"},
          {"take_type", "TEXT", "0", "NULL"},
          {"file_path", "TEXT", "0", "NULL"},
          {"starred", "INTEGER", "0", "0"},
          {"created_date", "TEXT", "0", stamp_default}}},
        {"assets",
         {{"id_key", "TEXT", "1", "NULL"},
          {"asset_name", "TEXT", "0", "NULL"},
          {"asset_type", "TEXT", "0", "NULL"},
          {"file_path", "TEXT", "0", "NULL"},
          {"starred", "INTEGER", "0", "0"},
          {"created_date", "TEXT", "0", stamp_default}}},
        {"meta", {{"key", "TEXT", "1", "NULL"}, {"value", "TEXT", "0", "NULL"}}},
        {"deleted_shots",
         {{"id", "INTEGER", "1", "NULL"},
          {"old_shot_id", "INTEGER", "0", "NULL"},
          {"shot_name", "TEXT", "0", "NULL"},
          {"created_date", "TEXT", "0", stamp_default}}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        const std::string sql =
            std::string("SELECT name, type, pk, dflt_value FROM pragma_table_info('") + t.table + "') ORDER BY cid";
        QStringList found;
        for (const QStringList& r : rows(db, sql.c_str())) {
            // Each column becomes one line such as starred|INTEGER|0|0, and the whole table is
            // compared as one text. A failure then prints the full layout, including extra,
            // missing or reordered columns.
            found.append(r.join(QLatin1Char('|')));
        }
        QStringList expected;
        for (const QStringList& c : t.columns) {
            expected.append(c.join(QLatin1Char('|')));
        }
        EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    }
    // An INTEGER primary key is SQLite's alias for the rowid, which is what lets inserts leave
    // shot_id out and still get a number.
    EXPECT_EQ(scalar(db, "SELECT type || ' ' || pk FROM pragma_table_info('shots') WHERE name = 'shot_id'"),
              "INTEGER 1");
    // These result columns are SQL keywords, so they need quotes. The expected line says that
    // takes.shot_id refers to shots.shot_id.
    const auto keys = rows(db, "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('takes')");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().join(QLatin1Char('|')).toStdString(), "shots|shot_id|shot_id");
    // Every index is plain, none unique.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM sqlite_master m, pragma_index_list(m.name) i "
                         "WHERE m.type = 'table' AND i.\"unique\" = 1 AND i.origin = 'c'"),
              "0");
}

TEST(ProjectDatabase, ShotNamesRepeatAndCompareExactlyAndTakesMayNameAMissingShot)
{
    testing_support::TempProject dir;
    ASSERT_TRUE(core::init_project_db(dir.path()));
    const QString db = core::get_database_path(dir.path());
    // The same name twice must be accepted, so a name alone does not identify a shot. The sections
    // differ only in case, to feed the comparison through LOWER.
    testing_support::exec(db, "INSERT INTO shots (shot_name, section) VALUES ('Intro', 'Act One')");
    testing_support::exec(db, "INSERT INTO shots (shot_name, section) VALUES ('Intro', 'act one')");
    testing_support::exec(db, "INSERT INTO shots (shot_name) VALUES ('intro')");
    // Plain equality is case-sensitive, so the third row, intro, is not counted.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM shots WHERE shot_name = 'Intro'"), "2");
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM shots WHERE LOWER(section) = LOWER('ACT ONE')"), "2");

    // The declared reference is not enforced by the store's connections.
    testing_support::exec(db, "INSERT INTO takes (take_id, shot_id, take_type, file_path) "
                              "VALUES ('t1', 999, 'base_image', 'media/999/base_01.png')");
    // This take starts with an existing shot, which is then deleted. Enforcement would either
    // block the delete or, with a cascade, remove the take; the count of 2 shows that neither
    // happens, so takes can outlive their shot.
    testing_support::exec(db, "INSERT INTO takes (take_id, shot_id) VALUES ('t2', 1)");
    testing_support::exec(db, "DELETE FROM shots WHERE shot_id = 1");
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM takes"), "2");
}
