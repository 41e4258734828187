/*
 * Runs the snapshot export against throwaway project folders and SQLite databases and checks the
 * JSON it builds. Three tests go through collect_project_data, which gathers every section into
 * one record; the others call a section's own function with a database or folder path. Much of the
 * checking concerns bad input, since a failing section may come back empty, partly filled or with
 * an "error" member, and each outcome is pinned separately. Member order counts as part of the
 * format, so names are compared as ordered lists. The fixed clock is the one piece of state set
 * outside a test's own project, and it is cleared again right after use.
 */
#include "project/exports/project_snapshot.h"
#include "project/exports/snapshot_json.h"

#include "core/base/clock.h"
#include "tests/support/project_fixture.h"
#include "tests/support/thread_time.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using testing_support::TestProject;

namespace
{

// Names come back in iteration order, so comparing the result with a list checks the order of
// members as well as their presence. Tests that don't care about order sort it first.
QStringList keys(const core::Json& object)
{
    QStringList result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        result << QString::fromStdString(it.key());
    }
    return result;
}

// get<std::string> throws on a value that is not a string, so a null or a number fails the test
// instead of passing as empty text.
QString text(const core::Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

TEST(ProjectSnapshot, RecordsTheWholeProjectInTheSnapshotsOrder)
{
    TestProject project(2);
    project.write(QStringLiteral("project_config.json"), R"({"zeta": 1, "alpha": {"b": [1, 2]}})");
    // The time is fixed for the collecting call alone. It is released before the first check,
    // because a failed ASSERT returns from the test at once and would leave the fixed time in
    // force for later tests in the same process.
    core::clock::set_fixed_now(core::clock::from_utc(2026, 3, 5, 14, 7, 9, 0));
    const core::Json record = project::exports::collect_project_data(project.path());
    core::clock::set_fixed_now(std::nullopt);

    EXPECT_EQ(keys(record), (QStringList{"zepra_project_definition", "created_at", "project_metadata",
                                         "database_schema", "shots_data", "takes_data", "assets_data",
                                         "file_routing_matrix", "project_structure", "version_info"}));
    EXPECT_EQ(text(record["zepra_project_definition"]), QStringLiteral("1.0"));
    // The expected text is made from the same instant by the same local-time function, so the
    // check holds in whatever time zone the machine uses.
    EXPECT_EQ(text(record["created_at"]),
              core::clock::local_iso_micros(core::clock::from_utc(2026, 3, 5, 14, 7, 9, 0)));
    // The settings file has zeta before alpha, and an object that sorted its members would turn
    // them round.
    EXPECT_EQ(keys(record["project_metadata"]), (QStringList{"zeta", "alpha"}));

    const core::Json& schema = record["database_schema"];
    // sqlite_sequence is SQLite's own bookkeeping table for AUTOINCREMENT, and it is listed like
    // the others. Arrays compare by position, so this also fixes the order of the tables.
    EXPECT_EQ(schema["tables"],
              core::Json::parse(R"(["shots", "sqlite_sequence", "takes", "assets", "meta", "deleted_shots"])"));
    const core::Json& takes_columns = schema["columns"]["takes"];
    ASSERT_EQ(takes_columns.size(), 6u);
    // pk is 1 while notnull stays 0, because SQLite does not take a TEXT primary key to be NOT
    // NULL unless the column says so.
    EXPECT_EQ(takes_columns[0],
              core::Json::parse(
                  R"({"cid": 0, "name": "take_id", "type": "TEXT", "notnull": 0, "dflt_value": null, "pk": 1})"));
    // SQLite reports a default as the text of its SQL expression, so a default of 0 arrives as the
    // string "0".
    EXPECT_EQ(text(takes_columns[4]["dflt_value"]), QStringLiteral("0"));

    ASSERT_EQ(record["shots_data"].size(), 2u);
    EXPECT_EQ(keys(record["shots_data"][0]).first(), QStringLiteral("shot_id"));
    EXPECT_TRUE(record["shots_data"][0]["order_number"].is_number_integer());
    EXPECT_EQ(record["takes_data"].size(), 6u);
    EXPECT_EQ(record["assets_data"], core::Json::array());
    EXPECT_EQ(keys(record["version_info"]), (QStringList{"schema_version", "app_version"}));
}

// A table name is an identifier in the column query, whatever characters it holds.
TEST(ProjectSnapshot, ATableNameWithQuotesAndBracketsIsReadAsItsOwnName)
{
    TestProject project;
    // Inside a quoted SQL identifier a doubled quote stands for one, so the table is really named
    // with single quotes around name, as the string below spells it. Pasted unescaped into the
    // column query, that quote would end the identifier and leave the rest to be read as SQL.
    project.exec(QStringLiteral(R"(CREATE TABLE "odd ""name""); DROP TABLE takes; --" (note TEXT))"));
    const core::Json schema = project::exports::database_schema_info(project.db());
    const std::string odd = R"(odd "name"); DROP TABLE takes; --)";
    ASSERT_TRUE(schema["columns"].contains(odd)) << schema.dump();
    ASSERT_EQ(schema["columns"][odd].size(), 1u);
    EXPECT_EQ(text(schema["columns"][odd][0]["name"]), QStringLiteral("note"));
    // The takes table must still be there after the schema was read, so the DROP inside the name
    // was not run.
    EXPECT_EQ(project.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'takes'")), 1);
}

TEST(ProjectSnapshot, ANullInAnIntegerColumnMakesTheWholeColumnRealWithNaN)
{
    TestProject project;
    // The shots go in as 2, NULL, 1 and are expected back as NULL, 1, 2: rows are ordered by
    // order_number, and SQLite sorts NULL before numbers.
    project.add_shot(QStringLiteral("B"), 2);
    project.add_shot(QStringLiteral("unnumbered"), std::nullopt);
    project.add_shot(QStringLiteral("A"), 1);
    const core::Json shots = project::exports::shots_data(project.db());
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(text(shots[0]["shot_name"]), QStringLiteral("unnumbered"));
    // NaN is unequal to everything, itself included, so only isnan can check it.
    EXPECT_TRUE(std::isnan(shots[0]["order_number"].get<double>()));
    EXPECT_TRUE(shots[1]["order_number"].is_number_float());
    EXPECT_EQ(shots[1]["order_number"].get<double>(), 1.0);
    // The change to real numbers is made per column: shot_id holds no NULL and stays an integer in
    // the same row.
    EXPECT_TRUE(shots[0]["shot_id"].is_number_integer());
    // A text column writes its NULL as null.
    project.exec(QStringLiteral("UPDATE shots SET description = NULL"));
    EXPECT_TRUE(project::exports::shots_data(project.db())[0]["description"].is_null());
}

TEST(ProjectSnapshot, VersionValuesAreUnknownOrNullAndFailuresBecomeErrorMembers)
{
    TestProject project;
    // A missing row and a row holding NULL are different cases: the deleted app_version reads as
    // "unknown", the emptied schema_version as null.
    project.exec(QStringLiteral("DELETE FROM meta WHERE key = 'app_version'"));
    project.exec(QStringLiteral("UPDATE meta SET value = NULL WHERE key = 'schema_version'"));
    EXPECT_EQ(project::exports::version_info(project.db()),
              core::Json::parse(R"({"schema_version": null, "app_version": "unknown"})"));

    project.exec(QStringLiteral("DROP TABLE assets"));
    EXPECT_EQ(project::exports::assets_data(project.db()), core::Json::array());
    // A plain text search is enough, since none of the remaining table names contains "assets".
    EXPECT_FALSE(project::exports::database_schema_info(project.db())["tables"].dump().find("assets") !=
                 std::string::npos);

    // An empty file is a database without tables.
    project.write(QStringLiteral("data/shots.db"), QByteArray());
    EXPECT_EQ(project::exports::database_schema_info(project.db()),
              core::Json::parse(R"({"tables": [], "columns": {}})"));
    EXPECT_EQ(project::exports::shots_data(project.db()), core::Json::array());
    const core::Json version = project::exports::version_info(project.db());
    // With no meta table the version section is a lone "error" member, while the shots of the same
    // database are just an empty array.
    EXPECT_EQ(keys(version), QStringList{"error"});
}

TEST(ProjectSnapshot, WithoutADatabaseOnlyTheStructureIsFilledAndNoDatabaseIsMade)
{
    TestProject project;
    QFile::remove(project.db());
    const core::Json record = project::exports::collect_project_data(project.path());
    // A missing database gives a bare object, unlike the empty file in the test before, which
    // still yields "tables" and "columns".
    EXPECT_EQ(record["database_schema"], core::Json::object());
    EXPECT_EQ(record["shots_data"], core::Json::array());
    EXPECT_EQ(record["file_routing_matrix"], core::Json::object());
    EXPECT_TRUE(record["project_structure"].contains("folder_data"));
    EXPECT_EQ(keys(record["version_info"]), QStringList{"error"});
    // SQLite by default creates a file it is asked to open and does not find, so a snapshot could
    // leave an empty database behind. This checks that it did not.
    EXPECT_FALSE(QFile::exists(project.db()));
}

TEST(ProjectSnapshot, ASettingsFileThatIsNotJsonLeavesEverySectionEmptyWithAnError)
{
    TestProject project(1);
    project.write(QStringLiteral("project_config.json"), "{not json");
    const core::Json record = project::exports::collect_project_data(project.path());
    // The ten usual sections plus "error" make eleven, with the error last. The ASSERT also keeps
    // last() from being called on an empty list.
    ASSERT_EQ(keys(record).size(), 11);
    EXPECT_EQ(keys(record).last(), QStringLiteral("error"));
    EXPECT_TRUE(text(record["error"]).startsWith(QStringLiteral("Error collecting project data: ")));
    // The folder and its database are intact here, yet their sections are empty too: unreadable
    // settings cost the whole record, not only project_metadata.
    EXPECT_EQ(record["project_structure"], core::Json::object());
    EXPECT_EQ(record["version_info"], core::Json::object());
    EXPECT_EQ(record["takes_data"], core::Json::array());
}

TEST(SnapshotRouting, SetsEveryTakeAgainstTheMediaFolder)
{
    TestProject project;
    const qint64 shot = project.add_shot(QStringLiteral("A"), 1);
    project.add_take(shot, QStringLiteral("base_image"), QStringLiteral("base_01.png")); // empty placeholder
    project.add_take(shot, QStringLiteral("final_video"), QStringLiteral("video_01.mp4"), false);
    project.write(QStringLiteral("media/%1/base_02.png").arg(shot), "png");
    project.write(QStringLiteral("media/characters/Ann/ann.png"), "img");
    // Two takes of one file, one through "./": the file is referenced.
    project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                                "('dup', %1, 'base_image', 'media/./%1//base_01.png')")
                     .arg(shot));
    const core::Json matrix = project::exports::file_routing_matrix(project.path(), project.db());

    EXPECT_EQ(keys(matrix), (QStringList{"database_references", "media_files", "missing_files", "orphaned_files"}));
    // Three takes are counted by id. Two of them name the existing base_01.png, so it is listed
    // twice in media_files, and the video that was never written is the one missing file.
    EXPECT_EQ(matrix["database_references"].size(), 3u);
    ASSERT_EQ(matrix["media_files"].size(), 2u);
    EXPECT_EQ(matrix["media_files"][0]["size"], 0);
    EXPECT_EQ(keys(matrix["media_files"][0]), (QStringList{"take_id", "path", "exists", "size"}));
    // The path is reported exactly as the take stores it, "./" and double slash included.
    EXPECT_EQ(text(matrix["media_files"][1]["path"]), QStringLiteral("media/./%1//base_01.png").arg(shot));
    ASSERT_EQ(matrix["missing_files"].size(), 1u);
    EXPECT_EQ(matrix["missing_files"][0]["exists"], false);
    QStringList orphaned;
    for (const core::Json& path : matrix["orphaned_files"]) {
        orphaned << text(path);
    }
    // The order in which a folder walk meets files is not fixed, so the list is sorted. In the
    // expected list the numbered folder comes first because digits sort before letters.
    orphaned.sort();
    EXPECT_EQ(orphaned, (QStringList{project.file(QStringLiteral("media/%1/base_02.png").arg(shot)),
                                     project.file(QStringLiteral("media/characters/Ann/ann.png"))}));
}

