/*
 * Checks how analyze_assets_routing sorts asset rows into valid, missing and orphaned. Each test
 * builds a project with folders, files and rows, runs the analyzer on its path and compares the
 * returned record, while a DiagnosticCapture shows what was logged. The first test covers the
 * rules with a table of rows, the others cover a project without its media folder, a broken table
 * and an absent database. The capture has to exist before the analyzer runs.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::DiagnosticCapture;
using health_testing::entry_where;
using health_testing::Project;

TEST(AssetFileCheck, JudgesEachRowByItsAssetFolderAndItsFile)
{
    Project p;
    p.write(QStringLiteral("media/characters/Hero/hero.png"));
    p.write(QStringLiteral("media/characters/Hero/walk.mp4"));
    p.mkdir(QStringLiteral("media/Locations/Town"));
    p.write(QStringLiteral("media/other/loose.png"));
    // This folder lies below an asset's own folder and not directly in a type folder, so the asset
    // Deep (a12) must not find it.
    p.mkdir(QStringLiteral("media/characters/Hero/thumbnails/Deep"));
    const QString root = p.path();

    struct Case
    {
        const char* id;
        const char* name;
        const char* type;
        // Goes into the table and is expected back unchanged as file_path, so the backslashes of
        // a2 and the leading slash of a3 are resolved in full_path only.
        Value stored;
        const char* status;
        Value full_path;
        bool file_exists, folder_exists;
        const char* file_type;
    };
    // A row is valid when its folder exists and its file exists or no path is stored, missing when
    // just one of folder and file exists, and orphaned when neither does. So a4 has a folder but
    // no file, a9 a file but no folder, and a10 neither. Folder names are matched by case, which
    // makes a8 missing, but under any type folder, which lets the character Town of a7 match a
    // folder in Locations. There the path names a folder, and that counts as an existing file.
    const Case cases[] = {
        {"a1", "Hero", "character", "media/characters/Hero/hero.png", "valid",
         QString(root + "/media/characters/Hero/hero.png"), true, true, "image"},
        {"a2", "Hero", "character", "media\\characters\\Hero\\walk.mp4", "valid",
         QString(root + "/media/characters/Hero/walk.mp4"), true, true, "video"},
        {"a3", "Hero", "character", "/media/characters/Hero/hero.png", "valid",
         QString(root + "/media/characters/Hero/hero.png"), true, true, "image"},
        {"a4", "Hero", "character", "media/characters/Hero/gone.png", "missing",
         QString(root + "/media/characters/Hero/gone.png"), false, true, "image"},
        {"a5", "Hero", "character", "", "valid", Value(), false, true, "other"},
        {"a6", "Hero", "character", Value(), "valid", Value(), false, true, "other"},
        {"a7", "Town", "character", "media/Locations/Town", "valid", QString(root + "/media/Locations/Town"), true,
         true, "other"},
        {"a8", "hero", "character", "media/characters/Hero/hero.png", "missing",
         QString(root + "/media/characters/Hero/hero.png"), true, false, "image"},
        {"a9", "Loose", "other", "media/other/loose.png", "missing", QString(root + "/media/other/loose.png"), true,
         false, "image"},
        {"a10", "Ghost", "other", "media/other/Ghost/g.png", "orphaned", QString(root + "/media/other/Ghost/g.png"),
         false, false, "image"},
        {"a11", "Ghost", "other", "", "orphaned", Value(), false, false, "other"},
        {"a12", "Deep", "other", "", "orphaned", Value(), false, false, "other"},
    };
    for (const Case& c : cases) {
        // The row is inserted with a text path first; a none value then needs the UPDATE to become
        // a real NULL, which keeps a6 distinct from the empty text of a5.
        p.add_asset(QLatin1String(c.id), QLatin1String(c.name), QLatin1String(c.type), c.stored.text());
        if (c.stored.is_none()) {
            p.sql(QStringLiteral("UPDATE assets SET file_path = NULL WHERE id_key = '%1'").arg(QLatin1String(c.id)));
        }
    }
    // A thirteenth row without a name, which the analyzer leaves out of both the connections and
    // the counts.
    p.sql(QStringLiteral("INSERT INTO assets (id_key, asset_name, asset_type, file_path) "
                         "VALUES ('nameless', NULL, 'other', 'media/other/loose.png')"));

    DiagnosticCapture diagnostics;
    const Record assets = RoutingAnalyzer(p.path()).analyze_assets_routing();
    EXPECT_EQ(assets.keys(),
              (QStringList{"connections", "valid_count", "missing_count", "orphaned_count", "total_count"}));
    const Value connections = assets.at(QStringLiteral("connections"));
    ASSERT_EQ(connections.as_list().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Looked up by id, so the order of the entries does not matter here.
        const Record entry = entry_where(connections, QStringLiteral("id_key"), c.id);
        EXPECT_EQ(entry.keys(), (QStringList{"id_key", "file_path", "asset_name", "asset_type", "full_path",
                                             "file_exists", "folder_exists", "file_type", "status"}));
        EXPECT_EQ(entry.at(QStringLiteral("file_path")), c.stored);
        EXPECT_EQ(entry.at(QStringLiteral("asset_type")), Value(c.type));
        EXPECT_EQ(entry.at(QStringLiteral("status")), Value(c.status));
        EXPECT_EQ(entry.at(QStringLiteral("full_path")), c.full_path);
        EXPECT_EQ(entry.at(QStringLiteral("file_exists")), Value(c.file_exists));
        EXPECT_EQ(entry.at(QStringLiteral("folder_exists")), Value(c.folder_exists));
        EXPECT_EQ(entry.at(QStringLiteral("file_type")), Value(c.file_type));
    }
    // Valid are a1, a2, a3, a5, a6 and a7; missing are a4, a8 and a9; orphaned are a10, a11 and
    // a12.
    EXPECT_EQ(assets.at(QStringLiteral("valid_count")), Value(6));
    EXPECT_EQ(assets.at(QStringLiteral("missing_count")), Value(3));
    EXPECT_EQ(assets.at(QStringLiteral("orphaned_count")), Value(3));
    EXPECT_EQ(assets.at(QStringLiteral("total_count")), Value(12));
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join('\n').toStdString();
}

// No asset folder can exist without media, so the file alone decides: a1 has its file outside
// media and is missing, a2 has none and is orphaned.
TEST(AssetFileCheck, WithoutMediaEveryRowIsMissingOrOrphaned)
{
    Project p;
    p.write(QStringLiteral("elsewhere/hero.png"));
    p.add_asset(QStringLiteral("a1"), QStringLiteral("Hero"), QStringLiteral("character"),
                QStringLiteral("elsewhere/hero.png"));
    p.add_asset(QStringLiteral("a2"), QStringLiteral("Hero"), QStringLiteral("character"),
                QStringLiteral("media/x.png"));
    p.remove(QStringLiteral("media"));
    const Record assets = RoutingAnalyzer(p.path()).analyze_assets_routing();
    EXPECT_EQ(health_testing::field_texts(assets.at(QStringLiteral("connections")), QStringLiteral("status")),
              (QStringList{"missing", "orphaned"}));
}

// The failing query must not escape as an exception: the caller still gets a record with an empty
// list and zero counts.
TEST(AssetFileCheck, AMissingColumnGivesTheEmptyCategoryAndOneErrorLine)
{
    Project p;
    p.add_asset(QStringLiteral("a1"), QStringLiteral("Hero"), QStringLiteral("character"), QStringLiteral("x.png"));
    p.sql(QStringLiteral("ALTER TABLE assets DROP COLUMN asset_type"));
    DiagnosticCapture diagnostics;
    const Record assets = RoutingAnalyzer(p.path()).analyze_assets_routing();
    EXPECT_TRUE(assets.at(QStringLiteral("connections")).as_list().empty());
    EXPECT_EQ(assets.at(QStringLiteral("total_count")), Value(0));
    // An ASSERT, because first() below needs a line to be there.
    ASSERT_EQ(diagnostics.lines().size(), 1);
    EXPECT_TRUE(diagnostics.lines().first().startsWith(QStringLiteral("Error analyzing assets routing: ")))
        << diagnostics.lines().first().toStdString();
    // Without a database nothing is examined and nothing is logged.
    QFile::remove(p.db());
    // A second capture, since the first one already holds the error line.
    DiagnosticCapture quiet;
    EXPECT_EQ(RoutingAnalyzer(p.path()).analyze_assets_routing().at(QStringLiteral("total_count")), Value(0));
    EXPECT_TRUE(quiet.lines().isEmpty());
}
