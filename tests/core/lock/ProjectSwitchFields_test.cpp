/*
 * Pins how the project lock is kept as four fields inside config.json: what setting and clearing
 * write, what a query answers, and how a broken file is handled. The fixture points the working
 * folder at a temporary one and stops the clock, so that a test can compare the file byte for
 * byte. Tests put the starting bytes in place, call the manager, then look at its answer, its
 * console lines and the bytes left behind. The folder and the clock are process-wide state, so
 * they have to be put back after each test.
 */
#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/lock/project_lock_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

namespace clk = core::clock;

// A private working folder for config.json, restored afterwards.
class SwitchFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current folder has to be read before the override replaces it, or TearDown would
        // have nothing to go back to.
        m_previous = core::working_dir();
        core::set_working_dir_override(m_dir.path());
        // The quarter second is there to be dropped: 14:05:09.250 must be stored as 14:05:09Z.
        clk::set_fixed_now(clk::from_utc(2025, 1, 31, 14, 5, 9, 250000));
    }
    void TearDown() override
    {
        clk::set_fixed_now(std::nullopt);
        // m_dir is deleted after TearDown, so an override left in place would point later tests at
        // a folder that is gone.
        core::set_working_dir_override(m_previous);
    }
    QString config_path() const { return QDir(m_dir.path()).filePath("config.json"); }
    void write_config(const QByteArray& bytes) const
    {
        QFile file(config_path());
        // A failed ASSERT returns from this helper but not from the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that can't be opened reads as empty, so a test for absence has to ask QFile::exists
    // instead.
    QByteArray read_config() const
    {
        QFile file(config_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_previous;
    // Built before SetUp runs, so the tests need the manager to look up the working folder at call
    // time, not in its constructor.
    core::ProjectLockManager manager;
};

} // namespace

TEST_F(SwitchFieldsTest, SetWithoutAFileCreatesExactlyTheFourFieldsInOrder)
{
    core::ConsoleCapture cap;
    EXPECT_TRUE(manager.set_project_lock("project_open", "project_browser"));
    // Comparing whole bytes fixes the key order, the four-space indent and the lack of a final
    // line break.
    EXPECT_EQ(read_config(), QByteArray("{\n    \"project_locked\": true,\n    \"lock_reason\": \"project_open\",\n"
                                        "    \"locked_at\": \"2025-01-31T14:05:09Z\",\n"
                                        "    \"locked_by\": \"project_browser\"\n}"));
    EXPECT_EQ(cap.lines(), QStringList({"Project locked: project_open at 2025-01-31T14:05:09Z"}));

    // Without a second argument the owner falls back to zepra_app, replacing project_browser from
    // the first call.
    EXPECT_TRUE(manager.set_project_lock("new_project"));
    EXPECT_EQ(core::json_string(core::read_json_file(config_path()).value, "locked_by"), QString("zepra_app"));
}

TEST_F(SwitchFieldsTest, SetKeepsOtherKeysInPlaceAndAppendsNewOnes)
{
    write_config("{\"project_path\": \"/films/a\", \"locked_at\": \"old\", \"window\": {\"w\": 3}}");
    ASSERT_TRUE(manager.set_project_lock("r", "s"));
    const core::Json value = core::read_json_file(config_path()).value;
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it)
        keys.push_back(it.key());
    // locked_at was already second and keeps that place; the three fields the file lacked follow
    // after window.
    EXPECT_EQ(keys, (std::vector<std::string>{"project_path", "locked_at", "window", "project_locked", "lock_reason",
                                              "locked_by"}));
    EXPECT_EQ(value["window"]["w"], 3);
}

TEST_F(SwitchFieldsTest, ClearNullsTheFieldsOnceAndLeavesEverythingElse)
{
    write_config("{\n    \"project_path\": \"/films/\\u00e9\",\n    \"project_locked\": true,\n"
                 "    \"lock_reason\": \"project_open\",\n    \"locked_at\": \"2025-01-31T14:05:09Z\",\n"
                 "    \"locked_by\": \"project_browser\",\n    \"window_width\": 1400\n}");
    {
        // The inner block ends this capture before the second clear gets a fresh one, so the two
        // outputs can't mix.
        core::ConsoleCapture cap;
        EXPECT_TRUE(manager.clear_project_lock());
        EXPECT_EQ(cap.lines(), QStringList({"Project lock cleared"}));
    }
    const QByteArray cleared = read_config();
    EXPECT_EQ(cleared, QByteArray("{\n    \"project_path\": \"/films/\\u00e9\",\n    \"project_locked\": false,\n"
                                  "    \"lock_reason\": null,\n    \"locked_at\": null,\n    \"locked_by\": null,\n"
                                  "    \"window_width\": 1400\n}"));
    // Clearing again still succeeds, but it prints nothing and leaves the bytes as they were.
    core::ConsoleCapture cap;
    EXPECT_TRUE(manager.clear_project_lock());
    EXPECT_TRUE(cap.lines().isEmpty());
    EXPECT_EQ(read_config(), cleared);
}

