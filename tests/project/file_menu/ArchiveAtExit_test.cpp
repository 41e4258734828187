// The archive from the File menu runs at the window's priority, and ending the program while it is
// written (File > Exit, the window's close, a termination signal) never waits for a whole file:
// the archive reads at most the piece each of its threads is at, the event loop ends, the earlier
// archive at the chosen path stays, and the archive is over and told before the window's close
// releases the project.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/console.h"
#include "core/base/process_end.h"
#include "core/base/thread_priority.h"
#include "project/exports/archive_files.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/project/file_menu/file_menu_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMutex>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <utility>

#include <unistd.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

constexpr qint64 LARGE_FILE_BYTES = qint64(192) << 20;
// The pieces (of a MiB, project::exports::CHUNK_BYTES) that may still be read once the end is asked
// for: each thread that reads for the archive (the writer and at most four compressing threads)
// ends the piece it reads and at most one that it began as the stop was being set. The large file
// alone is 192 pieces: a count, not a time, so that a busy machine cannot break it.
constexpr int MOST_PIECES_AFTER_THE_END = 10;
constexpr int EVENT_LOOP_LIMIT_MS = 60000;
const QString LOCK_RELEASED = QStringLiteral("window closed: project lock released");

// Stands for the main window: its close is where the program releases the project's lock.
class ClosingWindow final : public QMainWindow
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        core::console(LOCK_RELEASED);
        QMainWindow::closeEvent(event);
    }
};

enum class Ending {
    Exit,        // File > Exit > Yes
    WindowClose, // the window closed (as a logout or the window's own close does)
    Termination, // a termination signal: the program's end begins, the modal dialog closes, then the window
};

// How the program ended: the event loop's exit code (-1: it did not end by itself), the time from
// the request to its end, and the console.
struct Ended
{
    int exit_code = -1;
    qint64 ms = 0;
    int pieces_after_the_end = 0; // pieces of files read for the archive after the end was asked for
    QStringList console;
};

// Notes the window's close as it begins, before the File menu manager's own filter (installed
// earlier, so called later) stops the archive.
class CloseSeen final : public QObject
{
public:
    explicit CloseSeen(std::atomic_bool& seen) : m_seen(seen) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            m_seen = true;
        }
        return false;
    }

private:
    std::atomic_bool& m_seen;
};

QProgressDialog* visible_progress(const QWidget& window)
{
    for (QProgressDialog* dialog : window.findChildren<QProgressDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Opens a window with its File menu manager on the configured project, starts an archive to
// `target` when `ready` is given and waits until `ready(window)` holds, then ends the program as
// `ending` says and runs the event loop until it ends (or the limit passes).
Ended end_program(Ending ending, const QString& target,
                  const std::function<bool(const QWidget&, const project::FileMenuManager&)>& ready)
{
    Ended ended;
    core::ConsoleCapture console;
    ClosingWindow window;
    auto* manager = new project::FileMenuManager(&window);
    std::atomic_bool ending_asked{false};
    std::atomic_int pieces_after_the_end{0};
    CloseSeen close_seen(ending_asked);
    window.installEventFilter(&close_seen);
    project::exports::set_piece_read_hook_for_testing([&](const QString&) {
        if (ending_asked) {
            ++pieces_after_the_end;
        }
    });
    window.show();
    DialogRecorder rec;
    if (ready) {
        rec.answer_path(target);
        manager->on_archive_project();
        EXPECT_TRUE(testing_support::wait_until([&] { return ready(window, *manager); }, EVENT_LOOP_LIMIT_MS));
    }
    rec.answer_button(QMessageBox::Yes);
    QElapsedTimer clock;
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        if (ending == Ending::Exit) {
            manager->on_exit();
            return;
        }
        if (ending == Ending::Termination) {
            ending_asked = true;
            core::begin_process_end();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        }
        window.close();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(-1); });
    limit.start(EVENT_LOOP_LIMIT_MS);
    ended.exit_code = QApplication::exec();
    ended.ms = clock.elapsed();
    limit.stop();
    ended.console = console.lines();
    project::exports::set_piece_read_hook_for_testing({});
    ended.pieces_after_the_end = pieces_after_the_end;
    core::reset_process_end(); // for the next program of the same test
    return ended;
}

} // namespace

