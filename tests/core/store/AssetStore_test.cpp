#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/asset_store.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::rows;
using testing_support::scalar;

namespace
{

struct AssetProject
{
    testing_support::TempProject dir;
    AssetProject() { testing_support::make_project(dir, 0); }

    QString db() const { return dir.file("data/shots.db"); }
    void add(const QString& id, const QString& name, const QString& type, const QString& path = QString(),
             int starred = 0) const
    {
        auto db = core::open_database(this->db());
        ASSERT_NE(db, nullptr);
        SQLite::Statement insert(*db, "INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred) "
                                      "VALUES (?, ?, ?, ?, ?)");
        core::bind_text(insert, 1, id);
        core::bind_text(insert, 2, name);
        core::bind_text(insert, 3, type);
        core::bind_text(insert, 4, path);
        insert.bind(5, starred);
        insert.exec();
    }
    core::Connection open() const { return core::open_database(db()); }
};

QStringList names(const std::vector<core::AssetKey>& keys)
{
    QStringList out;
    for (const core::AssetKey& key : keys) {
        out << key.asset_name + QLatin1Char('/') + key.asset_type;
    }
    return out;
}

} // namespace

TEST(AssetFolders, FollowTheTypeAndStayInsideTheMediaFolder)
{
    testing_support::TempProject dir;
    dir.make_layout();
    const QString media = dir.file("media");
    EXPECT_EQ(core::asset_folder_path(dir.path(), "Hero", "character"), media + "/characters/Hero");
    EXPECT_EQ(core::asset_folder_path(dir.path(), "Dock", "location"), media + "/locations/Dock");
    EXPECT_EQ(core::asset_folder_path(dir.path(), "Chair", "other"), media + "/other/Chair");
    EXPECT_EQ(core::asset_folder_path(dir.path(), "Sword", "props"), media + "/props/Sword");
    // Names and types read from the database name no folder outside media/<type>/.
    for (const auto& [name, type] : std::vector<std::pair<QString, QString>>{{"..", "character"},
                                                                             {"../../x", "other"},
                                                                             {"a/b", "other"},
                                                                             {"", "other"},
                                                                             {"x", ".."},
                                                                             {"x", "../data"},
                                                                             {"x", ""},
                                                                             {"x", "a\\b"}}) {
        SCOPED_TRACE(QString(name + " " + type).toStdString());
        EXPECT_TRUE(core::asset_folder_path(dir.path(), name, type).isEmpty());
    }
    // A type folder that is a link out of the project is refused too.
    testing_support::TempProject outside;
    ASSERT_TRUE(QFile::link(outside.path(), dir.file("media/linked")));
    EXPECT_TRUE(core::asset_folder_path(dir.path(), "x", "linked").isEmpty());
}