TEST(SnapshotRouting, ATakeStoredWithBackslashesReferencesItsFile)
{
    TestProject project;
    const qint64 shot = project.add_shot(QStringLiteral("A"), 1);
    project.add_take(shot, QStringLiteral("base_image"), QStringLiteral("base_01.png"));
    // The C++ escape leaves one backslash, which SQLite takes literally, so media/1/base_01.png
    // becomes media\1\base_01.png. Without matching the two forms, the take would be missing and
    // its file orphaned.
    project.exec(QStringLiteral("UPDATE takes SET file_path = REPLACE(file_path, '/', '\\')"));
    const core::Json matrix = project::exports::file_routing_matrix(project.path(), project.db());
    EXPECT_EQ(matrix["media_files"].size(), 1u);
    EXPECT_EQ(matrix["missing_files"], core::Json::array());
    EXPECT_EQ(matrix["orphaned_files"], core::Json::array());
}

TEST(SnapshotRouting, ATakeIdBeginningWithAByteOrderMarkIsAMemberOfItsOwn)
{
    TestProject project;
    const qint64 shot = project.add_shot(QStringLiteral("A"), 1);
    // 65279 is U+FEFF, the byte order mark. If it were dropped when the id is converted, both ids
    // would become "A" and one reference would overwrite the other.
    project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                                "('A', %1, 'base_image', 'media/%1/a.png'), "
                                "(char(65279) || 'A', %1, 'base_image', 'media/%1/b.png')")
                     .arg(shot));
    const core::Json matrix = project::exports::file_routing_matrix(project.path(), project.db());
    const core::Json& references = matrix["database_references"];
    EXPECT_EQ(references.size(), 2u);
    EXPECT_TRUE(references.contains("A"));
    // The literal is split because a hex escape takes in every hex digit that follows, and A is
    // one: joined up, the last escape would read as BFA.
    EXPECT_TRUE(references.contains("\xEF\xBB\xBF"
                                    "A"));
    // The raw string looks for the six characters of the escape, so the written file must hold the
    // mark in ASCII form and not as its invisible bytes.
    const QByteArray written = project::exports::snapshot_json(matrix["database_references"]);
    EXPECT_TRUE(written.contains(R"("\ufeffA": "media/)")) << written.constData();
}

