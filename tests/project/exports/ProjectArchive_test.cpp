#include "project/exports/project_archive.h"

#include "tests/support/TempProject.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/support/file_times.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>


using project_test::read_zip;
using testing_support::TempProject;

namespace
{

QStringList arcnames(const std::vector<project::exports::ArchiveEntry>& entries)
{
    QStringList names;
    for (const auto& entry : entries) {
        names << entry.arcname;
    }
    return names;
}

class ProjectArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.mkdir(QStringLiteral("backups/MyFilm")); // a project below a folder named "backups"
        project = root.file(QStringLiteral("backups/MyFilm"));
        write(QStringLiteral("project_config.json"), "{}");
        write(QStringLiteral("data/shots.db"), "db");
        write(QStringLiteral("data/backup/shots-db-backup_1.db"), "backup");
        write(QStringLiteral("data/old_backups/x.db"), "left out");
        write(QStringLiteral("media/archives/deep/y.png"), "left out");
        write(QStringLiteral("media/12/base_01.png"), QByteArray(100000, 'a'));
        write(QStringLiteral("media/12/backups.txt"), "kept: only folders are tested");
        write(QStringLiteral(".zepra_lock"), "{}");
        QDir(project).mkpath(QStringLiteral("media/empty"));
    }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = QDir(project).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TempProject root;
    QString project;
};

} // namespace

TEST_F(ProjectArchiveTest, ListsEveryFileTopDownUnderTheProjectNameOutsideTheExcludedFolders)
{
    const auto entries = project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")));
    QStringList names = arcnames(entries);
    // A folder's own files come before those of its subfolders.
    EXPECT_LT(names.indexOf("MyFilm/project_config.json"), names.indexOf("MyFilm/data/shots.db"));
    EXPECT_LT(names.indexOf("MyFilm/data/shots.db"), names.indexOf("MyFilm/data/backup/shots-db-backup_1.db"));
    names.sort();
    EXPECT_EQ(names, (QStringList{"MyFilm/.zepra_lock", "MyFilm/data/backup/shots-db-backup_1.db", "MyFilm/data/shots.db",
                                  "MyFilm/media/12/backups.txt", "MyFilm/media/12/base_01.png",
                                  "MyFilm/project_config.json"}));
}

TEST_F(ProjectArchiveTest, WritesADeflatedZipThatUnpacksIntoTheProjectFolder)
{
    const QString target = root.file(QStringLiteral("MyFilm_archive.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    QStringList seen;
    project::exports::ArchiveWriteOptions options;
    options.on_file = [&](int number, const QString& name) { seen << QString::number(number) + QLatin1Char(' ') + name; };
    const project::exports::ArchiveOutcome outcome = project::exports::write_archive(target, entries, options);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.archived, 6);
    EXPECT_TRUE(outcome.warnings.isEmpty());
    EXPECT_EQ(seen.size(), 6);
    EXPECT_EQ(seen.first(), QStringLiteral("1 ") + QFileInfo(entries.front().arcname).fileName());
    const auto zip = read_zip(target);
    ASSERT_EQ(zip.size(), 6u);
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/base_01.png")), QByteArray(100000, 'a'));
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/data/shots.db")), QByteArray("db"));
}

TEST_F(ProjectArchiveTest, AnArchiveSavedIntoTheProjectAndOutsideLinksAreLeftOut)
{
    root.write(QStringLiteral("secret.txt"), "outside");
    ASSERT_TRUE(QFile::link(root.file(QStringLiteral("secret.txt")), QDir(project).filePath(QStringLiteral("outside_link"))));
    ASSERT_TRUE(QFile::link(QDir(project).filePath(QStringLiteral("data/shots.db")),
                            QDir(project).filePath(QStringLiteral("inside_link"))));
    const QString target = QDir(project).filePath(QStringLiteral("media/self.zip"));
    write(QStringLiteral("media/self.zip"), "an earlier archive of that name");
    const QStringList names = arcnames(project::exports::archive_file_list(project, target));
    EXPECT_FALSE(names.contains(QStringLiteral("MyFilm/media/self.zip")));
    EXPECT_FALSE(names.contains(QStringLiteral("MyFilm/outside_link")));
    EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/inside_link")));
}

TEST_F(ProjectArchiveTest, AFileThatCannotBeAddedIsLeftOutWithAWarning)
{
    const QString old_file = QDir(project).filePath(QStringLiteral("media/old.png"));
    write(QStringLiteral("media/old.png"), "from 1979");
    QFile file(old_file);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(1979, 6, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    file.close();
    const QString target = root.file(QStringLiteral("a.zip"));
    auto entries = project::exports::archive_file_list(project, target);
    entries.push_back({QDir(project).filePath(QStringLiteral("vanished.png")), QStringLiteral("MyFilm/vanished.png")});
    const auto outcome = project::exports::write_archive(target, entries);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.archived, static_cast<int>(entries.size()) - 2);
    ASSERT_EQ(outcome.warnings.size(), 2);
    EXPECT_EQ(outcome.warnings[0], QStringLiteral("Warning: Could not archive file ") + old_file +
                                       QStringLiteral(": ZIP does not support timestamps before 1980"));
    EXPECT_EQ(read_zip(target).size(), entries.size() - 2);

    // The older form stops at the first such file.
    project::exports::ArchiveWriteOptions strict;
    strict.stop_at_first_failure = true;
    const auto stopped = project::exports::write_archive(root.file(QStringLiteral("b.zip")), entries, strict);
    EXPECT_FALSE(stopped.completed);
    EXPECT_FALSE(stopped.error.isEmpty());
}

TEST_F(ProjectArchiveTest, ACancelBetweenFilesLeavesAValidZipOfTheFilesAddedSoFar)
{
    const QString target = root.file(QStringLiteral("c.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    int started = 0;
    project::exports::ArchiveWriteOptions options;
    options.on_file = [&](int, const QString&) { ++started; };
    options.cancelled = [&] { return started == 2; };
    const auto outcome = project::exports::write_archive(target, entries, options);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.archived, 2);
    const auto zip = read_zip(target);
    ASSERT_EQ(zip.size(), 2u);
    EXPECT_EQ(zip.begin()->first.startsWith(QStringLiteral("MyFilm/")), true);

    const auto failed = project::exports::write_archive(root.file(QStringLiteral("no/such/folder/d.zip")), entries);
    EXPECT_FALSE(failed.completed);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST_F(ProjectArchiveTest, TheOlderFormLeavesOutOnlyArchivesAndNamesEntriesBelowTheProject)
{
    project::exports::ArchiveListOptions older;
    older.excluded_words = {QStringLiteral("archives")};
    older.under_project_name = false;
    const QStringList names = arcnames(project::exports::archive_file_list(project, root.file(QStringLiteral("x.zip")), older));
    EXPECT_TRUE(names.contains(QStringLiteral("data/old_backups/x.db")));
    EXPECT_FALSE(names.contains(QStringLiteral("media/archives/deep/y.png")));
}
