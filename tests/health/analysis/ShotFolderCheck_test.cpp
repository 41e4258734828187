/*
 * Runs the shot half of the routing analysis on real temporary projects and checks how shots in
 * the database are paired with folders under media. Each test first bends a freshly built project
 * through SQL and file changes, then lets the analyzer read it from disk, so all changes must come
 * before the call. The returned record holds one entry for each shot or folder plus three counts.
 * Missing inputs and a failing read are covered as well, together with what reaches the diagnostic
 * log.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::DiagnosticCapture;
using health_testing::entry_where;
using health_testing::Project;

TEST(ShotFolderCheck, PairsDatabaseShotsWithTheirFoldersAndFindsUnreferencedFiles)
{
    Project p(3); // shots 1, 2 and 3, each with its folder and its three referenced files
    // No take refers to this file, which gives shot 2 its orphaned_files status. It lies in a
    // subfolder, so the search has to go below the shot's own folder.
    p.write(QStringLiteral("media/2/thumbnails/base_01_thumbnail.png"));
    p.remove(QStringLiteral("media/3"));
    p.mkdir(QStringLiteral("media/99"));
    p.mkdir(QStringLiteral("media/Props"));
    // This folder, Locations, OTHER and the plain file notes.txt get no entry, which the size
    // check below proves. Folder 007 is not taken for shot 7 either: that shot stays missing.
    p.mkdir(QStringLiteral("media/007"));
    p.mkdir(QStringLiteral("media/Locations"));
    p.mkdir(QStringLiteral("media/OTHER"));
    p.write(QStringLiteral("media/notes.txt"));
    p.sql(QStringLiteral("INSERT INTO shots (shot_id, order_number, shot_name) VALUES "
                         "(7, 7, 'Seven'), (20, 20, NULL), (5, 5, 'Unknown Shot 5'), (21, 21, 'Case')"));
    // Shots 20 and 5 have empty folders and no takes, and still count as valid: a folder that
    // exists and holds nothing unreferenced is enough.
    p.mkdir(QStringLiteral("media/20"));
    p.mkdir(QStringLiteral("media/5"));
    // The file on disk and the stored path differ only in the case of one letter. The comparison
    // is case-sensitive, so the file counts as unreferenced and shot 21 is orphaned_files.
    p.write(QStringLiteral("media/21/base_01.png"));
    p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) "
                         "VALUES ('c', 21, 'base_image', 'media/21/Base_01.png')"));

    // The capture has to exist before the analysis runs, or lines logged meanwhile would be
    // missed.
    DiagnosticCapture diagnostics;
    const Record shots = RoutingAnalyzer(p.path()).analyze_shots_routing();
    EXPECT_EQ(shots.keys(), (QStringList{"connections", "valid_count", "missing_count", "total_count"}));
    const Value connections = shots.at(QStringLiteral("connections"));
    const QString media = QDir(p.path()).filePath(QStringLiteral("media"));

    struct Case
    {
        // A folder with a numeric name has a number as its id (99), another one its name as text
        // (Props).
        Value id;
        const char* status;
        bool in_db, in_media, orphaned_files;
        Value shot_name;
        // The name is added in brackets only when it is a real one: neither NULL nor an "Unknown
        // Shot" text gets a suffix, even when that text is stored in the database as for shot 5.
        QString display_path;
    };
    const Case cases[] = {
        {1, "valid", true, true, false, "Shot 1", media + "/1 (Shot 1)"},
        {2, "orphaned_files", true, true, true, "Shot 2", media + "/2 (Shot 2)"},
        {3, "missing", true, false, false, "Shot 3", media + "/3 (Shot 3)"},
        {7, "missing", true, false, false, "Seven", media + "/7 (Seven)"},
        {99, "orphaned", false, true, false, "Unknown Shot 99", media + "/99"},
        {"Props", "orphaned", false, true, false, "Unknown Shot Props", media + "/Props"},
        {20, "valid", true, true, false, Value(), media + "/20"},
        {5, "valid", true, true, false, "Unknown Shot 5", media + "/5"},
        {21, "orphaned_files", true, true, true, "Case", media + "/21 (Case)"},
    };
    ASSERT_EQ(connections.as_list().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(health::printed_form(c.id).toStdString());
        // Entries are looked up by id, so the test does not depend on their order in the list.
        const Record entry = entry_where(connections, QStringLiteral("shot_id"), c.id);
        EXPECT_EQ(entry.keys(),
                  (QStringList{"shot_id", "shot_name", "folder_path", "display_path", "exists_in_db", "exists_in_media",
                               "status", "is_orphan_folder", "is_missing_folder", "has_orphaned_files"}));
        EXPECT_EQ(entry.at(QStringLiteral("status")), Value(c.status));
        EXPECT_EQ(entry.at(QStringLiteral("shot_name")), c.shot_name);
        EXPECT_EQ(entry.at(QStringLiteral("folder_path")), Value(media + '/' + health::printed_form(c.id)));
        EXPECT_EQ(entry.at(QStringLiteral("display_path")), Value(c.display_path));
        EXPECT_EQ(entry.at(QStringLiteral("exists_in_db")), Value(c.in_db));
        EXPECT_EQ(entry.at(QStringLiteral("exists_in_media")), Value(c.in_media));
        EXPECT_EQ(entry.at(QStringLiteral("is_orphan_folder")), Value(!c.in_db && c.in_media));
        EXPECT_EQ(entry.at(QStringLiteral("is_missing_folder")), Value(c.in_db && !c.in_media));
        EXPECT_EQ(entry.at(QStringLiteral("has_orphaned_files")), Value(c.orphaned_files));
    }
    EXPECT_EQ(shots.at(QStringLiteral("valid_count")), Value(3));
    // Counts everything that is not valid, not just the status "missing": shots 2, 3, 7 and 21 and
    // the folders 99 and Props make 6, and 1, 20 and 5 are the 3 valid ones.
    EXPECT_EQ(shots.at(QStringLiteral("missing_count")), Value(6));
    EXPECT_EQ(shots.at(QStringLiteral("total_count")), Value(9));
    EXPECT_TRUE(diagnostics.lines().isEmpty()) << diagnostics.lines().join('\n').toStdString();
}

TEST(ShotFolderCheck, WithoutADatabaseNothingIsExaminedAndWithoutMediaEveryShotIsMissing)
{
    Project p(2);
    p.mkdir(QStringLiteral("media/9"));
    {
        Project no_db(1);
        // The media folder stays, so the empty result comes from the lost database alone.
        QFile::remove(no_db.db());
        const Record shots = RoutingAnalyzer(no_db.path()).analyze_shots_routing();
        EXPECT_TRUE(shots.at(QStringLiteral("connections")).as_list().empty());
        EXPECT_EQ(shots.at(QStringLiteral("total_count")), Value(0));
    }
    // This takes folder 9 away too, so only the two database shots are left to report.
    p.remove(QStringLiteral("media"));
    const Record shots = RoutingAnalyzer(p.path()).analyze_shots_routing();
    EXPECT_EQ(health_testing::field_texts(shots.at(QStringLiteral("connections")), QStringLiteral("status")),
              (QStringList{"missing", "missing"}));
    EXPECT_EQ(shots.at(QStringLiteral("missing_count")), Value(2));
}

TEST(ShotFolderCheck, AStoredPathThatIsNotTextEndsTheCheck)
{
    Project p(1);
    // X'41' is an SQLite blob literal, and a text column keeps a blob as a blob, so the analyzer
    // meets a path that is not text.
    p.sql(QStringLiteral("UPDATE takes SET file_path = X'41' WHERE take_type = 'base_image'"));
    DiagnosticCapture diagnostics;
    const Record shots = RoutingAnalyzer(p.path()).analyze_shots_routing();
    // One unreadable path empties the whole category: shot 1 is not reported either, and a single
    // log line tells why.
    EXPECT_TRUE(shots.at(QStringLiteral("connections")).as_list().empty());
    ASSERT_EQ(diagnostics.lines().size(), 1);
    EXPECT_TRUE(diagnostics.lines().first().startsWith(QStringLiteral("Error analyzing shots routing: ")));
}
