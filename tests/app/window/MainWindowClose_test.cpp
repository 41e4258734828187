/*
 * Checks what closing the main window does, and in which order: open viewers, editors and page
 * work end first, then the lock renewal stops, the lock's owner is checked, the mapping is
 * synchronised and the lock is removed. Most tests build a FakeWorld, whose services note their
 * names in world.calls, swap single registry entries for real ones where needed, make the window
 * from that registry and compare the list after the close. Registry entries must be replaced
 * before make_window. Viewer settings live outside the world, so the tests that store them clear
 * them again.
 */
#include "tests/app/window/window_fixture.h"

#include "app/window/window_components.h"

#include "app/startup/startup_state.h"
#include "app/startup/termination_signals.h"
#include "cleanup/page/ZeroedOutTakesPage.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/base/process_end.h"
#include "core/config/app_config.h"
#include "core/lock/project_lock_manager.h"
#include "project/file_menu/FileMenuManager.h"

#include "shots/details/ShotDetailsDialog.h"
#include "shots/page/ShotsManagementPage.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/media_files.h"
#include "tests/support/program_search.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"
#include "viewers/image/FloatingImageViewer.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/video_file_info.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace window_test;

namespace
{

// Runs the event loop until it ends by itself, giving its exit code, or until `limit_ms` pass
// (a failure; 1).
int exec_until_the_event_loop_ends(int limit_ms)
{
    // The timer lives on the stack and dies with this function, so a loop that ends in time leaves
    // no timeout behind to hit a later one.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the event loop kept running after the main window closed";
        QApplication::exit(1);
    });
    guard.start(limit_ms);
    return QApplication::exec();
}

} // namespace

