/*
 * Checks which final video counts as a shot's star, using a project database on disk: reading the
 * map of all shots, starring the first take automatically for one shot or several, and starring
 * one on request. The tests arrange rows through the fixture, call the function with the project's
 * path, then compare its result with the starred column and the console lines. Two batch tests add
 * refused writes and a star that another writer sets midway. The last two tests need no database
 * and cover what counts as a video file and how a shot's media are counted.
 */
#include "core/base/console.h"
#include "storyboard/videos/starred_videos.h"
#include "storyboard/videos/video_files.h"
#include "tests/storyboard/refused_star.h"
#include "tests/storyboard/videos/video_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using storyboard::VideoAutoStar;
using videos_testing::VideoProject;

namespace
{

// Adds an unstarred final video after the fixture's own, so the caller's take id decides where it
// sorts. The file is empty, as these tests look at rows and paths rather than at contents.
void add_final_video(const VideoProject& p, qint64 shot_id, const QString& take_id, const QString& file)
{
    p.project.write(QStringLiteral("media/%1/%2").arg(shot_id).arg(file), QByteArray());
    // Each arg() fills the lowest marker still left: the take id goes to %1, the shot id to both
    // places of %2, and the file name to %3.
    p.project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                  "('%1', %2, 'final_video', 'media/%2/%3', 0)")
                       .arg(take_id)
                       .arg(shot_id)
                       .arg(file));
}

} // namespace

