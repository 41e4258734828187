/*
 * Checks how load_config_with_validation turns the config.json of the application folder into one
 * state, a message and, only when valid, the parsed object. The later tests cover the two helpers
 * around it: is_valid_zepra_project, which decides between a corrupt and a valid project, and
 * suggest_moved_projects, which looks for a lost project by name. Each test lays out real files
 * and folders through ConfigFolders first, because the results depend on what exists on disk.
 */
#include "core/config/config_state.h"
#include "tests/core/config/config_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using core::load_config_with_validation;

namespace
{

// The path is inserted without JSON escaping, so it must not contain quotes or backslashes.
QByteArray config_with_path(const QString& path)
{
    return QByteArray("{\"project_path\": \"") + path.toUtf8() + "\"}";
}

} // namespace

TEST(ConfigClassification, MissingFileInTheApplicationFolderIsFileNotFoundEvenWithOneInTheWorkingFolder)
{
    ConfigFolders folders;
    // This file would be valid in itself. It lies in the working folder, and only the application
    // folder is consulted, so the result is still that no file was found.
    folders.write_work_config(config_with_path(testing_support::make_project_shell(folders.path("film"))));
    const auto result = load_config_with_validation();
    EXPECT_EQ(result.error_type, "FILE_NOT_FOUND");
    EXPECT_EQ(result.error_message.value_or(""), "Configuration file 'config.json' not found");
    EXPECT_FALSE(result.config_data.has_value());
}

TEST(ConfigClassification, EachHandMadeFileGetsItsStateAndMessage)
{
    ConfigFolders folders;
    const QString project = testing_support::make_project_shell(folders.path("film"));
    // "damaged" gets data, media, logs and data/shots.db but no project_config.json, so exactly
    // one required entry is missing.
    QDir(folders.root()).mkpath("damaged/data");
    QDir(folders.root()).mkpath("damaged/media");
    QDir(folders.root()).mkpath("damaged/logs");
    ConfigFolders::write(folders.path("damaged/data/shots.db"), "");
    ConfigFolders::write(folders.path("plain_file"), "x");

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* state;
        // Compared with the start of the message only, because parser and system descriptions
        // vary. It is null for the valid case, which has no message.
        QString message_prefix;
    };
    // The rows follow the checks in order: decoding and parsing, presence of the key, its value,
    // then the project on disk. Null, false, empty and blank values count as an empty path, while
    // 5 and true are errors. An array without the key's text counts as lacking the key, but one
    // containing it ends as CONFIG_ERROR. A path with a leading blank is not trimmed, so it no
    // longer starts with a slash and names nothing that exists.
    const std::vector<Case> cases = {
        {"empty file", "", "CONFIG_CORRUPT", "Invalid JSON in config.json: "},
        {"text after the value", "{\"project_path\": \"x\"} trailing", "CONFIG_CORRUPT",
         "Invalid JSON in config.json: "},
        {"byte-order mark", "\xEF\xBB\xBF{\"project_path\": \"x\"}", "CONFIG_CORRUPT", "Invalid JSON in config.json: "},
        {"not UTF-8", "{\"project_path\": \"caf\xE9\"}", "CONFIG_CORRUPT", "Encoding error in config.json: "},
        {"empty object", "{}", "MISSING_PROJECT_PATH", "Missing 'project_path' in configuration"},
        {"empty array", "[]", "MISSING_PROJECT_PATH", "Missing 'project_path' in configuration"},
        {"array naming the key", "[\"project_path\"]", "CONFIG_ERROR", "Error loading config: "},
        {"a number", "42", "CONFIG_ERROR", "Error loading config: "},
        {"null path", "{\"project_path\": null}", "EMPTY_PROJECT_PATH",
         "Project path is empty - ready for new project creation"},
        {"false path", "{\"project_path\": false}", "EMPTY_PROJECT_PATH", "Project path is empty"},
        {"empty path", "{\"project_path\": \"\"}", "EMPTY_PROJECT_PATH", "Project path is empty"},
        {"blank path", "{\"project_path\": \"   \"}", "EMPTY_PROJECT_PATH", "Project path is empty"},
        {"number path", "{\"project_path\": 5}", "CONFIG_ERROR", "Error loading config: "},
        {"true path", "{\"project_path\": true}", "CONFIG_ERROR", "Error loading config: "},
        {"moved project", config_with_path(folders.path("gone")), "PROJECT_MOVED",
         "Project path does not exist: " + folders.path("gone")},
        {"leading blank is kept", config_with_path(" " + project), "PROJECT_MOVED", "Project path does not exist: "},
        {"a plain file", config_with_path(folders.path("plain_file")), "PROJECT_CORRUPT",
         "Invalid ZEPRA project at: " + folders.path("plain_file")},
        {"no project_config.json", config_with_path(folders.path("damaged")), "PROJECT_CORRUPT",
         "Invalid ZEPRA project at: " + folders.path("damaged")},
        {"trailing separators are dropped in the message", config_with_path(folders.path("gone") + "//"),
         "PROJECT_MOVED", "Project path does not exist: " + folders.path("gone")},
        {"valid project", config_with_path(project), "VALID", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, so no state carries over from the case before.
        folders.write_app_config(c.bytes);
        const auto result = load_config_with_validation();
        EXPECT_EQ(result.error_type.toStdString(), c.state);
        // The only state with data and no message; the checks after this block assume the reverse,
        // and one of them dereferences the message.
        if (std::string(c.state) == "VALID") {
            EXPECT_FALSE(result.error_message.has_value());
            EXPECT_TRUE(result.config_data.has_value());
            continue;
        }
        EXPECT_FALSE(result.config_data.has_value());
        ASSERT_TRUE(result.error_message.has_value());
        EXPECT_TRUE(result.error_message->startsWith(c.message_prefix)) << result.error_message->toStdString();
        // A prefix that ends in a colon and a blank promises a description, so the message must be
        // longer than the prefix.
        if (c.message_prefix.endsWith(": ")) {
            EXPECT_GT(result.error_message->size(), c.message_prefix.size()) << "the description follows the prefix";
        }
    }
}

