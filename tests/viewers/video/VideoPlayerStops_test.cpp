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

#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/thread_time.h"
#include "tests/support/wait_until.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/media_pipeline.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QSlider>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using viewers::FloatingVideoPlayer;

namespace
{

// What a close may sleep beyond the floor's: far below the framework's shortest wait (300 ms).
constexpr double SLEEP_MARGIN_MS = 150;
constexpr int ROUNDS = 4;
constexpr int WAIT_MS = 30000;

// How long the calling thread slept while `step` ran: neither working nor waiting for a CPU.
double slept_ms(const std::function<void()>& step)
{
    const double cpu = testing_support::thread_cpu_ms();
    const double queued = testing_support::thread_run_queue_wait_ms().value_or(0);
    QElapsedTimer wall;
    wall.start();
    step();
    const double elapsed = double(wall.nsecsElapsed()) / 1e6;
    return elapsed - (testing_support::thread_cpu_ms() - cpu) -
           (testing_support::thread_run_queue_wait_ms().value_or(0) - queued);
}

// Asks the open player's window to close as its title bar does; the time the GUI thread slept
// inside the close.
double close_from_the_title_bar()
{
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance();
    QWindow* window = player->windowHandle();
    return slept_ms([window] {
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
    });
}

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

    // The floor: a player with no video.
    FloatingVideoPlayer::get_instance(project.path());
    const double floor_ms = close_from_the_title_bar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
            EXPECT_LE(slept, floor_ms + SLEEP_MARGIN_MS) << "round " << round;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(player);
        }
    }
}

TEST(VideoPlayerStops, TheStopButtonNeitherWaitsNorKeepsThePlaceTheNextPlayStartsFrom)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/clip.mp4");
    storyboard_testing::write_test_video(video, true);
    FloatingVideoPlayer::get_instance(project.path());
    const double floor_ms = close_from_the_title_bar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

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