TEST_F(SwitchFieldsTest, ClearWithoutAFileWritesNothing)
{
    EXPECT_TRUE(manager.clear_project_lock());
    EXPECT_FALSE(QFile::exists(config_path()));
}

TEST_F(SwitchFieldsTest, LockInfoFollowsTheTruthOfProjectLocked)
{
    // No file gives an empty map, while a readable file without a lock gives one entry, locked =
    // false.
    EXPECT_TRUE(manager.get_lock_info().isEmpty());
    struct Case
    {
        const char* project_locked; // JSON text; nullptr for an absent key
        bool locked;
    };
    // Zero, null and empty text or lists count as unlocked. A filled value counts as locked
    // whatever it says, so "no" and [0] both lock.
    const Case cases[] = {{nullptr, false}, {"false", false}, {"null", false}, {"0", false},     {"\"\"", false},
                          {"[]", false},    {"true", true},   {"1", true},     {"\"no\"", true}, {"[0]", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project_locked ? c.project_locked : "absent");
        const QByteArray member =
            c.project_locked ? QByteArray(QByteArray(", \"project_locked\": ") + c.project_locked) : QByteArray();
        write_config(QByteArray("{\"lock_reason\": \"project_open\"" + member + "}"));
        const QVariantMap info = manager.get_lock_info();
        EXPECT_EQ(info.value("locked").toBool(), c.locked);
        if (!c.locked) {
            // The file does hold a lock_reason, yet an unlocked answer must not carry it.
            EXPECT_EQ(info, QVariantMap({{"locked", false}}));
            continue;
        }
        EXPECT_EQ(info.value("reason").toString(), QString("project_open"));
        // Absent keys come back as null values.
        EXPECT_TRUE(info.contains("locked_at"));
        EXPECT_FALSE(info.value("locked_at").isValid());
        EXPECT_FALSE(info.value("locked_by").isValid());
    }
}

TEST_F(SwitchFieldsTest, BrokenFilesAreReportedAndLeftAsTheyWere)
{
    // JSON that is cut off, no bytes at all, and valid JSON that is not an object.
    const QByteArray broken[] = {"{\"project_locked\": tru", "", "[1, 2, 3]"};
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        write_config(bytes);
        core::ConsoleCapture cap;
        EXPECT_FALSE(manager.set_project_lock("x"));
        EXPECT_FALSE(manager.clear_project_lock());
        const QVariantMap info = manager.get_lock_info();
        EXPECT_EQ(info.value("locked"), QVariant(false));
        EXPECT_FALSE(info.value("error").toString().isEmpty());
        EXPECT_EQ(manager.get_current_project_path(), QString(""));
        const QStringList lines = cap.lines();
        // Four calls but three lines: reading the project path from a broken file gives "" without
        // a message. The ASSERT also guards the indexing below.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith("Error setting project lock: "));
        EXPECT_TRUE(lines[1].startsWith("Error clearing project lock: "));
        EXPECT_TRUE(lines[2].startsWith("Error getting lock info: "));
        EXPECT_EQ(read_config(), bytes);
    }
}

TEST_F(SwitchFieldsTest, CurrentProjectPathAsStored)
{
    EXPECT_EQ(manager.get_current_project_path(), QString(""));
    write_config("{\"x\": 1}");
    EXPECT_EQ(manager.get_current_project_path(), QString(""));
    // QString("") compares equal to a null QString, so the check above can't tell them apart. An
    // absent key gives empty text, a stored null gives a null string.
    EXPECT_FALSE(manager.get_current_project_path().isNull());
    write_config("{\"project_path\": null}");
    EXPECT_TRUE(manager.get_current_project_path().isNull());
    write_config("{\"project_path\": \"/films/a\"}");
    EXPECT_EQ(manager.get_current_project_path(), QString("/films/a"));
}
