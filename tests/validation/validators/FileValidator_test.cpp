/*
 * Exercises validate_files from a missing project to a full one, mostly by damaging one part of a
 * built project and reading the errors, warnings and info lines. Errors make the result fail;
 * warnings and info lines leave it passed. Several expectations rely on positions, because the
 * configuration lines come first, then the optional metadata cache, the database and the media
 * lines. One case leaves the normal path: a logs entry that is not a folder ends the call with an
 * exception.
 */
#include "validation/validators/FileValidator.h"

#include "tests/validation/validation_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::TempProject;
using validation::FileValidator;
using validation::ValidationResult;

namespace
{

ValidationResult files_of(const QString& project)
{
    return FileValidator(project).validate_files();
}

} // namespace

TEST(FileValidator, AMissingProjectFailsOnItsConfigurationAndDatabaseOnly)
{
    const TempProject parent;
    // The folder itself is never created. The call still returns normally, and the later steps add
    // no warnings or info lines of their own.
    const ValidationResult result = files_of(parent.file(QStringLiteral("gone")));
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.errors, (QStringList{"\u274C Missing required configuration file: project_config.json",
                                          "\u274C Database file not found: data/shots.db"}));
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.info.isEmpty());
}

TEST(FileValidator, ABuiltProjectPassesWithoutWarnings)
{
    const BuiltProject built;
    const ValidationResult result = files_of(built.path());
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join("\n").toStdString();
    // The complete list fixes the order of the steps as well as the texts. Two shots with three
    // takes each give the 6 media files.
    EXPECT_EQ(result.info,
              (QStringList{"\u2705 Found configuration file: project_config.json",
                           "\u2705 Valid JSON format: project_config.json", "Database is readable with 6 tables",
                           "Found 6 media files referenced in database",
                           "\u2705 All video files have matching workflow PNG files"}));
    QDir data(built.project.file(QStringLiteral("data")));
    // SQLite names its journal, WAL and shared-memory files after the database with a dash and a
    // suffix, so this pattern would catch any that were left.
    EXPECT_EQ(data.entryList(QStringList{"shots.db-*"}, QDir::Files), QStringList()) << "read-only: no journal";
}

