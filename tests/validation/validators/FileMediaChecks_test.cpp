// The media half of the file check: take files, unreferenced files and workflow images.
#include "validation/validators/FileValidator.h"

#include "tests/validation/validation_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using testing_support::TempProject;
using validation::FileValidator;
using validation::ValidationResult;

namespace
{

// Runs the whole file check, so configuration and database lines share the result with the media
// lines. The tests therefore pick lines by prefix or content, and compare a complete list only
// where nothing else may appear in it.
ValidationResult files_of(const BuiltProject& built)
{
    return FileValidator(built.path()).validate_files();
}

// Keeps the order and any duplicates of the input, so the size of the result is a true count of
// matching lines.
QStringList with_prefix(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

// Headlines start with one of these marks, while the detail lines below them start with four
// spaces and a dash. Filtering by WARN thus yields headlines alone.
const QString WARN = QStringLiteral("\u26A0\uFE0F  ");
const QString INFO = QStringLiteral("\u2139\uFE0F  ");

} // namespace

TEST(FileMediaChecks, WithoutTakesNothingIsReportedAsOrphaned)
{
    const BuiltProject built(0);
    // This file would be an orphan if any take existed. With no takes the check says so in one
    // info line and leaves unreferenced files alone.
    built.project.write(QStringLiteral("media/7/base_01.png"), "x");
    const ValidationResult result = files_of(built);
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.info.contains(INFO + QStringLiteral("No media files referenced in database")));
    EXPECT_FALSE(result.info.contains(QStringLiteral("Found 0 media files referenced in database")));
}

TEST(FileMediaChecks, MissingTakeFilesAreListedFiveAtMost)
{
    // Five and six sit on both sides of the listing limit: five are all listed, the sixth is only
    // counted in a closing line.
    for (int missing : {5, 6}) {
        SCOPED_TRACE(missing);
        const BuiltProject built(missing);
        for (qint64 id : built.ids) {
            // Each shot loses one of its three built files, so the number of missing files equals
            // the number of shots.
            QFile::remove(built.project.file(QStringLiteral("media/%1/base_01.png").arg(id)));
        }
        // Neither a NULL nor an empty path may count as missing or as found; both would change the
        // numbers expected below.
        built.sql("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('n', 1, 'base_image', NULL),"
                  " ('e', 1, 'base_image', '')");
        const ValidationResult result = files_of(built);
        ASSERT_FALSE(result.warnings.isEmpty());
        EXPECT_EQ(result.warnings.at(0),
                  WARN + QStringLiteral("Found %1 missing media files referenced in database").arg(missing));
        EXPECT_TRUE(result.warnings.at(1).startsWith(QStringLiteral("    - Take ")));
        EXPECT_TRUE(result.warnings.at(1).endsWith(QStringLiteral(": media/1/base_01.png")));
        // One headline and five entries make 6 lines; with six missing files the closing line
        // makes 7. The exact size also shows that nothing was reported as orphaned.
        EXPECT_EQ(result.warnings.size(), missing == 5 ? 6 : 7);
        if (missing == 6) {
            EXPECT_EQ(result.warnings.at(6), QStringLiteral("    ... and 1 more missing files"));
        }
        // This line counts only the takes whose file is there: five shots have 15 built takes, 5
        // files are gone, 10 remain, which is 2 * 5.
        EXPECT_TRUE(
            result.info.contains(QStringLiteral("Found %1 media files referenced in database").arg(2 * missing)));
    }
}

