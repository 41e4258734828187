// The player with Qt Multimedia's own media player (no scripted pipeline): a real video is loaded,
// its duration arrives and playback moves. The test machine may have no audio device; the video
// plays without sound then.

#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/media_pipeline.h"

#include <QSlider>

#include <gtest/gtest.h>

using viewers::FloatingVideoPlayer;

TEST(VideoPlayerRealMedia, PlaysARealVideoThroughQtMultimedia)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/clip.mp4");
    storyboard_testing::write_test_video(video, true);
    ASSERT_TRUE(FloatingVideoPlayer::play_video(video, project.path()));
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance();
    ASSERT_TRUE(testing_support::wait_until([player] { return player->position_slider()->maximum() > 0; }, 20000));
    EXPECT_NEAR(player->position_slider()->maximum(), 1000, 150);
    EXPECT_EQ(player->media_player()->media_status() == QMediaPlayer::NoMedia, false);
    ASSERT_TRUE(testing_support::wait_until([player] { return player->media_player()->position() > 0; }, 20000));
    player->stop();
    FloatingVideoPlayer::close_player();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
