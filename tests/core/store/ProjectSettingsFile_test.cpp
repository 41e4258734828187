/*
 * Covers loading, saving, backing up and cleaning up a project's JSON settings file. Loading falls
 * back to an empty object, saving replaces the whole document, and a file that cannot be parsed is
 * first copied into the same backup folder that explicit backups use. The backup call also runs
 * the age-based clean-up, so the tests set file times and the clock to decide which copies
 * survive.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/store/project_settings_file.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(ProjectSettingsFile, LoadsTheDocumentOrAnEmptyMap)
{
    testing_support::TempProject dir;
    EXPECT_EQ(core::get_project_config_path(dir.path()), dir.file("project_config.json"));
    core::ConsoleCapture cap;
    EXPECT_EQ(core::load_project_config(dir.path()), core::Json::object());
    EXPECT_TRUE(cap.lines().isEmpty());

    dir.write("project_config.json", "[1, 2]");
    // Any valid JSON is returned as it is, even an array, so a caller cannot assume that the
    // result is an object.
    EXPECT_EQ(core::load_project_config(dir.path()), core::Json::parse("[1, 2]"));

    // A valid document behind a byte-order mark counts as broken, and so does an empty file.
    // Unlike a missing file, each of these prints one message.
    const struct
    {
        const char* label;
        QByteArray bytes;
    } broken[] = {
        {"empty", ""},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"not UTF-8", "{\"a\": \"\xE9\"}"},
        {"not JSON", "{a"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.label);
        dir.write("project_config.json", c.bytes);
        // A new capture for each case keeps the count at exactly one line, free of messages from
        // earlier cases.
        core::ConsoleCapture lines;
        EXPECT_EQ(core::load_project_config(dir.path()), core::Json::object());
        EXPECT_EQ(lines.lines().size(), 1);
        EXPECT_TRUE(lines.contains("Error loading project config: "));
    }
}

TEST(ProjectSettingsFile, SaveWritesExactlyTheMapInItsOrder)
{
    testing_support::TempProject dir;
    // The old keys must be gone after the save, which shows that the map replaces the file and is
    // not merged into it.
    dir.write("project_config.json", R"({"old": 1, "last_selected_section": "x"})");
    core::Json config = core::Json::object();
    // The key zeta goes in before alpha, so sorted output would fail. The accented letter must be
    // written as an escape, which keeps the file pure ASCII.
    config["zeta"] = "caf\u00e9";
    config["alpha"] = core::Json::array({1, 2});
    ASSERT_TRUE(core::save_project_config(dir.path(), config));
    EXPECT_EQ(dir.read("project_config.json"), "{\n"
                                               "    \"zeta\": \"caf\\u00e9\",\n"
                                               "    \"alpha\": [\n"
                                               "        1,\n"
                                               "        2\n"
                                               "    ]\n"
                                               "}");
    ASSERT_TRUE(core::save_project_config(dir.path(), core::Json::object()));
    EXPECT_EQ(dir.read("project_config.json"), "{}");
}

TEST(ProjectSettingsFile, SaveRefusesAMissingFolderAndAReadOnlyFile)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    // Saving does not create the project folder, so a mistyped path fails and leaves nothing on
    // disk.
    EXPECT_FALSE(core::save_project_config(dir.file("missing"), core::Json::object()));
    EXPECT_TRUE(cap.contains("Error saving project config: "));
    EXPECT_FALSE(dir.exists("missing"));

    // The root user is not held back by file permission bits, so the read-only case can only be
    // tested under another account.
    if (::geteuid() != 0) {
        dir.write("project_config.json", "{\"keep\": 1}");
        QFile::setPermissions(dir.file("project_config.json"), QFileDevice::ReadOwner);
        EXPECT_FALSE(core::save_project_config(dir.path(), core::Json::object()));
        EXPECT_EQ(dir.read("project_config.json"), "{\"keep\": 1}");
    }
}

TEST(ProjectSettingsBackup, WithoutASettingsFileMakesNothing)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    EXPECT_FALSE(core::backup_project_config(dir.path()).has_value());
    EXPECT_EQ(cap.lines(), QStringList({"No project_config.json exists to backup"}));
    EXPECT_FALSE(dir.exists("data/backup"));
}

TEST(ProjectSettingsBackup, CopiesBytesTimesAndPermissionsAndKeepsTheFreshCopy)
{
    testing_support::TempProject dir;
    // The odd indentation and the carriage return would not survive parsing and rewriting, so
    // equal bytes prove a raw copy.
    const QByteArray bytes = "{\n  \"a\": 1\n}\r\n";
    dir.write("project_config.json", bytes);
    // Last changed long ago: the copy carries that time, yet the clean-up right after it spares it.
    testing_support::set_mtime(dir.file("project_config.json"), 1500000000);
    QFile::setPermissions(dir.file("project_config.json"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // Both old files are far past the 30 days, but only the first has the settings prefix. The
    // second belongs to another kind of backup and must stay.
    dir.write("data/backup/project_config_backup_old.json", "{}");
    testing_support::set_mtime(dir.file("data/backup/project_config_backup_old.json"), 1500000000);
    dir.write("data/backup/shot_name_mapping_backup_old.json", "{}");
    testing_support::set_mtime(dir.file("data/backup/shot_name_mapping_backup_old.json"), 1500000000);

    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 10, 20, 30, 123456));
    core::ConsoleCapture cap;
    const auto copy = core::backup_project_config(dir.path());
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_TRUE(copy.has_value());
    // The time in the name has hyphens in place of colons, which Windows does not allow in file
    // names, and keeps the microseconds.
    EXPECT_EQ(*copy, dir.file("data/backup/project_config_backup_2025-03-04T10-20-30.123456Z.json"));
    EXPECT_EQ(dir.read("data/backup/project_config_backup_2025-03-04T10-20-30.123456Z.json"), bytes);
    EXPECT_EQ(testing_support::mtime_seconds(*copy), 1500000000);
    EXPECT_EQ(QFileInfo(*copy).permissions(), QFileInfo(dir.file("project_config.json")).permissions());
    EXPECT_FALSE(dir.exists("data/backup/project_config_backup_old.json"));
    EXPECT_TRUE(dir.exists("data/backup/shot_name_mapping_backup_old.json"));
    // The order of the lines shows that the clean-up is finished before the new copy is reported.
    EXPECT_EQ(cap.lines(), QStringList({"Deleted old project config backup: project_config_backup_old.json",
                                        "🧹 Cleaned up 1 old project_config_backup files (> 30 days)",
                                        "Project config backup created: " + *copy}));
}

TEST(ProjectSettingsBackupCleanup, DeletesCopiesStrictlyOlderThanTheCutOff)
{
    testing_support::TempProject dir;
    const qint64 now = 1900000000;
    // Thirty days are 2592000 seconds, so the cut-off is 1900000000 - 2592000 = 1897408000. File a
    // sits exactly on it and stays; file b at 1897407999 is one second older and goes. The
    // database backup has time 0 and still stays, because its name does not match.
    const struct
    {
        const char* name;
        qint64 mtime;
        bool kept;
    } files[] = {
        {"project_config_backup_a.json", now - 30 * 86400, true},
        {"project_config_backup_b.json", now - 30 * 86400 - 1, false},
        {"project_config_backup_c.json", now - 1, true},
        {"shots-db-backup_20000101_000000.db", 0, true},
    };
    for (const auto& f : files) {
        dir.write(QString("data/backup/") + f.name, "{}");
        testing_support::set_mtime(dir.file(QString("data/backup/") + f.name), f.mtime);
    }
    // A folder with a matching name cannot be deleted as a file. It must lead to a warning while
    // the other copies are still handled.
    dir.mkdir("data/backup/project_config_backup_dir.json");
    testing_support::set_mtime(dir.file("data/backup/project_config_backup_dir.json"), 0);
    core::clock::set_fixed_now(core::clock::TimePoint(std::chrono::seconds(now)));
    core::ConsoleCapture cap;
    core::_cleanup_old_project_config_backups(dir.path());
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(dir.exists(QString("data/backup/") + f.name), f.kept);
    }
    EXPECT_TRUE(cap.contains("Warning: Could not delete old project config backup " +
                             dir.file("data/backup/project_config_backup_dir.json") + ": "));
    // A retention of 0 days removes every copy from before the present moment.
    core::_cleanup_old_project_config_backups(dir.path(), 0);
    core::clock::set_fixed_now(std::nullopt);
    EXPECT_FALSE(dir.exists("data/backup/project_config_backup_a.json"));
    EXPECT_FALSE(dir.exists("data/backup/project_config_backup_c.json"));
    EXPECT_TRUE(dir.exists("data/backup/shots-db-backup_20000101_000000.db"));

    testing_support::TempProject none;
    core::ConsoleCapture quiet;
    // Without a backup folder there is nothing to clean, and the call stays silent.
    core::_cleanup_old_project_config_backups(none.path());
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST(ProjectSettingsFile, SaveOverAnUnreadableFileKeepsItsBytesInTheBackupFolder)
{
    testing_support::TempProject dir;
    // The text breaks off after a comma, like a half-written file, so it cannot be parsed although
    // its content may still matter to the user.
    const QByteArray broken = "{\"last_selected_section\": \"Act 1\",";
    dir.write("project_config.json", broken);
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::save_project_config(dir.path(), core::Json::parse(R"({"a": 1})")));
    EXPECT_EQ(testing_support::read_json(dir.file("project_config.json")), core::Json::parse(R"({"a": 1})"));
    // The copy is named from the running clock, so it is found by pattern and not by a fixed name.
    const QStringList copies = QDir(dir.file("data/backup")).entryList({"project_config_backup_*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(dir.read("data/backup/" + copies.front()), broken);
    EXPECT_TRUE(cap.contains("Unreadable project config kept as: "));

    // A readable file is replaced without a copy.
    ASSERT_TRUE(core::save_project_config(dir.path(), core::Json::object()));
    // The count stays at 1 because the file now holds the valid document from the first save.
    EXPECT_EQ(QDir(dir.file("data/backup")).entryList({"project_config_backup_*.json"}, QDir::Files).size(), 1);
}