TEST(FileMediaChecks, UnreferencedFilesAreAssetsWorkflowImagesOrOrphans)
{
    const BuiltProject built(1);
    const TempProject& p = built.project;
    // Only front.png gets a row, so side.png in the same folder shows the untracked case.
    built.sql("INSERT INTO assets (id_key, asset_name, asset_type, file_path) VALUES "
              "('asset_0001', 'hero', 'character', 'media/characters/hero/front.png')");
    // The eleven files split up as follows: front.png and side.png are looked up as assets, three
    // thumbnail names in the hero folder are skipped, video_02.png belongs to video_02.webm, and
    // five are orphans. Folder names are matched by case: media/Characters is no asset folder, so
    // lost.png is an orphan. The thumbnail exemption does not reach media/1, so t.png is one too.
    for (const char* name :
         {"media/characters/hero/front.png", "media/characters/hero/side.png",
          "media/characters/hero/thumbnails/front.png", "media/characters/hero/Thumbnails/x.png",
          "media/characters/hero/thumbnails_01.png", "media/Characters/lost.png", "media/1/thumbnails/t.png",
          "media/1/video_02.png", "media/1/video_02.webm", "media/1/VIDEO_03.png", "media/1/.hidden"}) {
        p.write(QString::fromLatin1(name), "");
    }
    const ValidationResult result = files_of(built);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(
        result.info.contains(INFO + QStringLiteral("Checking assets table for: media/characters/hero/front.png")));
    EXPECT_TRUE(result.info.contains(QStringLiteral("File found in assets table: media/characters/hero/front.png")));
    EXPECT_TRUE(
        result.info.contains(QStringLiteral("\u274C File NOT found in assets table: media/characters/hero/side.png")));
    // Two lookups stand for front.png and side.png. The skipped names include Thumbnails with a
    // capital letter and the file thumbnails_01.png, so here, unlike for asset folders, case does
    // not matter and a file name is enough.
    EXPECT_EQ(with_prefix(result.info, INFO + QStringLiteral("Checking assets table for: ")).size(), 2)
        << "thumbnails inside asset folders are passed over";
    EXPECT_TRUE(result.warnings.contains(
        WARN + QStringLiteral("File in assets directory not tracked in assets table: media/characters/hero/side.png")));
    // The position is kept because the explanation must be the very next line, not just somewhere
    // in the list.
    const qsizetype image = result.info.indexOf(
        INFO + QStringLiteral(
                   "Found untracked video workflow PNG: media/1/video_02.png (matches video: media/1/video_02.webm)"));
    ASSERT_GE(image, 0);
    EXPECT_EQ(result.info.value(image + 1),
              QStringLiteral("    - This PNG contains workflow information for the video file and is not of concern"));
    // Takes everything after the orphan headline, which requires the orphans to be the last
    // warnings. Without the headline indexOf gives -1 and mid(0) returns the whole list, including
    // the side.png warning, so the comparison below fails as it should.
    QStringList orphans = result.warnings.mid(
        result.warnings.indexOf(WARN + QStringLiteral("Found 5 orphaned media files (not referenced in database)")) +
        1);
    // Sorted so that the expectation does not depend on the order of the directory walk.
    orphans.sort();
    EXPECT_EQ(orphans,
              (QStringList{"    - media/1/.hidden", "    - media/1/VIDEO_03.png", "    - media/1/thumbnails/t.png",
                           "    - media/1/video_02.webm", "    - media/Characters/lost.png"}));
}

TEST(FileMediaChecks, AnAssetPathStoredWithBackslashesIsFound)
{
    const BuiltProject built(0);
    // The take is needed although the test is about assets: without any take the check stops
    // before it looks at unreferenced files. In the SQL text each doubled backslash is a single
    // one, and SQLite stores it as it is.
    built.sql(
        "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('t', 1, 'base_image', 'media/1/a.png');"
        "INSERT INTO assets (id_key, asset_name, asset_type, file_path) VALUES "
        "('asset_0001', 'town', 'location', 'media\\locations\\town\\day.png')");
    built.project.write(QStringLiteral("media/1/a.png"), "");
    built.project.write(QStringLiteral("media/locations/town/day.png"), "");
    const ValidationResult result = files_of(built);
    EXPECT_TRUE(result.info.contains(QStringLiteral("File found in assets table: media/locations/town/day.png")));
    EXPECT_TRUE(result.warnings.isEmpty());
}

TEST(FileMediaChecks, TakePathsStoredWithBackslashesNameTheirFiles)
{
    // A copy of the program on Windows stores its take paths with "\\": the files are there, none
    // missing, none orphaned, and the workflow image of a final video is looked for beside it.
    const BuiltProject built(1);
    const QString shot = QString::number(built.ids.front());
    built.project.write(QStringLiteral("media/%1/video3.mp4").arg(shot), "");
    built.project.write(QStringLiteral("media/%1/video3.png").arg(shot), "");
    // The UPDATE runs last so that it also rewrites the paths of the three built takes, not just
    // the two added here.
    built.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                             "('v', %1, 'final_video', 'media/%1/video3.mp4'), "
                             "('w', %1, 'video_workflow', 'media/%1/video3.png');"
                             "UPDATE takes SET file_path = REPLACE(file_path, '/', '\\')")
                  .arg(shot)
                  .toUtf8()
                  .constData());
    // An empty warning list covers three things at once: no take is missing its file, no file is
    // orphaned, and video3.mp4 has found video3.png.
    const ValidationResult result = files_of(built);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('\n').toStdString();
    // Three built takes and the two added ones; all five must be found through their backslash
    // paths.
    EXPECT_TRUE(result.info.contains(QStringLiteral("Found 5 media files referenced in database")));
    EXPECT_TRUE(result.info.contains(QStringLiteral("\u2705 All video files have matching workflow PNG files")));
}

TEST(FileMediaChecks, FinalVideosNamedVideoAndDigitsNeedTheirImageBesideThem)
{
    const BuiltProject built(1);
    // Four cases: a and b lack an image, c has one, and d belongs to shot 99, which is not in the
    // project. Only a and b are reported, hence the 2 below.
    built.sql("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
              "('a', 1, 'final_video', 'media/1/video7.mp4'), ('b', 1, 'final_video', 'media/1/pre_VIDEO_MASK8.mp4'),"
              "('c', 1, 'final_video', 'media/1/video9.mp4'), ('d', 99, 'final_video', 'media/99/video5.mp4')");
    // The image is looked for on its own, so video9 passes this step even though its video file
    // would be listed as missing by the take check.
    built.project.write(QStringLiteral("media/1/video9.png"), ""); // present although its video is not
    const ValidationResult result = files_of(built);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(with_prefix(result.warnings, WARN + QStringLiteral("Found 2 video file(s)")),
              QStringList{WARN + QStringLiteral(
                                     "Found 2 video file(s) without matching workflow PNG files in the filesystem")});
    EXPECT_TRUE(result.warnings.contains(
        QStringLiteral("    - Shot 1 (Shot 1): video7.mp4 \u2192 missing video7.png in filesystem")));
    // The image name starts at the matched part of the video name: pre_ is dropped, the capitals
    // are kept, and 8 is the number at the end.
    EXPECT_TRUE(result.warnings.contains(
        QStringLiteral("    - Shot 1 (Shot 1): pre_VIDEO_MASK8.mp4 \u2192 missing VIDEO_MASK8.png in filesystem")));
    EXPECT_TRUE(result.info.contains(INFO + QStringLiteral("Found 2 videos missing workflow PNG files")));
}

