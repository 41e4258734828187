#include "project/exports/project_archive.h"

#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "core/lock/project_lock_manager.h"
#include "tests/project/exports/change_while_read.h"
#include "tests/project/exports/child_process.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/support/TempProject.h"
#include "tests/support/failing_writes.h"
#include "tests/support/file_times.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"
#include "tests/support/thread_nice.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_EQ(names, (QStringList{"MyFilm/.zepra_lock", "MyFilm/data/backup/shots-db-backup_1.db",
                                  "MyFilm/data/shots.db", "MyFilm/media/12/backups.txt", "MyFilm/media/12/base_01.png",
                                  "MyFilm/project_config.json"}));
}

// Small files are deflated ahead of the writer and large ones streamed through it; the zip holds
// them all in the list's order.
TEST_F(ProjectArchiveTest, WritesADeflatedZipThatUnpacksIntoTheProjectFolder)
{
    QByteArray video(17 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < video.size(); ++i) {
        video[i] = static_cast<char>((i * 7) % 251);
    }
    write(QStringLiteral("media/12/video_01.mp4"), video);
    for (int n = 0; n < 40; ++n) {
        write(QStringLiteral("media/13/take_%1.png").arg(n), QByteArray(3000 + n, char('a' + n % 26)));
    }
    const QString target = root.file(QStringLiteral("MyFilm_archive.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    QStringList seen;
    project::exports::ArchiveWriteOptions options;
    options.on_file = [&](int number, const QString& name) {
        seen << QString::number(number) + QLatin1Char(' ') + name;
    };
    const project::exports::ArchiveOutcome outcome = project::exports::write_archive(target, entries, options);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.archived, 47);
    EXPECT_TRUE(outcome.warnings.isEmpty());
    EXPECT_EQ(seen.size(), 47);
    EXPECT_EQ(seen.first(), QStringLiteral("1 ") + QFileInfo(entries.front().arcname).fileName());
    EXPECT_EQ(project_test::zip_names(target), arcnames(entries));
    const auto zip = read_zip(target);
    ASSERT_EQ(zip.size(), 47u);
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/base_01.png")), QByteArray(100000, 'a'));
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/data/shots.db")), QByteArray("db"));
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/video_01.mp4")), video);
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/13/take_39.png")), QByteArray(3039, 'n'));
}

// The compressors deflate at the priority of the thread that writes the archive: at the GUI
// thread's when the user's archive is written (at the window's priority), and lowered only with a
// lowered writer, so that nothing the user waits for waits on threads ten nice steps below.
TEST_F(ProjectArchiveTest, TheCompressorsRunAtThePriorityOfTheWriter)
{
    const int gui = testing_support::main_thread_nice();
    if (gui >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    for (int n = 0; n < 40; ++n) {
        write(QStringLiteral("media/13/take_%1.png").arg(n), QByteArray(3000 + n, char('a' + n % 26)));
    }
    const QString target = root.file(QStringLiteral("MyFilm_archive.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    struct Case
    {
        const char* writer;
        bool lowered;
        int nice;
    };
    const std::vector<Case> cases{
        {"the GUI thread", false, gui},
        {"a thread at the background priority", true, core::background_nice()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        std::vector<testing_support::ProcessThread> compressors;
        project::exports::ArchiveOutcome outcome;
        project::exports::ArchiveWriteOptions options;
        // On the writer's thread: the compressors' threads are its own, made by it.
        options.on_file = [&](int number, const QString&) {
            if (number == 20) {
                compressors = testing_support::threads_named(QStringLiteral("compressors"));
            }
        };
        const auto write_it = [&] { outcome = project::exports::write_archive(target, entries, options); };
        if (c.lowered) {
            std::unique_ptr<QThread> writer(QThread::create([&] {
                core::enter_background_priority();
                write_it();
            }));
            writer->start();
            writer->wait();
        } else {
            write_it();
        }
        EXPECT_TRUE(outcome.completed);
        ASSERT_FALSE(compressors.empty());
        EXPECT_THAT(testing_support::nices_of(compressors), ::testing::Each(c.nice));
    }
    EXPECT_EQ(testing_support::main_thread_nice(), gui);
}

// The archive's own file stays out; a link to a file is read, wherever the file lies.
TEST_F(ProjectArchiveTest, AnArchiveSavedIntoTheProjectIsLeftOutAndLinksToFilesAreRead)
{
    root.write(QStringLiteral("secret.txt"), "outside");
    ASSERT_TRUE(
        QFile::link(root.file(QStringLiteral("secret.txt")), QDir(project).filePath(QStringLiteral("outside_link"))));
    ASSERT_TRUE(QFile::link(QDir(project).filePath(QStringLiteral("data/shots.db")),
                            QDir(project).filePath(QStringLiteral("inside_link"))));
    const QString target = QDir(project).filePath(QStringLiteral("media/self.zip"));
    write(QStringLiteral("media/self.zip"), "an earlier archive of that name");
    QStringList left_out;
    const QStringList names = arcnames(project::exports::archive_file_list(project, target, {}, &left_out));
    EXPECT_FALSE(names.contains(QStringLiteral("MyFilm/media/self.zip")));
    EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/outside_link")));
    EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/inside_link")));
    EXPECT_TRUE(left_out.isEmpty()) << left_out.join('\n').toStdString();
}

// A media folder kept on another disk behind a link is archived as if it were in the project; a
// link that loops, a link to nothing and a named pipe are left out, each named, and the pipe is
// never opened (reading it would wait for a writer for good).
TEST_F(ProjectArchiveTest, LinksInsideTheProjectAreFollowedAndWhatCannotBeReadIsNamed)
{
    TempProject disk;
    disk.write(QStringLiteral("media/12/base_01.png"), QByteArray(5000, 'p'));
    disk.write(QStringLiteral("media/12/video_01.mp4"), "video");
    ASSERT_TRUE(QDir(QDir(project).filePath(QStringLiteral("media"))).removeRecursively());
    const QString media = QDir(project).filePath(QStringLiteral("media"));
    ASSERT_TRUE(QFile::link(disk.file(QStringLiteral("media")), media));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), disk.file(QStringLiteral("media/12/loop"))));
    ASSERT_TRUE(QFile::link(disk.file(QStringLiteral("gone.png")), disk.file(QStringLiteral("media/12/gone.png"))));
    const QByteArray pipe = QFile::encodeName(disk.file(QStringLiteral("media/12/pipe.png")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);

    // A folder that cannot be listed (permissions do not hold back the superuser).
    const bool can_lock = ::geteuid() != 0;
    if (can_lock) {
        disk.write(QStringLiteral("media/12/locked/base_02.png"), "unreadable");
        QFile::setPermissions(disk.file(QStringLiteral("media/12/locked")), QFileDevice::Permissions());
    }

    const QString target = root.file(QStringLiteral("linked.zip"));
    QStringList left_out;
    const auto entries = project::exports::archive_file_list(project, target, {}, &left_out);
    const QString shot = media + QStringLiteral("/12/");
    QStringList expected{
        "Warning: Could not archive file " + shot + "gone.png: the link leads to nothing",
        "Warning: Could not archive file " + shot + "pipe.png: not a regular file",
        "Warning: Could not archive folder " + shot + "loop: the link leads back to " +
            QFileInfo(disk.file(QStringLiteral("media"))).canonicalFilePath(),
    };
    if (can_lock) {
        expected << "Warning: Could not archive folder " + shot +
                        "locked: the folder cannot be read: Permission denied";
        QFile::setPermissions(disk.file(QStringLiteral("media/12/locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    left_out.sort();
    expected.sort();
    EXPECT_EQ(left_out, expected);
    const auto outcome = project::exports::write_archive(target, entries);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(outcome.warnings.isEmpty());
    const auto zip = read_zip(target);
    ASSERT_TRUE(zip.count(QStringLiteral("MyFilm/media/12/base_01.png")));
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/base_01.png")), QByteArray(5000, 'p'));
    EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/video_01.mp4")), QByteArray("video"));
    EXPECT_EQ(zip.count(QStringLiteral("MyFilm/media/12/pipe.png")), 0u);

    // A file that turned into a pipe after the listing is refused without being waited on.
    auto late = entries;
    late.push_back({disk.file(QStringLiteral("media/12/pipe.png")), QStringLiteral("MyFilm/media/12/pipe.png")});
    const auto refused = project::exports::write_archive(target, late);
    ASSERT_EQ(refused.warnings.size(), 1);
    EXPECT_TRUE(refused.warnings[0].endsWith(QStringLiteral("pipe.png: not a regular file")));
}

// The archive is written beside its target and takes the target's place only once whole: while
// it is written, and after a failure, an earlier archive of that name stays as it was.
TEST_F(ProjectArchiveTest, AnArchiveBeingWrittenOrFailedLeavesTheEarlierArchiveWhole)
{
    const QString target = root.file(QStringLiteral("out/MyFilm.zip"));
    root.write(QStringLiteral("out/MyFilm.zip"), "the earlier archive");
    const auto entries = project::exports::archive_file_list(project, target);
    const QDir out(root.file(QStringLiteral("out")));

    QByteArray seen_while_writing;
    project::exports::ArchiveWriteOptions options;
    options.on_file = [&](int number, const QString&) {
        if (number == 2) {
            seen_while_writing = root.read(QStringLiteral("out/MyFilm.zip"));
        }
    };
    auto broken = entries;
    broken.insert(broken.begin() + 2,
                  {root.file(QStringLiteral("vanished.png")), QStringLiteral("MyFilm/vanished.png")});
    options.stop_at_first_failure = true;
    const auto failed = project::exports::write_archive(target, broken, options);
    EXPECT_FALSE(failed.completed);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(seen_while_writing, QByteArray("the earlier archive"));
    EXPECT_EQ(root.read(QStringLiteral("out/MyFilm.zip")), QByteArray("the earlier archive"));
    EXPECT_EQ(out.entryList(QDir::Files), QStringList{QStringLiteral("MyFilm.zip")}) << "no temporary file stays";

    const auto written = project::exports::write_archive(target, entries);
    EXPECT_TRUE(written.completed);
    EXPECT_EQ(read_zip(target).size(), entries.size());
    EXPECT_EQ(out.entryList(QDir::Files), QStringList{QStringLiteral("MyFilm.zip")});

    // Cancelled while the program closes: nothing replaces the archive there.
    project::exports::ArchiveWriteOptions closing;
    closing.cancelled = [] { return true; };
    closing.discard_on_cancel = [] { return true; };
    const auto dropped = project::exports::write_archive(target, entries, closing);
    EXPECT_TRUE(dropped.discarded);
    EXPECT_EQ(read_zip(target).size(), entries.size());
    EXPECT_EQ(out.entryList(QDir::Files), QStringList{QStringLiteral("MyFilm.zip")});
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

// A cancelled archive is not whole: the earlier archive of that name stays as it was, and the
// files added so far are kept beside it under a name of their own, never over another file.
TEST_F(ProjectArchiveTest, ACancelLeavesTheEarlierArchiveAndKeepsTheFilesAddedSoFarUnderTheirOwnName)
{
    const QString target = root.file(QStringLiteral("out/c.zip"));
    const QByteArray earlier("the earlier, whole archive");
    root.write(QStringLiteral("out/c.zip"), earlier);
    const QDir out(root.file(QStringLiteral("out")));
    const auto entries = project::exports::archive_file_list(project, target);
    const QThread* writer = QThread::currentThread();
    const auto cancel_after = [&](int files) {
        int started = 0;
        project::exports::ArchiveWriteOptions options;
        options.on_file = [&](int, const QString&) { ++started; };
        // The cancel is the writer's answer: the compressing threads ask too as they pack ahead,
        // and whether one had packed the last file before it came would depend on how busy the
        // machine is.
        options.cancelled = [&] { return QThread::currentThread() == writer && started == files; };
        return project::exports::write_archive(target, entries, options);
    };

    // The file being added when the cancel comes stays out: the third file's start cancels.
    const auto outcome = cancel_after(3);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.archived, 2);
    EXPECT_EQ(root.read(QStringLiteral("out/c.zip")), earlier);
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"c.partial.zip", "c.zip"}));
    const auto zip = read_zip(out.filePath(QStringLiteral("c.partial.zip")));
    ASSERT_EQ(zip.size(), 2u);
    EXPECT_TRUE(zip.count(entries[0].arcname) && zip.count(entries[1].arcname));
    EXPECT_EQ(outcome.partial_path, out.filePath(QStringLiteral("c.partial.zip")));

    EXPECT_EQ(cancel_after(4).partial_path, out.filePath(QStringLiteral("c.partial-2.zip")));
    EXPECT_EQ(read_zip(out.filePath(QStringLiteral("c.partial.zip"))).size(), 2u);
    const auto before_any = cancel_after(0);
    EXPECT_TRUE(before_any.cancelled);
    EXPECT_TRUE(before_any.partial_path.isEmpty());
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"c.partial-2.zip", "c.partial.zip", "c.zip"}));
    EXPECT_EQ(root.read(QStringLiteral("out/c.zip")), earlier);

    const auto failed = project::exports::write_archive(root.file(QStringLiteral("no/such/folder/d.zip")), entries);
    EXPECT_FALSE(failed.completed);
    EXPECT_FALSE(failed.error.isEmpty());
}

// A kill in the middle of the writing leaves the earlier archive as it was and no temporary file
// beside it; a temporary file that a writer killed elsewhere left behind is not packed by the next
// archive, but named.
TEST_F(ProjectArchiveTest, AKilledArchiveLeavesNothingBehindAndALeftoverIsNotPacked)
{
    const QString target = QDir(project).filePath(QStringLiteral("media/MyFilm.zip"));
    write(QStringLiteral("media/MyFilm.zip"), "the earlier archive");
    const auto entries = project::exports::archive_file_list(project, target);
    ASSERT_GT(entries.size(), 3u);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        project::exports::ArchiveWriteOptions options;
        options.on_file = [&](int number, const QString&) {
            if (number == 3) {
                [[maybe_unused]] const ssize_t told = ::write(ready[1], "w", 1);
                ::pause(); // killed here, two entries into the zip
            }
        };
        project::exports::write_archive(target, entries, options);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QDir media(QDir(project).filePath(QStringLiteral("media")));
    EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("MyFilm.zip")});
    EXPECT_EQ(root.read(QStringLiteral("backups/MyFilm/media/MyFilm.zip")), QByteArray("the earlier archive"));

    // Where the file system has no unnamed files, the writer's temporary file has a name.
    const QString leftover = media.filePath(QStringLiteral("MyFilm.zip.x1Y2z3"));
    write(QStringLiteral("media/MyFilm.zip.x1Y2z3"), "PK\x03\x04 cut off");
    QStringList left_out;
    const QStringList names = arcnames(project::exports::archive_file_list(project, target, {}, &left_out));
    EXPECT_FALSE(names.contains(QStringLiteral("MyFilm/media/MyFilm.zip.x1Y2z3")));
    EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/media/12/base_01.png")));
    EXPECT_EQ(left_out, QStringList{QStringLiteral("Warning: Could not archive file ") + leftover +
                                    QStringLiteral(": the temporary file of an archive that was cut off")});
}

