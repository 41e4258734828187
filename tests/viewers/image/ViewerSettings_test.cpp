/*
 * Drives the image viewer through its two stores, the application's config.json and the settings
 * store, and checks what the window takes from them and what it writes back. A test prepares the
 * stores first, because the window reads them when it is made, then opens the viewer, looks at its
 * size and zoom, and closes it. The close writes the section image_viewer_settings into
 * config.json and the geometry and zoom into the settings store, and the two writes are
 * independent: one may fail while the other succeeds. Reading back happens after close_and_forget,
 * which also lets the next open_viewer make a new window.
 */
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/viewers/image/image_viewer_fixture.h"

#include <QDir>
#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

using viewers::FloatingImageViewer;

namespace
{

class ViewerSettings : public viewer_testing::ViewerTest
{
protected:
    // The window reads its settings while it is made, so fill the stores before this call, and
    // close or delete the earlier window when a fresh read is wanted.
    FloatingImageViewer* open_viewer() { return FloatingImageViewer::get_instance(m_project.path()); }

    static void store(const char* key, const QVariant& value)
    {
        viewers::IMAGE_VIEWER_STORE.open()->setValue(key, value);
    }
    // An absent key gives an invalid QVariant, whose toByteArray() is empty and whose toInt() is
    // 0, so the checks on geometry and zoom also fail when nothing was stored.
    static QVariant stored(const char* key) { return viewers::IMAGE_VIEWER_STORE.open()->value(key); }
    // Drops whatever error the read reports. Tests about files that do not parse compare the raw
    // bytes of read_config() instead.
    static core::Json config() { return core::read_json_file(core::app_config_path()).value; }

    testing_support::TempProject m_project;
};

} // namespace

TEST_F(ViewerSettings, AFirstRunUsesTheDefaultsAndItsCloseWritesBothStores)
{
    FloatingImageViewer* viewer = open_viewer();
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->minimumSize(), QSize(400, 300));
    EXPECT_EQ(viewer->zoom_level(), 100);
    // No configured zoom is different from a configured 100: the reset target is empty here,
    // although the close below writes the current zoom, 100, as default_zoom.
    EXPECT_FALSE(viewer->default_zoom());
    close_and_forget();
    EXPECT_EQ(config(), core::Json::parse(R"({"image_viewer_settings": {"window_width": 800, "window_height": 600,
        "remember_window_position": true, "always_on_top": true, "default_zoom": 100}})"));
    EXPECT_FALSE(stored("window_geometry").toByteArray().isEmpty());
    EXPECT_EQ(stored("zoom_level").toInt(), 100);
}

TEST_F(ViewerSettings, TheSettingsStoreWinsOverTheSectionWhichGivesTheResetTarget)
{
    // The odd width shows how the minimum is rounded: 1001 / 2 gives 500, and 700 / 2 gives 350.
    write_config(R"({"image_viewer_settings": {"window_width": 1001, "window_height": 700, "default_zoom": 150,
                    "always_on_top": false}})");
    struct Case
    {
        QVariant stored_zoom; // invalid: none stored
        int zoom;
    };
    // With nothing stored the window opens at 100, not at the configured 150. A stored 0 counts as
    // no zoom and takes the configured 150, text holding a number is converted, and -20 is raised
    // to the lower bound of 10.
    const Case cases[] = {{QVariant(), 100}, {0, 150}, {QStringLiteral("175"), 175}, {-20, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_zoom.toString().toStdString());
        // Removes the zoom stored for the case before, which the first case's expectation of 100
        // depends on when cases are reordered.
        viewers::IMAGE_VIEWER_STORE.open()->clear();
        if (c.stored_zoom.isValid()) {
            store("zoom_level", c.stored_zoom);
        }
        FloatingImageViewer* viewer = open_viewer();
        EXPECT_EQ(viewer->size(), QSize(1001, 700));
        EXPECT_EQ(viewer->minimumSize(), QSize(500, 350));
        EXPECT_EQ(viewer->zoom_level(), c.zoom);
        EXPECT_EQ(viewer->zoom_label()->text().toStdString(), std::to_string(c.zoom) + "%");
        EXPECT_EQ(viewer->default_zoom(), 150);
        // The section says always_on_top false, yet the window stays on top: the stored value has
        // no influence on the flag.
        EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        delete viewer; // no close: nothing is written
    }
}

TEST_F(ViewerSettings, AClosedWindowReopensAsItWasClosed)
{
    storyboard_testing::write_image(m_project.file("media/other/p.png"));
    ASSERT_TRUE(FloatingImageViewer::view_image(m_project.file("media/other/p.png"), m_project.path()));
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance();
    wait_for_load(viewer);
    // Three steps of 25 take the zoom from 100 to 175, the value expected in both stores below.
    viewer->zoom_in();
    viewer->zoom_in();
    viewer->zoom_in();
    viewer->resize(900, 650);
    close_and_forget();
    EXPECT_EQ(config()["image_viewer_settings"]["default_zoom"], 175);
    EXPECT_EQ(config()["image_viewer_settings"]["window_width"], 900);

    viewer = open_viewer();
    // The zoom level comes back from the settings store and the reset target from config.json.
    // They agree because the close wrote the current zoom to both.
    EXPECT_EQ(viewer->zoom_level(), 175);
    EXPECT_EQ(viewer->default_zoom(), 175);
    EXPECT_EQ(viewer->size(), QSize(900, 650));
}

