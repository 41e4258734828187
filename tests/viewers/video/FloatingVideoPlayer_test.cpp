/*
 * Drives the floating player window over a fake media pipeline, which notes the calls it gets and
 * reports durations on request, while the video files are written to a temporary project and
 * probed by ffprobe. A test gets the window from get_instance or play_video, loads a file, and
 * compares labels, title and pipeline calls. What ffprobe finds arrives after load_video has
 * returned, so settle has to come before the information line or the sound check is read. The
 * window is shared by its callers, and a closed one is destroyed when the deferred deletes are
 * flushed.
 */
#include "core/base/console.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/viewers/video/video_player_fixture.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/video/AudioLevelIndicator.h"
#include "viewers/video/video_file_info.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QVideoWidget>

#include <gtest/gtest.h>

using player_testing::PlayerTest;
using viewers::FloatingVideoPlayer;

namespace
{

// Gives UTF-8 bytes, which gtest prints readably on a failure and which compare with narrow
// literals, the button symbols included.
std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

using FloatingVideoPlayerWindow = PlayerTest;

TEST_F(FloatingVideoPlayerWindow, StartsTitledEmptyVisibleAndOnTop)
{
    testing_support::TempProject project;
    // Has to exist before the window is built, since the message looked for at the end of this
    // block is written during the building.
    core::ConsoleCapture console;
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance(project.path());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(text(player->windowTitle()), "ZEPRA - Floating Video Player");
    EXPECT_TRUE(player->isVisible());
    // Qt::Tool is made of several bits shared with other window types, so the masked flags are
    // compared with the whole value; a test for non-zero would also pass for a plain window.
    EXPECT_EQ(player->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(player->size(), QSize(500, 300));
    EXPECT_EQ(player->minimumSize(), QSize(300, 175));
    EXPECT_TRUE(player->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(text(player->play_button()->text()), "\u25B6\uFE0F Play");
    EXPECT_EQ(text(player->metadata_label()->text()), "No video loaded");
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:00");
    EXPECT_EQ(player->position_slider()->maximum(), 0);
    EXPECT_EQ(player->volume_slider()->value(), 50);
    // The slider counts in percent and the pipeline from 0 to 1, so 50 arrives as 0.5.
    EXPECT_FLOAT_EQ(last_pipeline->volume(), 0.5f);
    // In milliseconds: 40 is a frame at 25 frames per second, the step held before any duration is
    // known.
    EXPECT_EQ(player->frame_duration(), 40);
    // The picture asks for 400 x 225 and gives way to the controls in a smaller window.
    EXPECT_EQ(player->video_widget()->sizeHint(), QSize(400, 225));
    // Lets the pending layout and show events run; the geometries compared next are not settled
    // before that.
    QCoreApplication::processEvents();
    EXPECT_LE(player->video_widget()->parentWidget()->geometry().bottom(),
              player->play_button()->parentWidget()->geometry().top());
    EXPECT_EQ(player->audio_level_indicator()->width(), 20);
    EXPECT_FALSE(player->audio_level_timer()->isActive());
    EXPECT_TRUE(console.contains(QStringLiteral("Floating video player initialized")));

    // The window may be made smaller than its picture asks for; the level bar keeps its width.
    player->resize(310, 180);
    // 310 x 180 lies above the 300 x 175 minimum but is narrower than the 400 the picture asks
    // for, so it is the picture that has to yield. The minimum must not have grown to fit it.
    QCoreApplication::processEvents();
    EXPECT_EQ(player->minimumSize(), QSize(300, 175));
    EXPECT_EQ(player->audio_level_indicator()->width(), 20);
}

TEST_F(FloatingVideoPlayerWindow, OneWindowServesEveryCallerAndKeepsItsProjectFolder)
{
    testing_support::TempProject first;
    testing_support::TempProject second;
    const QString one = first.file("media/other/one.mp4");
    const QString two = first.file("media/other/two.mp4");
    storyboard_testing::write_test_video(one);
    storyboard_testing::write_test_video(two);

    EXPECT_FALSE(FloatingVideoPlayer::is_open());
    // With no window open and no project folder given there is nothing to build a window for: the
    // request fails, and asking for the instance without a folder gives null and builds none.
    EXPECT_FALSE(FloatingVideoPlayer::play_video(one));
    EXPECT_EQ(FloatingVideoPlayer::get_instance(), nullptr);

    EXPECT_TRUE(FloatingVideoPlayer::play_video(one, first.path()));
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(FloatingVideoPlayer::is_open());
    // The window is already open, so the second folder is ignored and just the video changes:
    // project_path stays that of the request which built the window.
    EXPECT_TRUE(FloatingVideoPlayer::play_video(two, second.path()));
    EXPECT_EQ(FloatingVideoPlayer::get_instance(), player);
    EXPECT_EQ(player->project_path(), first.path());
    EXPECT_EQ(player->current_video_path(), two);
    // Without a project folder the open window is used.
    EXPECT_TRUE(FloatingVideoPlayer::play_video(one));
    EXPECT_EQ(player->current_video_path(), one);

    // Closing stores the settings before it stops, empties the slot and says so once.
    QSignalSpy closed(player, &FloatingVideoPlayer::player_closed);
    // 35 differs from the 50 a fresh window starts with, so finding it in the store below shows
    // that it was written.
    player->volume_slider()->setValue(35);
    core::ConsoleCapture console;
    // A QPointer turns null when its object is destroyed. It is kept apart from last_pipeline to
    // show, after the flush, that the pipeline went with its window.
    const QPointer<player_testing::FakePipeline> pipeline = last_pipeline;
    FloatingVideoPlayer::close_player();
    EXPECT_EQ(closed.count(), 1);
    // The closed window and its pipeline can still be read here, because their deletion waits for
    // flush_deletes, although is_open already answers false.
    EXPECT_EQ(pipeline->calls.last(), "stop");
    EXPECT_EQ(viewers::VIDEO_PLAYER_VOLUME.read(*viewers::VIDEO_PLAYER_STORE.open()), 35);
    EXPECT_FALSE(FloatingVideoPlayer::is_open());
    EXPECT_EQ(FloatingVideoPlayer::get_instance(), nullptr);
    EXPECT_TRUE(console.contains(QStringLiteral("Floating video player closed")));
    flush_deletes();
    EXPECT_FALSE(pipeline);

    // The next request builds a new window.
    EXPECT_TRUE(FloatingVideoPlayer::play_video(one, second.path()));
    EXPECT_EQ(FloatingVideoPlayer::get_instance()->project_path(), second.path());
}

TEST_F(FloatingVideoPlayerWindow, RefusesMissingEmptyAndForeignFilesAndKeepsWhatPlays)
{
    testing_support::TempProject project;
    // Keeps the message boxes raised by the refusals, so that icon, title and text can be read
    // back through last().
    testing_support::DialogRecorder dialogs;
    const QString good = project.file("media/other/good.mp4");
    storyboard_testing::write_test_video(good);
    ASSERT_TRUE(FloatingVideoPlayer::play_video(good, project.path()));
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance();
    // Taken while the good video plays, to compare after the refusals that follow.
    const QString title = player->windowTitle();

    const QString missing = project.file("media/other/none.mp4");
    // No project folder is needed, as the window is open; the refusal therefore comes from the
    // file and not from a missing window.
    EXPECT_FALSE(FloatingVideoPlayer::play_video(missing));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(text(dialogs.last().title), "Video Not Found");
    EXPECT_EQ(text(dialogs.last().text), "Video file not found:\n" + text(missing));

    // One file name with the size it is written at and the verdict expected. The extension counts
    // in either case, as clip.MOV shows, but a name that is nothing but ".mp4" is refused even
    // with 2000 bytes in it.
    struct Case
    {
        const char* name;
        qint64 size;
        bool accepted;
    };
    const Case cases[] = {
        {"video_01.mp4", 0, false}, // an empty placeholder is invalid, not missing
        {"clip.mpg", 2000, false},  {"clip.wmv", 2000, false}, {".mp4", 2000, false},
        {"clip.MOV", 2000, true},   {"clip.m4v", 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = project.file(QStringLiteral("media/other/") + c.name);
        storyboard_testing::write_filler(path, c.size);
        // The verdict rests on name and size here, since the files hold filler. Accepted ones are
        // not played, so `good` remains the current video for the later refusals.
        EXPECT_EQ(viewers::player::is_valid_video_file(path), c.accepted);
        if (!c.accepted) {
            // Without this, last() could still give the dialog of the case before and hide that no
            // new one was raised.
            dialogs.clear();
            EXPECT_FALSE(FloatingVideoPlayer::play_video(path));
            EXPECT_EQ(text(dialogs.last().title), "Invalid Video");
            EXPECT_EQ(text(dialogs.last().text), "File is not a valid video:\n" + text(path));
            // The video before goes on as it was.
            EXPECT_EQ(player->current_video_path(), good);
            EXPECT_EQ(player->windowTitle(), title);
            EXPECT_TRUE(player->is_playing());
        }
    }
}

TEST_F(FloatingVideoPlayerWindow, LoadingPlaysAtOnceAndNamesTheShotInTheTitle)
{
    testing_support::TempProject project;
    // The shot's folder is named by its id, and the title has to turn that number back into
    // "Opening Scene" by way of the project.
    const std::vector<qint64> ids = testing_support::make_project(project, {{"Opening Scene", "Intro"}});
    const QString video = project.file(QStringLiteral("media/%1/video_01.mp4").arg(ids[0]));
    storyboard_testing::write_test_video(video);
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance(project.path());
    // Connected before the load, because the signal is already expected when load_video returns.
    QSignalSpy loaded(player, &FloatingVideoPlayer::video_loaded);
    core::ConsoleCapture console;

    // Given with repeated separators and a "." component: the cleaned path goes everywhere.
    EXPECT_TRUE(player->load_video(project.file(QStringLiteral("media//%1/./video_01.mp4").arg(ids[0]))));
    EXPECT_EQ(last_pipeline->source, QUrl::fromLocalFile(video));
    // The source must be set before play is called. Just the first two calls are compared, so
    // later ones are left open.
    EXPECT_EQ(last_pipeline->calls.mid(0, 2), (QStringList{"source", "play"}));
    EXPECT_EQ(player->current_video_path(), video);
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(text(player->play_button()->text()), "\u23F8\uFE0F Pause");
    EXPECT_EQ(text(player->position_label()->text()), "00:00 / 00:00");
    // Asserted, not merely expected, because the next line reads the first entry of the spy.
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), video);
    EXPECT_EQ(text(player->windowTitle()), "ZEPRA - Floating Video Player - Opening Scene - video_01.mp4");
    EXPECT_TRUE(console.contains("Video loaded: " + video));

    // How the folder decides the title: a character's folder gives its name, media/other has no
    // name of its own and repeats the file name, a number that matches no shot becomes "Shot 99",
    // any other folder under media is named as it stands, and outside media the file name stands
    // alone.
    const std::pair<QString, const char*> titles[] = {
        {project.file("media/characters/Hero/walk.mp4"), "Hero - walk.mp4"},
        {project.file("media/other/walk.mp4"), "walk.mp4 - walk.mp4"},
        {project.file("media/99/video_01.mp4"), "Shot 99 - video_01.mp4"},
        {project.file("media/Old Name/video_01.mp4"), "Old Name - video_01.mp4"},
        {project.file("elsewhere/walk.mp4"), "walk.mp4"},
    };
    for (const auto& [path, title] : titles) {
        SCOPED_TRACE(title);
        storyboard_testing::write_test_video(path);
        ASSERT_TRUE(player->load_video(path));
        EXPECT_EQ(text(player->windowTitle()), std::string("ZEPRA - Floating Video Player - ") + title);
    }
}

TEST_F(FloatingVideoPlayerWindow, TheInformationLineAndTheSoundCheckComeFromFfprobe)
{
    testing_support::TempProject project;
    const QString silent = project.file("media/other/silent.mp4");
    const QString sounding = project.file("media/other/sounding.mp4");
    storyboard_testing::write_test_video(silent);
    // The second argument adds the sound that sets this file apart from the silent one.
    storyboard_testing::write_test_video(sounding, true);
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance(project.path());

    ASSERT_TRUE(player->load_video(sounding));
    // The label and has_audio are filled by probes that finish after the load, so both are read
    // once these are done.
    settle(player);
    const QString line = player->metadata_label()->text();
    EXPECT_TRUE(line.startsWith("64x48 \u2022 ")) << text(line);
    // The line is checked in pieces: size of the picture first, file size last, and in between the
    // frame rate, with the number before "kb/s" left open because it depends on the encoding.
    EXPECT_TRUE(line.contains(" kb/s \u2022 10.00 fps \u2022 ")) << text(line);
    EXPECT_TRUE(line.endsWith(viewers::viewer_support::file_size_text(sounding))) << text(line);
    EXPECT_TRUE(player->has_audio());
    EXPECT_TRUE(player->audio_level_timer()->isActive());
    ASSERT_TRUE(testing_support::wait_until([player] { return player->audio_level_indicator()->level() > 0; }));
    // While sound plays the level lies from 0.2 up to but not including 1.0. No events run between
    // the wait and these checks, so the timer cannot change it meanwhile.
    EXPECT_GE(player->audio_level_indicator()->level(), 0.2);
    EXPECT_LT(player->audio_level_indicator()->level(), 1.0);

    // A silent video loaded while the sound plays: the bar falls to rest at its next tick.
    ASSERT_TRUE(player->load_video(silent));
    settle(player);
    EXPECT_FALSE(player->has_audio());
    ASSERT_TRUE(testing_support::wait_until([player] { return !player->audio_level_timer()->isActive(); }));
    EXPECT_EQ(player->audio_level_indicator()->level(), 0.0);

    // The duration the media player reports writes the line once more.
    player->metadata_label()->setText("stale");
    last_pipeline->report_duration(1000);
    settle(player);
    EXPECT_TRUE(player->metadata_label()->text().startsWith("64x48 \u2022 "));
    // The reported 1000 ms, not the file's real length, picks the step: 33 ms, about 30 frames per
    // second.
    EXPECT_EQ(player->frame_duration(), 33);
}

TEST_F(FloatingVideoPlayerWindow, WithoutAWorkingFfprobeTheLineIsTheSizeAndTheBarRests)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/sounding.mp4");
    storyboard_testing::write_test_video(video, true);
    storyboard_testing::FakeTools tools;
    // An empty list leaves ffprobe no extra folder to be found in. The setting does not belong to
    // the window and outlives it, so the end of the test passes std::nullopt again.
    viewers::player::set_ffprobe_extra_dirs(QStringList());
    core::ConsoleCapture console;
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance(project.path());
    ASSERT_TRUE(player->load_video(video));
    settle(player);
    // The file size needs no probe, so it is what remains of the information line.
    EXPECT_EQ(player->metadata_label()->text(), viewers::viewer_support::file_size_text(video));
    EXPECT_TRUE(console.contains("ffprobe not found, skipping video metadata extraction"));
    EXPECT_FALSE(player->has_audio());
    EXPECT_FALSE(player->audio_level_timer()->isActive());

    // A program of that name that is no ffprobe does not count either.
    tools.script("ffprobe", "echo 'something else'");
    // Program look-ups are remembered, so without the reset the earlier "not found" would answer
    // and the script would never be tried.
    core::reset_program_cache();
    ASSERT_TRUE(player->load_video(video));
    settle(player);
    EXPECT_FALSE(player->has_audio());
    viewers::player::set_ffprobe_extra_dirs(std::nullopt);
}
