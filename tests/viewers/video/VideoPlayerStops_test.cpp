// The player's title-bar close and its Stop button with Qt Multimedia's own media player, at the
// moments a user meets: while the video is still loading, just after it starts, in the middle, while
// a seek runs, paused and at its end. The close is the window system's close request (a close event
// on the window), as a click on the title bar's close button sends it.
//
// What the window must not do meanwhile is wait: a close or a stop that waits for the media
// framework's state change (up to a second while a video loads, during which the framework's video
// sink waits for the GUI thread in turn) leaves the window on screen and the program unanswering. The GUI thread's
// time asleep inside the close is its wall-clock time without its own CPU time and without its wait
// for a CPU, so that a busy machine does not stretch it; it is compared with the close of a player
// that has no video, measured in the same run.

#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/video/video_player_fixture.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/media_pipeline.h"
#include "viewers/video/video_file_info.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSlider>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using player_testing::close_from_the_title_bar;
using player_testing::SLEEP_MARGIN_MS;
using player_testing::slept_ms;
using viewers::FloatingVideoPlayer;

namespace
{

constexpr int ROUNDS = 5;
// What a single close may sleep beyond the floor: under the media framework's time-out while a
// video loads, which every close at that moment met when the close waited for it.
constexpr double LONGEST_SLEEP_MS = 900;
constexpr int WAIT_MS = 30000;

struct Moment
{
    const char* name;
    std::function<bool(viewers::player::MediaPipeline&)> reached; // after play_video
};

} // namespace

TEST(VideoPlayerStops, ATitleBarCloseClosesThePlayerAtOnceWhateverItsVideoIsDoing)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/clip.mp4");
    storyboard_testing::write_test_video(video, true);

    const double floor_ms = player_testing::floor_close_ms(project.path());
    ASSERT_FALSE(FloatingVideoPlayer::is_open());

    using Pipeline = viewers::player::MediaPipeline;
    const Moment moments[] = {
        {"while loading", [](Pipeline&) { return true; }},
        {"just after play", [](Pipeline& p) { return p.position() > 0; }},
        {"in the middle", [](Pipeline& p) { return p.position() >= 400; }},
        {"while seeking",
         [](Pipeline& p) {
             if (p.position() < 200) {
                 return false;
             }
             p.set_position(700);
             return true;
         }},
        {"paused",
         [](Pipeline& p) {
             if (p.position() < 200) {
                 return false;
             }
             FloatingVideoPlayer::get_instance()->toggle_play_pause();
             return true;
         }},
        // The player goes back to the start at the end, and waits for a click.
        {"at the end", [](Pipeline&) { return !FloatingVideoPlayer::get_instance()->is_playing(); }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        std::vector<double> sleeps;
        for (int round = 0; round < ROUNDS; ++round) {
            ASSERT_TRUE(FloatingVideoPlayer::play_video(video, project.path()));
            const QPointer<FloatingVideoPlayer> player = FloatingVideoPlayer::get_instance();
            Pipeline* pipeline = player->media_player();
            ASSERT_TRUE(testing_support::wait_until([&] { return moment.reached(*pipeline); }, WAIT_MS));
            const double slept = close_from_the_title_bar();
            // One request closes the window, and it goes with its media player.
            EXPECT_FALSE(FloatingVideoPlayer::is_open());
            ASSERT_TRUE(player);
            EXPECT_TRUE(player->isHidden());
            // Never as long as the media framework's time-out while a video loads in any round.
            EXPECT_LE(slept, floor_ms + LONGEST_SLEEP_MS) << "round " << round;
            sleeps.push_back(slept);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(player);
        }
        // A close that waited for the media framework (300 ms while a video plays) does so whenever
        // its video is at that moment; on a busy machine a single close now and then sleeps a few
        // hundred milliseconds more than the floor, so the middle of the rounds is held to it.
        std::sort(sleeps.begin(), sleeps.end());
        EXPECT_LE(sleeps[sleeps.size() / 2], floor_ms + SLEEP_MARGIN_MS);
    }
}