TEST(StarredVideos, TheMapHoldsEachShotsStarredFinalVideoAndPassesOverRowsWithoutAFile)
{
    VideoProject p(3);
    const qint64 a = p.id(0), b = p.id(1), c = p.id(2);
    p.project.exec(QStringLiteral("UPDATE takes SET starred = 1 WHERE shot_id IN (%1, %2) AND take_type = "
                                  "'final_video'")
                       .arg(a)
                       .arg(b));
    // A starred base image and a starred workflow image are no final videos; a starred row that
    // names no file spoils only its own shot.
    p.project.exec(QStringLiteral("UPDATE takes SET starred = 1 WHERE shot_id = %1").arg(c));
    // The row keeps its star and loses only its path, so b drops out and the map holds the other
    // two shots.
    p.project.exec(
        QStringLiteral("UPDATE takes SET file_path = NULL WHERE shot_id = %1 AND take_type = 'final_video'").arg(b));
    // Starts as false, so the check below proves that the call set it. The later call on a project
    // without a database must turn it back to false.
    bool ok = false;
    const storyboard::StarredVideoMap map = storyboard::get_all_starred_videos(p.project.path(), &ok);
    EXPECT_TRUE(ok);
    // An assertion that ends the test, because at() throws on a shot that is not in the map.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(a), p.video(a));
    EXPECT_EQ(map.at(c), p.video(c));

    core::ConsoleCapture cap;
    const testing_support::TempProject missing;
    EXPECT_TRUE(storyboard::get_all_starred_videos(missing.path(), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap.contains(QStringLiteral("Error getting all starred videos: ")));
    // SQLite by default creates a missing database when it is opened, so this checks that a mere
    // read leaves no empty one behind.
    EXPECT_FALSE(QFile::exists(missing.file(QStringLiteral("data/shots.db"))));
}

TEST(StarredVideos, AutoStarTakesTheFirstFinalVideoByTakeIdAndNeverReplacesAStar)
{
    VideoProject p(2);
    const qint64 a = p.id(0), b = p.id(1);
    // Inserted last and with the higher file number, yet first by id: only ordering by take_id
    // picks it.
    add_final_video(p, a, QStringLiteral("0000-first"), QStringLiteral("video_07.mp4"));
    core::ConsoleCapture cap;

    VideoAutoStar star = storyboard::auto_star_first_final_video(p.project.path(), a);
    EXPECT_EQ(star.outcome, VideoAutoStar::Outcome::Starred);
    EXPECT_EQ(star.take_id, QStringLiteral("0000-first"));
    EXPECT_EQ(star.video_path, p.video(a, QStringLiteral("video_07.mp4")));
    EXPECT_EQ(p.project.take_starred(QStringLiteral("0000-first")), 1);
    EXPECT_TRUE(cap.contains(QStringLiteral("Auto-starred video for shot_id %1 (Shot 1): ").arg(a)));

    // The user's star (one the page's map may not have heard of) stays.
    const QString chosen = p.take_id(b);
    p.project.exec(QStringLiteral("UPDATE takes SET starred = 1 WHERE take_id = '%1'").arg(chosen));
    // Its id sorts first, so the automatic star would fall on this take if the existing star were
    // overlooked.
    add_final_video(p, b, QStringLiteral("0000-earlier"), QStringLiteral("video_02.mp4"));
    star = storyboard::auto_star_first_final_video(p.project.path(), b);
    EXPECT_EQ(star.outcome, VideoAutoStar::Outcome::AlreadyStarred);
    // The path returned belongs to the star already there, not to the take that would have been
    // picked.
    EXPECT_EQ(star.video_path, p.video(b));
    EXPECT_EQ(p.project.take_starred(QStringLiteral("0000-earlier")), 0);

    // Only the videos go and the shot's row stays, which separates this outcome from NoShot below.
    p.project.exec(QStringLiteral("DELETE FROM takes WHERE shot_id = %1 AND take_type = 'final_video'").arg(a));
    EXPECT_EQ(storyboard::auto_star_first_final_video(p.project.path(), a).outcome,
              VideoAutoStar::Outcome::NoFinalVideo);
    EXPECT_TRUE(cap.contains(QStringLiteral("No final videos found for shot_id %1 (Shot 1)").arg(a)));
    EXPECT_EQ(storyboard::auto_star_first_final_video(p.project.path(), 9999).outcome, VideoAutoStar::Outcome::NoShot);
    EXPECT_TRUE(cap.contains(QStringLiteral("Error: shot_id 9999 not found in shots table")));
}

TEST(StarredVideos, StarringChangesOnlyTheTakesOwnShotAndRefusesWhatIsNotItsFinalVideo)
{
    // Two shots bearing one name: starring one of them leaves the other's star alone.
    VideoProject p(2);
    const qint64 a = p.id(0), b = p.id(1);
    // With equal names, an update that chose its rows by name instead of shot id would also clear
    // b's star.
    p.project.exec(QStringLiteral("UPDATE shots SET shot_name = 'Same'"));
    p.project.exec(
        QStringLiteral("UPDATE takes SET starred = 1 WHERE shot_id = %1 AND take_type = 'final_video'").arg(b));
    add_final_video(p, a, QStringLiteral("take-a2"), QStringLiteral("video_02.mp4"));
    p.project.exec(QStringLiteral("UPDATE takes SET starred = 1 WHERE take_id = '%1'").arg(p.take_id(a)));

    core::ConsoleCapture cap;
    // The star moves within the shot: take-a2 gains it and the shot's earlier star is cleared,
    // while b keeps its own.
    EXPECT_TRUE(storyboard::star_final_video(p.project.path(), a, QStringLiteral("take-a2"), QStringLiteral("Same")));
    EXPECT_EQ(p.project.take_starred(QStringLiteral("take-a2")), 1);
    EXPECT_EQ(p.project.take_starred(p.take_id(a)), 0);
    EXPECT_EQ(p.project.take_starred(p.take_id(b)), 1);

    // Another shot's video, a base image and an unknown id change nothing.
    const QString base = p.project.text(
        QStringLiteral("SELECT take_id FROM takes WHERE shot_id = %1 AND take_type = 'base_image'").arg(a));
    for (const QString& take : {p.take_id(b), base, QStringLiteral("no-such-take")}) {
        SCOPED_TRACE(take.toStdString());
        EXPECT_FALSE(storyboard::star_final_video(p.project.path(), a, take, QStringLiteral("Same")));
        // A refused request must leave the old star standing, so clearing it without setting a new
        // one would fail here.
        EXPECT_EQ(p.project.take_starred(QStringLiteral("take-a2")), 1);
    }
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: No final video found with take_id no-such-take for shot Same")));

    // Another program's lock refuses the write.
    p.project.lock_elsewhere();
    // This take is a valid choice for the shot, so only the lock can be what refuses it.
    EXPECT_FALSE(storyboard::star_final_video(p.project.path(), a, p.take_id(a), QStringLiteral("Same")));
    EXPECT_EQ(p.project.take_starred(QStringLiteral("take-a2")), 1);
    EXPECT_TRUE(cap.contains(QStringLiteral("Error starring video: ")));
}

TEST(StarredVideos, AShotWhoseAutomaticStarFailsFailsAloneAndTheOthersOfThePagesWriteAreStarred)
{
    // Each entry makes the database refuse the star of one shot in its own way, and others_starred
    // tells whether the rest of the batch still gets through.
    for (const storyboard_testing::StarRefusal& refusal : storyboard_testing::STAR_REFUSALS) {
        SCOPED_TRACE(refusal.name);
        VideoProject p(3);
        const qint64 refused = p.id(1);
        p.project.exec(storyboard_testing::refuse_stars_of(refused, refusal));
        core::ConsoleCapture cap;
        // The refused shot stands between the two others in the list, so the checks cover a shot
        // named before it and one named after it.
        auto results = storyboard::auto_star_first_final_videos(p.project.path(), {p.id(0), refused, p.id(2)});
        EXPECT_EQ(results[refused].outcome, VideoAutoStar::Outcome::Failed);
        EXPECT_EQ(p.project.take_starred(p.take_id(refused)), 0);
        // Exactly one line: a failure met more than once during the call must still be told once.
        EXPECT_EQ(storyboard_testing::lines_with(
                      cap, QStringLiteral("Error auto-starring video for shot_id %1: ").arg(refused)),
                  1);
        for (const qint64 other : {p.id(0), p.id(2)}) {
            // The outcome, the column and the console must agree. Where the refusal takes the
            // whole write down, the other shots report Failed and stay unstarred.
            EXPECT_EQ(results[other].outcome,
                      refusal.others_starred ? VideoAutoStar::Outcome::Starred : VideoAutoStar::Outcome::Failed);
            EXPECT_EQ(p.project.take_starred(p.take_id(other)), refusal.others_starred ? 1 : 0);
            // The space after the id keeps shot 1 from matching a line about shot 12.
            EXPECT_EQ(cap.contains(QStringLiteral("Auto-starred video for shot_id %1 ").arg(other)),
                      refusal.others_starred);
        }
    }
}

TEST(StarredVideos, AStarSetElsewhereDuringTheAutomaticStarsIsReportedWhateverBecomesOfTheirCommit)
{
    for (const storyboard_testing::CommitCase& c : storyboard_testing::COMMIT_CASES) {
        SCOPED_TRACE(c.name);
        VideoProject p(3);
        const qint64 chosen_shot = p.id(1);
        // The user stars the shot's take that sorts last, once the automatic stars have read it unstarred.
        add_final_video(p, chosen_shot, QStringLiteral("zzzz-chosen"), QStringLiteral("video_02.mp4"));
        // Handing user.check() to the call lets this update land while the batch is under way,
        // between its read and its write.
        storyboard_testing::WorkMeanwhile user(
            p.project.path(), QStringLiteral("UPDATE takes SET starred = 1 WHERE take_id = 'zzzz-chosen'"),
            c.commit_fails);
        core::ConsoleCapture cap;
        auto results =
            storyboard::auto_star_first_final_videos(p.project.path(), {p.id(0), chosen_shot, p.id(2)}, user.check());
        ASSERT_EQ(results.size(), 3u);
        // Holds whether or not the commit succeeds, since the star is not the batch's own. The
        // path is that of the chosen take, although the fixture's take sorts before it.
        EXPECT_EQ(results[chosen_shot].outcome, VideoAutoStar::Outcome::AlreadyStarred);
        EXPECT_EQ(results[chosen_shot].video_path, p.video(chosen_shot, QStringLiteral("video_02.mp4")));
        EXPECT_EQ(p.project.take_starred(QStringLiteral("zzzz-chosen")), 1);
        EXPECT_EQ(p.project.take_starred(p.take_id(chosen_shot)), 0);
        // This text is common to the success line and the error line, so neither may be printed
        // for the shot.
        EXPECT_FALSE(cap.contains(QStringLiteral("video for shot_id %1").arg(chosen_shot)));
        // The stars of the write are there when it was committed, and reported failed when not.
        for (const qint64 other : {p.id(0), p.id(2)}) {
            // All the batch's stars share one commit: if it fails, both shots report Failed, stay
            // at 0 and get one error line each.
            EXPECT_EQ(results[other].outcome,
                      c.commit_fails ? VideoAutoStar::Outcome::Failed : VideoAutoStar::Outcome::Starred);
            EXPECT_EQ(p.project.take_starred(p.take_id(other)), c.commit_fails ? 0 : 1);
            EXPECT_EQ(storyboard_testing::lines_with(
                          cap, QStringLiteral("Error auto-starring video for shot_id %1: ").arg(other)),
                      c.commit_fails ? 1 : 0);
            EXPECT_EQ(cap.contains(QStringLiteral("Auto-starred video for shot_id %1 ").arg(other)), !c.commit_fails);
        }
    }
}

TEST(VideoFiles, AVideoIsANonEmptyFileAndAnMp4OneMustCarryItsFtypBox)
{
    const testing_support::TempProject dir;
    // The length is given because the literal begins with zero bytes, which would otherwise end
    // it. The box type stands at offset 4, and the whole comes to 4 + 8 + 20 = 32 bytes.
    const QByteArray mp4 = QByteArray("\0\0\0\x18", 4) + "ftypisom" + QByteArray(20, '\0');
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"a.mp4", mp4, true},
        {"b.MP4", mp4, true},
        {"short.mp4", mp4.left(11), false},
        {"other.mp4", QByteArray("\0\0\0\x18moovisom0000", 16), false},
        {"empty.mp4", QByteArray(), false},
        {"clip.webm", QByteArray("x"), true},
        {"clip.mov", QByteArray("x"), true},
    };
    // left(11) keeps "ftyp" whole but cuts the last letter of the 12-byte start, so the type alone
    // is not enough. One byte does for .webm and .mov, whose contents are not examined for the
    // box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(storyboard::is_valid_video_file(dir.file(QString::fromLatin1(c.name))), c.valid);
    }
    EXPECT_FALSE(storyboard::is_valid_video_file(dir.file(QStringLiteral("missing.mp4"))));
}

TEST(VideoFiles, TheMediaCountTakesTheTakeVideosDirectlyInTheShotsFolder)
{
    const testing_support::TempProject dir;
    // The files are all empty and three of them still count, so the count goes by name and does
    // not ask is_valid_video_file().
    for (const char* name : {"video_01.mp4", "video_01.png", "video_02.webm", "video_03.MKV", "Video_04.mp4",
                             "base_01.png", "video_05.gif.txt"}) {
        dir.write(QStringLiteral("media/12/") + QString::fromLatin1(name), QByteArray());
    }
    // A folder bearing a video's name must not raise the count.
    dir.mkdir(QStringLiteral("media/12/video_06.mp4"));
    EXPECT_EQ(storyboard::shot_media_count(dir.path(), 12), 3);
    // The folder of shot 13 was not created: that gives zero.
    EXPECT_EQ(storyboard::shot_media_count(dir.path(), 13), 0);
}