TEST(ArchiveAtExit, TheProgramEndsAtOnceAndTheArchiveIsDroppedBeforeTheLockGoes)
{
    struct Case
    {
        const char* name;
        Ending ending;
        bool large_file_last; // else first, with the others after it
        std::function<bool(const QWidget&, const project::FileMenuManager&)> ready;
    };
    const std::vector<Case> cases{
        {"File > Exit > Yes, the progress dialog closed by itself, the large file written last", Ending::Exit, true,
         [](const QWidget& window, const project::FileMenuManager& manager) {
             return manager.archive_running() && !visible_progress(window);
         }},
        {"the window closed while the progress dialog shows the large file", Ending::WindowClose, false,
         [](const QWidget& window, const project::FileMenuManager&) {
             const QProgressDialog* dialog = visible_progress(window);
             return dialog && dialog->labelText().startsWith(QStringLiteral("Archiving: take.mp4"));
         }},
        {"a termination signal while the progress dialog shows the large file", Ending::Termination, false,
         [](const QWidget& window, const project::FileMenuManager&) {
             const QProgressDialog* dialog = visible_progress(window);
             return dialog && dialog->labelText().startsWith(QStringLiteral("Archiving: take.mp4"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The project's own files come first, its folders' after them: one folder, one below it.
        TempProject project;
        project.write(QStringLiteral("media/12/base_01.png"), QByteArray(4000, 'p'));
        project.write(QStringLiteral("media/12/base_02.png"), QByteArray(4000, 'q'));
        testing_support::write_noise_file(c.large_file_last ? project.file(QStringLiteral("media/12/takes/take.mp4"))
                                                            : project.file(QStringLiteral("take.mp4")),
                                          LARGE_FILE_BYTES);
        if (c.large_file_last) {
            project.write(QStringLiteral("project_config.json"), "{}");
        }
        file_menu_test::AppConfig config;
        config.name_project(project.path());
        TempProject out;
        const QString target = out.file(QStringLiteral("film.zip"));
        out.write(QStringLiteral("film.zip"), "the earlier archive");

        const Ended floor = end_program(c.ending, target, {});
        ASSERT_EQ(floor.exit_code, 0);
        const Ended ended = end_program(c.ending, target, c.ready);
        EXPECT_EQ(ended.exit_code, 0) << "the event loop did not end after the window closed";
        EXPECT_LE(ended.pieces_after_the_end, MOST_PIECES_AFTER_THE_END)
            << "the end took " << ended.ms << " ms against " << floor.ms << " ms with no archive";
        EXPECT_EQ(out.read(QStringLiteral("film.zip")), QByteArray("the earlier archive"));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("film.zip")});

        const qsizetype dropped =
            ended.console.indexOf(QStringLiteral("Project archive cancelled, nothing written to: ") + target);
        const qsizetype released = ended.console.indexOf(LOCK_RELEASED);
        EXPECT_GE(dropped, 0) << ended.console.join('\n').toStdString();
        EXPECT_LT(dropped, released) << ended.console.join('\n').toStdString();
        EXPECT_EQ(ended.console.mid(released + 1).filter(QStringLiteral("rchive")), QStringList())
            << "told after the lock was released";
    }
}

// The user waits for the archive: the listing, the writer that streams a large file and the
// threads that deflate the small ones ahead of it all read at the GUI thread's priority, never ten
// nice steps below it, where a busy machine would hold the archive and every stop of it back.
TEST(ArchivePriority, EveryThreadThatReadsForTheArchiveRunsAtTheWindowsPriority)
{
    const int gui = testing_support::main_thread_nice();
    if (core::background_nice() == gui) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    TempProject project;
    for (int n = 0; n < 40; ++n) {
        project.write(QStringLiteral("media/12/take_%1.png").arg(n), QByteArray(5000 + n, 'p'));
    }
    testing_support::write_noise_file(project.file(QStringLiteral("media/12/video_01.mp4")), 17 << 20);
    file_menu_test::AppConfig config;
    config.name_project(project.path());
    TempProject out;
    QMutex mutex;
    std::set<std::pair<qint64, int>> readers; // thread id and its nice value, for every piece read
    project::exports::set_piece_read_hook_for_testing([&](const QString&) {
        const qint64 thread = ::gettid();
        const int nice = testing_support::thread_nice_in_proc(thread).value_or(-1);
        QMutexLocker lock(&mutex);
        readers.insert({thread, nice});
    });
    {
        file_menu_test::ManagedWindow window;
        DialogRecorder rec;
        rec.answer_path(out.file(QStringLiteral("film.zip")));
        window.manager->on_archive_project();
        EXPECT_TRUE(testing_support::wait_until([&] { return !window.manager->archive_running(); }, 60000));
        EXPECT_EQ(rec.last().title, QStringLiteral("Archive Project"));
        EXPECT_TRUE(rec.last().text.startsWith(QStringLiteral("Project archived to:")))
            << rec.last().text.toStdString();
    }
    project::exports::set_piece_read_hook_for_testing({});
    EXPECT_EQ(project_test::read_zip(out.file(QStringLiteral("film.zip"))).size(), 41u);
    QMutexLocker lock(&mutex);
    ASSERT_GE(readers.size(), 2u) << "the writer and at least one compressing thread";
    for (const auto& [thread, nice] : readers) {
        EXPECT_EQ(nice, gui) << "thread " << thread;
    }
}
