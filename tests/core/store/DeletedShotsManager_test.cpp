/*
 * Checks the register of deleted shot ids and its clean-up of the shot name mapping, using real
 * project folders and SQLite files. The register tests write through the manager, then read back
 * through it and with direct SQL, so they also see rows that the returned set hides. The clean-up
 * tests pass the project folder as an argument, apart from the database the manager was built on.
 * Failures are expected as a false return plus a console line, except in the constructor, which
 * throws.
 */
#include "core/base/console.h"
#include "core/store/DeletedShotsManager.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>

#include <gtest/gtest.h>

using testing_support::read_json;
using testing_support::scalar;

TEST(DeletedShotsRegister, RecordsIdsAndProposesTheNextFreeOne)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const QString db = dir.file("data/shots.db");
    const core::DeletedShotsManager reg(db);
    EXPECT_TRUE(reg.get_deleted_shot_ids().empty());
    EXPECT_TRUE(reg.is_shot_id_available(1));
    EXPECT_EQ(reg.get_next_available_shot_id(), 1);

    // The gap at 4 decides the next free id: 4 is proposed, not 6 or 8. The repeated 7 is accepted
    // and adds a second row, while the returned set holds it once.
    for (qint64 id : {1, 2, 3, 5, 7, 7}) {
        EXPECT_TRUE(reg.record_deleted_shot(id, QStringLiteral("Shot %1").arg(id)));
    }
    EXPECT_EQ(reg.get_deleted_shot_ids(), (std::set<qint64>{1, 2, 3, 5, 7}));
    EXPECT_EQ(reg.get_next_available_shot_id(), 4);
    EXPECT_FALSE(reg.is_shot_id_available(5));
    EXPECT_TRUE(reg.is_shot_id_available(4));
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM deleted_shots WHERE old_shot_id = 7"), "2");
    EXPECT_EQ(scalar(db, "SELECT shot_name FROM deleted_shots WHERE old_shot_id = 5"), "Shot 5");
    EXPECT_FALSE(scalar(db, "SELECT created_date FROM deleted_shots LIMIT 1").isEmpty());

    // A second register on the same database leaves the rows alone.
    const core::DeletedShotsManager again(db);
    // Six rows are stored, but the two for id 7 collapse in the set, which gives 5.
    EXPECT_EQ(again.get_deleted_shot_ids().size(), 5u);
}

TEST(DeletedShotsRegister, CreatesAMissingTableWithoutItsIndex)
{
    testing_support::TempProject dir;
    dir.mkdir("data");
    {
        // The inner scope ends this connection before the manager opens the same file. The
        // database has a shots table but no deleted_shots table.
        auto db = core::open_database(dir.file("data/shots.db"), core::DbOpen::CreateIfMissing);
        db->exec("CREATE TABLE shots (shot_id INTEGER PRIMARY KEY AUTOINCREMENT)");
    }
    const core::DeletedShotsManager reg(dir.file("data/shots.db"));
    // Recording can succeed only if the missing table has been created by now. A null name is
    // accepted too.
    EXPECT_TRUE(reg.record_deleted_shot(3, QString()));
    EXPECT_EQ(scalar(dir.file("data/shots.db"), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                                "name = 'idx_deleted_shots_old_id'"),
              "0");
}

