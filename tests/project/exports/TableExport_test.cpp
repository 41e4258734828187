/*
 * Runs the CSV exports on a project database and checks what they return, print and write. The
 * tests set up rows through SQL on a TestProject, pass a fixed text as the timestamp so that file
 * names are predictable, and read the results back as raw bytes. The table export takes a database
 * path and a target folder and returns the paths it wrote, while the starred-takes export takes a
 * project folder and answers with an optional path and an error text. A ConsoleCapture has to
 * exist before the export call whose messages are checked.
 */
#include "project/exports/table_export.h"

#include "core/base/console.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testing_support::TestProject;

namespace
{

// Bytes are read without text mode, so the \r\n record ends stay visible to the comparisons. A
// file that cannot be opened gives an empty array, which then fails the content checks.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(TableExport, WritesEachTableWithRowsInTheExportForm)
{
    TestProject project;
    // The shot with order number 2 is inserted first, so insertion order and order number disagree
    // and the row order check below can tell them apart.
    project.add_shot(QStringLiteral("Two"), 2);
    const qint64 first = project.add_shot(QStringLiteral("One, \"quoted\"\nline"), 1);
    // A fixed created_date makes the end of each row predictable, and the NULL description has to
    // come out as an empty field.
    project.exec(QStringLiteral("UPDATE shots SET description = NULL, created_date = 'c'"));
    // Take 'b' has no shot, which puts a NULL into an otherwise integer column and changes how the
    // id of take 'a' is written.
    project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred, created_date) "
                                "VALUES ('a', %1, 'base_image', 'media/1/base_01.png', 1, 'c'), "
                                "('b', NULL, 'final_video', 'media/1/video_01.mp4', 0, 'c')")
                     .arg(first));
    // With meta emptied, only shots and takes are expected below: a table without rows gets
    // neither a file nor a message.
    project.exec(QStringLiteral("DELETE FROM meta"));
    const QString folder = project.file(QStringLiteral("data/csv"));
    core::ConsoleCapture cap;
    const QStringList files =
        project::exports::export_tables_to_csv(project.db(), folder, QStringLiteral("20260305_140709"));

    // This must stop the test on a mismatch, since files[0] and files[1] are indexed from here on.
    ASSERT_EQ(files, (QStringList{QDir(folder).filePath(QStringLiteral("shots_20260305_140709.csv")),
                                  QDir(folder).filePath(QStringLiteral("takes_20260305_140709.csv"))}));
    EXPECT_EQ(cap.lines(),
              (QStringList{"Exported shots table to: " + files[0], "Exported takes table to: " + files[1]}));
    const QByteArray shots = bytes_of(files[0]);
    EXPECT_TRUE(shots.startsWith("shot_id,order_number,shot_name,section,description,image_prompt,colour_scheme_image,"
                                 "time_of_day,location,country,year,video_prompt,created_date\r\n"));
    // Inner quotes are doubled and the line break inside the field stays a bare \n, unlike the
    // \r\n that ends a record. The two commas after Intro enclose the NULL description.
    EXPECT_TRUE(shots.contains(QByteArray(QByteArray::number(first) + ",1,\"One, \"\"quoted\"\"\nline\",Intro,,")));
    EXPECT_TRUE(shots.endsWith(",c\r\n"));
    EXPECT_LT(shots.indexOf("One"), shots.indexOf("Two"));
    // shot_id holds a NULL: every value of that column is a real.
    EXPECT_EQ(bytes_of(files[1]), "take_id,shot_id,take_type,file_path,starred,created_date\r\n"
                                  "a," +
                                      QByteArray::number(first) +
                                      ".0,base_image,media/1/base_01.png,1,c\r\n"
                                      "b,,final_video,media/1/video_01.mp4,0,c\r\n");
}

TEST(TableExport, AMissingTableIsReportedAndTheOthersAreWritten)
{
    TestProject project;
    project.add_shot(QStringLiteral("A"), 1);
    project.exec(QStringLiteral("DROP TABLE deleted_shots"));
    project.exec(QStringLiteral("DROP TABLE takes"));
    core::ConsoleCapture cap;
    const QStringList files = project::exports::export_tables_to_csv(
        project.db(), project.file(QStringLiteral("data/csv")), QStringLiteral("ts"));
    EXPECT_EQ(files.size(), 2); // shots and meta
    // Only the fixed start of each warning is compared, as the reason after the colon is not
    // pinned down. The wording for deleted_shots differs because its absence is tolerated as
    // possible.
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not export takes table: ")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not export deleted_shots table (may not exist): ")));
}

