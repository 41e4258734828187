/*
 * Checks how one member of a JSON config file is written while the rest of the file is preserved.
 * A write goes to the application's config unless another path is passed, and a file that cannot
 * be used as a JSON object makes it fail without changing a byte. The tests compare the whole file
 * text, so member order and the four-space indentation count as well.
 */
#include "core/config/app_config.h"
#include "tests/core/config/config_test_support.h"

#include <gtest/gtest.h>

namespace key = core::config_key;

TEST(AppConfigMembers, AWindowSectionIsReplacedWholeAndEveryOtherMemberKeepsItsPlace)
{
    ConfigFolders folders;
    folders.write_app_config("{\"project_path\": \"/film\", \"project_locked\": false, \"future\": [1],"
                             " \"image_viewer_settings\": {\"window_width\": 10, \"default_zoom\": 50}}");
    // The section is replaced, not merged: window_width goes from 10 to 800 and default_zoom
    // disappears.
    ASSERT_TRUE(core::write_app_config_member(key::IMAGE_VIEWER_SETTINGS, core::Json{{"window_width", 800}}));
    // This member is not in the file yet, so it is added after the existing ones.
    ASSERT_TRUE(core::write_app_config_member(key::SHOT_DETAILS_VIEWER, core::Json{{"always_on_top", false}}));
    EXPECT_EQ(
        ConfigFolders::read(core::app_config_path()),
        "{\n    \"project_path\": \"/film\",\n    \"project_locked\": false,\n    \"future\": [\n        1\n    ],\n"
        "    \"image_viewer_settings\": {\n        \"window_width\": 800\n    },\n"
        "    \"shot_details_viewer\": {\n        \"always_on_top\": false\n    }\n}");

    // A project's own config.json is written where it is named; the application's stays as it is.
    const QString own = folders.path("film/config.json");
    ConfigFolders::write(own, "{\"assets_page_viewer\": {\"window_width\": 1}, \"x\": 1}");
    // Taken before the write to the other path, to show below that the application's file did not
    // change.
    const QByteArray app_before = ConfigFolders::read(core::app_config_path());
    ASSERT_TRUE(
        core::write_app_config_member(key::ASSETS_PAGE_VIEWER, core::Json{{"window_width", 640}}, nullptr, own));
    EXPECT_EQ(ConfigFolders::read(own), "{\n    \"assets_page_viewer\": {\n        \"window_width\": 640\n    },\n"
                                        "    \"x\": 1\n}");
    EXPECT_EQ(ConfigFolders::read(core::app_config_path()), app_before);
    const std::optional<core::Json> read = core::read_app_config_object(nullptr, nullptr, own);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at(key::ASSETS_PAGE_VIEWER).at("window_width"), 640);
}

TEST(AppConfigMembers, AFileThatDoesNotParseOrStartsWithAByteOrderMarkIsLeftUntouched)
{
    ConfigFolders folders;
    // The three inputs are a complete object behind a byte order mark, a truncated object, and
    // valid JSON whose top level is an array.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF{\"project_path\": \"/film\"}"),
                                    QByteArray("{\"project_path\": "), QByteArray("[\"project_path\"]")}) {
        SCOPED_TRACE(bytes.toStdString());
        folders.write_app_config(bytes);
        QString error;
        EXPECT_FALSE(core::write_app_config_member(key::VIDEO_PLAYER_SETTINGS, core::Json::object(), &error));
        EXPECT_FALSE(error.isEmpty());
        // The failed write must not leave a partial or reformatted file, so the user's original
        // text can still be repaired.
        EXPECT_EQ(ConfigFolders::read(core::app_config_path()), bytes);
    }
}
