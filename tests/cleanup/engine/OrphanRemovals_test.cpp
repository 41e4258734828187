/*
 * Hands paths straight to the engine's two orphan removals and checks the result record, the disk
 * and the project log. No analysis runs first, so the removal has to judge each path by itself,
 * including paths an analysis would not offer. A path ends in one of three ways: it is removed and
 * listed, it is skipped with a WARNING line and no error, or it is refused or fails with one text
 * in removal_errors. The tests for images come first, those for folders after them.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using cleanup::FolderRemoval;
using cleanup::PngRemoval;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::NO_FILE;
using cleanup_testing::Project;
using cleanup_testing::without_takes;

namespace
{

// One shot whose video_0<n>.png images have content; which of their videos exist varies per test.
struct ShotWithImages
{
    // Must stay declared before shot, whose initializer reads the id from it; members are
    // initialized in the order of their declaration.
    Project project{1, without_takes()};
    qint64 shot = project.id(0);

    QString png(int n) const { return project.file(QStringLiteral("media/%1/video_0%2.png").arg(shot).arg(n)); }
    // Adds the workflow row together with its file and returns the absolute path, the form the
    // removal is given and repeats in its results and log lines. With 0 bytes the image is a
    // placeholder, which the removal keeps.
    QString add_image(int n, int bytes = 20) const
    {
        project.add_take_with_file(shot, QStringLiteral("w%1").arg(n), "video_workflow",
                                   QStringLiteral("video_0%1.png").arg(n), bytes);
        return png(n);
    }
    // The row is added in each case; NO_FILE leaves the video missing on disk, while 0 writes an
    // empty file. The two differ for the removal: a missing video makes the image an orphan, an
    // empty one still keeps it.
    void add_video(int n, int bytes) const
    {
        project.add_take_with_file(shot, QStringLiteral("f%1").arg(n), "final_video",
                                   QStringLiteral("video_0%1.mp4").arg(n), bytes);
    }
};

} // namespace

// Files only: the workflow rows stay, so a final video never loses its workflow take.
TEST(OrphanedPngRemoval, DeletesPngsWithoutVideoAndKeepsTheirRows)
{
    ShotWithImages s;
    const QString gone = s.add_image(1);
    s.add_video(1, NO_FILE);
    const QString beside_video = s.add_image(2);
    s.add_video(2, 100);
    const QString beside_empty_video = s.add_image(3);
    s.add_video(3, 0);
    const QString placeholder = s.add_image(4, 0);
    // Only the path is built here. Image 5 has neither a row nor a file.
    const QString missing = s.png(5);

    // The list holds one path for each outcome, and gone twice. Its second turn finds the file
    // already deleted, which must give a warning and not an error or a second count.
    const PngRemoval result =
        ZeroedOutTakesManager(s.project.path())
            .remove_orphaned_video_pngs({gone, beside_video, beside_empty_video, placeholder, missing, gone});
    EXPECT_EQ(result.removed_count, 1);
    EXPECT_EQ(result.removed_pngs, QStringList{gone});
    EXPECT_TRUE(result.removal_errors.isEmpty());
    EXPECT_FALSE(QFile::exists(gone));
    // The row w1 now names a file that no longer exists, and that is the intended state: only the
    // image goes.
    EXPECT_TRUE(s.project.has_take(QStringLiteral("w1")));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("f1")));
    EXPECT_FALSE(s.project.logged(QStringLiteral("Removed database entry")));
    for (const QString& kept : {beside_video, beside_empty_video, placeholder}) {
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    }
    EXPECT_TRUE(s.project.has_take(QStringLiteral("w2")));
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Video PNG has valid corresponding video, skipping: ") +
                                 beside_video));
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Video PNG has an empty corresponding video, skipping: ") +
                                 beside_empty_video));
    EXPECT_TRUE(
        s.project.logged(QStringLiteral("WARNING - Video PNG file is empty (may be placeholder): ") + placeholder));
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Video PNG file does not exist: ") + missing));
    // Exactly one such line: the first turn of gone deletes the file, the second one reports it
    // missing.
    EXPECT_EQ(s.project.count_logged(QStringLiteral("WARNING - Video PNG file does not exist: ") + gone), 1);
    EXPECT_TRUE(s.project.logged(QStringLiteral("INFO - Removed orphaned video thumbnail: ") + gone));
    EXPECT_TRUE(s.project.logged(QStringLiteral("INFO - Orphaned video PNG removal complete: 1 files removed")));
}

// VIDEO_09.PNG beside VIDEO_09.MP4: the video is found whatever the letter case of either name.
TEST(OrphanedPngRemoval, AVideoInAnotherLetterCaseKeepsItsPng)
{
    ShotWithImages s;
    // Each case has its own number, so no image can match the video of another case, and no names
    // collide on a file system that ignores letter case. The last case shows that only an mp4
    // counts as the video: VIDEO_05.MOV does not keep its image.
    const struct
    {
        const char* png;
        const char* video; // nullptr: none
        bool removed;
    } cases[] = {
        {"VIDEO_09.PNG", "VIDEO_09.MP4", false}, {"video_08.png", "Video_08.Mp4", false},
        {"Video_07.PNG", "video_07.mp4", false}, {"VIDEO_06.PNG", nullptr, true},
        {"VIDEO_05.PNG", "VIDEO_05.MOV", true},
    };
    QStringList items;
    for (const auto& c : cases) {
        // Files are written without takes rows, so the outcome here depends on the names found in
        // the folder alone.
        s.project.write(QStringLiteral("media/%1/").arg(s.shot) + QLatin1String(c.png), 20);
        if (c.video) {
            s.project.write(QStringLiteral("media/%1/").arg(s.shot) + QLatin1String(c.video), 30);
        }
        items << s.project.file(QStringLiteral("media/%1/").arg(s.shot) + QLatin1String(c.png));
    }
    const PngRemoval result = ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs(items);
    EXPECT_TRUE(result.removal_errors.isEmpty());
    // The items were added in the order of the cases, so index i means the same image in both
    // lists.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].png);
        EXPECT_EQ(!QFile::exists(items.at(qsizetype(i))), cases[i].removed);
        EXPECT_EQ(result.removed_pngs.contains(items.at(qsizetype(i))), cases[i].removed);
    }
}

TEST(OrphanedPngRemoval, KeepsAPngThatIsTheFileOfAnotherKindOfTake)
{
    ShotWithImages s;
    const QString png = s.add_image(1);
    // Two rows now name the same file, w1 as video_workflow and this one as base_image. There is
    // no video, so without this second row the image would be removed as an orphan.
    s.project.add_take(QStringLiteral("still"), s.shot, QStringLiteral("base_image"),
                       QStringLiteral("media/%1/video_01.png").arg(s.shot));
    const PngRemoval result = ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs({png});
    EXPECT_EQ(result.removed_count, 0);
    EXPECT_TRUE(QFile::exists(png));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("w1")));
    EXPECT_TRUE(
        s.project.logged(QStringLiteral("WARNING - Video PNG is the file of a base_image take, skipping: ") + png));
}

TEST(OrphanedPngRemoval, RefusesPathsOutsideMediaAndAProjectHeldElsewhere)
{
    ShotWithImages s;
    const QString inside = s.add_image(1);
    s.project.write(QStringLiteral("data/video_01.png"), 8);
    // As text the path begins with the media folder, yet it leads to data/video_01.png. A plain
    // comparison of the beginning would let it through; the ".." has to be resolved first.
    const QString escaping = s.project.file(QStringLiteral("media/../data/video_01.png"));
    {
        const PngRemoval result = ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs({escaping});
        ASSERT_EQ(result.removal_errors.size(), 1);
        EXPECT_EQ(result.removal_errors.first(),
                  QStringLiteral("Error removing orphaned video PNG ") + escaping +
                      QStringLiteral(": the path lies outside the project's media folder"));
        EXPECT_TRUE(s.project.exists(QStringLiteral("data/video_01.png")));
    }
    // Locked only now, so that the refusal above can come from the path check alone. The image
    // inside is a real orphan that would otherwise be removed, which leaves the lock as the reason
    // it stays.
    testing_support::lock_by_other_instance(s.project.path());
    const PngRemoval result = ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs({inside});
    EXPECT_EQ(result.removed_count, 0);
    ASSERT_EQ(result.removal_errors.size(), 1);
    EXPECT_TRUE(result.removal_errors.first().contains(QStringLiteral("someone@elsewhere-host-x")));
    EXPECT_TRUE(QFile::exists(inside));
}

TEST(OrphanedPngRemoval, APngThatCannotGoIsReportedAndTheNextOneStillGoes)
{
    ShotWithImages s;
    const QString held_png = s.add_image(1);
    const QString free_png = s.add_image(2);
    // Created after the images, since the file to hold must exist. It is also destroyed before the
    // project, so the file can be deleted again by the time the temporary folder is cleaned up.
    const cleanup_testing::UndeletableFile held(held_png);
    if (!held.active()) {
        GTEST_SKIP() << "cannot make a file undeletable here";
    }
    // The held image comes first on purpose: a removal that stopped at its first failure would
    // leave free_png in place and fail the next check.
    const PngRemoval result = ZeroedOutTakesManager(s.project.path()).remove_orphaned_video_pngs({held_png, free_png});
    EXPECT_EQ(result.removed_pngs, QStringList{free_png});
    ASSERT_EQ(result.removal_errors.size(), 1);
    EXPECT_TRUE(
        result.removal_errors.first().startsWith(QStringLiteral("Error removing orphaned video PNG ") + held_png));
    EXPECT_TRUE(QFile::exists(held_png));
}

TEST(OrphanedFolderRemoval, RemovesAnOrphanedTreeWithoutFollowingItsLinks)
{
    // The only shot has the folder media/<id>; 12 belongs to no shot and Zed to no asset. The two
    // targets cover both places a removable folder may have: directly in media, and inside an
    // asset type folder.
    Project project(1);
    project.write(QStringLiteral("media/12/a.png"), 5);
    project.write(QStringLiteral("media/12/sub/deeper/b.txt"), 3);
    project.write(QStringLiteral("media/characters/Zed/z.png"), 2);
    testing_support::TempProject elsewhere;
    elsewhere.write(QStringLiteral("keep/precious.txt"), QByteArray("mine"));
    // One link leads to a folder and one to a file, both outside the project. The removal must
    // delete the links themselves; descending into link_to_folder would delete precious.txt in the
    // other project.
    ASSERT_TRUE(
        QFile::link(elsewhere.file(QStringLiteral("keep")), project.file(QStringLiteral("media/12/link_to_folder"))));
    ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("keep/precious.txt")),
                            project.file(QStringLiteral("media/12/link.txt"))));

    const QString twelve = project.file(QStringLiteral("media/12"));
    const QString zed = project.file(QStringLiteral("media/characters/Zed"));
    const FolderRemoval result = ZeroedOutTakesManager(project.path()).remove_orphaned_media_folders({twelve, zed});
    EXPECT_EQ(result.removed_count, 2);
    EXPECT_EQ(result.removed_folders, (QStringList{twelve, zed}));
    EXPECT_TRUE(result.removal_errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(twelve));
    EXPECT_FALSE(QFileInfo::exists(zed));
    // The content is compared, not just the existence, so a file emptied through its link would be
    // noticed as well.
    EXPECT_EQ(elsewhere.read(QStringLiteral("keep/precious.txt")), QByteArray("mine"));
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Removed orphaned media folder: ") + twelve));
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Orphaned media folder removal complete: 2 folders removed")));
}

TEST(OrphanedFolderRemoval, SkipsWhatIsGoneNoFolderOrNoLongerOrphaned)
{
    Project project(1);
    const QString shot_folder = project.file(QStringLiteral("media/%1").arg(project.id(0)));
    project.write(QStringLiteral("media/notes.txt"), 3);
    project.dir().mkdir(QStringLiteral("media/other/Crate"));
    // The row makes Crate a folder in use, although the asset's file c.png is never written: the
    // name in the database decides, not the folder's content.
    project.add_asset(QStringLiteral("Crate"), QStringLiteral("other"), QStringLiteral("media/other/Crate/c.png"));
    const QString missing = project.file(QStringLiteral("media/77"));
    const QString file = project.file(QStringLiteral("media/notes.txt"));
    const QString crate = project.file(QStringLiteral("media/other/Crate"));

    // Four reasons to skip, in one call: nothing there, a plain file, a shot's folder and an
    // asset's folder. They are warnings because the project may have changed since the list was
    // made, so removal_errors stays empty.
    const FolderRemoval result =
        ZeroedOutTakesManager(project.path()).remove_orphaned_media_folders({missing, file, shot_folder, crate});
    EXPECT_EQ(result.removed_count, 0);
    EXPECT_TRUE(result.removal_errors.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(shot_folder));
    EXPECT_TRUE(QFileInfo::exists(crate));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Folder does not exist: ") + missing));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Path is not a directory: ") + file));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Folder belongs to shot %1, skipping: ").arg(project.id(0)) +
                               shot_folder));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Folder belongs to asset Crate, skipping: ") + crate));
}

TEST(OrphanedFolderRemoval, RefusesFoldersItMayNotRemove)
{
    Project project(1);
    testing_support::TempProject elsewhere;
    elsewhere.write(QStringLiteral("keep/precious.txt"), QByteArray("mine"));
    ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("keep")), project.file(QStringLiteral("media/linked"))));
    // The folder 12 itself could be removed, but nested lies one level too deep, and its parent is
    // not an asset type folder.
    project.write(QStringLiteral("media/12/nested/x.txt"), 1);
    // A folder of the older layout, named after its shot, whose files the takes still name.
    project.write(QStringLiteral("media/Opening/base_01.png"), 4);
    // The shot's own folder is named by its id, so Opening looks like an orphan by name. This
    // single row naming a file inside it is what keeps it, and it is the "1" in the expected
    // reason.
    project.add_take(QStringLiteral("legacy_open"), project.id(0), QStringLiteral("base_image"),
                     QStringLiteral("media/Opening/base_01.png"));
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {project.file(QStringLiteral("media/linked")),
         "the path is a symbolic link to a folder, which is not followed"},
        {project.file(QStringLiteral("data")),
         "the folder lies neither directly in the project's media folder nor in one of its asset type folders"},
        {project.file(QStringLiteral("media/12/nested")),
         "the folder lies neither directly in the project's media folder nor in one of its asset type folders"},
        {project.file(QStringLiteral("media/characters")), "it is an asset type folder"},
        {project.file(QStringLiteral("media/Opening")), "the database still names 1 files inside it"},
    };
    QStringList items;
    for (const auto& c : cases) {
        items << c.path;
    }
    // All refusals come from one call, so each must leave the next path its turn. The errors are
    // expected in the order of the items, which lets the loop below compare them by index.
    const FolderRemoval result = ZeroedOutTakesManager(project.path()).remove_orphaned_media_folders(items);
    EXPECT_EQ(result.removed_count, 0);
    ASSERT_EQ(result.removal_errors.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].reason);
        EXPECT_EQ(result.removal_errors.at(qsizetype(i)), QStringLiteral("Error removing orphaned media folder ") +
                                                              cases[i].path + QStringLiteral(": ") +
                                                              QLatin1String(cases[i].reason));
        // For the linked folder this follows the link and so shows only that the target exists;
        // the file inside the target is checked after the loop.
        EXPECT_TRUE(QFileInfo::exists(cases[i].path));
    }
    EXPECT_TRUE(elsewhere.exists(QStringLiteral("keep/precious.txt")));
    EXPECT_TRUE(project.exists(QStringLiteral("data/shots.db")));
}

TEST(OrphanedFolderRemoval, AFileThatCannotGoLeavesTheFolderPartlyRemovedAndReported)
{
    Project project(0);
    project.write(QStringLiteral("media/12/held.png"), 3);
    // The project has no shots, so 12 is an orphan and passes the checks by name. The failure can
    // then come only from the deletion.
    const cleanup_testing::UndeletableFile held(project.file(QStringLiteral("media/12/held.png")));
    if (!held.active()) {
        GTEST_SKIP() << "cannot make a file undeletable here";
    }
    const QString folder = project.file(QStringLiteral("media/12"));
    const FolderRemoval result = ZeroedOutTakesManager(project.path()).remove_orphaned_media_folders({folder});
    // A folder counts as removed only when it is gone entirely; one file left inside makes it an
    // error and not a partial success.
    EXPECT_EQ(result.removed_count, 0);
    ASSERT_EQ(result.removal_errors.size(), 1);
    EXPECT_TRUE(
        result.removal_errors.first().startsWith(QStringLiteral("Error removing orphaned media folder ") + folder));
    EXPECT_TRUE(project.exists(QStringLiteral("media/12/held.png")));
}

TEST(OrphanedFolderRemoval, AProjectHeldElsewhereRefusesEveryFolder)
{
    Project project(0);
    // The folder is made before the lock is set, and it is an orphan without content, so nothing
    // but the lock can stop its removal.
    project.dir().mkdir(QStringLiteral("media/12"));
    testing_support::lock_by_other_instance(project.path());
    const FolderRemoval result =
        ZeroedOutTakesManager(project.path()).remove_orphaned_media_folders({project.file(QStringLiteral("media/12"))});
    ASSERT_EQ(result.removal_errors.size(), 1);
    EXPECT_TRUE(result.removal_errors.first().contains(QStringLiteral("someone@elsewhere-host-x")));
    EXPECT_TRUE(project.exists(QStringLiteral("media/12")));
}
