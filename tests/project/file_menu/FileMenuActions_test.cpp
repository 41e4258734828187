// The File menu's actions on the current project: the snapshot, the database backup, the CSV
// exports, the archive and the migration offer, as the menu runs them.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "project/file_menu/ValidationFailureDialog.h"
#include "tests/project/exports/change_while_read.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/project/file_menu/file_menu_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

using file_menu_test::AppConfig;
using file_menu_test::ManagedWindow;
using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

class FileMenuActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::clock::set_fixed_now(core::clock::from_utc(2026, 3, 5, 14, 7, 9, 0));
        config.name_project(project.path());
    }
    void TearDown() override { core::clock::set_fixed_now(std::nullopt); }

    AppConfig config;
    TestProject project{2};
};

// The archive's progress dialog being shown; earlier ones wait for their deletion.
QProgressDialog* visible_progress(const QWidget& window)
{
    QProgressDialog* progress = nullptr;
    for (QProgressDialog* shown : window.findChildren<QProgressDialog*>()) {
        progress = shown->isVisible() ? shown : progress;
    }
    return progress;
}

// A file that takes the archive a while to deflate, in a folder of its own, since the files of the
// project folder itself (project_config.json among them) are added before those of any folder
// below it.
void write_large_file(const TestProject& project)
{
    QByteArray noise(24 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    project.write(QStringLiteral("extras/large.bin"), noise);
}

// Starts the archive (to the path `rec` answers) and waits until its progress dialog shows that
// large file being added; null (a failure noted) when the archive ended before.
QPointer<QProgressDialog> archive_until_large_file(const ManagedWindow& managed)
{
    managed.manager->on_archive_project();
    const QPointer<QProgressDialog> progress = visible_progress(*managed.window);
    EXPECT_NE(progress, nullptr);
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return !progress || progress->labelText().contains(QStringLiteral("large.bin")); }, 120000));
    EXPECT_NE(progress, nullptr) << "the archive ended before it could be stopped";
    return progress;
}

} // namespace

TEST_F(FileMenuActionsTest, SaveBackupAndExportsWriteTheirFilesAnnounceAndLog)
{
    ManagedWindow managed;
    QSignalSpy saved(managed.manager, &project::FileMenuManagerInterface::save_completed);
    DialogRecorder rec;

    managed.manager->on_save_project();
    ASSERT_EQ(saved.size(), 1);
    const QString snapshot = saved.front().front().toString();
    EXPECT_EQ(QFileInfo(snapshot).dir().absolutePath(), QFileInfo(project.file("data/saves")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(snapshot).fileName().startsWith("project_state_"));
    EXPECT_TRUE(QFileInfo(snapshot).fileName().endsWith(".zepra"));
    EXPECT_EQ(rec.last().title, QStringLiteral("Save Project"));
    EXPECT_EQ(rec.last().icon, QMessageBox::Information);

    managed.manager->on_backup_database();
    const QStringList backups = QDir(project.file("data/backup")).entryList({"shots-db-backup_*.db"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(QFile(project.file("data/backup/" + backups.front())).size(), QFile(project.db()).size());
    EXPECT_EQ(rec.last().title, QStringLiteral("Backup Database"));
    EXPECT_TRUE(project.log().contains(QStringLiteral("[INFO] Database backup created: ") +
                                       QDir::toNativeSeparators("data/backup/" + backups.front())));

    managed.manager->on_export_csv();
    EXPECT_EQ(rec.last().title, QStringLiteral("Export CSV"));
    EXPECT_TRUE(rec.last().text.contains(QStringLiteral("shots_")));
    EXPECT_TRUE(project.exists("data/csv/" + QDir(project.file("data/csv")).entryList({"shots_*.csv"}).value(0)));

    managed.manager->on_export_starred_takes();
    EXPECT_EQ(rec.last().title, QStringLiteral("Export Starred Takes (CSV)"));
    const QStringList starred = QDir(project.file("data/csv")).entryList({"starred_takes_*.csv"});
    ASSERT_EQ(starred.size(), 1);
    const QString log = project.log();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] CSV Export Operation Completed Successfully")));
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] Starred takes export completed: ") +
                             QDir::toNativeSeparators("data/csv/" + starred.front())));
}