TEST(AssetQueries, CountAndPageDistinctNameTypePairsInTypeOrder)
{
    AssetProject p;
    p.add("asset_0001", "Zed", "character");
    p.add("asset_0002", "Zed", "character"); // a second file of the same asset
    p.add("asset_0003", "Alpha", "location");
    p.add("asset_0004", "alice", "character");
    p.add("asset_0005", "Bob", "character");
    p.add("asset_0006", "Bob", "other"); // same name, other type: a second asset
    p.add("asset_0007", "axb", "props");
    auto db = p.open();

    EXPECT_EQ(core::count_assets(*db, QString()), 6);
    EXPECT_EQ(
        names(core::asset_page(*db, QString(), 50, 0)),
        QStringList({"Bob/character", "Zed/character", "alice/character", "Alpha/location", "Bob/other", "axb/props"}));
    EXPECT_EQ(names(core::asset_page(*db, QString(), 2, 2)), QStringList({"alice/character", "Alpha/location"}));
    EXPECT_TRUE(core::asset_page(*db, QString(), 50, 50).empty());

    const struct
    {
        const char* filter;
        qint64 count;
    } cases[] = {{"b", 3}, {"B", 3}, {"a_b", 1}, {"100%", 0}, {"%", 6}, {"'; DROP TABLE assets; --", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(core::count_assets(*db, c.filter), c.count);
        EXPECT_EQ(qint64(core::asset_page(*db, c.filter, 50, 0).size()), c.count);
    }
    EXPECT_EQ(core::count_assets_named(*db, "Bob"), 2);
    EXPECT_EQ(core::unused_asset_name(*db, "Bob"), "Bob_1");
    EXPECT_EQ(core::all_assets(*db).size(), 7u);
    p.add("asset_0008", "Bob_1", "character");
    EXPECT_EQ(core::unused_asset_name(*db, "Bob"), "Bob_2");
}

TEST(AssetQueries, TheStarredPathIsChosenByNameAndType)
{
    AssetProject p;
    p.add("asset_0001", "Bob", "character", "media/characters/Bob/a.png", 0);
    p.add("asset_0002", "Bob", "character", "media/characters/Bob/b.png", 1);
    p.add("asset_0003", "Bob", "other", "media/other/Bob/c.png", 1);
    p.add("asset_0004", "Ann", "character", "", 1);
    auto db = p.open();
    EXPECT_EQ(core::starred_asset_path(*db, {"Bob", "character"}), QString("media/characters/Bob/b.png"));
    EXPECT_EQ(core::starred_asset_path(*db, {"Bob", "other"}), QString("media/other/Bob/c.png"));
    EXPECT_EQ(core::starred_asset_path(*db, {"Ann", "character"}), QString(""));
    EXPECT_EQ(core::starred_asset_path(*db, {"Cid", "character"}), std::nullopt);
}

TEST(AssetQueries, TheNextNumberFollowsTheHighestAssetIdKey)
{
    AssetProject p;
    {
        auto db = p.open();
        EXPECT_EQ(core::next_asset_number(*db), 1);
    }
    p.add("asset_0001", "a", "other");
    p.add("asset_0005", "b", "other");
    p.add("assetX0009", "c", "other"); // "_" of the pattern matches any character
    p.add("asset_zz", "d", "other");   // no leading digits: 0
    p.add("key_0100", "e", "other");   // not an asset_ key
    auto db = p.open();
    EXPECT_EQ(core::next_asset_number(*db), 10);
    EXPECT_EQ(core::asset_id_key(1), "asset_0001");
    EXPECT_EQ(core::asset_id_key(42), "asset_0042");
    EXPECT_EQ(core::asset_id_key(10000), "asset_10000");
}

TEST(AssetCreation, MakesTheFolderTheFirstFileAndTheFirstRow)
{
    AssetProject p;
    p.add("asset_9999", "Old", "other");
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 14, 9, 26, 53, 589793));
    const core::AssetCreation created = core::create_asset(p.dir.path(), "Night_Watchman", "character", std::nullopt);
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_EQ(created.status, core::AssetCreation::Status::Created) << created.error.toStdString();
    EXPECT_EQ(created.id_key, "asset_10000");
    EXPECT_EQ(created.relative_path, "media/characters/Night_Watchman/placeholder.png");
    EXPECT_EQ(QFileInfo(p.dir.file("media/characters/Night_Watchman/placeholder.png")).size(), 0);
    EXPECT_EQ(rows(p.db(), "SELECT id_key, asset_name, asset_type, file_path, starred, created_date FROM assets "
                           "WHERE id_key = 'asset_10000'"),
              std::vector<QStringList>(
                  {{"asset_10000", "Night_Watchman", "character", "media/characters/Night_Watchman/placeholder.png",
                    "0", "2025-03-14T09:26:53.589793Z"}}));

    // A chosen file is copied as <name><its last extension>, times and permission bits kept.
    p.dir.write("pics/Hero.JPG", "jpeg bytes");
    const QString source = p.dir.file("pics/Hero.JPG");
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const QDateTime modified = QFileInfo(source).lastModified();
    const core::AssetCreation hero = core::create_asset(p.dir.path(), "Hero_A", "character", source);
    ASSERT_EQ(hero.status, core::AssetCreation::Status::Created) << hero.error.toStdString();
    EXPECT_EQ(hero.relative_path, "media/characters/Hero_A/Hero_A.JPG");
    const QString copy = p.dir.file("media/characters/Hero_A/Hero_A.JPG");
    EXPECT_EQ(p.dir.read("media/characters/Hero_A/Hero_A.JPG"), "jpeg bytes");
    EXPECT_EQ(QFileInfo(copy).lastModified(), modified);
    EXPECT_EQ(QFileInfo(copy).permissions(), QFileInfo(source).permissions());

    p.dir.write("pics/clip.tar.gz", "x");
    p.dir.write("pics/noext", "x");
    EXPECT_EQ(core::create_asset(p.dir.path(), "Clip", "other", p.dir.file("pics/clip.tar.gz")).relative_path,
              "media/other/Clip/Clip.gz");
    EXPECT_EQ(core::create_asset(p.dir.path(), "Bare", "location", p.dir.file("pics/noext")).relative_path,
              "media/locations/Bare/Bare");
}

