/*
 * Pins down what validate_structure() reports for project folders in different states, from a path
 * that does not exist to a complete project. The tests lay out a temporary folder, run the
 * validator on it and compare the errors, warnings and info lists by exact text or by index, so
 * wording and order are both part of the contract. Warnings leave a project passing, while a
 * missing required folder fails it. A path that exists but cannot be listed gives no result: the
 * call throws std::filesystem::filesystem_error.
 */
#include "validation/validators/FolderValidator.h"

#include "tests/validation/validation_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::TempProject;
using validation::FolderValidator;
using validation::ValidationResult;

namespace
{

ValidationResult structure_of(const TempProject& project)
{
    return FolderValidator(project.path()).validate_structure();
}

} // namespace

TEST(FolderValidator, AMissingProjectFailsOnTheThreeRequiredFoldersOnly)
{
    const TempProject parent;
    // The folder "gone" is not created; parent just supplies a path below which nothing exists. An
    // absent project still gives an ordinary failed result, unlike a project path that is a file,
    // which throws in the last test.
    const ValidationResult result = FolderValidator(parent.file(QStringLiteral("gone"))).validate_structure();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.errors, (QStringList{"Missing required folder: data (needed for v1.0)",
                                          "Missing required folder: media (needed for v1.0)",
                                          "Missing required folder: logs (needed for v1.0)"}));
    // The follow-up checks on media subfolders, log files and root files stay silent here, so the
    // three errors stand alone.
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.info.isEmpty());
}

TEST(FolderValidator, ANewProjectPassesWithItsInformationInOrder)
{
    const BuiltProject built(0);
    // The lock file lies in the root, yet no warning may follow. Its leading dot is not what
    // exempts it: ".hidden" is counted as a stray file in a later test.
    built.project.write(QStringLiteral(".zepra_lock"), "{}");
    const ValidationResult result = structure_of(built.project);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty());
    // There is no shot folder entry for a project without shots. With shots it would stand at
    // index 6, between media/other and the log file.
    EXPECT_EQ(result.info, (QStringList{"Found required folder: data", "Found required folder: media",
                                        "Found required folder: logs", "Found media folder: media/characters",
                                        "Found media folder: media/locations", "Found media folder: media/other",
                                        "Found required log file: logs/project_log.log", "Found data/csv folder"}));
}

TEST(FolderValidator, ShotFoldersAreCountedAndTheFirstFiveNamed)
{
    for (int count : {5, 7}) {
        SCOPED_TRACE(count);
        const BuiltProject built(0);
        for (int i = 1; i <= count; ++i) {
            built.project.mkdir(QStringLiteral("media/%1").arg(i));
        }
        built.project.write(QStringLiteral("media/loose.png"), "x"); // files in media/ are not shots
        const ValidationResult result = structure_of(built.project);
        // Indexes 0 to 5 hold the three required folders and the three media folders.
        const QString line = result.info.at(6);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Found %1 shot folders: ").arg(count))) << line.toStdString();
        // Five names have four separators for both counts. With 7 folders the remaining 7 - 5 = 2
        // go into the suffix; with exactly 5 there is no suffix.
        EXPECT_EQ(line.count(QStringLiteral(", ")), 4);
        EXPECT_EQ(line.endsWith(QStringLiteral(" (and 2 more)")), count == 7);
    }
}