TEST(MainWindowClose, SynchronisesTheMappingThenReleasesTheOwnLockAndCloses)
{
    struct Case
    {
        const char* name;
        bool sync_result;
        bool sync_throws;
        QString expected;
    };
    // The three outcomes of the synchronisation differ only in the console line. In the third the
    // exception decides, although sync_result is true, and the lock is still removed.
    const std::vector<Case> cases{
        {"synced", true, false, "✅ shot_name_mapping.json synchronized with database successfully"},
        {"sync false", false, false, "⚠️ shot_name_mapping.json synchronization failed, but continuing with exit"},
        {"sync error", true, true, "Error during application cleanup: database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        world.sync_result = c.sync_result;
        world.sync_throws = c.sync_throws;
        auto window = world.make_window();
        window->show();
        // Drops the calls made while the window was built and shown, so that the list compared
        // below holds those of the close alone.
        world.calls.clear();
        core::ConsoleCapture cap;
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        // Comparing the whole list pins the order: ownership is settled before the mapping is
        // touched, and the lock goes last, so the mapping is written while the project is still
        // held.
        EXPECT_EQ(world.calls, (QStringList{"stop_renewal", "lock_is_own", "sync", "remove_lock"}));
        EXPECT_TRUE(cap.contains(QStringLiteral("Synchronizing shot_name_mapping.json with database...")));
        EXPECT_TRUE(cap.contains(c.expected));
        EXPECT_TRUE(cap.contains(QStringLiteral("Project lock file removed on exit: ") + world.project.path()));
    }
}

TEST(MainWindowClose, LeavesAnotherOwnersLockAndMappingAloneWithAWarning)
{
    FakeWorld world;
    // The one difference from the ordinary close: the ownership check now answers no, which must
    // rule out both the synchronisation and the removal.
    world.lock_own = false;
    auto window = world.make_window();
    world.calls.clear();
    core::ConsoleCapture cap;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(world.calls.contains(QStringLiteral("remove_lock")));
    // The mapping belongs to whoever holds the project now: it is not written either.
    EXPECT_FALSE(world.calls.contains(QStringLiteral("sync")));
    EXPECT_TRUE(cap.contains(QStringLiteral("⚠️ shot_name_mapping.json not synchronized: the project is held by "
                                            "another owner (held by someone@elsewhere)")));
    EXPECT_TRUE(
        cap.contains(QStringLiteral("Warning: Project lock file is held by another owner and was left in place: ")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Project lock file removed on exit")));
}

TEST(MainWindowClose, AFailedLockReleaseNeverStopsTheClose)
{
    FakeWorld world;
    app::Components& services = world.registry;
    // This replaces the service that notes remove_lock, so the test goes by the console line,
    // which carries the exception's text, and by the window being closed.
    services.remove_lock_file = [](const QString&) -> bool { throw std::runtime_error("permission denied"); };
    auto window = world.make_window(services);
    window->show();
    core::ConsoleCapture cap;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not remove project lock file on exit: permission denied")));
}

// The services of the running program: the real mapping, lock check and lock removal.
TEST(MainWindowClose, WithTheProgramsServicesRemovesItsOwnLockButNotAForeignOne)
{
    FakeWorld world;
    // The program's services go into a record of their own, and just three of them are copied
    // over. Everything else the window uses stays with the fake world.
    app::Components real;
    app::register_window_components(real);
    app::Components& services = world.registry;
    services.sync_mapping_with_database = real.sync_mapping_with_database;
    services.lock_is_own = real.lock_is_own;
    services.remove_lock_file = real.remove_lock_file;
    const QString lock = world.project.file(QStringLiteral(".zepra_lock"));

    {
        core::ProjectLockManager manager;
        // The lock is created by this same process, which is what makes the real check see it as
        // its own.
        ASSERT_TRUE(manager.create_lock_file(world.project.path()));
        ASSERT_TRUE(QFile::exists(lock));
        auto window = world.make_window(services);
        core::ConsoleCapture cap;
        window->close();
        EXPECT_FALSE(QFile::exists(lock));
        // The project has no database here. The real synchronisation says so and still counts as a
        // success, so both lines are expected.
        EXPECT_TRUE(cap.contains(QStringLiteral("Database does not exist, cannot sync mapping")));
        EXPECT_TRUE(cap.contains(QStringLiteral("✅ shot_name_mapping.json synchronized with database successfully")));
        EXPECT_TRUE(cap.contains(QStringLiteral("Project lock file removed on exit: ") + world.project.path()));
    }
    {
        // Starts from valid lock data for this project and changes just the process and the
        // holder, so the refusal can only come from the ownership check and not from an unreadable
        // lock or a different path.
        core::Json foreign =
            core::ProjectLockManager().build_lock_data(world.project.path(), QStringLiteral("someone"));
        foreign["process_id"] = 999999;
        foreign["locked_by"] = "someone@another-host";
        ASSERT_TRUE(core::write_json_file(lock, foreign, 2));
        auto window = world.make_window(services);
        core::ConsoleCapture cap;
        window->close();
        EXPECT_TRUE(QFile::exists(lock));
        EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Project lock file is held by another owner")));
    }
}

// A switch announced by the File menu changes the window's project, but the close still concerns
// the project the window started with: its mapping and its lock. The lock written for the next
// start on the project switched to stays.
TEST(MainWindowClose, AfterAProjectChangeClosesTheProjectItStartedWith)
{
    FakeWorld world;
    app::Components real;
    app::register_window_components(real);
    app::Components& services = world.registry;
    QStringList synced;
    // Notes the project and then runs the real synchronisation. Both captured objects are declared
    // before the window, so they outlive it.
    services.sync_mapping_with_database = [&synced, &real](const QString& project) {
        synced << project;
        return real.sync_mapping_with_database(project);
    };
    services.lock_is_own = real.lock_is_own;
    services.remove_lock_file = real.remove_lock_file;

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    core::ProjectLockManager manager;
    // Both projects hold a lock of this process. Ownership alone therefore cannot tell them apart,
    // and the window has to remember which project it started with.
    ASSERT_TRUE(manager.create_lock_file(world.project.path()));
    ASSERT_TRUE(manager.create_lock_file(other.path()));

    auto window = world.make_window(services);
    window->on_project_changed(other.path());
    // Makes sure the switch took effect; without it the checks below would also pass for a window
    // that had ignored the change.
    ASSERT_EQ(peek(*window).project_path(), other.path());
    core::ConsoleCapture cap;
    window->close();
    // Exactly one entry: the project switched to is not synchronised, neither in addition nor
    // instead.
    EXPECT_EQ(synced, QStringList{world.project.path()});
    EXPECT_FALSE(QFile::exists(world.project.file(QStringLiteral(".zepra_lock"))));
    EXPECT_TRUE(QFile::exists(QDir(other.path()).filePath(QStringLiteral(".zepra_lock"))));
    EXPECT_TRUE(cap.contains(QStringLiteral("Project lock file removed on exit: ") + world.project.path()));
}

// A shot editor left open is closed (as its Cancel does) before the mapping is synchronised and
// the lock released, and the event loop ends with the main window.
TEST(MainWindowClose, ClosesAnOpenShotEditorFirstAndEndsTheEventLoop)
{
    FakeWorld world;
    testing_support::make_project(world.project, {{QStringLiteral("a"), QStringLiteral("Intro")}});
    // The real page is needed, since the shot editor belongs to it. The factory is replaced before
    // make_window, which builds the tabs from the registry.
    world.registry.create_shots_management_page = [](const QString& project, const QString& section,
                                                     const std::function<void()>& refresh,
                                                     QWidget* parent) -> QWidget* {
        return shots::create_shots_management_page(project, section, refresh, {}, parent);
    };
    auto window = world.make_window();
    window->show();
    auto* page = qobject_cast<shots::ShotsManagementPage*>(peek(*window).tabs()->widget(0));
    ASSERT_NE(page, nullptr);
    // The details are shown for the selected shot, so the row of the one shot in the project is
    // selected first.
    page->shots_table()->selectionModel()->select(page->shots_table()->model()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page->display_shot_details();
    const QList<shots::ShotDetailsDialog*> open = shots::ShotDetailsDialog::open_modals(page);
    ASSERT_EQ(open.size(), 1);
    // Closing may delete the editor. The guarded pointer turns null in that case, and the last
    // check accepts either a deleted or a hidden editor.
    const QPointer<shots::ShotDetailsDialog> editor = open.front();
    ASSERT_TRUE(editor->isVisible());
    // Writes the editor's end into the same list as the services, which makes the order between
    // them comparable. Result 0 is QDialog::Rejected, the result of a cancelled dialog.
    QObject::connect(editor, &QDialog::finished, window.get(),
                     [&world](int result) { world.calls << QStringLiteral("editor finished %1").arg(result); });
    world.calls.clear();

    // The close waits for the first turn of the event loop. Called directly, it would be over
    // before exec() started, and there would be no running loop for it to end.
    QTimer::singleShot(0, window.get(), [&window] { window->close(); });
    EXPECT_EQ(exec_until_the_event_loop_ends(5000), 0);
    EXPECT_EQ(world.calls, (QStringList{"editor finished 0", "stop_renewal", "lock_is_own", "sync", "remove_lock"}));
    EXPECT_TRUE(!editor || !editor->isVisible());
}

// The floating image viewer closes through its own close handling, so that it stores its settings,
// before the mapping is synchronised and the lock released.
TEST(MainWindowClose, ClosesTheFloatingImageViewerFirstSoItsSettingsAreStored)
{
    // Starts without a config file, so the image_viewer_settings key found at the end must have
    // been written during this test.
    QFile::remove(core::app_config_path());
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    testing_support::write_png(world.project.file(QStringLiteral("media/other/logo.png")));
    ASSERT_TRUE(viewers::FloatingImageViewer::view_image(world.project.file(QStringLiteral("media/other/logo.png")),
                                                         world.project.path()));
    // Connected after view_image, because that call opens the viewer whose instance is used here.
    QObject::connect(viewers::FloatingImageViewer::get_instance(), &viewers::FloatingImageViewer::viewer_closed,
                     window.get(), [&world] { world.calls << QStringLiteral("viewer closed"); });
    world.calls.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(world.calls, (QStringList{"viewer closed", "stop_renewal", "lock_is_own", "sync", "remove_lock"}));
    EXPECT_FALSE(viewers::FloatingImageViewer::is_open());
    EXPECT_TRUE(core::read_json_file(core::app_config_path()).value.contains("image_viewer_settings"));
    QFile::remove(core::app_config_path());
    // The settings also went into the viewer's own store. It is emptied so that later tests do not
    // start from them.
    viewers::IMAGE_VIEWER_STORE.open()->clear();
}

// The floating 3D viewer likewise closes first: its assets_page_viewer section is written, and its
// temporary page file removed, while this process still holds the project.
TEST(MainWindowClose, ClosesTheFloatingModelViewerFirstSoItsSettingsAreStored)
{
    // As with the image viewer, the file is removed first so that the section found later comes
    // from this test.
    QFile::remove(core::app_config_path());
    FakeWorld world;
    auto window = world.make_window();
    window->show();
    // The viewer is opened without a model: the close has to store its settings even when nothing
    // was loaded.
    viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance(world.project.path());
    ASSERT_NE(viewer, nullptr);
    QObject::connect(viewer, &viewers::Floating3DViewer::viewer_closed, window.get(),
                     [&world] { world.calls << QStringLiteral("viewer closed"); });
    world.calls.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(world.calls, (QStringList{"viewer closed", "stop_renewal", "lock_is_own", "sync", "remove_lock"}));
    EXPECT_FALSE(viewers::Floating3DViewer::is_open());
    EXPECT_TRUE(core::read_json_file(core::app_config_path()).value.contains("assets_page_viewer"));
    QFile::remove(core::app_config_path());
    viewers::MODEL_VIEWER_STORE.open()->clear();
}

// The floating video player closes first too: its volume and geometry are stored, and the ffprobe
// run still probing its video is killed, while this process still holds the project.
TEST(MainWindowClose, ClosesTheFloatingVideoPlayerFirstAndEndsItsProbes)
{
    // Stands in for ffprobe with a script that answers -version at once and otherwise notes its
    // process id and sleeps for 30 seconds. The exec keeps the process id, so the number in the
    // file is that of the sleeping process itself.
    QTemporaryDir tools;
    const QString pid_file = tools.filePath(QStringLiteral("probe.pid"));
    {
        QFile script(tools.filePath(QStringLiteral("ffprobe")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = -version ]; then echo ffprobe; exit 0; fi\n"
                                    "echo $$ > '%1'\nexec /bin/sleep 30\n")
                         .arg(pid_file)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    FakeWorld world;
    const QString video = world.project.file(QStringLiteral("media/other/clip.mp4"));
    world.project.mkdir(QStringLiteral("media/other"));
    ASSERT_TRUE(testing_support::make_test_video(video));
    // The search path and the emptied list of extra directories have to be set before the player
    // looks for ffprobe, so that it finds the script and not an installed program.
    const testing_support::ProgramSearchPath search(tools.path());
    viewers::player::set_ffprobe_extra_dirs(QStringList());
    auto window = world.make_window();
    window->show();
    ASSERT_TRUE(viewers::FloatingVideoPlayer::play_video(video, world.project.path()));
    viewers::FloatingVideoPlayer* player = viewers::FloatingVideoPlayer::get_instance();
    // A volume the test sets itself, so that reading 35 from the store after the close shows that
    // the player saved its state.
    player->volume_slider()->setValue(35);
    QObject::connect(player, &viewers::FloatingVideoPlayer::player_closed, window.get(),
                     [&world] { world.calls << QStringLiteral("player closed"); });
    // Waits for content and not just for the file, which the shell creates before it writes the
    // number. An empty file would read as process 0, and kill(0, 0) asks about the test's own
    // process group, which exists.
    ASSERT_TRUE(testing_support::wait_until([&pid_file] { return QFile(pid_file).size() > 0; }));
    QFile pid_text(pid_file);
    ASSERT_TRUE(pid_text.open(QIODevice::ReadOnly));
    const pid_t probe = static_cast<pid_t>(pid_text.readAll().trimmed().toLongLong());
    world.calls.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(world.calls, (QStringList{"player closed", "stop_renewal", "lock_is_own", "sync", "remove_lock"}));
    EXPECT_FALSE(viewers::FloatingVideoPlayer::is_open());
    EXPECT_EQ(viewers::VIDEO_PLAYER_VOLUME.read(*viewers::VIDEO_PLAYER_STORE.open()), 35);
    // Signal 0 is not delivered; kill just reports whether the process exists. A killed child
    // still counts as existing until its parent has collected it, hence the wait. Its 5 seconds
    // are well short of the 30 the script sleeps, so the probe cannot have ended by itself.
    EXPECT_TRUE(testing_support::wait_until([probe] { return ::kill(probe, 0) != 0; }, 5000));
    viewers::player::set_ffprobe_extra_dirs(std::nullopt);
    viewers::VIDEO_PLAYER_STORE.open()->clear();
}

// The Unused page's confirmation window closes with the main window, and a removal it started
// ends before the lock is released: nothing reaches the project afterwards.
TEST(MainWindowClose, ClosesTheCleanUpConfirmationAndEndsItsRemovalBeforeTheRelease)
{
    FakeWorld world;
    const std::vector<qint64> ids =
        testing_support::make_project(world.project, {{QStringLiteral("a"), QStringLiteral("Intro")}});
    const QString base_02 = QStringLiteral("media/%1/base_02.png").arg(ids.at(0));
    testing_support::write_png(world.project.file(QStringLiteral("media/%1/base_01.png").arg(ids.at(0))));
    // An empty file with a row in takes, beside a real image without one: this gives the analysis
    // something to offer for removal.
    world.project.write(base_02, QByteArray());
    testing_support::exec_sql(world.project,
                              QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, "
                                             "starred) VALUES ('b2', %1, 'base_image', '%2', 0)")
                                  .arg(ids.at(0))
                                  .arg(base_02));
    world.registry.create_unused_takes_page = [](const QString& project) -> QWidget* {
        return cleanup::create_unused_takes_page(project);
    };
    auto window = world.make_window();
    window->show();
    auto* page = qobject_cast<cleanup::ZeroedOutTakesPage*>(
        peek(*window).tabs()->widget(tab_index(*window, QStringLiteral("Unused"))));
    ASSERT_NE(page, nullptr);
    page->run_zeroed_out_analysis();
    // The analysis does not hand back its result directly, so the test runs the event loop until
    // the confirmation window is there.
    ASSERT_TRUE(testing_support::wait_until([page] { return page->confirmation_dialog() != nullptr; }));
    const QPointer<QDialog> dialog = page->confirmation_dialog();
    ASSERT_TRUE(dialog->isVisible());
    testing_support::DialogRecorder rec;
    // The answer is set before accept(), so that it is ready when the removal asks for
    // confirmation.
    rec.answer_button(QMessageBox::Yes);
    dialog->accept();
    world.calls.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(world.calls, (QStringList{"stop_renewal", "lock_is_own", "sync", "remove_lock"}));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    // Whether the removal got as far as this file before the close is a matter of timing, and both
    // outcomes are allowed. What counts is that nothing changes in the 200 ms after the lock was
    // released.
    const bool gone_at_close = !world.project.exists(base_02);
    QTest::qWait(200);
    EXPECT_EQ(!world.project.exists(base_02), gone_at_close);
}

// The Images and Videos galleries stop their metadata loaders, which save their caches, before the
// lock is released, also when their tabs were never shown: nothing of them reaches the project
// once the lock is gone, not even when the window is deleted.
TEST(MainWindowClose, GalleriesNeverShownStopAndSaveTheirCachesBeforeTheRelease)
{
    FakeWorld world;
    const std::vector<qint64> ids =
        testing_support::make_project(world.project, {{QStringLiteral("a"), QStringLiteral("Intro")}});
    testing_support::write_png(world.project.file(QStringLiteral("media/%1/base_01.png").arg(ids.at(0))));
    app::Components real;
    app::register_window_components(real);
    // Only the two gallery pages are real, so any cache file found later was written by them.
    world.registry.create_image_storyboard_page = real.create_image_storyboard_page;
    world.registry.create_video_storyboard_page = real.create_video_storyboard_page;
    const QStringList caches{world.project.file(QStringLiteral("data/metadata_cache.json")),
                             world.project.file(QStringLiteral("data/failed_metadata_cache.json"))};
    QStringList at_release;
    // Looks at the disk at the very moment of the release. A check after close() could not tell a
    // cache saved before the release from one saved just after it.
    world.registry.remove_lock_file = [&world, &caches, &at_release](const QString&) {
        world.calls << QStringLiteral("remove_lock");
        for (const QString& cache : caches) {
            if (QFile::exists(cache)) {
                at_release << QFileInfo(cache).fileName();
            }
        }
        return true;
    };
    auto window = world.make_window();
    window->show();
    // The premise of the test: the window opens on Shots, and neither gallery tab has been
    // selected.
    ASSERT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Shots"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(at_release,
              (QStringList{QStringLiteral("metadata_cache.json"), QStringLiteral("failed_metadata_cache.json")}));
    // With the files gone, any later write would bring them back. Deleting the window and running
    // the event loop for 100 ms gives late savers the chance to show themselves.
    for (const QString& cache : caches) {
        QFile::remove(cache);
    }
    window.reset();
    QTest::qWait(100);
    for (const QString& cache : caches) {
        EXPECT_FALSE(QFile::exists(cache)) << cache.toStdString() << " was written after the lock was released";
    }
}

// A termination signal while the archive's progress dialog shows a large file (it closes the
// dialog first, then the window): the archive is dropped within a piece of that file and told
// before the lock is released, the earlier archive at the chosen path stays, and the event loop
// ends about as soon as the same termination's with no archive.
TEST(MainWindowClose, ATerminationDuringAnArchiveDropsItBeforeTheReleaseAndEndsTheEventLoop)
{
    FakeWorld world;
    world.project.write(QStringLiteral("media/12/base_01.png"), QByteArray(4000, 'p'));
    // The project's own files come first: the large one is written while the dialog shows.
    testing_support::write_noise_file(world.project.file(QStringLiteral("take.mp4")), qint64(192) << 20);
    // The config names the test project as project_path for both runs below and is removed once
    // they are done.
    QFile config(core::app_config_path());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QByteArray::fromStdString(
        core::dump_json(core::Json{{"project_path", core::to_std(world.project.path())}}, 4)));
    config.close();
    // The real File menu manager, because the archive and its progress dialog are its work.
    world.registry.FileMenuManager = [](QMainWindow* parent) { return new project::FileMenuManager(parent); };
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString target = QDir(out.path()).filePath(QStringLiteral("film.zip"));
    // An archive already at the chosen path. Its content is compared at the end to show that a
    // dropped archive does not replace it.
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier archive");
    earlier.close();

    // Closes the window by a termination signal once `ready` holds, and times the event loop's end.
    const auto terminate = [&world](const std::function<bool(app::ZEPRAMainWindow&)>& ready) -> qint64 {
        auto window = world.make_window();
        window->show();
        EXPECT_TRUE(testing_support::wait_until([&] { return ready(*window); }, 60000));
        world.calls.clear();
        // Console lines and service calls go into one list, so the position of the cancel message
        // can be compared with that of remove_lock.
        const core::ConsoleSink previous = core::set_console_sink(
            [&world](const QString& line) { world.calls << QStringLiteral("console: ") + line; });
        QElapsedTimer clock;
        // The clock starts inside the running loop, right before the request, so building the
        // window and waiting for the archive do not count.
        QTimer::singleShot(0, window.get(), [&clock] {
            clock.start();
            app::request_termination(SIGTERM);
        });
        EXPECT_EQ(exec_until_the_event_loop_ends(60000), 0);
        const qint64 ms = clock.elapsed();
        core::set_console_sink(previous);
        // The request and the process end are remembered beyond the window. Unless both are reset,
        // the second run would begin in a process that is already ending.
        app::reset_termination_request();
        core::reset_process_end(); // the next window of the test starts as the program does
        return ms;
    };
    // Measures a termination with no archive first. The limit for the second run is set against
    // this time and so adapts to the speed of the machine.
    const qint64 floor = terminate([](app::ZEPRAMainWindow&) { return true; });
    testing_support::DialogRecorder rec;
    rec.answer_path(target);
    // wait_until calls this again and again. The first call starts the archive, and
    // archive_running() keeps later calls from starting another.
    const qint64 ms = terminate([](app::ZEPRAMainWindow& window) {
        if (auto* manager = qobject_cast<project::FileMenuManager*>(peek(window).file_menu_manager());
            manager && !manager->archive_running()) {
            manager->on_archive_project();
        }
        // Looks for the label with the large file's name: a dialog that is still at another file
        // would be too early for this test.
        for (const QProgressDialog* dialog : window.findChildren<QProgressDialog*>()) {
            if (dialog->isVisible() && dialog->labelText().startsWith(QStringLiteral("Archiving: take.mp4"))) {
                return true;
            }
        }
        return false;
    });
    QFile::remove(core::app_config_path());
    // One second more than the plain termination is allowed: with a floor of 300 ms the run must
    // stay below 1300 ms. Finishing the whole file before stopping is meant to exceed that.
    EXPECT_LT(ms, floor + 1000) << ms << " ms against " << floor << " ms with no archive";
    const qsizetype dropped =
        world.calls.indexOf(QStringLiteral("console: Project archive cancelled, nothing written to: ") + target);
    const qsizetype released = world.calls.indexOf(QStringLiteral("remove_lock"));
    // indexOf gives -1 for a line that is absent, which would pass the comparison below as being
    // earlier than the release, so it is ruled out first.
    EXPECT_GE(dropped, 0) << world.calls.join('\n').toStdString();
    EXPECT_LT(dropped, released) << world.calls.join('\n').toStdString();
    // The shortened word matches both "Archive" and "archive". From the release on, no line may
    // speak of the archive any more.
    EXPECT_EQ(world.calls.mid(released).filter(QStringLiteral("rchive")), QStringList());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier archive"));
    // Hidden files are listed too, so a partly written temporary archive left in the folder would
    // show up here.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("film.zip")});
}