TEST(StarredTakesExport, ListsEveryStarredTakeOfAnExistingShotWithItsFullPath)
{
    TestProject project;
    const qint64 later = project.add_shot(QStringLiteral("Later"), 2);
    const qint64 first = project.add_shot(QStringLiteral("First, with comma"), 1);
    project.exec(QStringLiteral("UPDATE shots SET section = NULL WHERE shot_id = %1").arg(first));
    // Of these five takes three may be listed: 'n' is not starred and 'gone' names a shot that
    // does not exist. The first arg() call fills every %1, so with id 2 the video path becomes
    // media/2/video_01.mp4; the second fills %2.
    project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                "('v', %1, 'final_video', 'media/%1/video_01.mp4', 1), "
                                "('i', %1, 'base_image', 'media/%1/base_01.png', 1), "
                                "('n', %1, 'base_image', 'media/%1/base_02.png', 0), "
                                "('abs', %2, 'base_image', '/elsewhere/x.png', 1), "
                                "('gone', 999, 'base_image', 'media/999/base_01.png', 1)")
                     .arg(first)
                     .arg(later));
    core::ConsoleCapture cap;
    // The file goes below the project folder, while the second argument is only put in front of
    // the relative paths listed in it. The absolute /elsewhere/x.png is left as it is.
    const project::exports::StarredTakesExport result =
        project::exports::export_starred_takes(project.path(), QStringLiteral("/configured"), QStringLiteral("ts"));
    ASSERT_TRUE(result.path) << result.error.toStdString();
    EXPECT_EQ(*result.path, project.file(QStringLiteral("data/csv/starred_takes_ts.csv")));
    const QByteArray id = QByteArray::number(first);
    EXPECT_EQ(bytes_of(*result.path),
              "shot_id,shot_name,section,take_type,file_path\r\n" + id +
                  ",\"First, with comma\",,base_image,/configured/media/" + id + "/base_01.png\r\n" + id +
                  ",\"First, with comma\",,final_video,/configured/media/" + id + "/video_01.mp4\r\n" +
                  QByteArray::number(later) + ",Later,Intro,base_image,/elsewhere/x.png\r\n");
    EXPECT_TRUE(cap.contains(QStringLiteral("Exported 3 starred takes to: ") + *result.path));

    // Without a configured project the stored paths stay relative.
    const auto relative = project::exports::export_starred_takes(project.path(), QString(), QStringLiteral("r"));
    ASSERT_TRUE(relative.path);
    // The comma before media matters: it shows that the field starts there, so a path with any
    // folder in front would not match.
    EXPECT_TRUE(bytes_of(*relative.path).contains(QByteArray(",base_image,media/" + id + "/base_01.png\r\n")));
}

// An absent path has two meanings, told apart by the error text: empty when there was nothing to
// export, filled when the export failed.
TEST(StarredTakesExport, NothingStarredWritesNoFileAndAFailureTellsWhy)
{
    TestProject project;
    core::ConsoleCapture cap;
    const auto empty = project::exports::export_starred_takes(project.path(), project.path(), QStringLiteral("ts"));
    EXPECT_FALSE(empty.path);
    EXPECT_TRUE(empty.error.isEmpty());
    EXPECT_TRUE(cap.contains(QStringLiteral("No starred takes found to export")));
    EXPECT_TRUE(QDir(project.file(QStringLiteral("data/csv"))).isEmpty());

    project.exec(QStringLiteral("INSERT INTO shots (shot_name, order_number) VALUES ('A', 1)"));
    // The subquery works as a single value because the project has just one shot. The starred take
    // without a file path is what makes the next export fail.
    project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) "
                                "VALUES ('t', (SELECT shot_id FROM shots), 'base_image', NULL, 1)"));
    const auto failed = project::exports::export_starred_takes(project.path(), project.path(), QStringLiteral("ts"));
    EXPECT_FALSE(failed.path);
    EXPECT_FALSE(failed.error.isEmpty());

    QFile::remove(project.db());
    const auto no_database =
        project::exports::export_starred_takes(project.path(), project.path(), QStringLiteral("ts"));
    EXPECT_FALSE(no_database.error.isEmpty());
    // Looking for a missing database must not create an empty one as a side effect.
    EXPECT_FALSE(QFile::exists(project.db()));
}
