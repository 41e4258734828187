/*
 * Checks how the routing analysis finds the file behind each stored take path and what it reports
 * about it. The main test fills one project with takes whose paths differ in separators, leading
 * slash, location and existence, runs the analysis once and compares each entry with a table of
 * expected values. A second test removes the database and expects an empty category with zero
 * counts and a silent log.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::entry_where;
using health_testing::Project;

TEST(TakeFileCheck, LooksUpEachTakesFileByItsStoredPathAndItsStrippedForm)
{
    // Built without the placeholder takes, so that the entries and counts below come only from the
    // rows inserted here.
    Project p(1, false);
    p.sql(QStringLiteral("UPDATE shots SET shot_name = 'Opening' WHERE shot_id = 1"));
    // A NULL name and an empty one are both treated as no name when the display path is formed.
    p.sql(QStringLiteral("INSERT INTO shots (shot_id, order_number, shot_name) VALUES (12, 2, NULL), (13, 3, '')"));
    p.write(QStringLiteral("media/12/base_01.png"));
    p.write(QStringLiteral("media/12/video_01.MP4"), 5);
    p.mkdir(QStringLiteral("media/12/folder"));
    // Lives until the end of the test, because the file in it must still exist when the analyzer
    // looks for it.
    QTemporaryDir outside;
    const QString outside_file = QDir(outside.path()).filePath(QStringLiteral("model.glb"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(outside_file).open(QIODevice::WriteOnly);
    const QString root = p.path();

    struct Case
    {
        const char* take_id;
        int shot_id;
        QString stored;
        const char* status;
        // The place where the file was found, or the last candidate when it was not. A rooted path
        // is tried as it stands and then without its leading slash below the project:
        // "/media/12/base_01.png" is found that way, while the missing "/media/12/base_09.png"
        // keeps its stored form.
        QString full_path;
        // True only when a path stored with backslashes also leads to no file; the same spelling
        // with an existing file is no issue.
        bool path_issues;
        const char* file_type;
    };
    // Any existing target counts as valid, not just a regular file: the folder does, and so does
    // the empty text, which resolves to the project folder itself. The file type follows the
    // extension without regard to case, so .MP4 is a video, and .glb or no extension gives
    // "other".
    const Case cases[] = {
        {"plain", 12, "media/12/base_01.png", "valid", root + "/media/12/base_01.png", false, "image"},
        {"backslashes", 12, "media\\12\\base_01.png", "valid", root + "/media/12/base_01.png", false, "image"},
        {"backslashes missing", 12, "media\\12\\base_02.png", "missing", root + "/media/12/base_02.png", true, "image"},
        {"rooted", 12, "/media/12/base_01.png", "valid", root + "/media/12/base_01.png", false, "image"},
        {"rooted missing", 12, "/media/12/base_09.png", "missing", "/media/12/base_09.png", false, "image"},
        {"upper-case video", 12, "media/12/video_01.MP4", "valid", root + "/media/12/video_01.MP4", false, "video"},
        {"folder", 12, "media/12/folder", "valid", root + "/media/12/folder", false, "other"},
        {"empty text", 12, "", "valid", root, false, "other"},
        {"outside", 12, outside_file, "valid", outside_file, false, "other"},
        {"named shot", 1, "media/1/base_01.png", "missing", root + "/media/1/base_01.png", false, "image"},
        {"empty name", 13, "media/13/x.png", "missing", root + "/media/13/x.png", false, "image"},
    };
    for (const Case& c : cases) {
        // The texts go straight into SQL literals, so a single quote in a case would end its
        // literal early and make Project::sql record a failure.
        p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('%1', %2, "
                             "'base_image', '%3')")
                  .arg(QLatin1String(c.take_id))
                  .arg(c.shot_id)
                  .arg(c.stored));
    }
    // Not examined: a take without a path, and a take whose shot does not exist.
    p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                         "('no path', 12, 'base_image', NULL), ('no shot', 404, 'base_image', 'media/404/a.png')"));

    const Record takes = RoutingAnalyzer(p.path()).analyze_takes_routing();
    const Value connections = takes.at(QStringLiteral("connections"));
    // Eleven cases and eleven entries: the two takes added last must leave no trace.
    ASSERT_EQ(connections.as_list().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take_id);
        const Record entry = entry_where(connections, QStringLiteral("take_id"), c.take_id);
        EXPECT_EQ(entry.keys(),
                  (QStringList{"take_id", "file_path", "normalized_path", "shot_id", "shot_name", "display_path",
                               "take_type", "full_path", "exists", "file_type", "path_issues", "status"}));
        // Only the separators change in the normalized path. A leading slash stays there even when
        // the file was found through the stripped form.
        QString normalized = c.stored;
        normalized.replace('\\', '/');
        EXPECT_EQ(entry.at(QStringLiteral("file_path")), Value(c.stored));
        EXPECT_EQ(entry.at(QStringLiteral("normalized_path")), Value(normalized));
        EXPECT_EQ(entry.at(QStringLiteral("shot_id")), Value(c.shot_id));
        EXPECT_EQ(entry.at(QStringLiteral("status")), Value(c.status));
        EXPECT_EQ(entry.at(QStringLiteral("exists")), Value(QLatin1String(c.status) == QLatin1String("valid")));
        EXPECT_EQ(entry.at(QStringLiteral("full_path")), Value(c.full_path));
        EXPECT_EQ(entry.at(QStringLiteral("path_issues")), Value(c.path_issues));
        EXPECT_EQ(entry.at(QStringLiteral("file_type")), Value(c.file_type));
        EXPECT_EQ(entry.at(QStringLiteral("take_type")), Value("base_image"));
    }
    // The shown path names the shot only by a real name.
    EXPECT_EQ(entry_where(connections, QStringLiteral("take_id"), "named shot").at(QStringLiteral("display_path")),
              Value("media/1/base_01.png (Opening)"));
    EXPECT_EQ(entry_where(connections, QStringLiteral("take_id"), "plain").at(QStringLiteral("shot_name")), Value());
    EXPECT_EQ(entry_where(connections, QStringLiteral("take_id"), "plain").at(QStringLiteral("display_path")),
              Value("media/12/base_01.png"));
    EXPECT_EQ(entry_where(connections, QStringLiteral("take_id"), "empty name").at(QStringLiteral("display_path")),
              Value("media/13/x.png"));
    // Valid are plain, backslashes, rooted, upper-case video, folder, empty text and outside; the
    // other four cases are missing, which makes 7 + 4 = 11.
    EXPECT_EQ(takes.at(QStringLiteral("valid_count")), Value(7));
    EXPECT_EQ(takes.at(QStringLiteral("missing_count")), Value(4));
    EXPECT_EQ(takes.at(QStringLiteral("total_count")), Value(11));
}

TEST(TakeFileCheck, WithoutADatabaseTheCategoryIsEmptyAndNothingIsLogged)
{
    Project p(2);
    QFile::remove(p.db());
    health_testing::DiagnosticCapture diagnostics;
    const Record takes = RoutingAnalyzer(p.path()).analyze_takes_routing();
    // A missing database still yields all four keys, so a reader of the category can use them
    // without checking for their presence.
    EXPECT_EQ(takes, (Record{{QStringLiteral("connections"), Value(health::List{})},
                             {QStringLiteral("valid_count"), 0},
                             {QStringLiteral("missing_count"), 0},
                             {QStringLiteral("total_count"), 0}}));
    EXPECT_TRUE(diagnostics.lines().isEmpty());
}
