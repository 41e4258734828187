// What the archive's listing leaves out and how it names it: a folder that cannot be read, with the
// system's reason, whether a row's path leads there or not; and a file that a row names in a
// folder that the archive leaves out by its name.

#include "project/exports/project_archive.h"
#include "tests/project/exports/child_process.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <grp.h>
#include <unistd.h>

using testing_support::TempProject;
using testing_support::TestProject;

namespace
{

constexpr uid_t NOBODY = 65534;

// Runs `work` in a child process as a user that permissions hold back (the superuser becomes
// nobody there, whom every folder of `readable` is opened to) and returns the lines it gave; none
// when the child could not run it.
std::optional<QStringList> as_an_ordinary_user(const QStringList& readable, const std::function<QStringList()>& work)
{
    if (::geteuid() == 0) {
        for (const QString& folder : readable) {
            QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther | QFileDevice::ExeOther);
        }
    }
    const std::optional<QByteArray> reply = project_test::in_a_child(
        [] {
            return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0);
        },
        [&] { return work().join(QLatin1Char('\n')).toUtf8(); });
    if (!reply) {
        return std::nullopt;
    }
    return reply->isEmpty() ? QStringList() : QString::fromUtf8(*reply).split(QLatin1Char('\n'));
}

} // namespace

// A folder that cannot be listed is named with the system's reason, as every other message of the
// archive gives it: under the path the walk meets it by, and under a row's path through a link.
TEST(ArchiveLeftOut, AFolderThatCannotBeReadIsNamedWithTheSystemsReason)
{
    TestProject project(6);
    const QString locked = project.file(QStringLiteral("media/2/locked"));
    project.write(QStringLiteral("media/2/locked/base_02.png"), "unreadable");
    // media/5 leads there, and the rows name it.
    ASSERT_TRUE(QDir(project.file(QStringLiteral("media/5"))).removeRecursively());
    ASSERT_EQ(::symlink("2/locked", QFile::encodeName(project.file(QStringLiteral("media/5"))).constData()), 0);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const std::optional<QStringList> left_out = as_an_ordinary_user({project.path()}, [&] {
        QStringList lines;
        project::exports::archive_file_list(project.path(), project.file(QStringLiteral("out.zip")), {}, &lines);
        lines.sort();
        return lines;
    });
    ASSERT_TRUE(
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (!left_out) {
        GTEST_SKIP() << "no child process as an ordinary user here";
    }
    const QString reason = QStringLiteral(": the folder cannot be read: Permission denied");
    QStringList expected{"Warning: Could not archive folder " + locked + reason,
                         "Warning: Could not archive folder " + project.file(QStringLiteral("media/5")) + reason};
    expected.sort();
    EXPECT_EQ(*left_out, expected);
}

// The archive leaves out every folder whose path below the project holds "archives" or "backups",
// as its rule says, also where a row names a file there: the file is named as left out, so that the
// archive does not claim the project whole.
TEST(ArchiveLeftOut, AFileThatARowNamesInAFolderLeftOutByItsNameIsNamed)
{
    TestProject project(2);
    project.exec(QStringLiteral("UPDATE takes SET file_path = 'media/old_backups/1/base_01.png' "
                                "WHERE file_path = 'media/1/base_01.png'"));
    project.write(QStringLiteral("media/old_backups/1/base_01.png"), "a take the rows name");
    project.write(QStringLiteral("media/archives/notes.txt"), "no row names it");
    QStringList left_out;
    const auto entries =
        project::exports::archive_file_list(project.path(), project.file(QStringLiteral("out.zip")), {}, &left_out);
    EXPECT_EQ(left_out, QStringList{"Warning: Could not archive file " +
                                    project.file(QStringLiteral("media/old_backups/1/base_01.png")) +
                                    ": a row names it, but its folder is left out of the archive"});
    for (const auto& entry : entries) {
        EXPECT_FALSE(entry.arcname.contains(QStringLiteral("backups/")) ||
                     entry.arcname.contains(QStringLiteral("archives/")))
            << entry.arcname.toStdString();
    }
}