TEST(AssetCreation, RefusesBadNamesAndTakenFoldersWritingNothing)
{
    AssetProject p;
    for (const char* name : {"", "with space", "a.b", "a/b", "Café", "..", "x\\y"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(core::create_asset(p.dir.path(), name, "character", std::nullopt).status,
                  core::AssetCreation::Status::InvalidName);
    }
    EXPECT_EQ(core::create_asset(p.dir.path(), "2nd-Unit_B", "character", std::nullopt).status,
              core::AssetCreation::Status::Created);

    // The folder test alone decides: a folder without rows is taken, the same name of another type is not.
    p.dir.mkdir("media/other/Taken");
    EXPECT_EQ(core::create_asset(p.dir.path(), "Taken", "other", std::nullopt).status,
              core::AssetCreation::Status::AlreadyExists);
    EXPECT_EQ(core::create_asset(p.dir.path(), "Taken", "location", std::nullopt).status,
              core::AssetCreation::Status::Created);
    EXPECT_EQ(scalar(p.db(), "SELECT COUNT(*) FROM assets"), "2");
}

TEST(AssetCreation, AFailureRemovesTheFolderItMadeSoARetryWorks)
{
    AssetProject p;
    const core::AssetCreation missing_source =
        core::create_asset(p.dir.path(), "Ghost", "character", p.dir.file("nowhere.png"));
    EXPECT_EQ(missing_source.status, core::AssetCreation::Status::Failed);
    EXPECT_FALSE(missing_source.error.isEmpty());
    EXPECT_FALSE(p.dir.exists("media/characters/Ghost"));

    // A failing insert (the table is gone) leaves no folder behind either.
    testing_support::exec(p.db(), "ALTER TABLE assets RENAME TO assets_old");
    EXPECT_EQ(core::create_asset(p.dir.path(), "Ghost", "character", std::nullopt).status,
              core::AssetCreation::Status::Failed);
    EXPECT_FALSE(p.dir.exists("media/characters/Ghost"));
    testing_support::exec(p.db(), "ALTER TABLE assets_old RENAME TO assets");
    EXPECT_EQ(core::create_asset(p.dir.path(), "Ghost", "character", std::nullopt).status,
              core::AssetCreation::Status::Created);
}

TEST(AssetCreation, IsRefusedWhileAnotherInstanceHoldsTheProject)
{
    AssetProject p;
    core::ProjectLockManager manager;
    QFile lock(manager.get_lock_file_path(p.dir.path()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(R"({"locked_by": "someone@elsewhere", "process_id": 1, "hostname": "elsewhere-host",
                   "locked_at": "2026-01-01T00:00:00Z"})");
    lock.close();
    const core::AssetCreation refused = core::create_asset(p.dir.path(), "Hero", "character", std::nullopt);
    EXPECT_EQ(refused.status, core::AssetCreation::Status::Failed);
    EXPECT_TRUE(refused.error.contains("someone@elsewhere")) << refused.error.toStdString();
    EXPECT_FALSE(p.dir.exists("media/characters/Hero"));

    // No database: refused without creating one.
    testing_support::TempProject bare;
    bare.make_layout();
    EXPECT_EQ(core::create_asset(bare.path(), "Hero", "character", std::nullopt).status,
              core::AssetCreation::Status::Failed);
    EXPECT_FALSE(bare.exists("data/shots.db"));
    EXPECT_FALSE(bare.exists("media/characters/Hero"));
}
