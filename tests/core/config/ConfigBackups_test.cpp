/*
 * Runs the functions that back up, prune, update and reset config.json on real files in a
 * ConfigFolders tree, then compares exact file bytes, folder listings and console lines. Backup
 * names and ages depend on the current time, so tests that check them hold a FixedClock at NOW and
 * age files with set_mtime. A path update or template reset first takes a backup of an existing
 * config.json, so many checks look at both the file and config_backups. Failure cases also check
 * that config.json keeps its earlier bytes.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/config/config_backups.h"
#include "core/config/config_state.h"
#include "core/config/config_template_reset.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/failing_writes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

#include <sys/time.h>

namespace
{

using core::clock::TimePoint;

// Fixes the clock for one test.
class FixedClock
{
public:
    // The clock setting is global to core::clock, so the destructor has to pass nullopt; otherwise
    // the fixed time would reach the tests that run later in the same process.
    explicit FixedClock(TimePoint t) { core::clock::set_fixed_now(t); }
    ~FixedClock() { core::clock::set_fixed_now(std::nullopt); }
    Q_DISABLE_COPY_MOVE(FixedClock)
};

// Given in UTC, while backup names carry a local stamp. Expected names are therefore built with
// local_stamp(NOW), which keeps the tests independent of the machine's time zone.
const TimePoint NOW = core::clock::from_utc(2025, 3, 14, 9, 30, 5);

// Sets the modification time of a file or a folder.
void set_mtime(const QString& path, TimePoint t)
{
    // utimes wants whole seconds and leftover microseconds in separate fields, so the time is
    // first brought to one microsecond count: 1500000 splits into 1 second and 500000
    // microseconds.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    timeval times[2];
    // utimes takes the access time first and the modification time second; both get the same value
    // here.
    for (timeval& tv : times) {
        tv.tv_sec = time_t(us / 1000000);
        tv.tv_usec = suseconds_t(us % 1000000);
    }
    // ASSERT_EQ needs a function returning void and leaves only this helper. The calling test runs
    // on after a failure, though it is marked as failed.
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// Names come back sorted, so they can be compared with a fixed list. Folders are included because
// one test puts a folder under a backup's name, and a config_backups that does not exist gives an
// empty list.
QStringList backups(const ConfigFolders& folders)
{
    return QDir(QDir(folders.work()).filePath("config_backups"))
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void write_config_template(const ConfigFolders& folders, const QByteArray& bytes)
{
    ConfigFolders::write(QDir(folders.work()).filePath("templates/config.json.backup-template"), bytes);
}

} // namespace

TEST(ConfigBackup, CopiesConfigJsonUnderALocalTimeStampOrDoesNothingWithoutIt)
{
    ConfigFolders folders;
    FixedClock clock(NOW);
    // With no config.json there is nothing to copy: the result is an empty optional, and
    // config_backups is not created as a side effect.
    EXPECT_FALSE(core::backup_config_file().has_value());
    EXPECT_FALSE(QFileInfo::exists(QDir(folders.work()).filePath("config_backups")));

    folders.write_work_config("{\"project_path\": \"a\"}");
    const auto first = core::backup_config_file();
    const QString name = "config_backup_" + core::clock::local_stamp(NOW) + ".json";
    ASSERT_TRUE(first.has_value());
    // The returned path is relative to the working folder, which is why the read further down
    // joins it to folders.work().
    EXPECT_EQ(*first, "config_backups/" + name);
    // A second backup in the same second replaces the first.
    folders.write_work_config("{\"project_path\": \"b\"}");
    // The fixed clock gives both calls the same stamp and so the same file name. The single listed
    // file must then hold the second content, "b", which shows that an existing backup is
    // overwritten and not kept.
    EXPECT_EQ(core::backup_config_file(), first);
    EXPECT_EQ(backups(folders), QStringList{name});
    EXPECT_EQ(ConfigFolders::read(QDir(folders.work()).filePath(*first)), "{\"project_path\": \"b\"}");
}

TEST(ConfigBackup, PrunesOnlyBackupsStrictlyOlderThanTheRetention)
{
    ConfigFolders folders;
    FixedClock clock(NOW);
    core::ConsoleCapture quiet_without_folder;
    // Pruning before config_backups exists must be silent, with neither a warning nor a summary
    // line.
    core::cleanup_old_config_backups(30);
    EXPECT_TRUE(quiet_without_folder.lines().isEmpty());

    const QDir dir(QDir(folders.work()).filePath("config_backups"));
    const auto day = std::chrono::hours(24);
    ConfigFolders::write(dir.filePath("config_backup_old.json"), "{}");
    // The age must be set after the write, since writing renews the modification time. With a
    // retention of 30 days, 31 days is too old, exactly 30 days is kept because the comparison is
    // strict, and 1 day is kept.
    set_mtime(dir.filePath("config_backup_old.json"), NOW - 31 * day);
    ConfigFolders::write(dir.filePath("config_backup_edge.json"), "{}");
    set_mtime(dir.filePath("config_backup_edge.json"), NOW - 30 * day);
    ConfigFolders::write(dir.filePath("config_backup_new.json"), "{}");
    set_mtime(dir.filePath("config_backup_new.json"), NOW - day);
    ConfigFolders::write(dir.filePath("other_old.json"), "{}");
    // Old enough to be pruned at 90 days, but its name does not start with config_backup_, so
    // pruning must leave it alone.
    set_mtime(dir.filePath("other_old.json"), NOW - 90 * day);
    // A folder whose name and age both match cannot be deleted as a file. It must draw a warning,
    // stay in place and not stop the pruning of the others.
    QDir().mkpath(dir.filePath("config_backup_folder.json"));
    set_mtime(dir.filePath("config_backup_folder.json"), NOW - 90 * day);

    core::ConsoleCapture cap;
    core::cleanup_old_config_backups(30);
    EXPECT_EQ(backups(folders), (QStringList{"config_backup_edge.json", "config_backup_folder.json",
                                             "config_backup_new.json", "other_old.json"}));
    EXPECT_TRUE(cap.contains("Deleted old config backup: config_backup_old.json"));
    EXPECT_TRUE(cap.contains("Warning: Could not delete old config backup config_backups/config_backup_folder.json: "));
    // The count covers deletions that succeeded: two entries were old enough and matched by name,
    // but the folder failed, so it says 1.
    EXPECT_TRUE(cap.contains("🧹 Cleaned up 1 old config_backup files (> 30 days)"));

    core::ConsoleCapture nothing_old;
    // The oldest remaining entry is 90 days old, so a limit of 100 days matches nothing and the
    // summary line must be left out instead of reporting 0.
    core::cleanup_old_config_backups(100);
    EXPECT_FALSE(nothing_old.contains("Cleaned up"));
}

TEST(ConfigPathUpdate, KeepsEveryOtherMemberAndStoresTheAbsolutePath)
{
    ConfigFolders folders;
    folders.write_work_config(
        "{\n    \"project_locked\": true,\n    \"project_path\": \"old\",\n    \"console_verbosity\": "
        "\"minimal\",\n    \"x\": \"caf\xC3\xA9\"\n}");
    // The path is relative and its folder does not exist. "." is dropped and "film/.." cancels
    // out, leaving projects/film, which is then joined to the working folder.
    ASSERT_TRUE(core::update_config_project_path("projects/./film/../film"));
    EXPECT_EQ(folders.work_config(), "{\n    \"project_locked\": true,\n    \"project_path\": \"" +
                                         QDir(folders.work()).filePath("projects/film").toUtf8() +
                                         "\",\n    \"console_verbosity\": \"minimal\",\n    \"x\": \"caf\\u00e9\"\n}");
    EXPECT_EQ(backups(folders).size(), 1);
}

TEST(ConfigPathUpdate, ResolvesSymbolicLinksOfTheExistingPart)
{
    ConfigFolders folders;
    QDir().mkpath(folders.path("real"));
    ASSERT_TRUE(QFile::link(folders.path("real"), QDir(folders.work()).filePath("link")));
    // Only "link" exists, so it alone can be resolved; "new_film" is appended to the resolved
    // folder unchanged.
    ASSERT_TRUE(core::update_config_project_path("link/new_film"));
    const core::JsonReadResult read = core::read_json_file(core::work_config_path());
    // The expected side is made canonical as well, so the comparison also holds when the test
    // folder itself lies behind a symbolic link.
    EXPECT_EQ(core::json_string(read.value, "project_path"),
              QFileInfo(folders.path("real")).canonicalFilePath() + "/new_film");
}

TEST(ConfigPathUpdate, WithoutConfigCreatesOneAndWithBrokenConfigChangesNothing)
{
    ConfigFolders folders;
    ASSERT_TRUE(core::update_config_project_path(folders.path("film")));
    EXPECT_EQ(folders.work_config(), "{\n    \"project_path\": \"" + folders.path("film").toUtf8() + "\"\n}");
    // The file was created by this call, so there was no earlier one to back up and no backup
    // folder appears.
    EXPECT_FALSE(QFileInfo::exists(QDir(folders.work()).filePath("config_backups")));

    folders.write_work_config("{broken");
    core::ConsoleCapture cap;
    // The backup copies bytes without parsing them and is taken before the file is read as JSON. A
    // broken file therefore fails the update but still leaves a copy of itself.
    EXPECT_FALSE(core::update_config_project_path(folders.path("film")));
    EXPECT_EQ(folders.work_config(), "{broken");
    EXPECT_TRUE(cap.contains("Error updating config: "));
    // Asserted and not just expected, because first() on an empty list in the next check would be
    // undefined.
    ASSERT_EQ(backups(folders).size(), 1);
    EXPECT_EQ(ConfigFolders::read(QDir(folders.work()).filePath("config_backups/" + backups(folders).first())),
              "{broken");

    folders.write_work_config("[1]");
    // "[1]" is valid JSON but has no members to set, so the update is refused and the file stays
    // as it was.
    EXPECT_FALSE(core::update_config_project_path(folders.path("film")));
    EXPECT_EQ(folders.work_config(), "[1]");
}

TEST(ConfigPathUpdate, AWriteThatFailsOnAFullDiskReportsFailureAndLeavesConfigJsonWhole)
{
    ConfigFolders folders;
    const QByteArray before = "{\n    \"project_path\": \"old\",\n    \"console_verbosity\": \"minimal\"\n}";
    folders.write_work_config(before);
    // Starts as true so that the false checked below can only come from the call.
    bool updated = true;
    QStringList lines;
    {
        FailingWrites full_disk;
        updated = core::update_config_project_path(folders.path("film"));
        // Copied out while full_disk is alive, since it ends with this block. The checks on the
        // files run after it, when writes work again.
        lines = full_disk.lines;
    }
    EXPECT_FALSE(updated);
    EXPECT_EQ(folders.work_config(), before);
    EXPECT_TRUE(lines.filter("Error updating config: ").size() == 1) << lines.join("\n").toStdString();
    // A failed backup only warns and does not stop the update, which goes on to fail at its own
    // write. That is why both messages appear once each.
    EXPECT_TRUE(lines.filter("Warning: Could not backup config file: ").size() == 1) << "no truncated backup either";
    EXPECT_TRUE(backups(folders).isEmpty());
    // QDir::Hidden makes dot files show up too, so a leftover temporary file with a hidden name
    // would also break this comparison.
    EXPECT_EQ(QDir(folders.work()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.json"})
        << "no temporary file is left";
}

TEST(ConfigTemplateReset, ReplacesTheFileByTheTemplateWithTheChosenFolder)
{
    ConfigFolders folders;
    FixedClock clock(NOW);
    folders.write_work_config(
        "{\"project_path\": \"old\", \"project_locked\": true, \"console_verbosity\": \"minimal\"}");
    write_config_template(folders, "{\"console_verbosity\": \"normal\", \"project_path\": \"\", \"extra\": 1}");
    struct Case
    {
        QString chosen;
        QString expected;
    };
    // A last folder name of Desktop, Documents or ZEPRA Projects marks a container, and
    // project_default is added to it. The match is case-sensitive ("desktop" stays as it is), a
    // trailing slash is ignored, and the root gives "/project_default" without a doubled slash.
    const std::vector<Case> cases = {
        {folders.path("Work/Desktop"), folders.path("Work/Desktop/project_default")},
        {folders.path("Work/desktop"), folders.path("Work/desktop")},
        {folders.path("Documents"), folders.path("Documents/project_default")},
        {folders.path("ZEPRA Projects/"), folders.path("ZEPRA Projects/project_default")},
        {"/", "/project_default"},
        {folders.path("film"), folders.path("film")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        ASSERT_TRUE(core::apply_config_template(c.chosen));
        // The members and their order come from the template, with project_path filled in at its
        // own place. The old project_locked is gone, so nothing is merged from the previous file.
        EXPECT_EQ(folders.work_config(), "{\n    \"console_verbosity\": \"normal\",\n    \"project_path\": \"" +
                                             c.expected.toUtf8() + "\",\n    \"extra\": 1\n}");
    }
    // The backup taken at the start survives the pruning that follows it.
    ASSERT_EQ(backups(folders).size(), 1);
    // The fixed clock gives all six resets the same backup name, so one file remains, holding the
    // config.json from before the last reset.
    EXPECT_TRUE(ConfigFolders::read(QDir(folders.work()).filePath("config_backups/" + backups(folders).first()))
                    .contains("\"project_path\""));

    // A template without project_path gets it last.
    write_config_template(folders, "{\"a\": 1}");
    ASSERT_TRUE(core::apply_config_template(folders.path("film")));
    EXPECT_EQ(folders.work_config(),
              "{\n    \"a\": 1,\n    \"project_path\": \"" + folders.path("film").toUtf8() + "\"\n}");
}

TEST(ConfigTemplateReset, AProjectNamedLikeAContainerFolderIsTakenAsItIs)
{
    ConfigFolders folders;
    write_config_template(folders, "{\"project_path\": \"\"}");
    for (const char* name : {"Desktop", "Documents", "ZEPRA Projects"}) {
        SCOPED_TRACE(name);
        // The chosen folder already holds a project when the reset runs. That outweighs its
        // container name, so no project_default is added.
        const QString project = testing_support::make_project_shell(folders.path(QString("films/") + name));
        ASSERT_TRUE(core::apply_config_template(project));
        EXPECT_EQ(folders.work_config(), "{\n    \"project_path\": \"" + project.toUtf8() + "\"\n}");
    }
}

TEST(ConfigTemplateReset, FailsWithoutOrWithABrokenTemplateAndKeepsConfigJson)
{
    ConfigFolders folders;
    FixedClock clock(NOW);
    const QDir dir(QDir(folders.work()).filePath("config_backups"));
    ConfigFolders::write(dir.filePath("config_backup_ancient.json"), "{}");
    // 40 days is beyond the retention that the reset applies, so this file shows whether pruning
    // took place.
    set_mtime(dir.filePath("config_backup_ancient.json"), NOW - std::chrono::hours(24 * 40));
    folders.write_work_config("{\"project_path\": \"old\"}");

    core::ConsoleCapture cap;
    // No template exists yet. The backup and the pruning checked below happen even though the call
    // fails, so they come before the template is looked up.
    EXPECT_FALSE(core::apply_config_template(folders.path("film")));
    EXPECT_TRUE(cap.contains("Error: Config template not found"));
    EXPECT_EQ(folders.work_config(), "{\"project_path\": \"old\"}");
    EXPECT_EQ(backups(folders), QStringList{"config_backup_" + core::clock::local_stamp(NOW) + ".json"})
        << "a new backup exists and the old one was pruned";

    write_config_template(folders, "[\"not an object\"]");
    // A missing template is reported on the console, whereas one that cannot be used opens a
    // dialog, which the recorder catches so that the test does not wait for a click.
    testing_support::DialogRecorder rec;
    EXPECT_FALSE(core::apply_config_template(folders.path("film")));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Recovery Failed");
    EXPECT_TRUE(rec.last().text.startsWith("Error during recovery: "));
    EXPECT_EQ(folders.work_config(), "{\"project_path\": \"old\"}");
}

TEST(ConfigFullReset, MakesTheDefaultProjectFromTheTemplateAndPointsAtIt)
{
    ConfigFolders folders;
    write_config_template(folders, "{\"project_path\": \"\"}");
    const QString project_template = QDir(folders.work()).filePath("templates/project_default");
    testing_support::make_project_shell(project_template);
    ConfigFolders::write(project_template + "/media/other/readme.txt", "template");
    const auto old = core::clock::from_utc(2020, 1, 2, 3, 4, 5);
    // A date far in the past tells a copied modification time from one set at the moment of
    // copying.
    set_mtime(project_template + "/media/other/readme.txt", old);

    const QString chosen = folders.path("Projects");
    core::ConsoleCapture cap;
    ASSERT_TRUE(core::apply_full_template(chosen));
    const QString made = chosen + "/project_default";
    // The chosen folder was never created by the test, so the reset has to make it along with
    // project_default inside it.
    EXPECT_TRUE(core::is_valid_zepra_project(made));
    EXPECT_EQ(QFileInfo(made + "/media/other/readme.txt").lastModified().toUTC(),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(folders.work_config(), "{\n    \"project_path\": \"" + made.toUtf8() + "\"\n}");
    EXPECT_TRUE(cap.contains("Copied project template to: " + made));
    EXPECT_TRUE(cap.contains("Applied full template to: " + chosen));

    // A second reset over a project that was filled since keeps the user's files.
    ConfigFolders::write(made + "/media/other/readme.txt", "user's own notes");
    ConfigFolders::write(made + "/data/shots.db", "user's database");
    // readme.txt exists in the template as well, so the copy must skip files that are already
    // present instead of overwriting them.
    ASSERT_TRUE(core::apply_full_template(chosen));
    EXPECT_EQ(ConfigFolders::read(made + "/media/other/readme.txt"), "user's own notes");
    EXPECT_EQ(ConfigFolders::read(made + "/data/shots.db"), "user's database");
}

TEST(ConfigFullReset, WorksWithoutTheProjectTemplateButNotWithoutTheConfigTemplate)
{
    ConfigFolders folders;
    folders.write_work_config("{\"project_path\": \"old\"}");
    core::ConsoleCapture cap;
    // With neither template present, the project folder is made first and the missing config
    // template then fails the call; the folder is not removed again.
    EXPECT_FALSE(core::apply_full_template(folders.path("A")));
    EXPECT_TRUE(QFileInfo(folders.path("A/project_default")).isDir()) << "the folder was made before the failure";
    EXPECT_TRUE(cap.contains("Error: Config template not found"));
    EXPECT_EQ(folders.work_config(), "{\"project_path\": \"old\"}");

    write_config_template(folders, "{\"project_path\": \"\"}");
    EXPECT_TRUE(core::apply_full_template(folders.path("B")));
    EXPECT_TRUE(QDir(folders.path("B/project_default")).isEmpty());
    // The capture covers both calls, so the check names the folder B to tell which one it means.
    EXPECT_FALSE(cap.contains("Copied project template to: " + folders.path("B")));
    EXPECT_TRUE(folders.work_config().contains(folders.path("B/project_default").toUtf8()));
}