TEST(VideoPlayerStops, TheStopButtonNeitherWaitsNorKeepsThePlaceTheNextPlayStartsFrom)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/clip.mp4");
    storyboard_testing::write_test_video(video, true);
    const double floor_ms = player_testing::floor_close_ms(project.path());

    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(FloatingVideoPlayer::play_video(video, project.path()));
        FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance();
        viewers::player::MediaPipeline* pipeline = player->media_player();
        // Stopped while loading in the first round, in the middle of the video afterwards.
        if (round > 0) {
            ASSERT_TRUE(testing_support::wait_until([pipeline] { return pipeline->position() >= 500; }, WAIT_MS));
        }
        EXPECT_LE(slept_ms([player] { player->stop(); }), floor_ms + SLEEP_MARGIN_MS);
        EXPECT_FALSE(player->is_playing());
        EXPECT_EQ(pipeline->position(), 0);
        EXPECT_EQ(player->position_slider()->value(), 0);
        // What the video reported before it paused does not move the slider again.
        testing_support::wait_until([] { return false; }, 300);
        EXPECT_EQ(player->position_slider()->value(), 0);

        // The next play starts from the beginning: it passes the start of the video again.
        player->toggle_play_pause();
        EXPECT_TRUE(player->is_playing());
        EXPECT_TRUE(testing_support::wait_until(
            [pipeline] { return pipeline->position() > 0 && pipeline->position() < 400; }, WAIT_MS));
        FloatingVideoPlayer::close_player();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

using VideoPlayerStopsBesideProbes = player_testing::PlayerTest;

// The information line and the sound check run ffprobe on workers, at the window's priority since
// they serve the window the user waits on: a stop or a close waits for neither, and ends their
// programs rather than leaving them to run.
TEST_F(VideoPlayerStopsBesideProbes, AStopOrACloseNeverWaitsForTheProbesAndEndsTheirPrograms)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/clip.mp4");
    storyboard_testing::write_test_video(video, true);
    storyboard_testing::FakeTools tools;
    viewers::player::set_ffprobe_extra_dirs(QStringList());
    const QString started = project.file("probes_started");
    // An ffprobe that passes its version check, notes its process and its nice value and never
    // ends a probe.
    tools.script("ffprobe", QStringLiteral("if [ \"$1\" = -version ]; then echo 'ffprobe version 6.0'; exit 0; fi\n"
                                           "echo $$ $(cut -d' ' -f19 /proc/$$/stat) >> '%1'\nexec sleep 600")
                                .arg(started));
    const QString window_nice = QString::number(core::thread_nice().value_or(-100));
    core::reset_program_cache();
    const double floor_ms = player_testing::floor_close_ms(project.path());

    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closed" : "stopped");
        QFile::remove(started);
        ASSERT_TRUE(FloatingVideoPlayer::play_video(video, project.path()));
        const QPointer<FloatingVideoPlayer> player = FloatingVideoPlayer::get_instance();
        core::ConsoleCapture console;
        QStringList probes; // "<pid> <nice>"
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                QFile file(started);
                probes = file.open(QIODevice::ReadOnly)
                             ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             : QStringList();
                return probes.size() == 2; // the stream probe and the sound check
            },
            30000));
        for (const QString& probe : probes) {
            EXPECT_EQ(probe.section(QLatin1Char(' '), 1), window_nice) << probe.toStdString();
        }
        const double slept = closing ? close_from_the_title_bar() : slept_ms([&] { player->stop(); });
        EXPECT_LE(slept, floor_ms + SLEEP_MARGIN_MS);
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                return std::none_of(probes.begin(), probes.end(), [](const QString& probe) {
                    return QFileInfo::exists("/proc/" + probe.section(QLatin1Char(' '), 0, 0));
                });
            },
            30000));
        // Ended by the stop, not by their own time-outs, which would have said so.
        EXPECT_FALSE(console.contains(QStringLiteral("Error getting video info: ")));
        EXPECT_FALSE(console.contains(QStringLiteral("Error checking audio: ")));
        FloatingVideoPlayer::close_player();
        flush_deletes();
        EXPECT_FALSE(player);
    }
    viewers::player::set_ffprobe_extra_dirs(std::nullopt);
}