TEST(DeletedShotsRegister, MissingDatabaseFailsTheConstructorAndCreatesNoFile)
{
    testing_support::TempProject dir;
    dir.mkdir("data");
    // The two ways to build a manager report the same failure differently: the constructor throws,
    // create returns null and fills the error text.
    EXPECT_THROW(core::DeletedShotsManager(dir.file("data/shots.db")), core::StoreError);
    QString error;
    EXPECT_EQ(core::DeletedShotsManager::create(dir.file("data/shots.db"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // SQLite can create a missing file when it opens one, so this is checked after both attempts.
    EXPECT_FALSE(dir.exists("data/shots.db"));
}

TEST(DeletedShotsRegister, DroppedTableMakesEveryIdAvailableAndRecordingFail)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const core::DeletedShotsManager reg(dir.file("data/shots.db"));
    ASSERT_TRUE(reg.record_deleted_shot(1, "a"));
    // The table goes after construction, so the constructor cannot put it back and the later calls
    // meet the missing table.
    testing_support::exec(dir.file("data/shots.db"), "DROP TABLE deleted_shots");
    core::ConsoleCapture cap;
    EXPECT_TRUE(reg.get_deleted_shot_ids().empty());
    EXPECT_TRUE(cap.contains("Error getting deleted shot_ids: "));
    // Id 1 was recorded above, yet it now counts as available, because a failed read yields an
    // empty set. A caller cannot tell this from a free id without the console line.
    EXPECT_TRUE(reg.is_shot_id_available(1));
    EXPECT_FALSE(reg.record_deleted_shot(2, "b"));
    EXPECT_TRUE(cap.contains("Error recording deleted shot: "));
}

TEST(DeletedShotsMappingCleanup, RemovesTheEntryOrWritesTheMapBackUnchanged)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 2);
    const core::DeletedShotsManager reg(dir.file("data/shots.db"));
    core::ConsoleCapture cap;
    ASSERT_TRUE(reg.cleanup_mapping_for_deleted_shot(1, dir.path()));
    EXPECT_EQ(cap.lines(), QStringList({"Removed mapping entry for deleted shot_id: 1"}));
    core::Json map = read_json(dir.file("data/shot_name_mapping.json"));
    EXPECT_FALSE(map["mapping"].contains("1"));
    EXPECT_TRUE(map["mapping"].contains("2"));

    // The text is on one line so that a rewrite shows. Id 9 has no entry, yet the file comes back
    // indented by two spaces with its key order kept.
    dir.write("data/shot_name_mapping.json", R"({"version":"1.0","mapping":{"2":{"shot_name":"Shot 2"}}})");
    ASSERT_TRUE(reg.cleanup_mapping_for_deleted_shot(9, dir.path()));
    EXPECT_EQ(
        dir.read("data/shot_name_mapping.json"),
        "{\n  \"version\": \"1.0\",\n  \"mapping\": {\n    \"2\": {\n      \"shot_name\": \"Shot 2\"\n    }\n  }\n}");
    // The count is still 1, from the first call: finding no entry to remove prints nothing.
    EXPECT_EQ(cap.lines().size(), 1);
    // Cleaning the mapping does not record the id; that takes a separate call to
    // record_deleted_shot.
    EXPECT_EQ(scalar(dir.file("data/shots.db"), "SELECT COUNT(*) FROM deleted_shots"), "0");
}

TEST(DeletedShotsMappingCleanup, MissingFilesAndFolders)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    const core::DeletedShotsManager reg(dir.file("data/shots.db"));

    // No mapping file: a fresh one is written.
    testing_support::TempProject bare;
    // The manager's database lies in another folder, so the mapping is found through the path
    // argument alone.
    ASSERT_TRUE(reg.cleanup_mapping_for_deleted_shot(1, bare.path()));
    const core::Json map = read_json(bare.file("data/shot_name_mapping.json"));
    EXPECT_EQ(map["version"], "1.0");
    EXPECT_TRUE(map.contains("created"));
    EXPECT_TRUE(map["mapping"].empty());

    // The older file in the root without data/: the move fails and nothing is created.
    testing_support::TempProject old;
    old.write("shot_name_mapping.json", R"({"mapping": {"1": {}}})");
    core::ConsoleCapture cap;
    EXPECT_FALSE(reg.cleanup_mapping_for_deleted_shot(1, old.path()));
    EXPECT_TRUE(cap.contains("Error cleaning up mapping for deleted shot: "));
    EXPECT_FALSE(old.exists("data"));
}

TEST(DeletedShotsMappingCleanup, UnparseableFileIsKeptAsABackupBeforeItIsReplaced)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    // Three braces are opened and one is closed, so parsing fails although the entry for 4 is
    // still legible.
    const QByteArray broken = "{\"mapping\": {\"4\": {\"shot_name\": \"Kept\"}";
    dir.write("data/shot_name_mapping.json", broken);
    const core::DeletedShotsManager reg(dir.file("data/shots.db"));
    core::ConsoleCapture cap;
    ASSERT_TRUE(reg.cleanup_mapping_for_deleted_shot(4, dir.path()));
    EXPECT_TRUE(cap.contains("Warning: Could not read mapping file "));
    EXPECT_TRUE(read_json(dir.file("data/shot_name_mapping.json"))["mapping"].empty());
    const QStringList copies =
        QDir(dir.file("data/backup")).entryList({"shot_name_mapping_backup_*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The raw bytes must match, so the copy has to be of the file itself and not of parsed and
    // rewritten JSON.
    EXPECT_EQ(dir.read("data/backup/" + copies.front()), broken);
}