TEST(ConfigClassification, ParserAndDecoderDescriptionsNameWhereTheFaultIs)
{
    ConfigFolders folders;
    folders.write_app_config("{\"project_path\": ");
    EXPECT_TRUE(load_config_with_validation().error_message->contains("line 1")) << "the parser names the line";
    folders.write_app_config("{\"a\": \"\xFF\"}");
    // The bytes before \xFF are {, ", a, ", :, a blank and ", which take positions 0 to 6. The bad
    // byte is thus at position 7, counted from zero.
    const QString message = *load_config_with_validation().error_message;
    EXPECT_TRUE(message.contains("0xff") && message.contains("position 7")) << message.toStdString();
}

TEST(ConfigClassification, FolderNamedConfigJsonIsConfigError)
{
    ConfigFolders folders;
    // The name exists but cannot be read as a file, which has to be told apart from a missing
    // file.
    QDir(folders.app()).mkpath("config.json");
    const auto result = load_config_with_validation();
    EXPECT_EQ(result.error_type, "CONFIG_ERROR");
    EXPECT_TRUE(result.error_message->startsWith("Error loading config: "));
}

TEST(ConfigClassification, ValidStateReturnsTheWholeObjectUnchanged)
{
    ConfigFolders folders;
    const QString project = testing_support::make_project_shell(folders.path("film"));
    // Relative path texts count from the working folder and are returned as stored.
    testing_support::make_project_shell(QDir(folders.work()).filePath("projects/film"));
    // The unknown member and the unusual order show that the object is handed back whole and in
    // file order, and that "./projects/film" is not made absolute.
    folders.write_app_config("{\"zzz_unknown\": [1, 2], \"project_path\": \"./projects/film\", \"console_verbosity\": "
                             "\"minimal\"}");
    const auto result = load_config_with_validation();
    ASSERT_EQ(result.error_type, "VALID");
    // An indent of -1 gives the compact form on one line, so the whole object can be compared as
    // one string.
    EXPECT_EQ(core::dump_json(*result.config_data, -1),
              "{\"zzz_unknown\":[1,2],\"project_path\":\"./projects/film\",\"console_verbosity\":\"minimal\"}");

    // Adding the missing project_config.json turns a damaged project into a valid one.
    QFile::remove(QDir(project).filePath("project_config.json"));
    folders.write_app_config(config_with_path(project));
    EXPECT_EQ(load_config_with_validation().error_type, "PROJECT_CORRUPT");
    // An empty file is enough, since the project check asks only whether project_config.json
    // exists and does not parse it.
    ConfigFolders::write(QDir(project).filePath("project_config.json"), "");
    EXPECT_EQ(load_config_with_validation().error_type, "VALID");
}