// A link to the project, or to a folder above it, would walk that folder again inside itself: a
// loop, left out and named, so nothing beside the project comes in. A link to a folder of the
// project is left out too, since the folder is archived under its own path, or not at all when it
// lies in an excluded folder.
TEST_F(ProjectArchiveTest, LinksToTheProjectOrAboveAreLoopsAndLinksIntoItAreNotPackedTwice)
{
    root.write(QStringLiteral("backups/Sibling/secret.txt"), "another project's file");
    const QString canonical_project = QFileInfo(project).canonicalFilePath();
    struct Case
    {
        const char* link;
        QString to;
        QString reason;
    };
    const std::vector<Case> cases{
        {"media/up", root.file(QStringLiteral("backups")),
         "the link leads back to " + QFileInfo(root.file(QStringLiteral("backups"))).canonicalFilePath()},
        {"media/top", root.path(), "the link leads back to " + QFileInfo(root.path()).canonicalFilePath()},
        {"data/self", project, "the link leads back to " + canonical_project},
        {"latest", QDir(project).filePath(QStringLiteral("media/12")),
         "the link leads to " + canonical_project + "/media/12, which is archived under its own path"},
        {"old_take", QDir(project).filePath(QStringLiteral("media/archives/deep")),
         "the link leads to " + canonical_project + "/media/archives/deep, which is left out of the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = QDir(project).filePath(QString::fromLatin1(c.link));
        ASSERT_TRUE(QFile::link(c.to, link));
        QStringList left_out;
        const QStringList names =
            arcnames(project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")), {}, &left_out));
        EXPECT_EQ(left_out, QStringList{"Warning: Could not archive folder " + link + ": " + c.reason});
        EXPECT_EQ(names.filter(QStringLiteral("secret.txt")), QStringList());
        EXPECT_EQ(names.filter(QStringLiteral("base_01.png")),
                  QStringList{QStringLiteral("MyFilm/media/12/base_01.png")});
        EXPECT_EQ(names.size(), 6);
        ASSERT_TRUE(QFile::remove(link));
    }
}

// Links that branch and join again, sixteen levels of a folder with two links to the next: the
// second path to a folder is left out and named, so each folder is listed once and the listing
// ends at once instead of walking every one of the 2^16 paths.
TEST_F(ProjectArchiveTest, AFolderThatManyLinksLeadToIsListedOnce)
{
    constexpr int LEVELS = 16;
    TempProject disk;
    const auto level = [&](int n) { return disk.file(QStringLiteral("level%1").arg(n)); };
    for (int n = 0; n <= LEVELS; ++n) {
        disk.write(QStringLiteral("level%1/take.png").arg(n), "a take");
    }
    for (int n = 0; n < LEVELS; ++n) {
        ASSERT_TRUE(QFile::link(level(n + 1), level(n) + QStringLiteral("/a")));
        ASSERT_TRUE(QFile::link(level(n + 1), level(n) + QStringLiteral("/b")));
    }
    const QString levels = QDir(project).filePath(QStringLiteral("media/levels"));
    ASSERT_TRUE(QFile::link(level(0), levels));

    QElapsedTimer clock;
    clock.start();
    QStringList left_out;
    const QStringList names =
        arcnames(project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")), {}, &left_out));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(names.filter(QStringLiteral("take.png")).size(), LEVELS + 1);
    ASSERT_EQ(left_out.size(), LEVELS);
    // Of two paths through as many links, the first by name is walked, whatever the listing order.
    EXPECT_TRUE(left_out.contains("Warning: Could not archive folder " + levels + "/b: the folder " +
                                  QFileInfo(level(1)).canonicalFilePath() + " is archived as " + levels + "/a"))
        << left_out.join('\n').toStdString();
}

TEST_F(ProjectArchiveTest, TheOlderFormLeavesOutOnlyArchivesAndNamesEntriesBelowTheProject)
{
    project::exports::ArchiveListOptions older;
    older.excluded_words = {QStringLiteral("archives")};
    older.under_project_name = false;
    const QStringList names =
        arcnames(project::exports::archive_file_list(project, root.file(QStringLiteral("x.zip")), older));
    EXPECT_TRUE(names.contains(QStringLiteral("data/old_backups/x.db")));
    EXPECT_FALSE(names.contains(QStringLiteral("media/archives/deep/y.png")));
}

// A shot folder that media/ (a link to another disk) holds, and that another link leads to as well,
// is archived under media/, where the takes rows name it, whether the listing meets the other link
// before media/ or after it; the other link is named as left out. A path through more links loses
// to it even when it sorts first.
TEST_F(ProjectArchiveTest, AShotFolderIsArchivedUnderItsMediaPathWhicheverLinkIsMetFirst)
{
    TempProject disk;
    disk.write(QStringLiteral("media/3/base_01.png"), "the take the rows name");
    disk.write(QStringLiteral("media/3/video_01.mp4"), "video");
    TempProject second_disk;
    second_disk.write(QStringLiteral("notes.txt"), "notes");
    const QString shot = QFileInfo(disk.file(QStringLiteral("media/3"))).canonicalFilePath();
    ASSERT_TRUE(QFile::link(shot, second_disk.file(QStringLiteral("shot"))));
    ASSERT_TRUE(QDir(QDir(project).filePath(QStringLiteral("media"))).removeRecursively());
    const QString media = QDir(project).filePath(QStringLiteral("media"));
    struct Case
    {
        const char* link;
        QString to;
        bool made_before_media;
        QString left_out_folder; // the folder named as left out
    };
    const QString direct = QDir(project).filePath(QStringLiteral("%1"));
    const std::vector<Case> cases{
        {"a_shot", shot, true, direct.arg("a_shot")},
        {"a_shot", shot, false, direct.arg("a_shot")},
        {"zz_shot", shot, true, direct.arg("zz_shot")},
        {"zz_shot", shot, false, direct.arg("zz_shot")},
        {"a_disk", second_disk.path(), true, direct.arg("a_disk/shot")},
        {"a_disk", second_disk.path(), false, direct.arg("a_disk/shot")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + (c.made_before_media ? ", made before media" : ", made after media"));
        const QString link = QDir(project).filePath(QString::fromLatin1(c.link));
        if (c.made_before_media) {
            ASSERT_TRUE(QFile::link(c.to, link));
        }
        ASSERT_TRUE(QFile::link(disk.file(QStringLiteral("media")), media));
        if (!c.made_before_media) {
            ASSERT_TRUE(QFile::link(c.to, link));
        }
        QStringList left_out;
        const auto entries =
            project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")), {}, &left_out);
        const QStringList names = arcnames(entries);
        EXPECT_EQ(names.filter(QStringLiteral("base_01.png")),
                  QStringList{QStringLiteral("MyFilm/media/3/base_01.png")});
        EXPECT_EQ(names.filter(QStringLiteral("video_01.mp4")),
                  QStringList{QStringLiteral("MyFilm/media/3/video_01.mp4")});
        EXPECT_EQ(left_out, QStringList{"Warning: Could not archive folder " + c.left_out_folder + ": the folder " +
                                        shot + " is archived as " + media + "/3"});
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(QFile::remove(media));
    }
}

// The take rows name their files under media/: a folder that a path through media/ reaches is
// archived under that path, before links are counted or names compared, whatever other link leads
// to it (beside media/, above its folder on the disk, or into a folder of the project), so that
// the unpacked project finds its takes. The other way in is named as left out.
TEST_F(ProjectArchiveTest, AFolderReachedThroughMediaIsArchivedUnderThatPathBeforeAnyOther)
{
    struct Case
    {
        const char* name;
        // Makes the layout in the project folder `film` and on the other disk `disk`.
        std::function<void(const QString& film, const QString& disk)> make;
        QStringList takes;   // the takes' names in the archive, below the project's name
        QString left_out;    // the folder named as left out, below the project folder
        QString target;      // the folder it leads to: below the disk, or "film/" and below the project
        QString archived_as; // the path that folder is archived under, below the project folder
    };
    const auto link = [](const QString& to, const QString& at) { ASSERT_TRUE(QFile::link(to, at)); };
    const auto folder = [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); };
    const auto take = [&](const QString& path, const QByteArray& bytes) {
        folder(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const std::vector<Case> cases{
        {"media/3 beside latest_render, both to the shot's folder on the disk",
         [&](const QString& film, const QString& disk) {
             folder(film + "/media");
             link(disk + "/shot3", film + "/media/3");
             link(disk + "/shot3", film + "/latest_render");
         },
         {"media/3/base_01.png"},
         "latest_render",
         "shot3",
         "media/3"},
        {"media beside assets_disk, both to the media folder on the disk",
         [&](const QString& film, const QString& disk) {
             link(disk + "/FilmMedia", film + "/media");
             link(disk + "/FilmMedia", film + "/assets_disk");
         },
         {"media/4/base_01.png"},
         "assets_disk",
         "FilmMedia",
         "media"},
        {"media, media/5 on the disk and cur, through fewer links",
         [&](const QString& film, const QString& disk) {
             link(disk + "/FilmMedia", film + "/media");
             link(disk + "/shot3", disk + "/FilmMedia/5");
             link(disk + "/shot3", film + "/cur");
         },
         {"media/4/base_01.png", "media/5/base_01.png"},
         "cur",
         "shot3",
         "media/5"},
        {"a link to the disk that holds media's folder, first by name",
         [&](const QString& film, const QString& disk) {
             link(disk + "/FilmMedia", film + "/media");
             link(disk, film + "/a_disk");
         },
         {"a_disk/shot3/base_01.png", "media/4/base_01.png"},
         "a_disk/FilmMedia",
         "FilmMedia",
         "media"},
        {"media/4 into the media folder that another link holds",
         [&](const QString& film, const QString& disk) {
             folder(film + "/media");
             link(disk + "/FilmMedia/4", film + "/media/4");
             link(disk + "/FilmMedia", film + "/all");
         },
         {"media/4/base_01.png"},
         "all/4",
         "FilmMedia/4",
         "media/4"},
        {"media/3 into a folder of the project itself",
         [&](const QString& film, const QString&) {
             take(film + "/renders/shot3/base_01.png", "shot 3");
             folder(film + "/media");
             link(film + "/renders/shot3", film + "/media/3");
         },
         {"media/3/base_01.png"},
         "renders/shot3",
         "film/renders/shot3",
         "media/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject place;
        place.mkdir(QStringLiteral("film"));
        place.write(QStringLiteral("disk/shot3/base_01.png"), "shot 3");
        place.write(QStringLiteral("disk/FilmMedia/4/base_01.png"), "shot 4");
        const QString film = place.file(QStringLiteral("film"));
        const QString disk = QFileInfo(place.file(QStringLiteral("disk"))).canonicalFilePath();
        c.make(film, disk);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        QStringList left_out;
        const QString target = place.file(QStringLiteral("film.zip"));
        const auto entries = project::exports::archive_file_list(film, target, {}, &left_out);
        QStringList takes;
        for (const QString& name : arcnames(entries).filter(QStringLiteral("base_01.png"))) {
            takes << name.mid(QStringLiteral("film/").size());
        }
        takes.sort();
        EXPECT_EQ(takes, c.takes);
        const QString resolved = c.target.startsWith(QStringLiteral("film/"))
                                     ? QString(QFileInfo(film).canonicalFilePath() + c.target.mid(4))
                                     : QString(disk + QLatin1Char('/') + c.target);
        EXPECT_EQ(left_out, QStringList{"Warning: Could not archive folder " + film + QLatin1Char('/') + c.left_out +
                                        ": the folder " + resolved + " is archived as " + film + QLatin1Char('/') +
                                        c.archived_as});
        // Unpacked, the project finds its takes where the rows name them.
        ASSERT_TRUE(project::exports::write_archive(target, entries).completed);
        const auto zip = read_zip(target);
        for (const QString& name : c.takes) {
            EXPECT_TRUE(zip.count(QStringLiteral("film/") + name)) << name.toStdString();
        }
    }
}

namespace
{

// Writes `bytes` to the file at the path `native` (bytes, as the file system takes them), with
// every folder above it inside `base`.
void write_native(const QByteArray& base, const QByteArray& relative, const QByteArray& bytes)
{
    QByteArray path = base;
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += '/' + parts[i];
        ::mkdir(path.constData(), 0755);
    }
    path += '/' + parts.back();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

QByteArray read_native(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return "(missing)";
    }
    return file.readAll();
}

} // namespace

// A file or folder name that is no valid UTF-8 (a Latin-1 name from another system, a stray byte)
// is archived with its own bytes, and so is a name with a byte-order mark in front (which Qt's own
// decoding drops): the zip names hold those bytes, marked as UTF-8 only where they are. unzip and
// Python's zipfile test the archive clean, and unzip and bsdtar unpack each name as it was.
TEST_F(ProjectArchiveTest, NamesThatAreNoValidUtf8AreArchivedWithTheirOwnBytes)
{
    struct Case
    {
        const char* what;
        QByteArray relative;
        bool utf8_flag;
    };
    const std::vector<Case> cases{
        {"a stray byte", "media/12/take_\x92.png", false},
        {"a folder named in Latin-1", "media/\xe9t\xe9/base_01.png", false},
        {"a byte-order mark in front", "media/12/\xef\xbb\xbfmarked.png", true},
        {"UTF-8", "media/12/caf\xc3\xa9.png", true},
    };
    TempProject unpacked;
    // Qt's own removal of the temporary folders cannot reach these names.
    const auto remove_native = [](const QString& folder) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ignored);
    };
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        remove_native(project);
        remove_native(unpacked.path());
    });
    const QByteArray base = QFile::encodeName(project);
    for (const Case& c : cases) {
        write_native(base, c.relative, "the file " + c.relative);
    }
    const QString target = root.file(QStringLiteral("names.zip"));
    QStringList left_out;
    const auto entries = project::exports::archive_file_list(project, target, {}, &left_out);
    EXPECT_EQ(left_out, QStringList());
    const auto outcome = project::exports::write_archive(target, entries);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.warnings, QStringList());
    EXPECT_EQ(outcome.archived, static_cast<int>(entries.size()));
    const std::vector<project_test::RawZipEntry> zip = project_test::read_zip_raw(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = std::find_if(zip.begin(), zip.end(), [&](const project_test::RawZipEntry& entry) {
            return entry.name == "MyFilm/" + c.relative;
        });
        ASSERT_NE(found, zip.end());
        EXPECT_EQ(found->content, "the file " + c.relative);
        EXPECT_EQ(found->utf8_flag, c.utf8_flag);
    }

    // The readers: each one that is installed.
    const auto run = [](const char* program, const QStringList& arguments) -> std::optional<core::ProgramRun> {
        const QString found = core::find_program(QString::fromLatin1(program));
        if (found.isEmpty()) {
            return std::nullopt;
        }
        // A reader's end, not its speed, is what counts: on a busy machine even starting Python
        // may take longer than a program's usual limit.
        core::ProgramOptions options;
        options.timeout_ms = 600000;
        return core::run_program(found, arguments, options);
    };
    if (const auto tested = project_test::unzip_test(target)) {
        EXPECT_TRUE(tested->succeeded()) << tested->standard_output.toStdString();
    }
    const QString python_test = QStringLiteral("import sys, zipfile\n"
                                               "z = zipfile.ZipFile(sys.argv[1])\n"
                                               "print(len(z.infolist()), z.testzip())\n");
    if (const auto tested = run("python3", {QStringLiteral("-c"), python_test, target})) {
        EXPECT_TRUE(tested->succeeded()) << tested->standard_error.toStdString();
        EXPECT_EQ(tested->standard_output.trimmed(), QByteArray::number(qsizetype(entries.size())) + " None");
    }
    struct Unpacker
    {
        const char* program;
        QStringList arguments;
    };
    const std::vector<Unpacker> unpackers{
        {"unzip", {QStringLiteral("-qq"), target, QStringLiteral("-d"), unpacked.file(QStringLiteral("unzip"))}},
        {"bsdtar", {QStringLiteral("-xf"), target, QStringLiteral("-C"), unpacked.file(QStringLiteral("bsdtar"))}},
    };
    for (const Unpacker& unpacker : unpackers) {
        SCOPED_TRACE(unpacker.program);
        unpacked.mkdir(QString::fromLatin1(unpacker.program));
        const auto done = run(unpacker.program, unpacker.arguments);
        if (!done) {
            continue;
        }
        ASSERT_TRUE(done->succeeded()) << done->standard_error.toStdString();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(read_native(QFile::encodeName(unpacked.file(QString::fromLatin1(unpacker.program))) + "/MyFilm/" +
                                  c.relative),
                      "the file " + c.relative);
        }
    }
}