TEST(SnapshotRouting, TheReferencesOfAHundredThousandTakesAreGatheredInLinearTime)
{
    // Each take id used to be placed by comparing it with every one before it: twenty times the
    // takes cost some two hundred times the work. Timed in this thread's CPU time, which other
    // processes on a busy machine do not stretch, against a twentieth of the takes gathered just
    // before and just after in the same test.
    const auto project_of = [](TestProject& project, int takes) {
        const QString id = QString::number(project.add_shot(QStringLiteral("A"), 1));
        // One recursive statement makes all the rows, which is far quicker than adding takes
        // singly. The second arg fills both uses of %2. Only rows are made, no media files.
        project.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO takes (take_id, shot_id, take_type, file_path) "
                                    "SELECT printf('take-%06d', i), %2, 'base_image', "
                                    "printf('media/%2/base_%06d.png', i) FROM n")
                         .arg(takes)
                         .arg(id));
        return id;
    };
    const auto gathered = [](const TestProject& project, double* cpu_ms) {
        const double start = testing_support::thread_cpu_ms();
        // Only the gathering lies between the two readings, so filling the database is not timed.
        core::Json matrix = project::exports::file_routing_matrix(project.path(), project.db());
        *cpu_ms = testing_support::thread_cpu_ms() - start;
        return matrix;
    };
    TestProject part;
    project_of(part, 5000);
    TestProject project;
    const QString shot = project_of(project, 100000);

    double part_before_ms = 0;
    double whole_ms = 0;
    double part_after_ms = 0;
    ASSERT_EQ(gathered(part, &part_before_ms)["database_references"].size(), 5000u);
    const core::Json matrix = gathered(project, &whole_ms);
    ASSERT_EQ(gathered(part, &part_after_ms)["database_references"].size(), 5000u);
    const double part_ms = (part_before_ms + part_after_ms) / 2;
    // Linear work makes the ratio about 20, and the limit allows three times that. If the part
    // takes 10 ms, the whole should need about 200 ms and may need just under 600, while the old
    // way would need about 2000.
    EXPECT_LT(whole_ms, 60 * part_ms) << "a twentieth of the takes took " << part_ms << " ms";
    RecordProperty("cpu_ms", std::to_string(whole_ms));
    RecordProperty("twentieth_cpu_ms", std::to_string(part_ms));

    const core::Json& references = matrix["database_references"];
    ASSERT_EQ(references.size(), 100000u);
    EXPECT_EQ(references.begin().key(), "take-000001");
    EXPECT_EQ(text(references["take-100000"]), QStringLiteral("media/%1/base_100000.png").arg(shot));
    // No file was written for these takes, so each one must be reported missing.
    EXPECT_EQ(matrix["missing_files"].size(), 100000u);
}

