/*
 * Checks the analysis that compares the folders in media with the shots and assets of the
 * database, in both directions. Folders without a row come back as orphaned_folders with a survey
 * of their content, rows without a folder as database_orphans. Each test arranges folders and rows
 * so that they disagree in a known way, runs the analysis once and reads its record, and in some
 * cases the project log. The last test passes the folders found on to the removal, to show that
 * the two agree.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using cleanup::DatabaseOrphan;
using cleanup::OrphanedFolder;
using cleanup::OrphanedFolderAnalysis;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;

namespace
{

// Returns a pointer into the result's own list, so it is valid only while that result lives
// unchanged. It is null when no folder has the name, which is why callers assert before they use
// it; of two folders with the same name it gives the first.
const OrphanedFolder* folder_named(const OrphanedFolderAnalysis& result, const QString& name)
{
    for (const OrphanedFolder& folder : result.orphaned_folders) {
        if (folder.folder_name == name) {
            return &folder;
        }
    }
    return nullptr;
}

// Works on a copy, so results can be compared without relying on the order in which folders were
// found. The sort goes by character code: digits, then capitals, then small letters, hence "12",
// "Bob", "anna", "scene_a" below.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(OrphanedFolderAnalysis, ComparesShotAndAssetFoldersWithTheDatabase)
{
    Project project(3);
    const qint64 third = project.id(2);
    // Renames the third shot's folder from 3 to 003. Read as a number it is still 3, so it is no
    // orphan, but the exact name 3 is now missing.
    QDir(project.file(QStringLiteral("media"))).rename(QString::number(third), QStringLiteral("00%1").arg(third));
    project.dir().mkdir(QStringLiteral("media/12"));
    project.dir().mkdir(QStringLiteral("media/scene_a"));
    project.write(QStringLiteral("media/loose.txt"), 4);
    project.add_asset(QStringLiteral("Anna"), QStringLiteral("character"),
                      QStringLiteral("media/characters/Anna/a.png"));
    project.add_asset(QStringLiteral("Harbour"), QStringLiteral("location"),
                      QStringLiteral("media/locations/Harbour/h.png"));
    project.add_asset(QStringLiteral("Crate"), QStringLiteral("prop"), QStringLiteral("media/other/Crate/c.png"));
    // The type is written with a capital C and the asset has no folder. It is still absent from
    // the expected list, because the types are compared exactly.
    project.add_asset(QStringLiteral("Ghost"), QStringLiteral("Character"),
                      QStringLiteral("media/characters/Ghost/g.png"));
    // Anna matches her row; anna does not, since asset names are compared with their letter case.
    // Harbour is a location, so its folder here is no orphan by name, yet it does not stand in for
    // the missing media/locations/Harbour.
    for (const char* folder : {"Anna", "Harbour", "anna", "Bob"}) {
        project.dir().mkdir(QStringLiteral("media/characters/") + QLatin1String(folder));
    }
    // Has no folder either, but must not be reported, unlike Lost right after it.
    const qint64 other_named = project.add_shot(QStringLiteral("Other"));
    const qint64 lost = project.add_shot(QStringLiteral("Lost"));

    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    ASSERT_FALSE(result.error.has_value());
    EXPECT_TRUE(result.errors.isEmpty());
    // Only folders directly in media count: loose.txt is left out, and so are the four folders
    // inside characters.
    EXPECT_EQ(result.total_folders, 8); // 1, 2, 003, 12, scene_a and the three asset type folders
    EXPECT_EQ(sorted(result.asset_folders),
              (QStringList{QStringLiteral("characters"), QStringLiteral("locations"), QStringLiteral("other")}));

    QStringList names;
    for (const OrphanedFolder& folder : result.orphaned_folders) {
        names << folder.folder_name;
    }
    EXPECT_EQ(sorted(names), (QStringList{QStringLiteral("12"), QStringLiteral("Bob"), QStringLiteral("anna"),
                                          QStringLiteral("scene_a")}));
    const OrphanedFolder* shot = folder_named(result, QStringLiteral("12"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->path, project.file(QStringLiteral("media/12")));
    // A name that is a number is taken for a shot's folder even when no such shot exists; the
    // missing row shows as "Unknown". A name like scene_a gets the type "unknown" instead.
    EXPECT_EQ(shot->shot_name, QStringLiteral("Unknown"));
    EXPECT_EQ(shot->folder_type, QStringLiteral("shot"));
    EXPECT_FALSE(shot->asset_type.has_value());
    const OrphanedFolder* unknown = folder_named(result, QStringLiteral("scene_a"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->shot_name, QStringLiteral("N/A (not shot_id format)"));
    EXPECT_EQ(unknown->folder_type, QStringLiteral("unknown"));
    const OrphanedFolder* asset = folder_named(result, QStringLiteral("Bob"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, project.file(QStringLiteral("media/characters/Bob")));
    EXPECT_EQ(asset->shot_name, QStringLiteral("Orphaned Asset (from characters)"));
    EXPECT_EQ(asset->folder_type, QStringLiteral("asset"));
    EXPECT_EQ(asset->asset_type, QStringLiteral("characters"));
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Found orphaned asset folder: ") + asset->path));

    // Shots first by id, then assets in row order; "Other" never, nor a kind other than the three. The
    // folder 003 serves shot 3 as a folder in use, yet the shot's own folder name is 3.
    EXPECT_EQ(
        result.database_orphans,
        (std::vector<DatabaseOrphan>{
            {QStringLiteral("Shot 3"), QString::number(third),
             QStringLiteral("Database entry exists but folder missing from media directory (expected folder name: %1)")
                 .arg(third)},
            {QStringLiteral("Lost"), QString::number(lost),
             QStringLiteral("Database entry exists but folder missing from media directory (expected folder name: %1)")
                 .arg(lost)},
            {QStringLiteral("Harbour"), QStringLiteral("N/A (asset)"),
             QStringLiteral("Asset exists in database but folder missing from media/locations/ (asset type: "
                            "location)")}}));
    Q_UNUSED(other_named);
}

TEST(OrphanedFolderAnalysis, SurveysWhatAnOrphanedFolderHolds)
{
    // Without shots or assets, 12 and scene_a are both orphans, one with files and one without.
    Project project(0);
    project.write(QStringLiteral("media/12/a.PNG"), 10);
    project.write(QStringLiteral("media/12/b.png"), 0);
    project.write(QStringLiteral("media/12/notes"), 5);
    project.write(QStringLiteral("media/12/thumbnails/v1.png"), 6);
    project.write(QStringLiteral("media/12/thumbnails/v2.PNG"), 7);
    project.write(QStringLiteral("media/12/thumbnails/empty.png"), 0);
    project.write(QStringLiteral("media/12/thumbnails/readme.txt"), 3);
    project.dir().mkdir(QStringLiteral("media/scene_a"));

    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    const OrphanedFolder* full = folder_named(result, QStringLiteral("12"));
    ASSERT_NE(full, nullptr);
    const cleanup::FolderContents& contents = full->contents;
    EXPECT_FALSE(contents.error.has_value());
    // Counts a.PNG, b.png and notes, which lie directly in the folder; the four files in
    // thumbnails are left out. Two have content and b.png is the placeholder. The size is 10 + 0 +
    // 5 = 15.
    EXPECT_EQ(contents.file_count, 3);
    EXPECT_EQ(contents.valid_files, 2);
    EXPECT_EQ(contents.placeholder_files, 1);
    EXPECT_FALSE(contents.empty);
    EXPECT_EQ(contents.total_size, 15);
    ASSERT_TRUE(contents.largest_file.has_value());
    EXPECT_EQ(*contents.largest_file, std::make_pair(project.file(QStringLiteral("media/12/a.PNG")), qint64(10)));
    qint64 png = 0;
    qint64 none = 0;
    // Adds up the counts by extension, so the order of the entries does not matter. The extension
    // is in lower case, which puts a.PNG and b.png together under ".png"; notes is counted under
    // an empty one.
    for (const auto& [extension, count] : contents.file_types) {
        png += extension == QLatin1String(".png") ? count : 0;
        none += extension.isEmpty() ? count : 0;
    }
    EXPECT_EQ(png, 2);
    EXPECT_EQ(none, 1);
    EXPECT_EQ(contents.file_types.size(), 2u);
    // v1.png and v2.PNG qualify, whatever the letter case of their extension. The empty image and
    // readme.txt do not.
    ASSERT_EQ(contents.orphaned_thumbnails.size(), 2u);
    for (const cleanup::FolderThumbnail& thumbnail : contents.orphaned_thumbnails) {
        EXPECT_GT(thumbnail.file_size, 0);
        EXPECT_EQ(thumbnail.reason, QStringLiteral("Orphaned asset folder: 12"));
        EXPECT_TRUE(thumbnail.file_path.startsWith(project.file(QStringLiteral("media/12/thumbnails/v"))));
    }

    const OrphanedFolder* empty = folder_named(result, QStringLiteral("scene_a"));
    ASSERT_NE(empty, nullptr);
    // A folder without files leaves the record as it was constructed, so comparing it with a new
    // one covers all the compared fields at once.
    EXPECT_EQ(empty->contents, cleanup::FolderContents{});
}

TEST(OrphanedFolderAnalysis, ACapitalisedTypeFolderIsStillTheAssetTypeFolder)
{
    Project project(0);
    // Renames the type folder the project was built with, so that only the capitalised spelling
    // exists.
    QDir(project.file(QStringLiteral("media"))).rename(QStringLiteral("characters"), QStringLiteral("Characters"));
    project.dir().mkdir(QStringLiteral("media/Characters/Anna"));
    project.dir().mkdir(QStringLiteral("media/Characters/Zed"));
    project.add_asset(QStringLiteral("Anna"), QStringLiteral("character"),
                      QStringLiteral("media/Characters/Anna/a.png"));

    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    EXPECT_TRUE(result.asset_folders.contains(QStringLiteral("Characters")));
    ASSERT_EQ(result.orphaned_folders.size(), 1u);
    // The folder's spelling on disk is reported, not the lower-case name of the type. Zed is the
    // one orphan; Anna is recognised inside the renamed folder.
    EXPECT_EQ(result.orphaned_folders.front().asset_type, QStringLiteral("Characters"));
    EXPECT_EQ(result.orphaned_folders.front().shot_name, QStringLiteral("Orphaned Asset (from Characters)"));
    // The missing-folder check looks for media/characters by its lower-case name.
    ASSERT_EQ(result.database_orphans.size(), 1u);
    EXPECT_EQ(result.database_orphans.front().shot_name, QStringLiteral("Anna"));
}

TEST(OrphanedFolderAnalysis, WithoutMediaEveryShotLacksItsFolder)
{
    Project project(2);
    // The database lies in data and survives this, so the analysis can still read its rows.
    QDir(project.file(QStringLiteral("media"))).removeRecursively();
    project.add_asset(QStringLiteral("Anna"), QStringLiteral("character"),
                      QStringLiteral("media/characters/Anna/a.png"));
    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    EXPECT_EQ(result.total_folders, 0);
    EXPECT_TRUE(result.orphaned_folders.empty());
    EXPECT_TRUE(result.asset_folders.isEmpty());
    // Just the two shots: the asset Anna is not reported while media is missing as a whole. The
    // last entry is the second shot, as the shots come in the order of their ids.
    ASSERT_EQ(result.database_orphans.size(), 2u);
    EXPECT_EQ(result.database_orphans.back().shot_id, QString::number(project.id(1)));
}

TEST(OrphanedFolderAnalysis, AShotWithoutANameKeepsItsFolderInUse)
{
    Project project(0);
    // A name that is null must not drop the shot from the set of known ids, or its folder would be
    // offered for removal.
    const qint64 nameless = project.add_shot(std::nullopt);
    project.dir().mkdir(QStringLiteral("media/%1").arg(nameless));
    // With neither a name nor a folder, this shot is left out of database_orphans; the log line
    // checked below is the trace it leaves.
    const qint64 nameless_without_folder = project.add_shot(std::nullopt);
    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    ASSERT_FALSE(result.error.has_value());
    EXPECT_TRUE(result.orphaned_folders.empty());
    EXPECT_TRUE(result.database_orphans.empty());
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Skipping shot %1 in the missing-folder check: it has no name")
                                   .arg(nameless_without_folder)));
}

TEST(OrphanedFolderAnalysis, AMissingDatabaseIsTheFailureRecord)
{
    Project project(1);
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    const OrphanedFolderAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_media_folders();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Error analyzing orphaned media folders: ")));
    // The same text stands in error and as the only entry of errors, so a caller may read either
    // one.
    EXPECT_EQ(result.errors, QStringList{*result.error});
    // The shot's folder still exists on disk, but a failed analysis reports no partial count.
    EXPECT_EQ(result.total_folders, 0);
    // SQLite can create a database file on opening; the analysis must not leave a new, empty one
    // in place of the missing one.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
}

// A folder link in media/ (or in an asset type folder) is not followed: it is left out of the
// analysis with a line naming it, so the removal is never offered what it must refuse.
TEST(OrphanedFolderAnalysis, FolderLinksAreLeftOutWithALogLine)
{
    Project project(1);
    testing_support::TempProject elsewhere;
    elsewhere.write(QStringLiteral("disk/take.png"), QByteArray("mine"));
    // One link at each level the analysis walks: directly in media and inside an asset type
    // folder. Both lead to the same folder of another project.
    const QString links[] = {project.file(QStringLiteral("media/linked")),
                             project.file(QStringLiteral("media/characters/Linked"))};
    for (const QString& link : links) {
        ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("disk")), link));
    }
    project.dir().mkdir(QStringLiteral("media/12"));

    const ZeroedOutTakesManager engine(project.path());
    const OrphanedFolderAnalysis result = engine.analyze_orphaned_media_folders();
    ASSERT_FALSE(result.error.has_value());
    ASSERT_EQ(result.orphaned_folders.size(), 1u);
    EXPECT_EQ(result.orphaned_folders.front().folder_name, QStringLiteral("12"));
    EXPECT_EQ(result.total_folders, 5); // the shot's folder, 12 and the three asset type folders
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_TRUE(project.logged(
            QStringLiteral("WARNING - Skipping a symbolic link to a folder, which is not followed: ") + link));
    }
    // Hands the analysis result to the removal unchanged. A link among the paths would be refused
    // and show up as a removal error, so an empty error list confirms that none was offered.
    QStringList offered;
    for (const OrphanedFolder& folder : result.orphaned_folders) {
        offered << folder.path;
    }
    const cleanup::FolderRemoval removal = engine.remove_orphaned_media_folders(offered);
    EXPECT_TRUE(removal.removal_errors.isEmpty()) << removal.removal_errors.join('\n').toStdString();
    EXPECT_EQ(removal.removed_count, 1);
    EXPECT_EQ(elsewhere.read(QStringLiteral("disk/take.png")), QByteArray("mine"));
}
