// The printed analyses of the folder, file and empty-folder validators and their command-line checks.
#include "validation/validators/EmptyFolderValidator.h"
#include "validation/validators/FileValidator.h"
#include "validation/validators/FolderValidator.h"

#include "core/base/console.h"
#include "tests/validation/validation_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using testing_support::TempProject;

namespace
{

// Frames the title of each analysis and closes the complete reports; a blank line comes before the
// first one.
const QString RULE = QString(50, QLatin1Char('='));

} // namespace

TEST(ValidatorAnalyses, TheFileAnalysisPrintsFlagsCountsAndSections)
{
    const BuiltProject built(1);
    core::ConsoleCapture capture;
    // The result is the command's verdict: true here, and false below as soon as the configuration
    // file is broken or absent.
    EXPECT_TRUE(validation::validate_file_integrity_cli(built.path()));
    const QStringList lines = capture.lines();
    EXPECT_EQ(lines.mid(0, 12),
              (QStringList{QString(), RULE, "FILE INTEGRITY ANALYSIS", RULE, "Project: " + built.path(), QString(),
                           "Configuration Files:", "  OK project_config.json", QString(),
                           "Database Status: valid (6 tables)", "Media Files: 3 referenced, 0 missing", QString()}));
    EXPECT_EQ(lines.at(12), QStringLiteral("FILE INFO:"));
    EXPECT_FALSE(lines.contains(QStringLiteral("FILE ERRORS:")));
    EXPECT_FALSE(lines.contains(QStringLiteral("FILE WARNINGS:")));
    EXPECT_EQ(lines.last(), RULE);

    for (const auto& [content, word] : {std::pair<QByteArray, QString>{"{x", "  WARNING project_config.json"},
                                        std::pair<QByteArray, QString>{"<none>", "  MISSING project_config.json"}}) {
        SCOPED_TRACE(word.toStdString());
        // The first round removes the file that BuiltProject made, the second the broken one left
        // by the first round. Without this the MISSING case would still find a file.
        QFile::remove(built.project.file(QStringLiteral("project_config.json")));
        if (content != "<none>") {
            built.project.write(QStringLiteral("project_config.json"), content);
        }
        // A capture of its own for each round keeps the output of one run from satisfying the
        // checks on another.
        core::ConsoleCapture again;
        EXPECT_FALSE(validation::validate_file_integrity_cli(built.path()));
        EXPECT_TRUE(again.lines().contains(word));
        EXPECT_TRUE(again.lines().contains(QStringLiteral("FILE ERRORS:")));
    }
}

TEST(ValidatorAnalyses, TheFolderAnalysisEndsWithTheExpectedStructureWhateverItFound)
{
    const TempProject parent;
    const QString missing = parent.file(QStringLiteral("gone"));
    core::ConsoleCapture capture;
    EXPECT_FALSE(validation::validate_folder_structure_cli(missing));
    // The whole output is compared, so this also shows that sections without entries are left out:
    // a missing project has no warnings and no info. The expected structure is printed even though
    // the check failed.
    EXPECT_EQ(capture.lines(), (QStringList{QString(), RULE, "FOLDER STRUCTURE ANALYSIS", RULE, "Project: " + missing,
                                            "Overall Status: FAILED", QString(),
                                            "STRUCTURE ERRORS:", "  Missing required folder: data (needed for v1.0)",
                                            "  Missing required folder: media (needed for v1.0)",
                                            "  Missing required folder: logs (needed for v1.0)", QString(),
                                            "Expected v1.0 Structure:", "  Required folders: data, media, logs",
                                            "  Media subfolders: characters, locations, other",
                                            "  Required log files: project_log.log", RULE}));
}

TEST(ValidatorAnalyses, TheEmptyFolderAnalysisShowsTheMediaPathAndItsWarnings)
{
    const BuiltProject built(0);
    core::ConsoleCapture capture;
    // Warnings do not fail this check: it returns true and prints PASSED although the warning
    // section below is present.
    EXPECT_TRUE(validation::validate_empty_folders_cli(built.path()));
    const QStringList lines = capture.lines();
    EXPECT_EQ(lines.mid(0, 7), (QStringList{QString(), RULE, "EMPTY FOLDER ANALYSIS", RULE, "Project: " + built.path(),
                                            "Media Path: " + built.project.file("media"), "Overall Status: PASSED"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("EMPTY FOLDER WARNINGS:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VALIDATION INFO:")));
    EXPECT_FALSE(lines.contains(QStringLiteral("VALIDATION ERRORS:")));
}

TEST(ValidatorAnalyses, ACheckThatBreaksOffPrintsOneLineAfterWhatWasWritten)
{
    const BuiltProject built(0);
    // The project is built with logs as a folder, which has to go before a file can take its name.
    // Existence checks still succeed on that file, but listing it as a folder fails.
    QDir(built.project.file(QStringLiteral("logs"))).removeRecursively();
    built.project.write(QStringLiteral("logs"), "a file named logs");
    struct Case
    {
        bool (*check)(const QString&);
        QString failure;
    };
    // Both commands turn the failure into a printed line and a false result, so no exception
    // reaches the caller.
    for (const Case& c : {Case{&validation::validate_file_integrity_cli, "Error during file validation: "},
                          Case{&validation::validate_folder_structure_cli, "Error during folder validation: "}}) {
        SCOPED_TRACE(c.failure.toStdString());
        core::ConsoleCapture capture;
        EXPECT_FALSE(c.check(built.path()));
        // Four lines of heading (blank, rule, title, rule) and the failure line make 5. In a
        // complete report "Project:" is the fifth line, so a run that breaks off ends before it.
        // Just the start of the failure line is compared, as the rest carries the details of the
        // error.
        ASSERT_EQ(capture.lines().size(), 5);
        EXPECT_TRUE(capture.lines().last().startsWith(c.failure)) << capture.lines().last().toStdString();
    }
}
