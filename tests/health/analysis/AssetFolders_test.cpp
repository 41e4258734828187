/*
 * Checks the two folder searches of RoutingAnalyzer: find_orphaned_asset_folders, which looks
 * directly inside the type folders, and find_empty_folders, which goes down to any depth below
 * them. Findings are checked twice, as returned entries and as warnings in the project log, which
 * routing_warnings reads back. Messages about an absent database or media folder are caught by
 * DiagnosticCapture instead. Lists are sorted before comparing, so the tests do not depend on the
 * order in which folders are visited.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::DiagnosticCapture;
using health_testing::entry_where;
using health_testing::field_texts;
using health_testing::Project;

namespace
{

const QString WARNING_PREFIX = QStringLiteral("[WARNING] ZEPRA.ProjectLogger.RoutingMatrix: ");

// The RoutingMatrix warnings of the project log, without their time stamps.
QStringList routing_warnings(const Project& p)
{
    QStringList warnings;
    for (const QString& line : p.log_lines()) {
        // The prefix is searched for within the line because a time stamp stands before it; lines
        // without it are skipped.
        const qsizetype at = line.indexOf(WARNING_PREFIX);
        if (at >= 0) {
            warnings.append(line.mid(at + WARNING_PREFIX.size()));
        }
    }
    return warnings;
}

} // namespace

// A folder is matched by its exact name against the assets of all types, so characters/hero is
// listed beside the asset Hero while locations/Villain is not. The type folder itself may be
// written Other, and hidden folders count. Left out are thumbnails/Old, which lies too deep, the
// plain file loose.png, and 12/Stray, whose parent is no type folder.
TEST(OrphanedAssetFolders, ListsTheFoldersInsideTheTypeFoldersThatNoAssetNamesAndLogsEach)
{
    Project p;
    p.add_asset(QStringLiteral("a1"), QStringLiteral("Hero"), QStringLiteral("character"), QString());
    p.add_asset(QStringLiteral("a2"), QStringLiteral("Villain"), QStringLiteral("character"), QString());
    p.mkdir(QStringLiteral("media/characters/Hero/thumbnails/Old"));
    p.mkdir(QStringLiteral("media/characters/hero"));
    p.mkdir(QStringLiteral("media/locations/Villain")); // a character's name under locations matches
    p.mkdir(QStringLiteral("media/Other/.hidden"));
    p.write(QStringLiteral("media/other/loose.png"));
    p.mkdir(QStringLiteral("media/12/Stray"));

    const Value folders(RoutingAnalyzer(p.path()).find_orphaned_asset_folders());
    QStringList listed = field_texts(folders, QStringLiteral("folder_path"));
    listed.sort();
    // Upper case sorts before lower case, hence Other first.
    EXPECT_EQ(listed, (QStringList{"Other/.hidden", "characters/hero"}));
    const Record entry = entry_where(folders, QStringLiteral("folder_name"), ".hidden");
    EXPECT_EQ(entry.keys(), (QStringList{"folder_path", "full_path", "status", "size", "created", "type", "folder_name",
                                         "parent_dir"}));
    EXPECT_EQ(entry.at(QStringLiteral("full_path")),
              Value(QDir(p.path()).filePath(QStringLiteral("media/Other/.hidden"))));
    EXPECT_EQ(entry.at(QStringLiteral("status")), Value("orphaned_folder"));
    EXPECT_EQ(entry.at(QStringLiteral("size")), Value(0));
    // Only checked for being a valid time, since the value depends on when the test runs.
    EXPECT_TRUE(entry.at(QStringLiteral("created")).date_time().isValid());
    EXPECT_EQ(entry.at(QStringLiteral("type")), Value("orphaned_asset_folder"));
    EXPECT_EQ(entry.at(QStringLiteral("parent_dir")), Value("Other"));
    QStringList warnings = routing_warnings(p);
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{"Orphaned asset folder detected: Other/.hidden",
                                     "Orphaned asset folder detected: characters/hero"}));
    // Every run reports and logs them again.
    EXPECT_EQ(RoutingAnalyzer(p.path()).find_orphaned_asset_folders().size(), 2u);
    // Two warnings from each of the two runs.
    EXPECT_EQ(routing_warnings(p).size(), 4);
}

TEST(OrphanedAssetFolders, WithoutADatabaseOrMediaOnlyTheDiagnosticWarningIsWritten)
{
    Project p;
    p.mkdir(QStringLiteral("media/characters/Nobody"));
    QFile::remove(p.db());
    {
        DiagnosticCapture diagnostics;
        EXPECT_TRUE(RoutingAnalyzer(p.path()).find_orphaned_asset_folders().empty());
        // The second call lacks both inputs and still gives the database message, which shows that
        // the database is checked before the media folder.
        p.remove(QStringLiteral("media"));
        EXPECT_TRUE(RoutingAnalyzer(p.path()).find_orphaned_asset_folders().empty());
        EXPECT_EQ(diagnostics.lines(),
                  (QStringList{"Database does not exist, cannot check for orphaned asset folders",
                               "Database does not exist, cannot check for orphaned asset folders"}));
    }
    // This project keeps its database, so the search gets as far as the media check.
    Project no_media;
    no_media.remove(QStringLiteral("media"));
    DiagnosticCapture diagnostics;
    EXPECT_TRUE(RoutingAnalyzer(no_media.path()).find_orphaned_asset_folders().empty());
    EXPECT_EQ(diagnostics.lines(), QStringList{"Media path does not exist, cannot check for orphaned asset folders"});
    EXPECT_TRUE(routing_warnings(p).isEmpty());
}

// Only a folder with no entries at all is listed, at its deepest point: Nested holds inner, so
// inner is listed and Nested is not. A lone .DS_Store keeps Hidden off the list, and an empty
// thumbnails folder, as in Box, is passed over although thumbnails/old inside Lamp is reported.
// 12, 13 and misc lie outside the type folders and are ignored.
TEST(EmptyFolders, ListsTheEmptyFoldersOfTheAssetAreaAndMarksThoseNoAssetNames)
{
    Project p;
    p.add_asset(QStringLiteral("a1"), QStringLiteral("Hero"), QStringLiteral("character"), QString());
    // A second asset of the same name must not make characters/Hero appear twice.
    p.add_asset(QStringLiteral("a2"), QStringLiteral("Hero"), QStringLiteral("character"), QString());
    // Shares its name with a type folder, yet characters/hero stays orphaned: the folder's own
    // name is compared, not its parent's.
    p.add_asset(QStringLiteral("a3"), QStringLiteral("characters"), QStringLiteral("other"), QString());
    p.mkdir(QStringLiteral("media/characters/Hero"));
    p.mkdir(QStringLiteral("media/characters/hero"));
    p.mkdir(QStringLiteral("media/locations/Old"));
    p.mkdir(QStringLiteral("media/Characters/Extra"));
    p.mkdir(QStringLiteral("media/other/Lamp/thumbnails/old"));
    p.mkdir(QStringLiteral("media/other/Box/thumbnails"));
    p.write(QStringLiteral("media/other/Box/box.png"));
    p.write(QStringLiteral("media/other/Hidden/.DS_Store"));
    p.mkdir(QStringLiteral("media/other/Nested/inner"));
    p.mkdir(QStringLiteral("media/12/extra"));
    p.mkdir(QStringLiteral("media/13"));
    p.mkdir(QStringLiteral("media/misc"));

    DiagnosticCapture diagnostics;
    const Value empty(RoutingAnalyzer(p.path()).find_empty_folders());
    QStringList listed = field_texts(empty, QStringLiteral("folder_path"));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Characters/Extra", "characters/Hero", "characters/hero", "locations/Old",
                                   "other/Lamp/thumbnails/old", "other/Nested/inner"}));
    const struct
    {
        const char* folder_path;
        bool orphaned;
    } cases[] = {{"characters/Hero", false},
                 {"characters/hero", true},
                 {"locations/Old", true},
                 {"other/Lamp/thumbnails/old", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder_path);
        const Record entry = entry_where(empty, QStringLiteral("folder_path"), c.folder_path);
        EXPECT_EQ(entry.keys(), (QStringList{"folder_path", "full_path", "status", "size", "created", "type",
                                             "is_orphaned", "folder_name"}));
        EXPECT_EQ(entry.at(QStringLiteral("full_path")),
                  Value(QDir(p.path()).filePath(QStringLiteral("media/") + QLatin1String(c.folder_path))));
        EXPECT_EQ(entry.at(QStringLiteral("status")), Value("empty_folder"));
        EXPECT_EQ(entry.at(QStringLiteral("type")), Value("empty_folder"));
        EXPECT_EQ(entry.at(QStringLiteral("size")), Value(0));
        EXPECT_EQ(entry.at(QStringLiteral("is_orphaned")), Value(c.orphaned));
        // The last path part, so other/Lamp/thumbnails/old gives old.
        EXPECT_EQ(entry.at(QStringLiteral("folder_name")),
                  Value(QString::fromLatin1(c.folder_path).section(QLatin1Char('/'), -1)));
    }
    QStringList warnings = routing_warnings(p);
    warnings.sort();
    // One warning for each of the six folders; only characters/Hero, which an asset names, gets
    // the wording without "Orphaned".
    EXPECT_EQ(
        warnings,
        (QStringList{"Empty folder detected: characters/Hero", "Orphaned empty folder detected: Characters/Extra",
                     "Orphaned empty folder detected: characters/hero", "Orphaned empty folder detected: locations/Old",
                     "Orphaned empty folder detected: other/Lamp/thumbnails/old",
                     "Orphaned empty folder detected: other/Nested/inner"}));
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join('\n').toStdString();
}

// A new project has three empty type folders, each listed under its bare name. The asset called
// characters keeps that folder from being marked as orphaned, although the asset's type is other.
TEST(EmptyFolders, AnEmptyTypeFolderIsListedItselfAndMissingInputsGiveOnlyAWarning)
{
    Project p;
    p.add_asset(QStringLiteral("a1"), QStringLiteral("characters"), QStringLiteral("other"), QString());
    const Value empty(RoutingAnalyzer(p.path()).find_empty_folders());
    QStringList listed = field_texts(empty, QStringLiteral("folder_path"));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"characters", "locations", "other"}));
    EXPECT_EQ(entry_where(empty, QStringLiteral("folder_path"), "characters").at(QStringLiteral("is_orphaned")),
              Value(false));
    EXPECT_EQ(entry_where(empty, QStringLiteral("folder_path"), "other").at(QStringLiteral("is_orphaned")),
              Value(true));

    p.remove(QStringLiteral("media"));
    {
        DiagnosticCapture diagnostics;
        EXPECT_TRUE(RoutingAnalyzer(p.path()).find_empty_folders().empty());
        EXPECT_EQ(diagnostics.lines(), QStringList{"Media path does not exist, cannot check for empty folders"});
    }
    // Media has to exist again, so that the database is the only input lacking in the last call.
    p.mkdir(QStringLiteral("media/characters"));
    QFile::remove(p.db());
    DiagnosticCapture diagnostics;
    EXPECT_TRUE(RoutingAnalyzer(p.path()).find_empty_folders().empty());
    EXPECT_EQ(diagnostics.lines(), QStringList{"Database does not exist, cannot check for orphaned assets"});
}

// A folder that cannot be read is not taken for an empty one, and its failure neither stops the
// walk nor logs a diagnostic.
TEST(EmptyFolders, AFolderThatCannotBeListedIsPassedOverAndTheWalkGoesOn)
{
    // Permission bits do not keep root from listing a folder, so the case cannot be set up for
    // that user.
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser lists every folder";
    }
    Project p;
    p.mkdir(QStringLiteral("media/characters/Locked/inner"));
    p.mkdir(QStringLiteral("media/locations/Open"));
    const QString locked = p.file(QStringLiteral("media/characters/Locked"));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    DiagnosticCapture diagnostics;
    const Value empty(RoutingAnalyzer(p.path()).find_empty_folders());
    // Given back before the checks, so that the folder can be entered and removed again whatever
    // their outcome.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(field_texts(empty, QStringLiteral("folder_path")).contains(QStringLiteral("locations/Open")));
    EXPECT_FALSE(field_texts(empty, QStringLiteral("folder_path")).contains(QStringLiteral("characters/Locked")));
    EXPECT_TRUE(diagnostics.lines().isEmpty());
}