TEST(FileValidator, TheConfigurationFileMustExistAndParse)
{
    struct Case
    {
        const char* name;
        QByteArray content; // written as project_config.json; "<folder>" makes a folder of that name
        QString second_line;
        bool passed;
    };
    // Any JSON value at the top level is accepted, not just an object. Text that cannot be parsed
    // is reported as invalid JSON, while bytes that are not UTF-8 and a folder in place of the
    // file are reported as reading errors.
    const std::vector<Case> cases = {
        {"empty object", "{}", "\u2705 Valid JSON format: project_config.json", true},
        {"a list", "[]", "\u2705 Valid JSON format: project_config.json", true},
        {"a number", "5", "\u2705 Valid JSON format: project_config.json", true},
        {"empty file", "", "\u274C Invalid JSON in project_config.json: ", false},
        {"byte-order mark", "\xEF\xBB\xBF{}", "\u274C Invalid JSON in project_config.json: ", false},
        {"not JSON", "{section: intro}", "\u274C Invalid JSON in project_config.json: ", false},
        {"single-byte code page", "{\"name\": \"caf\xE9\"}", "\u274C Error reading project_config.json: ", false},
        {"a folder", "<folder>", "\u274C Error reading project_config.json: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltProject built(0);
        // The built file has to go first, since a folder cannot be made under a name already taken
        // by a file.
        QFile::remove(built.project.file(QStringLiteral("project_config.json")));
        if (c.content == "<folder>") {
            built.project.mkdir(QStringLiteral("project_config.json"));
        } else {
            built.project.write(QStringLiteral("project_config.json"), c.content);
        }
        const ValidationResult result = files_of(built.path());
        EXPECT_EQ(result.passed, c.passed);
        // Finding the file is reported before it is read, so this line appears in the failing
        // cases too, even for a folder.
        EXPECT_EQ(result.info.value(0), QStringLiteral("\u2705 Found configuration file: project_config.json"));
        // The outcome goes to a different list depending on the case. value gives an empty string
        // if the list is too short, so the test fails at startsWith instead of stopping on a bad
        // index.
        const QString second = c.passed ? result.info.value(1) : result.errors.value(0);
        EXPECT_TRUE(second.startsWith(c.second_line)) << second.toStdString();
        EXPECT_EQ(result.errors.size(), c.passed ? 0 : 1);
    }
}

TEST(FileValidator, ADamagedMetadataCacheIsOnlyAWarning)
{
    const BuiltProject built(0);
    built.project.write(QStringLiteral("data/image_metadata_cache.json"), "{broken");
    const ValidationResult result = files_of(built.path());
    EXPECT_TRUE(result.passed);
    // Index 2 follows the two lines for project_config.json; the cache is reported as found before
    // its content turns out to be broken.
    EXPECT_EQ(result.info.value(2), QStringLiteral("\u2139\uFE0F  Found optional file: image_metadata_cache.json"));
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(
        result.warnings.at(0).startsWith(QStringLiteral("\u26A0\uFE0F  Invalid JSON in image_metadata_cache.json: ")));
    EXPECT_TRUE(result.warnings.at(0).endsWith(QStringLiteral(" (can be deleted)")));
}

TEST(FileValidator, TheDatabaseFileIsOpenedReadOnlyAndItsTablesCounted)
{
    struct Case
    {
        const char* name;
        QByteArray content; // "<folder>" makes a folder
        QString line;       // the database step's line
        bool passed;
    };
    // SQLite reads a zero-byte file as a database without tables, which is only a warning. Text is
    // refused once SQLite looks for its file header, and a folder cannot be opened at all; both
    // are errors under the same headline.
    const std::vector<Case> cases = {
        {"0-byte file", "", "\u26A0\uFE0F  Database exists but contains no tables", true},
        {"text file", QByteArray("not a database ").repeated(50),
         "\u274C Database corruption or access error: ", false},
        {"a folder", "<folder>", "\u274C Database corruption or access error: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject project;
        project.write(QStringLiteral("project_config.json"), "{}");
        if (c.content == "<folder>") {
            project.mkdir(QStringLiteral("data/shots.db"));
        } else {
            project.write(QStringLiteral("data/shots.db"), c.content);
        }
        const ValidationResult result = files_of(project.path());
        EXPECT_EQ(result.passed, c.passed);
        // at(0) can be the database line because the valid configuration file written above adds
        // neither a warning nor an error.
        const QStringList& lines = c.passed ? result.warnings : result.errors;
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.at(0).startsWith(c.line)) << lines.at(0).toStdString();
    }
    TempProject one_table;
    one_table.write(QStringLiteral("project_config.json"), "{}");
    // SQLite creates the database file but not the folder it belongs in.
    one_table.mkdir(QStringLiteral("data"));
    {
        // The inner scope closes the connection before the check opens the same file.
        SQLite::Database db(one_table.file(QStringLiteral("data/shots.db")).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE only_one (x)");
    }
    EXPECT_TRUE(files_of(one_table.path()).info.contains(QStringLiteral("Database is readable with 1 tables")));
}

TEST(FileValidator, LeftoversOfOlderVersionsAreReportedInTheirFixedOrder)
{
    const BuiltProject built(0);
    const TempProject& p = built.project;
    // Written in a different order from the one expected below, so the reported order has to come
    // from the validator. The capitalised log name must not match, whereas workflows is reported
    // although it is a plain file here.
    for (const char* name : {"logs/project_log.txt", "logs/project_events.log", "logs/zepra-side-panel.log",
                             "logs/PROJECT_EVENTS.LOG", "shots_BACKUP.db", ".backup_notes", "workflows"}) {
        p.write(QString::fromLatin1(name), "");
    }
    // Neither this folder nor the file below data/backup may appear in the list: only files
    // directly in the project folder count as backup files.
    p.mkdir(QStringLiteral("Backup"));
    p.write(QStringLiteral("data/backup/shots-db-backup_1.db"), "");
    const ValidationResult result = files_of(built.path());
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(
        result.warnings,
        (QStringList{"\u26A0\uFE0F  Found legacy log file: logs/zepra-side-panel.log (can be safely deleted)",
                     "\u26A0\uFE0F  Found legacy log file: logs/project_events.log (can be safely deleted)",
                     "\u26A0\uFE0F  Found legacy log file: logs/project_log.txt (can be safely deleted)",
                     "\u26A0\uFE0F  Found workflows folder (not used in v1.0, can be deleted if no longer needed)"}));
    QStringList backups;
    for (const QString& line : result.info) {
        if (line.contains(QStringLiteral("Found backup file: "))) {
            backups.append(line);
        }
    }
    // Sorted because, unlike the legacy files above, no order is expected here. The two names show
    // that backup matches in any case and that hidden files are included.
    backups.sort();
    EXPECT_EQ(backups, (QStringList{"\u2139\uFE0F  Found backup file: .backup_notes (review if still needed)",
                                    "\u2139\uFE0F  Found backup file: shots_BACKUP.db (review if still needed)"}));
}

TEST(FileValidator, ALogsEntryThatCannotBeListedEndsTheCheck)
{
    const BuiltProject built(0);
    // Any existing logs folder must be gone before a file can take its name.
    QDir(built.project.file(QStringLiteral("logs"))).removeRecursively();
    built.project.write(QStringLiteral("logs"), "a file named logs");
    // The exception comes out of validate_files itself and not as an error line, so a caller gets
    // no result at all in this case. A missing project folder, by contrast, returns normally.
    EXPECT_THROW(files_of(built.path()), std::filesystem::filesystem_error);
}
