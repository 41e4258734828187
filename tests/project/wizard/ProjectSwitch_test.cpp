/*
 * Checks what switching projects writes to the config file: a lock with its reason, time and
 * source, and the project's path. The fixture fixes the clock and provides a work folder, so the
 * result can be compared with literal bytes. Two functions are covered: update_config_qt() records
 * a new project, reports on the console and replaces a file that is not JSON, while
 * write_project_switch() takes reason and source from its caller and throws on such a file.
 */
#include "project/wizard/project_switch.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "tests/project/project_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using project_test::WorkFolder;

namespace
{

namespace clk = core::clock;

class ProjectSwitchTest : public ::testing::Test
{
protected:
    // The 654321 microseconds are there on purpose: the file must say 09:15:07Z, so the time is
    // cut to whole seconds, where rounding would give 08.
    void SetUp() override { clk::set_fixed_now(clk::from_utc(2025, 3, 4, 9, 15, 7, 654321)); }
    // The fixed time is set outside the fixture object and would otherwise outlast the test.
    void TearDown() override { clk::set_fixed_now(std::nullopt); }

    WorkFolder work;
};

// The complete expected file, including key order, the indent of four spaces and no line break
// after the last brace.
const QByteArray FIVE_KEYS =
    "{\n    \"project_locked\": true,\n    \"lock_reason\": \"new_project_creation\",\n"
    "    \"locked_at\": \"2025-03-04T09:15:07Z\",\n    \"locked_by\": \"new_project_wizard\",\n"
    "    \"project_path\": \"/films/alpha\"\n}";

} // namespace

TEST_F(ProjectSwitchTest, WithoutAFileExactlyTheFiveKeysAreWrittenInOrderWithTwoConsoleLines)
{
    core::ConsoleCapture cap;
    project::update_config_qt(QStringLiteral("/films/alpha"));
    EXPECT_EQ(work.config_bytes(), FIVE_KEYS);
    EXPECT_EQ(cap.lines(), QStringList({QStringLiteral("Updated config.json with project path: /films/alpha"),
                                        QStringLiteral("Project lock set for new project creation")}));
}

TEST_F(ProjectSwitchTest, KeysAlreadyThereKeepTheirPlacesAndEveryOtherMemberStays)
{
    // project_path comes first here and the lock keys follow an unrelated object, so the result
    // must keep this order and not that of FIVE_KEYS. Only the layout changes, from one line to
    // indented text.
    work.write_config(
        R"({"project_path": "/old", "image_viewer_settings": {"window_width": 640, "always_on_top": false},)"
        R"( "project_locked": false, "lock_reason": null, "locked_at": null, "locked_by": null})");
    project::update_config_qt(QStringLiteral("/films/alpha"));
    EXPECT_EQ(work.config_bytes(),
              QByteArray("{\n    \"project_path\": \"/films/alpha\",\n    \"image_viewer_settings\": {\n"
                         "        \"window_width\": 640,\n        \"always_on_top\": false\n    },\n"
                         "    \"project_locked\": true,\n    \"lock_reason\": \"new_project_creation\",\n"
                         "    \"locked_at\": \"2025-03-04T09:15:07Z\",\n    \"locked_by\": \"new_project_wizard\"\n}"));
}

TEST_F(ProjectSwitchTest, AFileThatIsNotJsonIsBackedUpAndStartedAfresh)
{
    // An empty file, a cut-off object, and a valid object behind a UTF-8 byte order mark, which is
    // enough to make it count as not JSON.
    for (const QByteArray& broken : {QByteArray(""), QByteArray("{broken"), QByteArray("\xEF\xBB\xBF{}")}) {
        SCOPED_TRACE(broken.toStdString());
        // While it exists, this folder receives the update in place of the fixture's. Sharing one
        // folder would let backups pile up and break the count of one.
        WorkFolder fresh;
        fresh.write_config(broken);
        project::update_config_qt(QStringLiteral("/films/alpha"));
        EXPECT_EQ(fresh.config_bytes(), FIVE_KEYS);
        ASSERT_EQ(fresh.config_backups().size(), 1);
    }
}

TEST_F(ProjectSwitchTest, AJsonValueThatIsNotAnObjectFailsAndLeavesTheFile)
{
    // This parses as JSON, so it is not treated as broken and replaced. An array cannot hold the
    // keys, and the call throws before it writes or prints anything.
    work.write_config("[1, 2]");
    core::ConsoleCapture cap;
    EXPECT_THROW(project::update_config_qt(QStringLiteral("/films/alpha")), std::runtime_error);
    EXPECT_EQ(work.config_bytes(), QByteArray("[1, 2]"));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST_F(ProjectSwitchTest, AFolderNameOutsideAsciiIsEscapedAndReadsBackTheSame)
{
    const QString folder = QStringLiteral("/films/東京 Café 🎬");
    project::update_config_qt(folder);
    const QByteArray bytes = work.config_bytes();
    for (const char c : bytes) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would slip
        // through the comparison.
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    }
    // The film clapper lies beyond the 16-bit range, so JSON writes it as two escapes, a surrogate
    // pair, while plain letters and the space stay as they are.
    EXPECT_TRUE(bytes.contains("\\u6771\\u4eac Caf\\u00e9 \\ud83c\\udfac"));
    EXPECT_EQ(core::json_string(work.config(), "project_path"), folder);
}

TEST_F(ProjectSwitchTest, TheBrowsersRecordsCarryTheirOwnReasonAndSource)
{
    project::write_project_switch(QStringLiteral("/films/beta"), project::SWITCH_REASON_PROJECT_OPEN,
                                  project::SWITCH_SOURCE_PROJECT_BROWSER);
    const core::Json config = work.config();
    // The texts are written out instead of being compared with the constants, so a changed
    // constant is noticed.
    EXPECT_EQ(core::json_string(config, "lock_reason"), QStringLiteral("project_open"));
    EXPECT_EQ(core::json_string(config, "locked_by"), QStringLiteral("project_browser"));
    EXPECT_EQ(core::json_string(config, "project_path"), QStringLiteral("/films/beta"));
    // A file that is not JSON is not replaced by the browser's writes.
    work.write_config("{broken");
    EXPECT_THROW(project::write_project_switch(QStringLiteral("/films/beta"), project::SWITCH_REASON_PROJECT_OPEN,
                                               project::SWITCH_SOURCE_PROJECT_BROWSER),
                 std::runtime_error);
    EXPECT_EQ(work.config_bytes(), QByteArray("{broken"));
}
