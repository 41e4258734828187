/*
 * Checks how the player reacts once it has a video: play, pause, stop, end of media, frame steps,
 * the level bar, and keys and wheel. Control runs both ways through the fake pipeline: the
 * player's commands end up in its list of calls, and the tests play the media player by reporting
 * positions, durations and states. A test sets `at` to say where playback stands before it steps a
 * frame. The shared set-up builds the window but loads nothing, so a test calls load itself when
 * it needs a video.
 */
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/viewers/video/video_player_fixture.h"
#include "viewers/video/AudioLevelIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using player_testing::PlayerTest;
using viewers::FloatingVideoPlayer;

namespace
{

std::string text(const QString& s)
{
    return s.toStdString();
}

// The button names what a click will do, so PLAY is shown while the video is paused, stopped or at
// its end.
const char* const PLAY = "\u25B6\uFE0F Play";
const char* const PAUSE = "\u23F8\uFE0F Pause";

} // namespace

TEST(VideoPlayerTime, WritesMinutesAndSecondsAndPicksTheFrameStep)
{
    // Parts of a second are cut off, not rounded (59999 gives 00:59), negative times count as 0,
    // and minutes run on past the hour: 6000000 ms are 100 minutes.
    const std::pair<qint64, const char*> times[] = {{0, "00:00"},     {-5, "00:00"},    {999, "00:00"},
                                                    {59999, "00:59"}, {60000, "01:00"}, {6000000, "100:00"}};
    for (const auto& [ms, shown] : times) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(text(viewers::player::format_time(ms)), shown);
    }
    // The limit belongs to the short side: 1000 ms still steps by 33, about 30 frames per second,
    // and 1001 ms by 40, which is 25.
    EXPECT_EQ(viewers::player::frame_step_for_duration(1000), 33);
    EXPECT_EQ(viewers::player::frame_step_for_duration(1001), 40);
}

class VideoPlayback : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        video = project.file("media/other/clip.mp4");
        storyboard_testing::write_test_video(video);
        player = FloatingVideoPlayer::get_instance(project.path());
        // Read after get_instance, since building the window is what makes the pipeline.
        pipeline = last_pipeline;
    }

    // Loads the video, the media player reporting `duration`, and waits for its probes.
    void load(qint64 duration = 10000)
    {
        ASSERT_TRUE(player->load_video(video));
        // Two waits: the load starts one round of probes and the reported duration another, and
        // the first should be over before the second begins.
        settle(player);
        pipeline->report_duration(duration);
        settle(player);
    }

    testing_support::TempProject project;
    QString video;
    FloatingVideoPlayer* player = nullptr;
    // Becomes null when the pipeline is destroyed along with its window.
    QPointer<player_testing::FakePipeline> pipeline;
};

TEST_F(VideoPlayback, EveryControlIsHarmlessBeforeAVideoIsLoaded)
{
    player->toggle_play_pause();
    player->step_frame_forward();
    player->step_frame_backward();
    player->stop();
    player->reset_position();
    player->set_position(500);
    // Not even the seek to 500 got through: without a video the controls stop short of the
    // pipeline. The volume, set below, does reach it.
    EXPECT_TRUE(pipeline->calls.isEmpty());
    EXPECT_EQ(text(player->play_button()->text()), PLAY);
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:00");
    EXPECT_FALSE(player->is_playing());
    player->set_volume(0);
    EXPECT_FLOAT_EQ(pipeline->volume(), 0.0f);
    player->set_volume(100);
    EXPECT_FLOAT_EQ(pipeline->volume(), 1.0f);
}