TEST(FolderValidator, OnlyTheRequiredFoldersCanFailAProject)
{
    const TempProject project;
    project.mkdir(QStringLiteral("data"));
    project.mkdir(QStringLiteral("media"));
    project.mkdir(QStringLiteral("logs/project_log.txt")); // a folder with a legacy name is not reported
    project.mkdir(QStringLiteral(".thumbnails"));
    project.write(QStringLiteral("logs/project_events.log"), "");
    project.write(QStringLiteral("logs/zepra-side-panel.log"), "");
    project.write(QStringLiteral("workflows"), "a file, reported twice");
    project.write(QStringLiteral("data/image_metadata_cache.json"), "{}");
    // The configuration name is matched with its letter case, so "Project_Config.json" counts as a
    // stray file. The six root files are these five and "workflows"; the folder .thumbnails is not
    // counted.
    for (const char* name : {".hidden", "Project_Config.json", "a.txt", "b.txt", "c.txt"}) {
        project.write(QString::fromLatin1(name), "");
    }
    const ValidationResult result = structure_of(project);
    EXPECT_TRUE(result.passed);
    const QStringList warnings = result.warnings;
    // 3 media subfolders, 1 missing log, 2 legacy logs, 1 heading, 5 listed files, 1 remainder
    // line and 1 workflows line make 14. Stopping here on a mismatch keeps the at() calls below
    // within range.
    ASSERT_EQ(warnings.size(), 14);
    EXPECT_EQ(warnings.mid(0, 5),
              (QStringList{"Missing media subfolder: media/characters (will be created when needed)",
                           "Missing media subfolder: media/locations (will be created when needed)",
                           "Missing media subfolder: media/other (will be created when needed)",
                           "Missing required log file: logs/project_log.log (will be created when needed)",
                           "Found legacy log file: logs/zepra-side-panel.log (from old logging system - "
                           "can be safely deleted)"}));
    // This log was written first but is reported second, so the order of the legacy logs follows
    // neither creation nor the alphabet.
    EXPECT_EQ(warnings.at(5),
              QStringLiteral("Found legacy log file: logs/project_events.log (from old logging system - "
                             "can be safely deleted)"));
    EXPECT_EQ(warnings.at(6), QStringLiteral("Found 6 files in root directory:"));
    // Just the shape of the lines is checked: directory iteration has no guaranteed order, so
    // which of the six files falls under "1 more" is open.
    for (const QString& listed : warnings.mid(7, 5)) {
        EXPECT_TRUE(listed.startsWith(QStringLiteral("    - ")) &&
                    listed.endsWith(QStringLiteral(" (user should review if needed)")))
            << listed.toStdString();
    }
    EXPECT_EQ(warnings.at(12), QStringLiteral("    ... and 1 more files"));
    EXPECT_EQ(warnings.at(13),
              QStringLiteral("Found workflows folder (not used in v1.0, can be deleted if no longer needed)"));
    EXPECT_EQ(warnings.size(), 14);
    EXPECT_EQ(result.info.mid(result.info.size() - 2),
              (QStringList{"data/csv folder not found (will be created when needed)",
                           "Found data/image_metadata_cache.json (can be safely deleted if migration issues occur)"}));
}

TEST(FolderValidator, WithoutMediaOrLogsOnlyTheirErrorsAppear)
{
    const TempProject project;
    // Existence is enough for a required folder, so a file named data satisfies the check and is
    // also listed among the root files.
    project.write(QStringLiteral("data"), "a file named data");
    const ValidationResult result = structure_of(project);
    EXPECT_EQ(result.errors, (QStringList{"Missing required folder: media (needed for v1.0)",
                                          "Missing required folder: logs (needed for v1.0)"}));
    EXPECT_EQ(result.warnings,
              (QStringList{"Found 1 files in root directory:", "    - data (user should review if needed)"}));
    EXPECT_EQ(result.info,
              (QStringList{"Found required folder: data", "data/csv folder not found (will be created when needed)"}));
}

TEST(FolderValidator, AFolderThatExistsButCannotBeListedEndsTheCheck)
{
    const TempProject project;
    project.mkdir(QStringLiteral("data"));
    // A file passes the existence test here too, but the contents of media are then listed, and
    // that throws.
    project.write(QStringLiteral("media"), "a file named media");
    EXPECT_THROW(structure_of(project), std::filesystem::filesystem_error);
    const TempProject file_project;
    file_project.write(QStringLiteral("p"), "a file, not a folder");
    EXPECT_THROW(FolderValidator(file_project.file(QStringLiteral("p"))).validate_structure(),
                 std::filesystem::filesystem_error);
}