// A backup copy that fails says why in the error box, keeps its console line and writes and logs
// nothing.
TEST_F(FileMenuActionsTest, FailedBackupCopyShowsItsReason)
{
    struct Case
    {
        const char* name;
        // Breaks the backup of the given project; returns a piece of the reason the box must show.
        std::function<QString(const TestProject&)> break_backup;
    };
    const std::vector<Case> cases{
        {"backup folder is a file",
         [](const TestProject& p) {
             EXPECT_TRUE(QDir(p.file("data/backup")).removeRecursively());
             p.write("data/backup", "not a folder");
             return QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(p.file("data/backup")));
         }},
        {"database missing",
         [](const TestProject& p) {
             EXPECT_TRUE(QFile::remove(p.db()));
             return QStringLiteral("No such file: '%1'").arg(QDir::toNativeSeparators(p.db()));
         }},
        // The copy itself fails: a folder stands where the backup file goes.
        {"backup file name taken by a folder",
         [](const TestProject& p) {
             const QString target =
                 p.file("data/backup/shots-db-backup_" + core::clock::local_stamp(core::clock::now()) + ".db");
             EXPECT_TRUE(QDir().mkpath(target));
             return target;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProject broken{1};
        config.name_project(broken.path());
        ManagedWindow managed;
        const QString reason = c.break_backup(broken);
        core::ConsoleCapture console;
        DialogRecorder rec;

        managed.manager->on_backup_database();

        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Backup Database Error"));
        EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
        EXPECT_TRUE(rec.last().text.contains(reason)) << rec.last().text.toStdString();
        const QStringList lines = console.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("Error creating database backup: ")) && line.contains(reason);
        }));
        EXPECT_TRUE(QDir(broken.file("data/backup")).entryList({"shots-db-backup_*.db"}, QDir::Files).isEmpty());
        EXPECT_FALSE(broken.log().contains(QStringLiteral("Database backup created")));
    }
}

// Nothing starred is its own message; a failure says what went wrong, never that nothing was found.
TEST_F(FileMenuActionsTest, StarredTakesExportTellsAnEmptyResultFromAFailure)
{
    ManagedWindow managed;
    project.exec(QStringLiteral("UPDATE takes SET starred = 0"));
    {
        DialogRecorder rec;
        managed.manager->on_export_starred_takes();
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Export Starred Takes"));
        EXPECT_TRUE(rec.last().text.contains(QStringLiteral("No starred takes were found to export")));
    }
    project.exec(QStringLiteral("DROP TABLE takes"));
    DialogRecorder rec;
    managed.manager->on_export_starred_takes();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, QStringLiteral("Export Starred Takes Error"));
    EXPECT_TRUE(rec.last().text.contains(QStringLiteral("Error during starred takes export: ")));
    EXPECT_TRUE(rec.last().text.contains(QStringLiteral("takes")));
    EXPECT_FALSE(rec.has_text(QStringLiteral("No starred takes were found")));
}

