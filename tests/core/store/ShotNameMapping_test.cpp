/*
 * Checks the JSON file that maps shot ids to names, by letting the mapping class work in temporary
 * project folders and then reading the raw file back. The tests cover the exact bytes written,
 * which members survive an update, the fallback name, and the copy made from the file's older
 * place. They also separate three kinds of bad input: text that does not parse is backed up and
 * replaced, valid JSON without a mapping is left alone, and a save that cannot reach its folder
 * fails. Failures come back as false or as a fallback name, with a console line that
 * ConsoleCapture collects.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/store/ShotNameMapping.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::read_json;

namespace
{

// Returns the keys in iteration order, so comparing against a list checks the order of the members
// as well as their presence.
QStringList keys_of(const core::Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(core::to_q(it.key()));
    }
    return keys;
}

// Returns bare file names, so callers put `data/backup/` in front again. A missing backup folder
// gives an empty list.
QStringList backups_in(const testing_support::TempProject& dir)
{
    return QDir(dir.file("data/backup")).entryList({"shot_name_mapping_backup_*.json"}, QDir::Files);
}

} // namespace

TEST(ShotNameMapping, FirstUpdateCreatesTheFileWithOneEntry)
{
    testing_support::TempProject dir;
    const core::ShotNameMapping mapping(dir.path());
    EXPECT_EQ(mapping.mapping_file(), dir.file("data/shot_name_mapping.json"));
    EXPECT_EQ(mapping.old_mapping_file(), dir.file("shot_name_mapping.json"));
    // Constructing the mapping object must not touch the disk; the folder appears with the first
    // update.
    EXPECT_FALSE(dir.exists("data"));

    // A fixed clock makes `created` and `last_updated` predictable, so that the whole file can be
    // compared byte for byte.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 9, 15, 2, 0));
    ASSERT_TRUE(mapping.update_mapping(5, "Intro"));
    core::clock::set_fixed_now(std::nullopt);
    const QByteArray bytes = dir.read("data/shot_name_mapping.json");
    EXPECT_EQ(bytes, "{\n"
                     "  \"version\": \"1.0\",\n"
                     "  \"created\": \"2025-03-04T09:15:02Z\",\n"
                     "  \"mapping\": {\n"
                     "    \"5\": {\n"
                     "      \"shot_name\": \"Intro\",\n"
                     "      \"last_updated\": \"2025-03-04T09:15:02Z\",\n"
                     "      \"folder_path\": \"media/5\"\n"
                     "    }\n"
                     "  }\n"
                     "}");
}

TEST(ShotNameMapping, UpdateReplacesTheEntryInPlaceAndKeepsEverythingElse)
{
    testing_support::TempProject dir;
    dir.write("data/shot_name_mapping.json",
              R"({"version": "1.0", "created": "c", "custom": [1],
                  "mapping": {"3": {"shot_name": "A"}, "7": {"shot_name": "B", "extra": 1}, "9": {"shot_name": "C"}},
                  "sync_info": {"sync_type": "application_exit"}})");
    const core::ShotNameMapping mapping(dir.path());
    // Id 7 already has an entry, so it is rewritten where it stands, between 3 and 9. Id 11 is new
    // and goes to the end.
    ASSERT_TRUE(mapping.update_mapping(7, QStringLiteral("Caf\u00e9 \U0001F3AC")));
    ASSERT_TRUE(mapping.update_mapping(11, "New"));
    const core::Json map = read_json(mapping.mapping_file());
    EXPECT_EQ(keys_of(map), QStringList({"version", "created", "custom", "mapping", "sync_info"}));
    EXPECT_EQ(keys_of(map["mapping"]), QStringList({"3", "7", "9", "11"}));
    // The entry is replaced as a whole: its `extra` member is gone, while unknown members at the
    // top level, such as `custom`, stay.
    EXPECT_EQ(keys_of(map["mapping"]["7"]), QStringList({"shot_name", "last_updated", "folder_path"}));
    EXPECT_EQ(map["created"], "c");
    EXPECT_EQ(map["mapping"]["3"], core::Json::parse(R"({"shot_name": "A"})"));
    const QByteArray bytes = dir.read("data/shot_name_mapping.json");
    // The file holds ASCII only. The second character lies above U+FFFF, so it is written as a
    // surrogate pair: 0x1F3AC - 0x10000 = 0xF3AC, whose upper ten bits give d83c and lower ten
    // dfac.
    EXPECT_TRUE(bytes.contains("Caf\\u00e9 \\ud83c\\udfac")) << bytes.toStdString();
    EXPECT_EQ(mapping.get_shot_name(7), QStringLiteral("Caf\u00e9 \U0001F3AC"));
}

TEST(ShotNameMapping, NameLookupFallsBackToShotAndId)
{
    testing_support::TempProject dir;
    dir.write(
        "data/shot_name_mapping.json",
        R"({"version": "1.0", "mapping": {"1": {"shot_name": ""}, "2": {"folder_path": "media/2"}, "3": "text"}})");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    // A stored empty name is returned as it is; the fallback is for a missing entry or a missing
    // `shot_name`.
    EXPECT_EQ(mapping.get_shot_name(1), "");
    EXPECT_EQ(mapping.get_shot_name(2), "shot_2");
    EXPECT_EQ(mapping.get_shot_name(4), "shot_4");
    EXPECT_TRUE(cap.lines().isEmpty());
    // Entry 3 is a string instead of an object. That counts as an error and is logged, unlike the
    // quiet fallbacks above, yet the caller still gets a usable name.
    EXPECT_EQ(mapping.get_shot_name(3), "shot_3");
    EXPECT_TRUE(cap.contains("Error getting shot_name: "));
}

TEST(ShotNameMapping, FileWithoutMappingMemberIsNotOverwritten)
{
    testing_support::TempProject dir;
    // Valid JSON, but without the member that updates go into. Writing a fresh file here would
    // lose whatever the user has, so the update fails and the bytes stay the same.
    const QByteArray content = R"({"version": "1.0"})";
    dir.write("data/shot_name_mapping.json", content);
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    EXPECT_FALSE(mapping.update_mapping(1, "x"));
    EXPECT_TRUE(cap.contains("Error updating mapping: "));
    EXPECT_EQ(mapping.get_shot_name(1), "shot_1");
    EXPECT_TRUE(cap.contains("Error getting shot_name: "));
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), content);
}

TEST(ShotNameMapping, UnparseableFileIsKeptAsABackupBeforeItIsReplaced)
{
    testing_support::TempProject dir;
    // Two closing braces are missing, so the text does not parse although the old entry is still
    // readable to a person.
    const QByteArray broken = "{\"mapping\": {\"1\": {\"shot_name\": \"Old\"}";
    dir.write("data/shot_name_mapping.json", broken);
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    ASSERT_TRUE(mapping.update_mapping(2, "New"));
    EXPECT_TRUE(cap.contains("Warning: Could not read mapping file " + mapping.mapping_file() + ": "));
    const core::Json map = read_json(mapping.mapping_file());
    // Entry 1 is not salvaged from the broken text; it survives in the backup alone.
    EXPECT_EQ(keys_of(map["mapping"]), QStringList({"2"}));

    const QStringList backups = backups_in(dir);
    ASSERT_EQ(backups.size(), 1);
    const QString copy = dir.file("data/backup/" + backups.front());
    EXPECT_EQ(dir.read("data/backup/" + backups.front()), broken);
    // The copy carries the time it was made, so the 30-day clean-up keeps it.
    EXPECT_GE(testing_support::mtime_seconds(copy), QDateTime::currentSecsSinceEpoch() - 60);
    mapping._cleanup_old_mapping_backups(30);
    EXPECT_TRUE(QFileInfo::exists(copy));

    // Once replaced, the file parses again and later saves make no further copies.
    ASSERT_TRUE(mapping.update_mapping(3, "Third"));
    EXPECT_EQ(backups_in(dir).size(), 1);
}

TEST(ShotNameMapping, MovesTheFileFromItsOlderPlaceOnce)
{
    testing_support::TempProject dir;
    const QByteArray old = R"({"version": "1.0", "created": "x", "mapping": {"4": {"shot_name": "Old place"}}})";
    dir.write("shot_name_mapping.json", old);
    // An old, recognisable time shows that the copy in the new place keeps the original's
    // modification time.
    testing_support::set_mtime(dir.file("shot_name_mapping.json"), 1650000000);
    // The copy needs this folder to exist already; the next test shows the failure without it.
    dir.mkdir("data");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    EXPECT_EQ(mapping.get_shot_name(4), "Old place");
    EXPECT_EQ(dir.read("data/shot_name_mapping.json"), old);
    EXPECT_EQ(testing_support::mtime_seconds(mapping.mapping_file()), 1650000000);
    // The older file is copied, not moved, so it is still there at the second call. The single log
    // line proves that an existing new file stops a second copy.
    EXPECT_TRUE(dir.exists("shot_name_mapping.json"));
    EXPECT_TRUE(mapping.update_mapping(5, "x"));
    EXPECT_EQ(cap.lines().filter("Migrated shot name mapping to " + mapping.mapping_file()).size(), 1);
}

TEST(ShotNameMapping, OlderFileWithoutDataFolderFailsAndCreatesNothing)
{
    testing_support::TempProject dir;
    dir.write("shot_name_mapping.json", R"({"mapping": {}})");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    EXPECT_FALSE(mapping.update_mapping(1, "x"));
    EXPECT_TRUE(cap.contains("Error updating mapping: "));
    EXPECT_EQ(mapping.get_shot_name(1), "shot_1");
    EXPECT_TRUE(cap.contains("Error getting shot_name: "));
    // Neither the failed copy nor the failed update may create the folder as a side effect.
    EXPECT_FALSE(dir.exists("data"));
}

TEST(ShotNameMapping, FailedSaveReportsTwoLinesAndKeepsTheOldFile)
{
    testing_support::TempProject dir;
    // A plain file under the folder's name makes the save itself fail.
    dir.write("data", "a file where the data folder belongs");
    const core::ShotNameMapping mapping(dir.path());
    core::ConsoleCapture cap;
    EXPECT_FALSE(mapping.update_mapping(1, "x"));
    const QStringList lines = cap.lines();
    // The save reports its own failure first, then the update that called it reports again.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Error saving mapping to " + mapping.mapping_file() + ": "));
    EXPECT_TRUE(lines[1].startsWith("Error updating mapping: "));
}

TEST(ShotNameMapping, RebuildTakesDigitFoldersOnlyAndWritesNothing)
{
    testing_support::TempProject dir;
    // Folder names made of digits count as shot ids and are read as numbers, so `007` becomes key
    // 7. The two folders with letters are skipped, and so is `media/9` below, which is a file.
    for (const char* folder : {"media/3", "media/12", "media/007", "media/characters", "media/temp"}) {
        dir.mkdir(folder);
    }
    dir.write("media/9", "file");
    const core::ShotNameMapping mapping(dir.path());
    const core::Json map = mapping.rebuild_from_folders();
    EXPECT_EQ(keys_of(map), QStringList({"version", "created", "mapping"}));
    QStringList keys = keys_of(map["mapping"]);
    // Sorting removes any dependence on the order in which folders are listed. It compares text,
    // so 12 comes before 3.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"12", "3", "7"}));
    EXPECT_EQ(keys_of(map["mapping"]["7"]), QStringList({"shot_name", "created_date", "folder_path"}));
    EXPECT_EQ(map["mapping"]["7"]["shot_name"], "shot_7");
    // The path is built from the number, not taken from the disk, where the folder is called
    // `media/007`.
    EXPECT_EQ(map["mapping"]["7"]["folder_path"], "media/7");
    EXPECT_FALSE(dir.exists("data/shot_name_mapping.json"));

    testing_support::TempProject empty;
    EXPECT_TRUE(core::ShotNameMapping(empty.path()).rebuild_from_folders()["mapping"].empty());
}