TEST_F(VideoPlayback, PauseResumeStopAndTheEndOfTheVideo)
{
    load();
    // The slider runs in milliseconds, so reported positions and durations go into it unscaled,
    // while the label cuts 3500 down to 00:03.
    EXPECT_EQ(player->position_slider()->maximum(), 10000);
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:10");
    EXPECT_EQ(player->frame_duration(), 40);

    pipeline->report_position(3500);
    EXPECT_EQ(player->position_slider()->value(), 3500);
    EXPECT_EQ(text(player->position_label()->text()), "00:03 / 00:10");

    player->toggle_play_pause();
    EXPECT_EQ(pipeline->calls.last(), "pause");
    EXPECT_EQ(text(player->play_button()->text()), PLAY);
    EXPECT_FALSE(player->is_playing());
    player->toggle_play_pause();
    EXPECT_EQ(pipeline->calls.last(), "play");
    EXPECT_EQ(text(player->play_button()->text()), PAUSE);
    EXPECT_TRUE(player->is_playing());

    player->reset_position();
    // Going back to the start is a plain seek that leaves the video playing, unlike the end of the
    // media further down.
    EXPECT_EQ(pipeline->calls.last(), "seek 0");
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:10");
    EXPECT_TRUE(player->is_playing());

    // The end returns to the start and waits for a click.
    pipeline->report_position(9990);
    pipeline->report_status(QMediaPlayer::EndOfMedia);
    EXPECT_EQ(player->position_slider()->value(), 0);
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:10");
    EXPECT_EQ(text(player->play_button()->text()), PLAY);
    EXPECT_FALSE(player->is_playing());
    pipeline->report_status(QMediaPlayer::InvalidMedia); // other states change nothing
    EXPECT_EQ(text(player->play_button()->text()), PLAY);

    player->toggle_play_pause();
    player->stop();
    EXPECT_EQ(pipeline->calls.last(), "stop");
    EXPECT_EQ(text(player->play_button()->text()), PLAY);
    // Stop clears the duration as well, where the end of the video kept 00:10.
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:00");
    EXPECT_EQ(text(player->metadata_label()->text()), "No video loaded");
    EXPECT_EQ(player->position_slider()->value(), 0);
    EXPECT_FALSE(player->has_audio());
    // Stop keeps the video and its title.
    EXPECT_EQ(player->current_video_path(), video);
    EXPECT_TRUE(player->windowTitle().endsWith("clip.mp4"));
    // Gives a probe still under way the time to finish; it must not write its line over the text
    // that stop has set.
    settle(player);
    EXPECT_EQ(text(player->metadata_label()->text()), "No video loaded");
}

TEST_F(VideoPlayback, FrameStepsStayWithinTheVideoAndKeepPlaying)
{
    // Before the duration is known a forward step lands on 0.
    ASSERT_TRUE(player->load_video(video));
    // `at` is the position the step starts from. The target of 0 + 40 is capped at the duration,
    // which is still 0.
    pipeline->at = 0;
    player->step_frame_forward();
    EXPECT_EQ(pipeline->calls.last(), "seek 0");

    load(10000);
    pipeline->at = 5000;
    player->step_frame_forward();
    // 5000 + 40. Near the ends the target is held within the video: 9990 + 40 = 10030 becomes
    // 10000, and 30 - 40 = -10 becomes 0.
    EXPECT_EQ(pipeline->calls.last(), "seek 5040");
    EXPECT_EQ(player->position_slider()->value(), 5040);
    EXPECT_EQ(text(player->position_label()->text()), "00:05 / 00:10");
    pipeline->at = 9990;
    player->step_frame_forward();
    EXPECT_EQ(pipeline->calls.last(), "seek 10000");
    EXPECT_EQ(text(player->position_label()->text()), "00:10 / 00:10");
    pipeline->at = 30;
    player->step_frame_backward();
    EXPECT_EQ(pipeline->calls.last(), "seek 0");
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:10");
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(text(player->play_button()->text()), PAUSE);

    // A short video steps at 30 frames per second; the next one keeps that until its own duration arrives.
    pipeline->report_duration(1000);
    EXPECT_EQ(player->frame_duration(), 33);
    ASSERT_TRUE(player->load_video(video));
    EXPECT_EQ(player->frame_duration(), 33);
    pipeline->report_duration(0);
    EXPECT_EQ(player->frame_duration(), 33);
    // The reported 0 left the step at 33; the first duration above 1000 ms brings 40 back.
    pipeline->report_duration(5000);
    EXPECT_EQ(player->frame_duration(), 40);
    settle(player);
}

