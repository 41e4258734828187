/*
 * Checks what a new player window takes from config.json and from the settings store, and what
 * closing it leaves behind for the next one. Each test writes its input first, since the player
 * reads both while it is being made, then opens a player and looks at its size, minimum and
 * volume. The fixture swaps in a scripted media pipeline and empties config and store around each
 * test. Between two players the old one is closed and its deferred deletion run.
 */
#include "core/base/console.h"
#include "tests/support/TempProject.h"
#include "tests/viewers/video/video_player_fixture.h"

#include <QSlider>

#include <gtest/gtest.h>

using player_testing::PlayerTest;
using viewers::FloatingVideoPlayer;

namespace
{

// Fails the running test when no player comes back, but still returns the pointer.
FloatingVideoPlayer* open_player(const testing_support::TempProject& project)
{
    FloatingVideoPlayer* player = FloatingVideoPlayer::get_instance(project.path());
    EXPECT_NE(player, nullptr);
    return player;
}

} // namespace

using VideoPlayerSettings = PlayerTest;

TEST_F(VideoPlayerSettings, TheConfigSectionSetsSizeAndMinimum)
{
    testing_support::TempProject project;
    struct Case
    {
        const char* config; // nullptr: no config.json
        QSize size;
        QSize minimum;
        const char* line;
    };
    // With a readable config the minimum is half the default or configured size, rounded down:
    // 501x301 gives 250x150. Without a config, or with one that cannot be used, the player falls
    // back to 500x300 with a minimum of 300x175. One value of the wrong type, such as 800.5, is
    // enough for that.
    const Case cases[] = {
        {nullptr, {500, 300}, {300, 175}, ""},
        {R"({"project_path": "/p"})", {500, 300}, {250, 150}, ""},
        {R"({"video_player_settings": {"window_width": 800, "window_height": 450}})", {800, 450}, {400, 225}, ""},
        {R"({"video_player_settings": {"window_width": 501, "window_height": 301, "always_on_top": false}})",
         {501, 301},
         {250, 150},
         ""},
        {R"({"video_player_settings": {"window_width": 800.5}})",
         {500, 300},
         {300, 175},
         "Error loading config settings: "},
        {R"({"video_player_settings": {"window_height": "450"}})",
         {500, 300},
         {300, 175},
         "Error loading config settings: "},
        {R"({"video_player_settings": []})", {500, 300}, {300, 175}, "Error loading config settings: "},
        {"{not json", {500, 300}, {300, 175}, "Error loading config settings: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config.json");
        if (c.config) {
            write_config(c.config);
        }
        // The capture has to be in place before the player opens, because the config is read then.
        core::ConsoleCapture console;
        FloatingVideoPlayer* player = open_player(project);
        EXPECT_EQ(player->size(), c.size);
        EXPECT_EQ(player->minimumSize(), c.minimum);
        // Always on top, whatever the section says.
        EXPECT_TRUE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        if (*c.line) {
            EXPECT_TRUE(console.contains(c.line));
        } else {
            EXPECT_FALSE(console.contains("Error loading config settings"));
        }
        FloatingVideoPlayer::close_player();
        flush_deletes();
        // Must follow the close, which stores the geometry: a stored size wins over the configured
        // one and would spoil the next case.
        reset();
    }
}

TEST_F(VideoPlayerSettings, GeometryAndVolumeAreRememberedAtClose)
{
    testing_support::TempProject project;
    write_config(R"({"video_player_settings": {"window_width": 800, "window_height": 450}})");
    FloatingVideoPlayer* player = open_player(project);
    player->resize(640, 360);
    player->volume_slider()->setValue(35);
    FloatingVideoPlayer::close_player();
    flush_deletes();

    player = open_player(project);
    EXPECT_EQ(player->size(), QSize(640, 360));
    // The minimum still comes from the config, half of 800x450, and not from the remembered size.
    EXPECT_EQ(player->minimumSize(), QSize(400, 225));
    EXPECT_EQ(player->volume_slider()->value(), 35);
    EXPECT_FLOAT_EQ(last_pipeline->volume(), 0.35f);

    // A volume of 0 is not restored; a geometry below the minimum opens at the minimum.
    player->volume_slider()->setValue(0);
    // The minimum is 400x225 at this point and would hold the resize to it, so it is lowered first
    // to get a smaller geometry stored.
    player->setMinimumSize(100, 100);
    player->resize(150, 120);
    FloatingVideoPlayer::close_player();
    flush_deletes();
    player = open_player(project);
    EXPECT_EQ(player->volume_slider()->value(), 50);
    EXPECT_EQ(player->size(), QSize(400, 225));
}

TEST_F(VideoPlayerSettings, AStoredVolumeThatIsNoNumberKeepsTheDefault)
{
    testing_support::TempProject project;
    {
        // The store goes out of scope before the player opens, so the value is written out by
        // then. A number stored as text is accepted.
        const std::unique_ptr<QSettings> store = viewers::VIDEO_PLAYER_STORE.open();
        store->setValue("volume", "75");
    }
    FloatingVideoPlayer* player = open_player(project);
    EXPECT_EQ(player->volume_slider()->value(), 75);
    FloatingVideoPlayer::close_player();
    flush_deletes();
    {
        // Written only after the first player has closed, since closing stores that player's own
        // volume over it.
        const std::unique_ptr<QSettings> store = viewers::VIDEO_PLAYER_STORE.open();
        store->setValue("volume", "loud");
    }
    core::ConsoleCapture console;
    player = open_player(project);
    EXPECT_EQ(player->volume_slider()->value(), 50);
    EXPECT_TRUE(console.contains("Error loading settings: "));
}