// The lock file that says this very program has the project open is not packed (unpacked
// elsewhere, the project is open nowhere); another holder's lock is a file like any other. Only a
// file that really is an archive cut off by a kill (a zip file's start, no end record) is a
// leftover: a user's file named like one is archived.
TEST_F(ProjectArchiveTest, TheProgramsOwnLockAndOnlyRealLeftoversStayOut)
{
    write(QStringLiteral("renders.zip.backup"), "a user's own file");
    const QString target = root.file(QStringLiteral("whole.zip"));
    ASSERT_TRUE(
        project::exports::write_archive(target, project::exports::archive_file_list(project, target)).completed);
    write(QStringLiteral("media/old.zip.keep01"), root.read(QStringLiteral("whole.zip")));
    write(QStringLiteral("media/MyFilm.zip.x1Y2z3"), "PK\x03\x04 cut off");
    struct Case
    {
        const char* name;
        std::function<void()> lock;
        bool lock_archived;
    };
    const std::vector<Case> cases{
        {"this program's lock",
         [&] {
             QFile::remove(QDir(project).filePath(QStringLiteral(".zepra_lock")));
             ASSERT_TRUE(core::ProjectLockManager().create_lock_file(project));
         },
         false},
        {"another holder's lock", [&] { testing_support::lock_by_other_instance(project); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.lock();
        QStringList left_out;
        const QStringList names =
            arcnames(project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")), {}, &left_out));
        EXPECT_EQ(names.contains(QStringLiteral("MyFilm/.zepra_lock")), c.lock_archived);
        EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/renders.zip.backup")));
        EXPECT_TRUE(names.contains(QStringLiteral("MyFilm/media/old.zip.keep01")));
        EXPECT_EQ(left_out,
                  QStringList{"Warning: Could not archive file " + QDir(project).filePath("media/MyFilm.zip.x1Y2z3") +
                              ": the temporary file of an archive that was cut off"});
    }
}

// Cancel is asked for every piece of a file, by the writer and by the threads that deflate ahead
// of it: a cancel in the middle of a large file, or while the next files are deflated, stops there.
// The file being added is left out whole, and the zip kept of the files before it holds no
// cut-short entry.
TEST_F(ProjectArchiveTest, ACancelTakesEffectInsideAFile)
{
    struct Case
    {
        const char* name;
        qint64 file_bytes;      // the second file's size: streamed by the writer, or deflated ahead
        bool from_a_compressor; // the cancel comes while a compressing thread asks
    };
    const std::vector<Case> cases{
        {"a large file the writer streams", 48 << 20, false},
        {"a file deflated ahead", 12 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString big = root.file(QStringLiteral("big.mp4"));
        testing_support::write_noise_file(big, c.file_bytes);
        const std::vector<project::exports::ArchiveEntry> entries{
            {QDir(project).filePath(QStringLiteral("project_config.json")),
             QStringLiteral("MyFilm/project_config.json")},
            {big, QStringLiteral("MyFilm/media/12/video_01.mp4")},
            {QDir(project).filePath(QStringLiteral("data/shots.db")), QStringLiteral("MyFilm/data/shots.db")},
        };
        const QString target = root.file(QStringLiteral("cancelled.zip"));
        int started = 0;
        std::atomic_int asked{0};
        const QThread* writer = QThread::currentThread();
        project::exports::ArchiveWriteOptions options;
        options.on_file = [&](int, const QString&) { ++started; };
        options.cancelled = [&] {
            // The first pieces of the second file go by; then the cancel.
            if (started < 2 || (c.from_a_compressor && QThread::currentThread() == writer)) {
                return asked.load() > 2;
            }
            return ++asked > 2;
        };
        const auto outcome = project::exports::write_archive(target, entries, options);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.archived, 1);
        EXPECT_EQ(outcome.partial_path, root.file(QStringLiteral("cancelled.partial.zip")));
        if (outcome.partial_path.isEmpty()) {
            continue;
        }
        const project_test::ZipLayout layout = project_test::read_zip_layout(outcome.partial_path);
        EXPECT_EQ(layout.error, QString());
        EXPECT_EQ(layout.gaps, 0u);
        EXPECT_EQ(project_test::zip_names(outcome.partial_path),
                  QStringList{QStringLiteral("MyFilm/project_config.json")});
        EXPECT_LT(QFileInfo(outcome.partial_path).size(), 1 << 20);
        EXPECT_FALSE(QFile::exists(target));
        ASSERT_TRUE(QFile::remove(outcome.partial_path));
    }
}

// A file that another program changes while it is read (cut short, rewritten with as many bytes,
// or rewritten in place with its times put back) is taken back out of the archive and named as
// changed, whether a compressing thread reads it whole or the writer streams it, so that no
// cut-short or half-old file stays in it. A file that only grew while it was read whole is read
// again to its end.
TEST_F(ProjectArchiveTest, AFileThatChangesWhileItIsReadIsLeftOutAndNamed)
{
    const auto cut_short = [](const QString& path) { QFile(path).resize(1024); };
    const auto rewrite = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(4096, 'n'));
    };
    // As a program that rewrites a file in place and then puts its times back: size and
    // modification time are as they were, only the change time tells. That time moves with the
    // clock's tick, so the rewrite is repeated until the system shows a new one, as the next write
    // of a program would.
    const auto rewrite_keeping_times = [](const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat before;
        ASSERT_EQ(::stat(native.constData(), &before), 0);
        for (struct stat now = before;
             now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(4096, 'k'));
            file.close();
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
            ASSERT_EQ(::stat(native.constData(), &now), 0);
            ASSERT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);
            ASSERT_EQ(now.st_size, before.st_size);
        }
    };
    const auto grow = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(1000, 'g'));
    };
    struct Case
    {
        const char* what;
        qint64 bytes; // up to 16 MiB a file is read whole ahead of the writer, past that streamed
        std::function<void(const QString&)> change;
        qint64 archived_bytes; // -1: left out
    };
    const std::vector<Case> cases{
        {"cut short while it is read whole", 3 << 20, cut_short, -1},
        {"rewritten with as many bytes while it is read whole", 3 << 20, rewrite, -1},
        {"cut short while the writer streams it", 17 << 20, cut_short, -1},
        {"rewritten in place, its times put back, while it is read whole", 3 << 20, rewrite_keeping_times, -1},
        {"rewritten in place, its times put back, while the writer streams it", 17 << 20, rewrite_keeping_times, -1},
        {"grown while it is read whole", 3 << 20, grow, (3 << 20) + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString video = QDir(project).filePath(QStringLiteral("media/12/video_01.mp4"));
        {
            QFile file(video);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(c.bytes));
        }
        testing_support::set_mtime(video, 1577880000); // 2020: any write since shows in the time
        const QString target = root.file(QStringLiteral("changed.zip"));
        const auto entries = project::exports::archive_file_list(project, target);
        project::exports::ArchiveOutcome outcome;
        {
            project_test::ChangeWhileRead changing(video, c.change);
            outcome = project::exports::write_archive(target, entries);
            EXPECT_TRUE(changing.changed());
        }
        EXPECT_TRUE(outcome.completed);
        const auto zip = read_zip(target);
        if (c.archived_bytes < 0) {
            EXPECT_EQ(outcome.warnings, QStringList{"Warning: Could not archive file " + video +
                                                    ": the file changed while it was archived"});
            EXPECT_EQ(outcome.archived, static_cast<int>(entries.size()) - 1);
            EXPECT_EQ(zip.count(QStringLiteral("MyFilm/media/12/video_01.mp4")), 0u);
        } else {
            EXPECT_EQ(outcome.warnings, QStringList());
            ASSERT_EQ(zip.count(QStringLiteral("MyFilm/media/12/video_01.mp4")), 1u);
            EXPECT_EQ(zip.at(QStringLiteral("MyFilm/media/12/video_01.mp4")).size(), c.archived_bytes);
        }
        const project_test::ZipLayout layout = project_test::read_zip_layout(target);
        EXPECT_EQ(layout.error, QString());
        EXPECT_EQ(layout.gaps, 0u);
    }
}

