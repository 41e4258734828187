/*
 * Checks which folders the application and working paths resolve to without overrides, and that
 * file names are joined to the right one. Overrides and current folder are shared by the whole
 * process, so the test saves them, reads its results under changed settings and restores
 * everything before comparing.
 */
#include "core/base/app_paths.h"
#include "tests/support/TempProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(AppPaths, ApplicationFolderIsTheExecutablesOwnAndWorkingFolderIsTheCurrentOne)
{
    const QString app_before = core::application_dir();
    const QString work_before = core::working_dir();
    testing_support::TempProject elsewhere;
    const QString cwd_before = QDir::currentPath();

    // Without overrides: the folder of the running test binary, whatever the current folder is.
    core::set_application_dir_override(QString());
    core::set_working_dir_override(QString());
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Read into locals now, because the restoring below would change what these calls return.
    const QString app_dir = core::application_dir();
    const QString work_dir = core::working_dir();
    const QString app_config = core::app_file(QStringLiteral("config.json"));
    const QString work_config = core::work_file(QStringLiteral("theme_config.json"));
    QDir::setCurrent(cwd_before);
    core::set_application_dir_override(app_before);
    core::set_working_dir_override(work_before);

    // Canonical paths resolve symbolic links, so one folder reached by two spellings still
    // compares equal.
    EXPECT_EQ(QFileInfo(app_dir).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(work_dir).canonicalFilePath(), QFileInfo(elsewhere.path()).canonicalFilePath());
    EXPECT_EQ(app_config, QDir(app_dir).filePath(QStringLiteral("config.json")));
    EXPECT_EQ(work_config, QDir(work_dir).filePath(QStringLiteral("theme_config.json")));
    EXPECT_NE(QFileInfo(app_dir).canonicalFilePath(), QFileInfo(work_dir).canonicalFilePath());

    // The test main's overrides are back in place.
    EXPECT_EQ(core::application_dir(), app_before);
    EXPECT_EQ(core::working_dir(), work_before);
}
