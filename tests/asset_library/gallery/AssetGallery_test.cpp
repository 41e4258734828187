/*
 * Checks the functions behind the asset grid: columns per width, page counts, files per asset,
 * preview paths, a page read and cached thumbnails. Apart from the arithmetic, the tests build a
 * temporary project, pass its path to a function and compare the plain value that comes back, with
 * no widget involved. Rows and files are set up separately, so a test can make them disagree and
 * show which of the two a lookup goes by.
 */
#include "asset_library/gallery/asset_gallery.h"
#include "asset_library/gallery/thumbnail_lookup.h"
#include "core/base/console.h"
#include "tests/asset_library/gallery/asset_fixture.h"
#include "tests/support/project_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using asset_library::get_asset_media_count;
using asset_library::get_asset_preview_image;

TEST(AssetGrid, ColumnsFollowTheWidthFromOneToSixAndBeyond)
{
    // The widths sit on both sides of a threshold: 579 still gives 1 column and 580 gives 2. Up to
    // 1700 each further column takes 280 more pixels (580, 860, 1140, 1420, 1700); the seventh
    // starts at 2470 and the eighth at 2820. A width of 0 still gives one column.
    const struct
    {
        int width;
        int columns;
    } cases[] = {{0, 1},    {300, 1},  {579, 1},  {580, 2},  {859, 2},  {860, 3},  {1139, 3},
                 {1140, 4}, {1200, 4}, {1420, 5}, {1700, 6}, {2469, 6}, {2470, 7}, {2820, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(asset_library::calculate_columns_for_width(c.width), c.columns);
    }
    EXPECT_EQ(asset_library::total_pages(0, 50), 0);
    EXPECT_EQ(asset_library::total_pages(50, 50), 1);
    // Pages round up: 120 assets fill two pages of 50 and the other 20 need a third, while exactly
    // 50 need no second page.
    EXPECT_EQ(asset_library::total_pages(120, 50), 3);
}

TEST(AssetGrid, TheMediaCountHoldsTheFilesDirectlyInTheAssetFolder)
{
    AssetProject p;
    p.add("Hero", "character", "a.png");
    p.add("Hero", "character", "b.png");
    p.dir.write("media/characters/Hero/thumbnails/x_thumbnail.png", "x");
    p.dir.write("media/characters/Hero/.hidden", "x");
    ASSERT_TRUE(QFile::link(p.dir.file("media/characters/Hero/a.png"), p.dir.file("media/characters/Hero/link.png")));
    // The four are a.png, b.png, .hidden and link.png; the thumbnails folder and the picture
    // inside it are left out.
    EXPECT_EQ(get_asset_media_count(p.path(), {"Hero", "character"}), 4);
    p.add("Empty", "other", "placeholder.txt");
    EXPECT_EQ(get_asset_media_count(p.path(), {"Empty", "other"}), 1);
    EXPECT_EQ(get_asset_media_count(p.path(), {"Gone", "location"}), 0);
    // Joined to the folder of its type, this name would point at the parent, so it counts as
    // nothing instead of counting what lies there.
    EXPECT_EQ(get_asset_media_count(p.path(), {"..", "character"}), 0);
}

TEST(AssetGrid, ThePreviewIsTheStarredFileElseTheFirstFileOfAPreviewKind)
{
    AssetProject p;
    // A starred row wins, joined to the project when relative, and is not checked on disk.
    p.add("Ann", "character", "a.png");
    p.add("Ann", "character", "gone.png", 1, false);
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Ann", "character"}), p.dir.file("media/characters/Ann/gone.png"));

    // Absolute stored paths stand as they are.
    auto db = core::open_database(p.dir.file("data/shots.db"));
    ASSERT_NE(db, nullptr);
    for (const QString& stored : {QStringLiteral("/elsewhere/pic.png"), QStringLiteral("C:\\pics\\Hero.png"),
                                  QStringLiteral("D:/x.jpg"), QStringLiteral("\\\\server\\x.png")}) {
        SCOPED_TRACE(stored.toStdString());
        core::Asset asset{"asset_9000", "Abs", "other", stored, 1, "2025-01-01T00:00:00Z"};
        // The row of the previous round has to go, or several starred rows would compete for the
        // same asset.
        db->exec("DELETE FROM assets WHERE asset_name = 'Abs'");
        core::insert_asset(*db, asset);
        EXPECT_EQ(get_asset_preview_image(p.path(), {"Abs", "other"}), stored);
    }

    // Without a starred path: the folder's first entry of a preview kind.
    // A starred row with an empty path falls back too.
    core::insert_asset(*db, core::Asset{"asset_9001", "Blank", "other", "", 1, "2025-01-01T00:00:00Z"});
    p.dir.write("media/other/Blank/notes.txt", "x");
    p.dir.write("media/other/Blank/pose.JPG", "x");
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Blank", "other"}), p.dir.file("media/other/Blank/pose.JPG"));

    p.add("Odd", "other", "a.webp");
    for (const char* name : {"b.bmp", "c.obj", "d.stl", ".png"}) {
        p.dir.write(QStringLiteral("media/other/Odd/") + name, "x");
    }
    // The name .png has a leading dot and no extension, so it is no image; the other four have
    // extensions that give no preview.
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Odd", "other"}), std::nullopt);
    p.dir.mkdir("media/other/Odd/folder.glb"); // the entry's kind plays no part
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Odd", "other"}), p.dir.file("media/other/Odd/folder.glb"));
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Nobody", "other"}), std::nullopt);
}

TEST(AssetGrid, APreviewLookupThatFailsIsPrintedAndGivesNoPreview)
{
    AssetProject p;
    p.add("Ann", "character", "a.png");
    testing_support::exec(p.dir.file("data/shots.db"), "ALTER TABLE assets DROP COLUMN starred");
    core::ConsoleCapture console;
    // a.png is still on disk, but a failed query does not fall back to the first file of the
    // folder.
    EXPECT_EQ(get_asset_preview_image(p.path(), {"Ann", "character"}), std::nullopt);
    EXPECT_TRUE(console.contains("Error getting preview image: "));
}

TEST(AssetGrid, AMissingDatabaseIsAnErrorAndIsNotCreated)
{
    testing_support::TempProject bare;
    bare.make_layout();
    const asset_library::AssetPageRead read = asset_library::read_asset_page(bare.path(), QString(), 1, 50);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.total);
    EXPECT_FALSE(read.error.isEmpty());
    EXPECT_FALSE(bare.exists("data/shots.db"));
}

TEST(CachedThumbnail, IsTheViewersThumbnailBesideTheModelWhenItExists)
{
    testing_support::TempProject dir;
    dir.write("media/other/Chair/chair.glb", "glb");
    const QString model = dir.file("media/other/Chair/chair.glb");
    EXPECT_EQ(asset_library::get_cached_thumbnail(model), std::nullopt);
    dir.write("media/other/Chair/thumbnails/chair_thumbnail.png", "png");
    // The name comes from the stem of the model, so chair.glb leads to
    // thumbnails/chair_thumbnail.png.
    EXPECT_EQ(asset_library::get_cached_thumbnail(model), dir.file("media/other/Chair/thumbnails/chair_thumbnail.png"));
    EXPECT_EQ(asset_library::get_cached_thumbnail(QString()), std::nullopt);
}