// Writes to a project that another instance holds are refused with the lock's text.
TEST_F(FileMenuActionsTest, AnotherHoldersLockRefusesEveryWritingAction)
{
    ManagedWindow managed;
    testing_support::lock_by_other_instance(project.path());
    QSignalSpy saved(managed.manager, &project::FileMenuManagerInterface::save_completed);
    DialogRecorder rec;
    managed.manager->on_save_project();
    managed.manager->on_backup_database();
    managed.manager->on_export_csv();
    managed.manager->on_export_starred_takes();
    const QStringList expected{"Save Project Error", "Backup Database Error", "Export CSV Error",
                               "Export Starred Takes Error"};
    ASSERT_EQ(rec.count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.requests()[i].title, expected[int(i)]);
        EXPECT_EQ(rec.requests()[i].icon, QMessageBox::Critical);
    }
    EXPECT_EQ(saved.size(), 0);
    EXPECT_TRUE(QDir(project.file("data/saves")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(project.file("data/backup")).entryList({"shots-db-backup_*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(project.file("data/csv")).entryList({"*.csv"}, QDir::Files).isEmpty());
}

// The archive is written off the GUI thread under its progress dialog; the chosen name gets its
// .zip ending and every project file is in it under the project's folder name.
TEST_F(FileMenuActionsTest, ArchiveWritesTheChosenZipAndConfirms)
{
    ManagedWindow managed;
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString chosen = QDir(out.path()).filePath(QStringLiteral("film_copy"));
    DialogRecorder rec;
    rec.answer_path(chosen);
    core::ConsoleCapture cap;
    managed.manager->on_archive_project();
    // The outcome comes with the worker's end, never from a nested wait.
    ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
    EXPECT_FALSE(managed.manager->archive_running());
    EXPECT_EQ(rec.requests()[0].kind, testing_support::DialogRequest::Kind::SaveFile);
    const QString root = QFileInfo(project.path()).fileName();
    EXPECT_EQ(rec.requests()[0].dir, root + "_archive_" + core::clock::local_stamp(core::clock::now()) + ".zip");
    EXPECT_EQ(rec.last().title, QStringLiteral("Archive Project"));
    const auto zip = project_test::read_zip(chosen + ".zip");
    ASSERT_TRUE(zip.count(root + "/data/shots.db"));
    EXPECT_EQ(zip.at(root + "/data/shots.db"), project.read("data/shots.db"));
    EXPECT_TRUE(zip.count(root + "/project_config.json"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Project archive created with proper structure: ") + chosen + ".zip"));
}

// Every end of an archive reaches the user: a whole archive (its media behind a link included) is
// confirmed, one with files left out names them in a warning instead of the confirmation, and a
// failure shows the error report with the earlier archive left whole.
TEST_F(FileMenuActionsTest, EveryArchiveOutcomeReachesTheUser)
{
    const QString success = QStringLiteral("The archive contains all project data and media files");
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString media = project.file(QStringLiteral("media"));
    ASSERT_TRUE(QDir().rename(media, disk.filePath(QStringLiteral("media"))));
    ASSERT_TRUE(QFile::link(disk.filePath(QStringLiteral("media")), media));
    const QString take = QStringLiteral("media/%1/base_01.png").arg(project.ids().at(0));
    project.write(take, "a take on the media disk");
    const QString root = QFileInfo(project.path()).fileName();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ManagedWindow managed;
    const auto archive = [&](const QString& chosen) {
        DialogRecorder rec;
        rec.answer_path(chosen);
        managed.manager->on_archive_project();
        EXPECT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        EXPECT_FALSE(managed.manager->archive_running());
        return rec.last();
    };

    const QString whole = QDir(out.path()).filePath(QStringLiteral("whole.zip"));
    testing_support::DialogRequest box = archive(whole);
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_TRUE(box.text.contains(success));
    EXPECT_EQ(project_test::read_zip(whole).at(root + QLatin1Char('/') + take), QByteArray("a take on the media disk"));

    const QString pipe = disk.filePath(QStringLiteral("media/%1/stream.png").arg(project.ids().at(0)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    box = archive(QDir(out.path()).filePath(QStringLiteral("partial.zip")));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QStringLiteral("Archive Project"));
    EXPECT_FALSE(box.text.contains(success));
    EXPECT_TRUE(box.text.contains(QStringLiteral("file ") +
                                  project.file(QStringLiteral("media/%1/stream.png").arg(project.ids().at(0))) +
                                  QStringLiteral(": not a regular file")))
        << box.text.toStdString();
    ASSERT_TRUE(QFile::remove(pipe));

    // Cancelled while a large file is compressed: the zip holds what was added, and the box says it
    // is not whole.
    write_large_file(project);
    const QString cancelled = QDir(out.path()).filePath(QStringLiteral("cancelled.zip"));
    {
        DialogRecorder rec;
        rec.answer_path(cancelled);
        // Once the large file is being added, the files before it are in: they are kept beside the
        // chosen name, and the file being added stays out.
        const QPointer<QProgressDialog> progress = archive_until_large_file(managed);
        ASSERT_NE(progress, nullptr);
        testing_support::push_button(*progress, QStringLiteral("Cancel"))->click();
        ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        const QString partial = QDir(out.path()).filePath(QStringLiteral("cancelled.partial.zip"));
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Archiving was cancelled.\n\n") + partial +
                                               QStringLiteral("\nholds ")))
            << rec.last().text.toStdString();
        EXPECT_TRUE(
            rec.last().text.endsWith(QStringLiteral("\n\n") + cancelled + QStringLiteral("\nwas not written.")));
        EXPECT_FALSE(QFile::exists(cancelled));
        EXPECT_FALSE(project_test::read_zip(partial).empty());
    }
    ASSERT_TRUE(QFile::remove(project.file(QStringLiteral("extras/large.bin"))));

    const QString unwritable = QDir(out.path()).filePath(QStringLiteral("no/such/folder/film.zip"));
    box = archive(unwritable);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Archive Project Error"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Error creating project archive: Cannot create the archive file ") +
                                  unwritable))
        << box.text.toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
}

// A file that another program cuts short while the archive reads it is named in the warning box
// with the others left out, as changed while it was archived, and is not in the zip; the box says
// the archive is not complete instead of confirming it.
TEST_F(FileMenuActionsTest, AFileChangedWhileItIsArchivedIsNamedInTheWarningBox)
{
    const QString take = project.file(QStringLiteral("media/%1/video_01.mp4").arg(project.ids().at(0)));
    {
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(3 << 20));
    }
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString chosen = QDir(out.path()).filePath(QStringLiteral("changed.zip"));
    ManagedWindow managed;
    DialogRecorder rec;
    rec.answer_path(chosen);
    {
        project_test::ChangeWhileRead changing(take, [](const QString& path) { QFile(path).resize(1024); });
        managed.manager->on_archive_project();
        ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        EXPECT_TRUE(changing.changed());
    }
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, QStringLiteral("Archive Project"));
    EXPECT_TRUE(rec.last().text.contains(QStringLiteral("The archive is not complete: these could not be archived "
                                                        "and are missing from it:\nfile ") +
                                         take + QStringLiteral(": the file changed while it was archived")))
        << rec.last().text.toStdString();
    const QString root = QFileInfo(project.path()).fileName();
    EXPECT_EQ(
        project_test::read_zip(chosen).count(root + QStringLiteral("/media/%1/video_01.mp4").arg(project.ids().at(0))),
        0u);
}