namespace
{

// Gives this process a mount namespace of its own (in a user namespace of its own where it may not
// have one otherwise), whose mounts the rest of the system does not see.
bool own_mount_namespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        const auto put = [](const char* file, const QByteArray& line) {
            QFile map(QString::fromLatin1(file));
            return map.open(QIODevice::WriteOnly) && map.write(line) == line.size();
        };
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `work` in a child process in which `folder` is a file system of its own that holds 64 KiB,
// and returns what `work` returned there; none where the system gives no process such a folder.
std::optional<QByteArray> on_a_small_disk(const QString& folder, const std::function<QByteArray()>& work)
{
    return project_test::in_a_child(
        [&] {
            return own_mount_namespace() &&
                   ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
        },
        work);
}

} // namespace

// A write that fails gives the system's reason: on a full disk "No space left on device", past the
// file-size limit "File too large". The first write is short there, and only the write after it
// tells why. The earlier archive at the chosen path stays as it was.
TEST_F(ProjectArchiveTest, AFailedWriteGivesTheSystemsReason)
{
    testing_support::write_noise_file(QDir(project).filePath(QStringLiteral("media/12/video_01.mp4")), 1 << 20);
    const auto entries = project::exports::archive_file_list(project, root.file(QStringLiteral("out.zip")));
    struct Case
    {
        const char* what;
        std::function<std::optional<QByteArray>(const QString& target)> archive; // the error; none: not here
        QString reason;
    };
    const std::vector<Case> cases{
        {"a full disk",
         [&](const QString& target) {
             return on_a_small_disk(QFileInfo(target).absolutePath(),
                                    [&] { return project::exports::write_archive(target, entries).error.toUtf8(); });
         },
         QStringLiteral("No space left on device")},
        {"the file-size limit",
         [&](const QString& target) {
             FailingWrites failing;
             return std::optional<QByteArray>(project::exports::write_archive(target, entries).error.toUtf8());
         },
         QStringLiteral("File too large")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.mkdir(QStringLiteral("disk"));
        const QString target = root.file(QStringLiteral("disk/film.zip"));
        root.write(QStringLiteral("disk/film.zip"), "the earlier archive");
        const std::optional<QByteArray> error = c.archive(target);
        if (!error) {
            std::cout << "[  SKIPPED ] " << c.what << ": no file system of its own for a child process here\n";
            continue;
        }
        EXPECT_TRUE(QString::fromUtf8(*error).endsWith(QStringLiteral(": ") + c.reason)) << error->toStdString();
        EXPECT_EQ(root.read(QStringLiteral("disk/film.zip")), QByteArray("the earlier archive"));
    }
}

// A file that fails while it is read (here the process's own memory file, which the system lists
// as a regular file but refuses to read) is named as not archived, and so it is not in the zip:
// no entry of it, cut short or empty, stays behind its warning.
TEST_F(ProjectArchiveTest, AFileThatFailsToBeReadLeavesNoEntryBehindItsWarning)
{
    if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile()) {
        GTEST_SKIP() << "no /proc/self/mem on this system";
    }
    const QString unreadable = QDir(project).filePath(QStringLiteral("media/12/video_01.mp4"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
    const QString target = root.file(QStringLiteral("out.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    const auto outcome = project::exports::write_archive(target, entries);
    EXPECT_TRUE(outcome.completed);
    ASSERT_EQ(outcome.warnings.size(), 1);
    EXPECT_TRUE(outcome.warnings[0].startsWith(QStringLiteral("Warning: Could not archive file ") + unreadable + ": "))
        << outcome.warnings[0].toStdString();
    EXPECT_EQ(outcome.archived, static_cast<int>(entries.size()) - 1);
    const QStringList names = project_test::zip_names(target);
    EXPECT_FALSE(names.contains(QStringLiteral("MyFilm/media/12/video_01.mp4")));
    EXPECT_EQ(names.size(), static_cast<int>(entries.size()) - 1);
    EXPECT_EQ(project_test::read_zip_layout(target).error, QString());
}

// More entries than the classic end record counts (65,536 empty files and the project's own): the
// Zip64 end record and its locator are there, the count agrees with the central directory, and
// unzip tests the archive clean.
TEST_F(ProjectArchiveTest, AnArchiveOfMoreThan65535FilesHasItsZip64EndRecords)
{
    constexpr int FILES = 65536;
    for (int n = 0; n < FILES; ++n) {
        QFile file(QDir(project).filePath(QStringLiteral("media/%1/take_%2.png").arg(n / 1024).arg(n)));
        if (n % 1024 == 0) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString target = root.file(QStringLiteral("many.zip"));
    const auto entries = project::exports::archive_file_list(project, target);
    ASSERT_GT(entries.size(), size_t(FILES));
    const auto outcome = project::exports::write_archive(target, entries);
    ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.archived, static_cast<int>(entries.size()));
    const project_test::ZipLayout layout = project_test::read_zip_layout(target);
    EXPECT_EQ(layout.error, QString());
    EXPECT_TRUE(layout.zip64);
    EXPECT_EQ(layout.entries, entries.size());
    EXPECT_EQ(layout.gaps, 0u);
    if (const auto tested = project_test::unzip_test(target)) {
        EXPECT_TRUE(tested->succeeded()) << tested->exit_code << " "
                                         << tested->standard_output.left(2000).toStdString();
    }
}