TEST_F(VideoPlayback, TheLevelBarMovesOnlyWhileSoundPlays)
{
    // Replaces the silent clip of the set-up. It has to happen before load, because that is when
    // the file is checked for sound.
    storyboard_testing::write_test_video(video, true);
    load();
    ASSERT_TRUE(player->has_audio());
    ASSERT_TRUE(player->audio_level_timer()->isActive());
    viewers::AudioLevelIndicator* bar = player->audio_level_indicator();
    ASSERT_TRUE(testing_support::wait_until([bar] { return bar->level() > 0; }));

    player->toggle_play_pause(); // pause: at rest at once
    EXPECT_FALSE(player->audio_level_timer()->isActive());
    EXPECT_EQ(bar->level(), 0.0);
    player->toggle_play_pause(); // resume: moving again
    EXPECT_TRUE(player->audio_level_timer()->isActive());
    ASSERT_TRUE(testing_support::wait_until([bar] { return bar->level() > 0; }));

    // The end of the video: the bar stops itself at its next tick.
    pipeline->report_status(QMediaPlayer::EndOfMedia);
    // A member cannot be captured by its name alone, so the pointer is copied into the lambda
    // under the same name.
    ASSERT_TRUE(testing_support::wait_until([player = player] { return !player->audio_level_timer()->isActive(); }));
    EXPECT_EQ(bar->level(), 0.0);

    // After a stop the same video plays without the bar until it is loaded again.
    player->toggle_play_pause();
    player->stop();
    // The stop before this put has_audio back to false, so playing again does not start the bar's
    // timer.
    player->toggle_play_pause();
    EXPECT_TRUE(player->is_playing());
    EXPECT_FALSE(player->audio_level_timer()->isActive());
    EXPECT_EQ(bar->level(), 0.0);
}

TEST_F(VideoPlayback, KeysAndTheWheelWorkThePlayerOnlyWhileItsWindowIsActive)
{
    load();
    QApplication::setActiveWindow(player);
    // The window system may grant activation late, and the keys below work the player just when it
    // has come.
    ASSERT_TRUE(testing_support::wait_until([this] { return player->isActiveWindow(); }));

    pipeline->at = 1000;
    QTest::keyClick(player->play_button(), Qt::Key_Right); // a focused widget does not get the key
    EXPECT_EQ(pipeline->calls.last(), "seek 1040");
    // Starts where the last seek ended: 1040 - 40 = 1000. The slider staying at 50 shows that it
    // never saw the arrow key, which would have moved it.
    QTest::keyClick(player->volume_slider(), Qt::Key_Left);
    EXPECT_EQ(pipeline->calls.last(), "seek 1000");
    EXPECT_EQ(player->volume_slider()->value(), 50);
    QTest::keyClick(player->play_button(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(player->is_playing());
    QTest::keyClick(player, Qt::Key_Space);
    EXPECT_TRUE(player->is_playing());

    // Sends a vertical turn straight to one widget; a delta of 120 is one notch of a common wheel.
    const auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        return QApplication::sendEvent(target, &event);
    };
    const int position = player->position_slider()->value();
    // Start, turn, result. One event moves the volume by 5 whatever its size, held within 0 to
    // 100: 98 + 5 gives 100, 3 - 5 gives 0, and a turn of 1 still takes 37 to 42. A turn of 0
    // counts as downward, 50 to 45.
    const std::tuple<int, int, int> steps[] = {{98, 120, 100}, {100, 120, 100}, {3, -120, 0}, {37, 1, 42}, {50, 0, 45}};
    for (const auto& [from, delta, to] : steps) {
        SCOPED_TRACE(from);
        player->volume_slider()->setValue(from);
        // A volume the player would never set, so that the case from 100 to 100, where the slider
        // does not change, still shows the volume being applied.
        pipeline->level = -1;
        wheel(player->position_slider(), delta);
        EXPECT_EQ(player->volume_slider()->value(), to);
        EXPECT_FLOAT_EQ(pipeline->volume(), to / 100.0f);        // applied even when the value stayed
        EXPECT_EQ(player->position_slider()->value(), position); // the wheel reached no slider
    }

    // Another window that is active keeps its own keys and wheel.
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(testing_support::wait_until([&other] { return other.isActiveWindow(); }));
    const int volume = player->volume_slider()->value();
    QTest::keyClicks(field, "a b");
    EXPECT_EQ(text(field->text()), "a b");
    QTest::keyClick(field, Qt::Key_Left);
    // Three characters put the cursor at 3, so 2 means the field itself got the arrow key.
    EXPECT_EQ(field->cursorPosition(), 2);
    wheel(field, 120);
    EXPECT_EQ(player->volume_slider()->value(), volume);
    EXPECT_TRUE(player->is_playing());

    // After the player has closed, the keys reach every window again.
    QApplication::setActiveWindow(player);
    FloatingVideoPlayer::close_player();
    // Destroys the closed window now, so that the key typed next meets nothing left of the player.
    flush_deletes();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(field, Qt::Key_Space);
    // The cursor still stood at 2, between the blank and the "b", so the new blank goes in there.
    EXPECT_EQ(text(field->text()), "a  b");
}