// The entries are data, data/shots.db, media, logs and project_config.json. Existence is what
// counts, not kind or content.
TEST(ProjectTest, NeedsTheFiveEntriesAsFilesOrFolders)
{
    ConfigFolders folders;
    const QString root = folders.path("p");
    QDir().mkpath(root + "/data");
    ConfigFolders::write(root + "/media", "plain file");
    ConfigFolders::write(root + "/logs", "plain file");
    ConfigFolders::write(root + "/data/shots.db", "");
    EXPECT_FALSE(core::is_valid_zepra_project(root)) << "project_config.json is missing";
    ConfigFolders::write(root + "/project_config.json", "not even json");
    EXPECT_TRUE(core::is_valid_zepra_project(root)) << "media and logs may be plain files";

    const QString data_file = folders.path("q");
    // With data as a plain file, the path data/shots.db cannot exist, so this fails although the
    // four other names are there.
    ConfigFolders::write(data_file + "/data", "");
    ConfigFolders::write(data_file + "/project_config.json", "{}");
    QDir().mkpath(data_file + "/media");
    QDir().mkpath(data_file + "/logs");
    EXPECT_FALSE(core::is_valid_zepra_project(data_file)) << "a plain file named data holds no shots.db";
    EXPECT_FALSE(core::is_valid_zepra_project(QString()));
    EXPECT_FALSE(core::is_valid_zepra_project(folders.path("nothing here")));
}

TEST(MovedProjectSearch, ListsTheExactNameFirstThenPrefixMatchesInLocationOrder)
{
    ConfigFolders folders;
    const QString zepra = QDir(folders.home()).filePath("Documents/ZEPRA Projects");
    testing_support::make_project_shell(zepra + "/MyFilm");
    // Matches through a prefix comparison that ignores case. OldMyFilm has the name only at its
    // end, and MyFilmIncomplete is not a valid project, so neither may be listed.
    testing_support::make_project_shell(zepra + "/myfilm_v2");
    testing_support::make_project_shell(zepra + "/MyFilmBackup");
    testing_support::make_project_shell(zepra + "/OldMyFilm");
    QDir().mkpath(zepra + "/MyFilmIncomplete/data");
    testing_support::make_project_shell(QDir(folders.home()).filePath("Desktop/MyFilm"));

    // Only the last path component counts, and the trailing slash must not turn it into an empty
    // name. The old location itself does not exist.
    const QStringList found = core::suggest_moved_projects(QStringLiteral("/somewhere/old/MyFilm/"));
    ASSERT_EQ(found.size(), 4) << found.join(", ").toStdString();
    EXPECT_EQ(found.at(0), zepra + "/MyFilm");
    // The two prefix matches come from a folder listing, so their order among themselves is left
    // open.
    EXPECT_TRUE(found.mid(1, 2).contains(zepra + "/myfilm_v2"));
    EXPECT_TRUE(found.mid(1, 2).contains(zepra + "/MyFilmBackup"));
    // An exact match, yet last: results are grouped by location, and exact names come first only
    // within their own location.
    EXPECT_EQ(found.at(3), QDir(folders.home()).filePath("Desktop/MyFilm"));
}

TEST(MovedProjectSearch, KeepsOnlyTheFirstFiveAndSkipsRefusedListings)
{
    ConfigFolders folders;
    const QDir home(folders.home());
    const QDir work(folders.work());
    // Eight valid projects spread over the searched locations, named in search order, so the limit
    // of five must cut off everything after Film_e.
    for (const QString& folder :
         {home.filePath("ZEPRA Projects/Film_a"), home.filePath("ZEPRA Projects/Film_b"),
          work.filePath("projects/Film_c"), work.filePath("projects/Film_d"), work.filePath("data/projects/Film_e"),
          home.filePath("Videos/Film_f"), home.filePath("Pictures/Film_g"), home.filePath("Pictures/Film_h")}) {
        testing_support::make_project_shell(folder);
    }
    const QStringList found = core::suggest_moved_projects(QStringLiteral("Film"));
    ASSERT_EQ(found.size(), 5);
    EXPECT_TRUE(found.at(4).startsWith(work.filePath("data/projects"))) << found.at(4).toStdString();

    // The root path, no path and an empty path all lack a name to search for. They must give an
    // empty list, not match every project.
    EXPECT_TRUE(core::suggest_moved_projects(QStringLiteral("/")).isEmpty());
    EXPECT_TRUE(core::suggest_moved_projects(std::nullopt).isEmpty());
    EXPECT_TRUE(core::suggest_moved_projects(QString()).isEmpty());

    // Root ignores folder permissions, so the refusal could not be produced when running as root.
    if (geteuid() != 0) {
        // A location that cannot be listed still gives its exact candidate.
        const QString desktop = home.filePath("Desktop");
        testing_support::make_project_shell(desktop + "/Solo");
        testing_support::make_project_shell(desktop + "/Solo_two");
        // With execute permission alone, a known path inside the folder can be reached but the
        // folder cannot be listed. Solo is found by its exact path, while Solo_two would need the
        // listing.
        QFile::setPermissions(desktop, QFile::ExeOwner | QFile::ExeUser);
        const QStringList solo = core::suggest_moved_projects(QStringLiteral("Solo"));
        // Permissions are restored before the check, so the folder is readable again whatever the
        // outcome.
        QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(solo, QStringList{desktop + "/Solo"});
    }
}