// Closing the progress dialog, through its window's close or with Escape, cancels the archive as
// its Cancel button does: the box tells so, and the chosen file is not written.
TEST_F(FileMenuActionsTest, ClosingTheArchivesProgressDialogCancelsIt)
{
    write_large_file(project);
    struct Case
    {
        const char* how;
        std::function<void(QProgressDialog&)> close;
    };
    const std::vector<Case> cases{
        {"its window closed", [](QProgressDialog& progress) { progress.close(); }},
        {"Escape", [](QProgressDialog& progress) { QTest::keyClick(&progress, Qt::Key_Escape); }},
    };
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ManagedWindow managed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QString chosen = QDir(out.path()).filePath(QStringLiteral("closed.zip"));
        DialogRecorder rec;
        rec.answer_path(chosen);
        const QPointer<QProgressDialog> progress = archive_until_large_file(managed);
        ASSERT_NE(progress, nullptr);
        c.close(*progress);
        ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        EXPECT_FALSE(managed.manager->archive_running());
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Archiving was cancelled.\n\n")))
            << rec.last().text.toStdString();
        EXPECT_FALSE(QFile::exists(chosen));
        QFile::remove(QDir(out.path()).filePath(QStringLiteral("closed.partial.zip")));
    }
}

// The project is listed on the worker under the busy progress dialog: back from the menu action
// nothing is counted yet, and Cancel stops the listing with nothing written. A project without
// files still gives its warning once it is listed.
TEST_F(FileMenuActionsTest, ArchiveListsTheProjectOffTheWindowUnderItsCancellableDialog)
{
    for (int n = 0; n < 3000; ++n) {
        project.write(QStringLiteral("media/many/%1.png").arg(n), "");
    }
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString chosen = QDir(out.path()).filePath(QStringLiteral("listed.zip"));
    {
        ManagedWindow managed;
        DialogRecorder rec;
        rec.answer_path(chosen);
        managed.manager->on_archive_project();
        QProgressDialog* progress = visible_progress(*managed.window);
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->maximum(), 0);
        EXPECT_EQ(progress->labelText(), QStringLiteral("Creating project archive..."));
        testing_support::push_button(*progress, QStringLiteral("Cancel"))->click();
        ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        EXPECT_EQ(rec.last().text, QStringLiteral("Archiving was cancelled.\n\nNo file was archived.\n\n") + chosen +
                                       QStringLiteral("\nwas not written."));
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid() && QDir(empty.path()).mkpath(QStringLiteral("media/12")));
    config.name_project(empty.path());
    ManagedWindow managed;
    DialogRecorder rec;
    rec.answer_path(chosen);
    managed.manager->on_archive_project();
    ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
    EXPECT_EQ(rec.last().title, QStringLiteral("Archive Warning"));
    EXPECT_EQ(rec.last().text, QStringLiteral("No files found to archive in the project directory."));
    EXPECT_EQ(visible_progress(*managed.window), nullptr);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// The migration tool runs by its absolute path with an argument list, off the GUI thread; its exit