TEST(FileMediaChecks, EachMediaStepReportsItsOwnFailureAsAWarning)
{
    {
        SCOPED_TRACE("no take_type column");
        const BuiltProject built(1);
        // SQLite refuses to drop a column that an index uses, so the index has to go first.
        built.sql("DROP INDEX idx_takes_type; ALTER TABLE takes DROP COLUMN take_type");
        const ValidationResult result = files_of(built);
        EXPECT_TRUE(result.passed);
        // Exactly one headline: comparing take paths does not need take_type, so that step still
        // works and only the workflow step fails.
        EXPECT_EQ(with_prefix(result.warnings, WARN),
                  QStringList{WARN + QStringLiteral("Could not validate video workflow file "
                                                    "consistency: no such column: t.take_type")});
    }
    {
        SCOPED_TRACE("no takes table");
        const BuiltProject built(1);
        built.sql("DROP TABLE takes");
        const ValidationResult result = files_of(built);
        EXPECT_TRUE(result.passed);
        // Both steps need the table and each reports for itself; the first failure does not stop
        // the second. The built media files are still on disk, yet none is called orphaned, since
        // there is nothing to compare them with.
        EXPECT_EQ(
            result.warnings,
            (QStringList{
                WARN + QStringLiteral("Could not validate media file consistency: no such table: takes"),
                WARN + QStringLiteral("Could not validate video workflow file consistency: no such table: takes")}));
    }
}

TEST(FileMediaChecks, TheOneWalkFollowsLinksToFilesOnlyAndMatchesStoredPathsInAnyCleanForm)
{
    const BuiltProject built(1);
    const TempProject& p = built.project;
    const QString shot = QString::number(built.ids.front());
    p.write(QStringLiteral("outside/real.png"), "x");
    p.write(QStringLiteral("outside/folder/inner.png"), "x");
    p.write(QStringLiteral("media/%1/dotted.png").arg(shot), "x");
    p.write(QStringLiteral("media/%1/rooted.png").arg(shot), "x");
    // A take may name a folder: it exists, so it counts as found and is not listed as missing.
    p.mkdir(QStringLiteral("media/%1/folder_take").arg(shot));
    ASSERT_TRUE(QFile::link(p.file(QStringLiteral("outside/real.png")),
                            p.file(QStringLiteral("media/%1/file_link.png").arg(shot))));
    ASSERT_TRUE(QFile::link(p.file(QStringLiteral("outside/folder")),
                            p.file(QStringLiteral("media/%1/folder_link").arg(shot))));
    // The target is never created, so the take that names this link must come out as missing.
    ASSERT_TRUE(QFile::link(p.file(QStringLiteral("outside/gone.png")),
                            p.file(QStringLiteral("media/%1/dangling.png").arg(shot))));
    // Take d has a redundant dot and a double slash, r an absolute path; both must match the plain
    // path from the walk, or dotted.png and rooted.png would become orphans. Passing both values
    // to one arg call keeps any percent sign in the absolute path from being read as a
    // placeholder. The UTF-8 buffer lives until the end of the statement, long enough for sql.
    built.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                             "('d', %1, 'base_image', 'media/./%1//dotted.png'), "
                             "('r', %1, 'base_image', '%2'), "
                             "('f', %1, 'base_image', 'media/%1/folder_take'), "
                             "('g', %1, 'base_image', 'media/%1/dangling.png'), "
                             "('i', %1, 'base_image', 'media/%1/folder_link/inner.png')")
                  .arg(shot, p.file(QStringLiteral("media/%1/rooted.png").arg(shot)))
                  .toUtf8()
                  .constData());
    const ValidationResult result = files_of(built);
    EXPECT_EQ(with_prefix(result.warnings, QStringLiteral("    - Take ")),
              (QStringList{QStringLiteral("    - Take g: media/%1/dangling.png").arg(shot)}));
    // Three built takes plus d, r, f and i make 7. Take i counts because its path leads through
    // the folder link to a real file, although the walk does not go in there.
    EXPECT_TRUE(result.info.contains(QStringLiteral("Found 7 media files referenced in database")));
    EXPECT_EQ(with_prefix(result.warnings, QStringLiteral("    - media/")),
              (QStringList{QStringLiteral("    - media/%1/file_link.png").arg(shot)}))
        << "a link to a file is a file; a folder link is not entered; a dangling link is no file";
}