TEST(SnapshotRouting, ANullPathStopsTheMatrixWithWhatWasGatheredAndNoWalk)
{
    TestProject project;
    const qint64 shot = project.add_shot(QStringLiteral("A"), 1);
    project.add_take(shot, QStringLiteral("base_image"), QStringLiteral("base_01.png"));
    project.exec(
        QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('z', 1, 'x', NULL)"));
    project.write(QStringLiteral("media/stray.png"), "x");
    const core::Json matrix = project::exports::file_routing_matrix(project.path(), project.db());
    // The good take is read before the one with the NULL path, and what it contributed is kept.
    EXPECT_EQ(matrix["database_references"].size(), 1u);
    EXPECT_EQ(matrix["media_files"].size(), 1u);
    // stray.png belongs to no take and would be listed had the media folder been walked, so the
    // empty list shows that the walk was skipped.
    EXPECT_EQ(matrix["orphaned_files"], core::Json::array());
    EXPECT_TRUE(matrix.contains("error"));
}

TEST(SnapshotStructure, ListsTheEntriesOfTheProjectFolderAndTheFilesOfEachFolder)
{
    // A bare folder is used here, so the listing holds only what this test puts in it.
    testing_support::TempProject folder;
    folder.write(QStringLiteral("media/top.png"), "1234");
    folder.write(QStringLiteral("media/12/deep.png"), "x");
    folder.write(QStringLiteral("project_config.json"), "{}");
    folder.write(QStringLiteral(".zepra_lock"), "{}");
    folder.mkdir(QStringLiteral("logs"));
    const core::Json structure = project::exports::project_structure(folder.path());
    QStringList names = keys(structure);
    names.sort();
    EXPECT_EQ(names, (QStringList{"file_.zepra_lock", "file_project_config.json", "folder_logs", "folder_media"}));
    // Only files directly inside the folder are listed: neither the subfolder 12 nor its deep.png
    // appears.
    EXPECT_EQ(structure["folder_media"],
              core::Json::parse(R"({"type": "directory", "path": "media", "contents": ["top.png"]})"));
    EXPECT_EQ(structure["file_project_config.json"],
              core::Json::parse(R"({"type": "file", "path": "project_config.json", "size": 2})"));

    // The link's target does not exist, so the folder has an entry with no file behind it. One
    // such entry is enough to bring in an "error" member, as is a project folder that is itself
    // absent.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nowhere")), folder.file(QStringLiteral("dangling"))));
    EXPECT_TRUE(project::exports::project_structure(folder.path()).contains("error"));
    EXPECT_TRUE(project::exports::project_structure(folder.file(QStringLiteral("gone"))).contains("error"));
}
