/*
 * Tests three operations on the shot name mapping file: backing it up into data/backup, deleting
 * backups past 30 days, and bringing it into line with the shots table. In the sync the database
 * decides which ids and names are right; entries that already agree are left as they are. A failed
 * sync returns false, prints an error and writes no mapping. Tests that fix the clock must release
 * it again, because the setting is global and would carry over into later tests.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "core/store/ShotNameMapping.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <limits>

using testing_support::read_json;

namespace
{

// Lists the keys in the object's own iteration order, so comparing the result with a list checks
// the order of the keys as well as their names.
QStringList keys_of(const core::Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(core::to_q(it.key()));
    }
    return keys;
}

} // namespace

TEST(MappingBackup, WithoutAMappingFileDoesNothing)
{
    testing_support::TempProject dir;
    // A mapping in the project root does not count as the current one. It is neither backed up nor
    // moved, and no data folder appears.
    dir.write("shot_name_mapping.json", R"({"mapping": {}})");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    EXPECT_TRUE(mapping.backup_current_mapping());
    EXPECT_EQ(cap.lines(), QStringList({"No mapping file exists to backup"}));
    EXPECT_FALSE(dir.exists("data"));
}

TEST(MappingBackup, WritesTheMappingWithBackupInfoUnderTheTimeName)
{
    testing_support::TempProject dir;
    dir.write(
        "data/shot_name_mapping.json",
        R"({"version": "1.0", "created": "c", "mapping": {"1": {"shot_name": "Caf\u00e9"}}, "sync_info": {"x": 1}})");
    const QByteArray before = dir.read("data/shot_name_mapping.json");
    const core::ShotNameMapping mapping(dir.path());
    // With zero microseconds the time has no fraction. The file name swaps the colons for hyphens,
    // 10:20:30 becoming 10-20-30, while backup_created inside the file keeps them.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 10, 20, 30, 0));
    core::ConsoleCapture cap;
    ASSERT_TRUE(mapping.backup_current_mapping());
    core::clock::set_fixed_now(std::nullopt);
    const QString path = dir.file("data/backup/shot_name_mapping_backup_2025-03-04T10-20-30Z.json");
    EXPECT_EQ(cap.lines().last(), "Mapping backup created: " + path);
    const core::Json backup = read_json(path);
    // backup_info is added after the existing keys, and sync_info is carried over from the mapping
    // file.
    EXPECT_EQ(keys_of(backup), QStringList({"version", "created", "mapping", "sync_info", "backup_info"}));
    EXPECT_EQ(backup["backup_info"], core::Json::parse(R"({"backup_created": "2025-03-04T10:20:30Z",
        "backup_type": "application_startup", "original_file": "data/shot_name_mapping.json"})"));
    EXPECT_TRUE(QFile(path).open(QIODevice::ReadOnly));
    EXPECT_TRUE(dir.read("data/backup/shot_name_mapping_backup_2025-03-04T10-20-30Z.json").contains("Caf\\u00e9"));
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), before);

    // With microseconds the name carries the six-digit fraction.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 10, 20, 30, 120));
    ASSERT_TRUE(mapping.backup_current_mapping());
    core::clock::set_fixed_now(std::nullopt);
    // 120 microseconds are padded on the left to 000120; without the zeros the name would read as
    // a different fraction.
    EXPECT_TRUE(dir.exists("data/backup/shot_name_mapping_backup_2025-03-04T10-20-30.000120Z.json"));
}

TEST(MappingBackup, UnreadableFileIsBackedUpAsAFreshMapAndLeftUnchanged)
{
    testing_support::TempProject dir;
    dir.write("data/shot_name_mapping.json", "not json");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    // Unreadable content does not make the backup fail. The copy holds a fresh, empty map, so the
    // original text survives only in the mapping file, which must therefore stay untouched.
    ASSERT_TRUE(mapping.backup_current_mapping());
    EXPECT_TRUE(cap.contains("Warning: Could not read mapping file"));
    const QStringList files = QDir(dir.file("data/backup")).entryList({"shot_name_mapping_backup_*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const core::Json backup = read_json(dir.file("data/backup/" + files.front()));
    EXPECT_EQ(keys_of(backup), QStringList({"version", "created", "mapping", "backup_info"}));
    EXPECT_TRUE(backup["mapping"].empty());
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), "not json");
}

TEST(MappingBackup, TopLevelThatIsNotAnObjectFails)
{
    testing_support::TempProject dir;
    // An array is valid JSON, so this is a different case from unreadable text: the call returns
    // false instead of backing up a fresh map.
    dir.write("data/shot_name_mapping.json", "[1, 2]");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::ShotNameMapping(dir.path()).backup_current_mapping());
    EXPECT_TRUE(cap.contains("Error creating mapping backup: "));
}

TEST(MappingBackupCleanup, DeletesOnlyMappingBackupsOlderThanTheCutOff)
{
    testing_support::TempProject dir;
    dir.mkdir("data/backup");
    const qint64 now = 1900000000;
    // 30 days are 2,592,000 seconds, which puts the cut-off at 1,897,408,000.
    const qint64 cutoff = now - 30 * 86400;
    // The first two rows fix the boundary: a file exactly at the cut-off stays, one second older
    // goes. The third shows that nothing is needed between prefix and suffix. The fourth has a
    // 2001 date in its name but a recent file time and stays, so the file time decides. The last
    // three are as old as can be and stay because their prefix or their suffix differs.
    const struct
    {
        const char* name;
        qint64 mtime;
        bool kept;
    } files[] = {
        {"shot_name_mapping_backup_a.json", cutoff, true},
        {"shot_name_mapping_backup_b.json", cutoff - 1, false},
        {"shot_name_mapping_backup_.json", cutoff - 100, false},
        {"shot_name_mapping_backup_2001-01-01T00-00-00Z.json", now - 10, true},
        {"shots-db-backup_20000101_000000.db", 0, true},
        {"project_config_backup_old.json", 0, true},
        {"shot_name_mapping_backup_x.txt", 0, true},
    };
    for (const auto& f : files) {
        dir.write(QString("data/backup/") + f.name, "{}");
        testing_support::set_mtime(dir.file(QString("data/backup/") + f.name), f.mtime);
    }
    // A folder with a matching name and an old time reaches the deletion step and fails there,
    // which must give a warning without stopping the clean-up.
    dir.mkdir("data/backup/shot_name_mapping_backup_folder.json");
    testing_support::set_mtime(dir.file("data/backup/shot_name_mapping_backup_folder.json"), 0);

    // The clock is built from the same seconds value as the file times, which makes the one-second
    // boundary exact.
    core::clock::set_fixed_now(core::clock::TimePoint(std::chrono::seconds(now)));
    core::ConsoleCapture cap;
    core::ShotNameMapping(dir.path())._cleanup_old_mapping_backups();
    core::clock::set_fixed_now(std::nullopt);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(dir.exists(QString("data/backup/") + f.name), f.kept);
    }
    EXPECT_TRUE(cap.contains("Deleted old mapping backup: shot_name_mapping_backup_b.json"));
    EXPECT_TRUE(cap.contains("Warning: Could not delete old mapping backup " +
                             dir.file("data/backup/shot_name_mapping_backup_folder.json") + ": "));
    // The 2 stands for the b file and the one with nothing after the prefix. The folder that could
    // not be deleted is not counted.
    EXPECT_EQ(cap.lines().last(), "🧹 Cleaned up 2 old shot_name_mapping.json backup files (> 30 days)");

    core::ConsoleCapture quiet;
    // The folder is still there and still cannot be deleted, so this run deletes nothing, and then
    // the summary line is left out.
    core::ShotNameMapping(dir.path())._cleanup_old_mapping_backups();
    EXPECT_FALSE(quiet.contains("Cleaned up"));
}

TEST(MappingBackupCleanup, NeverDeletesTheBackupJustWritten)
{
    testing_support::TempProject dir;
    dir.write("data/shot_name_mapping.json", R"({"version": "1.0", "mapping": {}})");
    // A clock far ahead of the file times: every backup on disk looks old.
    core::clock::set_fixed_now(core::clock::from_utc(2199, 1, 1, 0, 0, 0));
    core::ConsoleCapture cap;
    // The name takes its date from the fixed clock, but the file time comes from the system.
    // Judged by file time alone, the new backup would be far past 30 days and would be deleted as
    // soon as it was written.
    ASSERT_TRUE(core::ShotNameMapping(dir.path()).backup_current_mapping());
    core::clock::set_fixed_now(std::nullopt);
    EXPECT_TRUE(dir.exists("data/backup/shot_name_mapping_backup_2199-01-01T00-00-00Z.json"));
    EXPECT_FALSE(cap.contains("Deleted old mapping backup"));
}

TEST(MappingSync, WithoutADatabaseLeavesEverythingAlone)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    // A missing database is reported but counts as success, unlike a database file that exists and
    // cannot be read.
    EXPECT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    EXPECT_EQ(cap.lines(), QStringList({"Database does not exist, cannot sync mapping"}));
    EXPECT_FALSE(dir.exists("data/shot_name_mapping.json"));
}

TEST(MappingSync, EmptyTableAndNoFileCreatesNothing)
{
    testing_support::TempProject dir;
    testing_support::ProjectFixtureOptions options;
    // The mapping file must be absent here, since the last check is that the sync does not create
    // one.
    options.with_mapping = false;
    testing_support::make_project(dir, 0, options);
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    // No file and an empty table count as being in agreement, so there is nothing to write.
    EXPECT_EQ(cap.lines(), QStringList({"Mapping already synchronized with database"}));
    EXPECT_FALSE(dir.exists("data/shot_name_mapping.json"));
}

TEST(MappingSync, CreatesTheFileFromTheShotsTable)
{
    testing_support::TempProject dir;
    testing_support::ProjectFixtureOptions options;
    options.with_mapping = false;
    testing_support::make_project(dir, 3, options);
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    // The whole list is compared, which fixes the order: one line per shot by rising id, then the
    // total.
    EXPECT_EQ(cap.lines(),
              QStringList({"Updated mapping for shot_id 1: Shot 1", "Updated mapping for shot_id 2: Shot 2",
                           "Updated mapping for shot_id 3: Shot 3", "Mapping synchronized with database: 3 entries"}));
    const core::Json map = read_json(dir.file("data/shot_name_mapping.json"));
    EXPECT_EQ(keys_of(map), QStringList({"version", "created", "mapping", "sync_info"}));
    EXPECT_EQ(keys_of(map["mapping"]), QStringList({"1", "2", "3"}));
    EXPECT_EQ(keys_of(map["sync_info"]), QStringList({"synced_with_database", "sync_type", "database_path"}));
    EXPECT_EQ(map["sync_info"]["sync_type"], "application_exit");
    // The path is stored relative to the project folder, not as the absolute path of the temporary
    // folder.
    EXPECT_EQ(map["sync_info"]["database_path"], "data/shots.db");
}

TEST(MappingSync, RepairsChangedNamesAndRemovesForeignKeysOnly)
{
    testing_support::TempProject dir;
    testing_support::ProjectFixtureOptions options;
    options.with_mapping = false;
    testing_support::make_project(dir, 3, options);
    // These updates set the table against the file written below: shot 2 gets a new name and shot
    // 3 has none.
    testing_support::exec(dir.file("data/shots.db"), "UPDATE shots SET shot_name = 'Renamed' WHERE shot_id = 2");
    testing_support::exec(dir.file("data/shots.db"), "UPDATE shots SET shot_name = NULL WHERE shot_id = 3");
    // Entry 1 agrees with the table and entry 2 has an outdated name. The keys 007, 99 and
    // characters match no shot id in the table, which holds just 1, 2 and 3.
    dir.write("data/shot_name_mapping.json", R"({"version": "1.0", "created": "c", "mapping": {
        "007": {"shot_name": "Shot 7"},
        "1": {"shot_name": "Shot 1", "last_updated": "keep", "extra": true},
        "2": {"shot_name": "Shot 2", "extra": true},
        "3": {"folder_path": "media/3"},
        "99": {"shot_name": "Gone"},
        "characters": {"shot_name": "x"}}})");
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    const core::Json map = read_json(dir.file("data/shot_name_mapping.json"));
    EXPECT_EQ(keys_of(map["mapping"]), QStringList({"1", "2", "3"}));
    // An entry that agrees is kept whole, including its old last_updated and the field the sync
    // does not know.
    EXPECT_EQ(map["mapping"]["1"],
              core::Json::parse(R"({"shot_name": "Shot 1", "last_updated": "keep", "extra": true})"));
    // A changed entry is replaced, not patched: the extra field is gone and folder_path has been
    // added.
    EXPECT_EQ(keys_of(map["mapping"]["2"]), QStringList({"shot_name", "last_updated", "folder_path"}));
    EXPECT_EQ(map["mapping"]["2"]["shot_name"], "Renamed");
    // A missing name and a NULL name agree: entry 3 stays as it was.
    EXPECT_EQ(map["mapping"]["3"], core::Json::parse(R"({"folder_path": "media/3"})"));
    for (const char* key : {"007", "99", "characters"}) {
        EXPECT_TRUE(cap.contains(QString("Removed mapping entry for deleted shot_id: ") + key)) << key;
    }
    // Six entries less the three removed leave 3. The total counts what is in the map afterwards,
    // not the number of changes.
    EXPECT_TRUE(cap.contains("Mapping synchronized with database: 3 entries"));
}

TEST(MappingSync, NothingToChangeLeavesTheFileByteForByte)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 2);
    // The first sync settles any difference between the fixture's file and the table, so that the
    // second one has nothing left to do.
    ASSERT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    const QByteArray before = dir.read("data/shot_name_mapping.json");
    core::ConsoleCapture cap;
    EXPECT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    EXPECT_EQ(cap.lines(), QStringList({"Mapping already synchronized with database"}));
    // Comparing bytes also catches a rewrite that keeps the same data but changes its layout or a
    // time stamp.
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), before);
}

TEST(MappingSync, MalformedEntryFailsAndWritesNothing)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 1);
    // The entry is a bare string where an object belongs. Even though the text equals the shot's
    // name, the sync must fail rather than accept or repair it.
    const QByteArray content = R"({"version": "1.0", "mapping": {"1": "Shot 1"}})";
    dir.write("data/shot_name_mapping.json", content);
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    EXPECT_TRUE(cap.contains("Error synchronizing mapping with database: "));
    // The content is intact, so the failure must not leave a partly synchronised file behind.
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), content);
}

TEST(MappingSync, UnparseableFileIsKeptAsABackupAndRewrittenFromTheDatabase)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 2);
    dir.write("data/shot_name_mapping.json", "{broken");
    ASSERT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    // Both entries come from the shots table, as the broken text offers nothing to read.
    EXPECT_EQ(read_json(dir.file("data/shot_name_mapping.json"))["mapping"].size(), 2u);
    const QStringList copies =
        QDir(dir.file("data/backup")).entryList({"shot_name_mapping_backup_*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The backup holds the broken text itself, so whatever was in it can still be recovered by
    // hand.
    EXPECT_EQ(dir.read("data/backup/" + copies.front()), "{broken");
}

TEST(MappingSync, UnreadableDatabaseFails)
{
    testing_support::TempProject dir;
    // SQLite checks the file header when it first reads, not when it opens, so the error can
    // surface as late as the first query. The sync has to turn it into a false return at either
    // point.
    dir.write("data/shots.db", "not a database at all, only text of some length");
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
    EXPECT_TRUE(cap.contains("Error synchronizing mapping with database: "));
    EXPECT_FALSE(dir.exists("data/shot_name_mapping.json"));
}

TEST(MappingSync, ALargeProjectIsSynchronisedInLinearTime)
{
    // 100,000 shots: one renamed, one deleted. Each shot used to be looked up by comparing its id
    // with every entry before it, at every close of the window. The sync is timed beside the least
    // work it has to do on the same files, in the same rounds: read the mapping file, read the
    // shots, write the mapping file. A look-up that walks the entries costs many times that.
    constexpr int SHOTS = 100000;
    constexpr int ROUNDS = 3;
    testing_support::TempProject dir;
    testing_support::ProjectFixtureOptions options;
    options.with_mapping = false;
    testing_support::make_project(dir, 0, options);
    // The recursive query fills the table in one statement. Its limit is written into the SQL text
    // and has to be changed together with SHOTS, or the size checks fail.
    testing_support::exec(dir.file("data/shots.db"),
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                          "INSERT INTO shots (shot_id, order_number, shot_name) SELECT i, i, 'Shot ' || i FROM n");
    std::string mapping = R"({"version": "1.0", "created": "c", "mapping": {)";
    // The loop runs one past SHOTS, so entry 100001 has no shot and must be removed. Entry 777
    // carries an old name and must be updated.
    for (int i = 1; i <= SHOTS + 1; ++i) {
        const std::string name = i == 777 ? "Old name" : "Shot " + std::to_string(i);
        mapping += "\"" + std::to_string(i) + "\": {\"shot_name\": \"" + name + "\"},";
    }
    // Each entry was added with a trailing comma. The last comma is overwritten by the brace that
    // closes the mapping, and the next line closes the outer object.
    mapping.back() = '}';
    mapping += "}";
    const QString file = dir.file("data/shot_name_mapping.json");
    // The yardstick for the sync. It writes to floor.json so that the mapping file stays as it is
    // for the sync that follows in the same round.
    const auto least_work = [&] {
        QElapsedTimer timer;
        timer.start();
        const core::JsonReadResult read = core::read_json_file(file);
        std::vector<std::pair<qint64, std::string>> shots;
        {
            const core::Connection db = core::open_reader(dir.file("data/shots.db"));
            SQLite::Statement query(*db, "SELECT shot_id, shot_name FROM shots ORDER BY shot_id");
            while (query.executeStep())
                shots.emplace_back(query.getColumn(0).getInt64(), query.getColumn(1).getString());
        }
        EXPECT_TRUE(read.ok() && shots.size() == size_t(SHOTS));
        EXPECT_TRUE(core::write_json_file(dir.file("data/floor.json"), read.value, 2));
        return timer.nsecsElapsed();
    };
    core::ConsoleCapture cap;
    // Starting from the largest value lets the first round set both minimums. Taking the fastest
    // of three rounds drops those slowed by other work on the machine.
    qint64 floor = std::numeric_limits<qint64>::max();
    qint64 sync = std::numeric_limits<qint64>::max();
    for (int round = 0; round < ROUNDS; ++round) {
        // The outdated file is put back for every round. Otherwise the second sync would find
        // nothing to change, skip the write and look faster than it is.
        dir.write("data/shot_name_mapping.json", QByteArray::fromStdString(mapping));
        floor = std::min(floor, least_work());
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(core::ShotNameMapping(dir.path()).sync_mapping_with_database());
        sync = std::min(sync, timer.nsecsElapsed());
    }
    // Measured alone: the sync about 4x the least work (it reads the file twice and indexes it), a
    // look-up that walks the entries about 120x.
    EXPECT_LT(sync, 20 * floor) << "sync " << sync / 1000000 << " ms, least work " << floor / 1000000 << " ms";
    const core::Json map = read_json(file);
    ASSERT_EQ(map["mapping"].size(), size_t(SHOTS));
    // The entries keep their order through the sync, with 1 still in front.
    EXPECT_EQ(map["mapping"].begin().key(), "1");
    EXPECT_EQ(map["mapping"]["777"]["shot_name"], "Shot 777");
    EXPECT_FALSE(map["mapping"].contains(std::to_string(SHOTS + 1)));
    EXPECT_TRUE(cap.contains("Updated mapping for shot_id 777: Shot 777"));
    EXPECT_TRUE(cap.contains("Removed mapping entry for deleted shot_id: 100001"));
}
