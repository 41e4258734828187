/*
 * Runs the empty-folder check on throwaway project trees and compares the warnings and info lines
 * it returns. The tests lay out media/ on disk, call validate_empty_folders through one helper and
 * read the result; they create no database or configuration file. Empty folders lead to warnings
 * only, so the result still passes when some are found.
 */
#include "validation/validators/EmptyFolderValidator.h"

#include "tests/validation/validation_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::TempProject;
using validation::EmptyFolderValidator;
using validation::ValidationResult;

namespace
{

const QString WARN = QStringLiteral("\u26A0\uFE0F  Empty folder detected: media/");

ValidationResult empty_folders_of(const TempProject& project)
{
    return EmptyFolderValidator(project.path()).validate_empty_folders();
}

} // namespace

TEST(EmptyFolderValidator, WhatMediaIsDecidesTheSummaryLine)
{
    const TempProject no_media;
    ValidationResult result = empty_folders_of(no_media);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_EQ(result.info,
              QStringList{"\u2139\uFE0F  Media directory does not exist, skipping empty folder validation"});

    // A plain file named media gives the same line as an empty media folder, and the empty media
    // folder itself is not reported.
    for (bool as_file : {false, true}) {
        SCOPED_TRACE(as_file ? "media is a file" : "media is empty");
        const TempProject project;
        if (as_file) {
            project.write(QStringLiteral("media"), "x");
        } else {
            project.mkdir(QStringLiteral("media"));
        }
        result = empty_folders_of(project);
        EXPECT_TRUE(result.warnings.isEmpty());
        EXPECT_EQ(result.info, QStringList{"No empty folders found in media directory"});
    }
}

TEST(EmptyFolderValidator, OnlyTheInnermostEmptyFoldersAreReported)
{
    const TempProject project;
    // A folder that holds another folder is not empty: 12/a/b is reported, 12 and 12/a are not. An
    // empty thumbnails folder is exempt, but only in lower case, so old inside Thumbnails is
    // reported.
    for (const char* folder :
         {"media/12/a/b", "media/13/thumbnails", "media/14/Thumbnails/old", "media/15", "media/16", "media/17"}) {
        project.mkdir(QString::fromLatin1(folder));
    }
    // A zero-byte file and a hidden file both count as content, which keeps 16 and 17 out of the
    // warnings.
    project.write(QStringLiteral("media/16/placeholder.png"), "");
    project.write(QStringLiteral("media/17/.hidden"), "x");
    const ValidationResult result = empty_folders_of(project);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.errors.isEmpty());
    QStringList warnings = result.warnings;
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{WARN + "12/a/b", WARN + "14/Thumbnails/old", WARN + "15"}));
    EXPECT_EQ(result.info, QStringList{"\u2139\uFE0F  Found 3 empty folder(s) in media directory"});
}

TEST(EmptyFolderValidator, AFolderThatCannotBeListedIsPassedOver)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root lists every folder";
    }
    const TempProject project;
    project.mkdir(QStringLiteral("media/locked/inner"));
    project.mkdir(QStringLiteral("media/open"));
    // With write permission alone the folder can be neither listed nor entered, so neither locked
    // nor inner is reported.
    QFile::setPermissions(project.file(QStringLiteral("media/locked")), QFileDevice::WriteOwner);
    const ValidationResult result = empty_folders_of(project);
    // Restored before the expectations, because without these rights this user could not delete
    // what lies under locked.
    QFile::setPermissions(project.file(QStringLiteral("media/locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result.warnings, QStringList{WARN + "open"});
    EXPECT_TRUE(result.passed);
}