TEST_F(ViewerSettings, TheCloseReplacesOnlyItsOwnSectionAndKeepsEveryOtherMember)
{
    write_config(R"({
    "project_path": "/films/night",
    "image_viewer_settings": {"window_width": 640, "remember_window_position": false, "own_extra": 1},
    "project_locked": false,
    "video_player_settings": {"volume": 40}
})");
    // The window has read config.json by now. The member written next is therefore unknown to it,
    // and survives only if the close reads the file again before replacing its section.
    open_viewer();
    // Another part of the program writes its member meanwhile.
    ASSERT_TRUE(core::write_app_config_member(core::config_key::CONSOLE_VERBOSITY, "minimal"));
    close_and_forget();
    const core::Json written = config();
    // The order is compared too: the known members keep their places and the new one stands at the
    // end.
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"project_path", "image_viewer_settings", "project_locked",
                                              "video_player_settings", "console_verbosity"}));
    EXPECT_EQ(written["video_player_settings"], core::Json({{"volume", 40}}));
    // The section is replaced as a whole: own_extra is gone, remember_window_position is true
    // again, and the height that was not configured is written as the 600 in use.
    EXPECT_EQ(written["image_viewer_settings"], core::Json::parse(R"({"window_width": 640, "window_height": 600,
        "remember_window_position": true, "always_on_top": true, "default_zoom": 100})"));
    EXPECT_TRUE(read_config().startsWith("{\n    \"project_path\""));
}

TEST_F(ViewerSettings, AConfigurationThatDoesNotParseIsNeitherUsedNorOverwritten)
{
    // The first text is cut off inside an object. The second is an empty object behind a UTF-8
    // byte order mark, which the reading refuses as well.
    for (const QByteArray& bytes : {QByteArray("{\"image_viewer_settings\": {"), QByteArray("\xEF\xBB\xBF{}")}) {
        SCOPED_TRACE(bytes.toStdString());
        write_config(bytes);
        core::ConsoleCapture console;
        FloatingImageViewer* viewer = open_viewer();
        EXPECT_EQ(viewer->size(), QSize(800, 600));
        EXPECT_TRUE(console.contains(QStringLiteral("Error loading config settings: ")));
        close_and_forget();
        EXPECT_TRUE(console.contains(QStringLiteral("Error saving config settings: ")));
        EXPECT_EQ(read_config(), bytes);
        EXPECT_FALSE(stored("window_geometry").toByteArray().isEmpty());
    }
}

TEST_F(ViewerSettings, AValueOfTheWrongKindStopsTheReadingWhereItIsUsed)
{
    // The width is read first and is no number, so the reading ends there: neither the valid
    // height of 700 nor the zoom of 150 is used.
    write_config(R"({"image_viewer_settings": {"window_width": "wide", "window_height": 700, "default_zoom": 150}})");
    core::ConsoleCapture console;
    FloatingImageViewer* viewer = open_viewer();
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->minimumSize(), QSize(400, 300));
    EXPECT_FALSE(viewer->default_zoom());
    EXPECT_EQ(viewer->zoom_label()->text().toStdString(), "100%");
    EXPECT_TRUE(console.contains(QStringLiteral("Error loading config settings: ")));
    close_and_forget();

    // The close above has put valid numbers into config.json, so the stored zoom is now the one
    // wrong value. Its message says settings, not config settings.
    store("zoom_level", QStringLiteral("big"));
    core::ConsoleCapture second;
    viewer = open_viewer();
    EXPECT_EQ(viewer->zoom_level(), 100);
    EXPECT_TRUE(second.contains(QStringLiteral("Error loading settings: ")));
}

TEST_F(ViewerSettings, AConfigurationThatCannotBeWrittenStillLeavesTheSettingsStoreWritten)
{
    FloatingImageViewer* viewer = open_viewer();
    viewer->zoom_out(); // no picture: nothing changes
    // The application folder's config.json cannot be replaced: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(core::app_config_path()));
    core::ConsoleCapture console;
    close_and_forget();
    EXPECT_TRUE(console.contains(QStringLiteral("Error saving config settings: ")));
    EXPECT_FALSE(stored("window_geometry").toByteArray().isEmpty());
    EXPECT_EQ(stored("zoom_level").toInt(), 100);
    // The fixture clears config.json with QFile::remove, which does not remove a folder, so the
    // folder has to go here or it would stand in the way of later tests.
    QDir().rmdir(core::app_config_path());
}