// status and error output give the outcome box.
TEST_F(FileMenuActionsTest, MigrationOfferRunsTheToolBesideTheProgramAndReportsItsEnd)
{
    ManagedWindow managed;
    const QString tool = QDir(core::application_dir()).filePath(QString::fromLatin1(project::MIGRATION_TOOL));
    const QString arguments_file = QDir(core::application_dir()).filePath(QStringLiteral("migration_arguments.txt"));
    const auto write_tool = [&](const QByteArray& body) {
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments_file.toUtf8() + "'\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        core::reset_program_cache();
    };
    {
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        managed.manager->_offer_migration_tool(project.path());
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Run Migration Tool"));
        EXPECT_FALSE(managed.manager->migration_running());
    }
    struct Case
    {
        const char* name;
        QByteArray body;
        QString title;
        QString text;
    };
    const std::vector<Case> cases{
        {"success", "exit 0\n", "Migration Completed",
         "Migration completed successfully! Please try opening the project again."},
        {"failure", "echo 'schema 7 unknown' >&2\nexit 3\n", "Migration Failed",
         "Migration failed with error:\n\nschema 7 unknown\n\n\nPlease check the migration logs for details."},
        {"silent failure", "exit 1\n", "Migration Failed",
         "Migration failed with error:\n\n\n\nPlease check the migration logs for details."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_tool(c.body);
        QFile::remove(arguments_file);
        DialogRecorder rec;
        rec.answer_button(QMessageBox::Yes);
        managed.manager->_offer_migration_tool(project.path());
        ASSERT_TRUE(testing_support::wait_until([&] { return rec.count() == 2u; }, 120000));
        EXPECT_FALSE(managed.manager->migration_running());
        EXPECT_EQ(rec.last().title, c.title);
        EXPECT_EQ(rec.last().text, c.text);
        QFile arguments(arguments_file);
        ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
        EXPECT_EQ(arguments.readAll(), project.path().toUtf8() + "\n--run-migration\n");
    }
    QFile::remove(tool);
    core::reset_program_cache();
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    managed.manager->_offer_migration_tool(project.path());
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.last().title, QStringLiteral("Migration Error"));
}

// The migration tool is what the user asked for and waits on: it runs at the window's priority.
// The window's close ends it: once the close has returned, the tool's process is gone.
TEST_F(FileMenuActionsTest, TheMigrationToolRunsAtTheWindowsPriorityAndTheWindowsCloseEndsIt)
{
    ManagedWindow managed;
    const QDir beside(core::application_dir());
    const QString tool = beside.filePath(QString::fromLatin1(project::MIGRATION_TOOL));
    const QString facts = beside.filePath(QStringLiteral("migration_facts.txt"));
    QFile::remove(facts);
    {
        // Its process id and nice value (field 19 of its stat line), then a wait without end.
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray path = facts.toUtf8();
        file.write("#!/bin/sh\nread -r stat < /proc/$$/stat\nset -- $stat\necho \"$$ ${19}\" > '" + path +
                   ".part'\nmv '" + path + ".part' '" + path + "'\nexec sleep 600\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        core::reset_program_cache();
    }
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    managed.manager->_offer_migration_tool(project.path());
    ASSERT_TRUE(testing_support::wait_until([&] { return QFile::exists(facts); }, 60000));
    QFile read(facts);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = read.readAll().trimmed().split(' ');
    ASSERT_EQ(fields.size(), 2);
    const pid_t tool_pid = pid_t(fields[0].toLongLong());
    EXPECT_EQ(fields[1].toInt(), core::thread_nice(QCoreApplication::applicationPid()));
    EXPECT_TRUE(managed.manager->migration_running());

    managed.window->close();
    EXPECT_FALSE(managed.manager->migration_running());
    errno = 0;
    EXPECT_EQ(::kill(tool_pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the tool still runs after the close";
    EXPECT_EQ(rec.count(), 1u) << "no outcome box after the close";
    QFile::remove(tool);
    QFile::remove(facts);
    core::reset_program_cache();
}
