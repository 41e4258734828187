#include "core/base/background_task.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

using testing_support::main_thread_nice;
using testing_support::thread_nice_in_proc;
using testing_support::wait_until;

namespace
{

// The calling thread's nice value as /proc shows it.
int own_nice()
{
    return thread_nice_in_proc(::gettid()).value_or(-100);
}

// A machine started under `nice -n 19` leaves no room below the GUI thread.
bool room_below_main()
{
    return main_thread_nice() < core::LOWEST_NICE;
}

// Runs `start(report)` and waits for the nice value that the started work reports.
int nice_of_work(const std::function<void(std::function<void(int)>)>& start)
{
    std::atomic_int seen{-100};
    std::atomic_bool done{false};
    start([&](int nice) {
        seen = nice;
        done = true;
    });
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 20000));
    return seen;
}

// The output of the `nice` program (its own nice value) run by `run`.
int nice_program_output(const std::function<QByteArray(const QString& program)>& run)
{
    const QString program = core::find_program(QStringLiteral("nice"));
    EXPECT_FALSE(program.isEmpty());
    bool ok = false;
    const int nice = run(program).trimmed().toInt(&ok);
    EXPECT_TRUE(ok);
    return ok ? nice : -100;
}

} // namespace

TEST(ThreadPriority, BackgroundWorkRunsBelowTheGuiThreadWhicheverWayItStarts)
{
    if (!room_below_main()) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    const int gui = main_thread_nice();
    const int background = std::min(core::LOWEST_NICE, gui + core::BACKGROUND_NICE_STEPS);
    EXPECT_EQ(core::background_nice(), background);
    QObject context;
    // A pool whose one thread the main thread made (and so at the GUI thread's priority), idle.
    QThreadPool helpers;
    helpers.setMaxThreadCount(1);
    helpers.start([] {});
    helpers.waitForDone();
    struct Case
    {
        const char* name;
        std::function<void(QThreadPool&, std::function<void(int)>)> start;
    };
    const Case cases[] = {
        {"a background task on the background pool (the default)",
         [&context](QThreadPool&, std::function<void(int)> report) {
             core::run_in_background(
                 &context, [](const core::CancelCheck&) { return own_nice(); }, report);
         }},
        {"a background task on a pool of its own",
         [&context](QThreadPool& pool, std::function<void(int)> report) {
             core::TaskOptions options;
             options.pool = &pool;
             core::run_in_background(
                 &context, [](const core::CancelCheck&) { return own_nice(); }, report, options);
         }},
        {"a pool's start",
         [](QThreadPool& pool, std::function<void(int)> report) {
             pool.start(core::at_background_priority([report] { report(own_nice()); }));
         }},
        {"QtConcurrent::run",
         [](QThreadPool& pool, std::function<void(int)> report) {
             (void)QtConcurrent::run(&pool, core::at_background_priority([report] { report(own_nice()); }));
         }},
        {"a part of a lowered thread's own work, on a thread the GUI thread made",
         [&helpers](QThreadPool& pool, std::function<void(int)> report) {
             pool.start(core::at_background_priority([&helpers, report] {
                 QSemaphore handed;
                 helpers.start(core::at_callers_priority([report, &handed] {
                     report(own_nice());
                     handed.release();
                 }));
                 handed.acquire();
             }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool; // new threads, made by this (the main) thread at its own priority
        const int nice = nice_of_work([&](std::function<void(int)> report) { c.start(pool, report); });
        EXPECT_EQ(nice, background);
        EXPECT_GT(nice, gui);
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(main_thread_nice(), gui);
}

TEST(ThreadPriority, TheGuiThreadKeepsItsPriorityAndItsOwnWorkHandedOutKeepsItToo)
{
    const int gui = main_thread_nice();
    core::enter_background_priority();
    EXPECT_FALSE(core::in_background_priority());
    EXPECT_EQ(main_thread_nice(), gui);

    // The GUI thread's checks run side by side: at its own priority.
    QThreadPool fresh;
    const int helper = nice_of_work([&](std::function<void(int)> report) {
        fresh.start(core::at_callers_priority([report] { report(own_nice()); }));
    });
    EXPECT_EQ(helper, gui);
    fresh.waitForDone();

    // A queued task that the waiting GUI thread runs itself (Qt takes it from the queue) leaves the
    // GUI thread as it was.
    QObject context;
    QThreadPool one;
    one.setMaxThreadCount(1);
    QSemaphore release;
    one.start([&release] { release.acquire(); });
    std::atomic<QThread*> ran_on{nullptr};
    core::TaskOptions options;
    options.pool = &one;
    const core::BackgroundTask queued = core::run_in_background(
        &context,
        [&ran_on](const core::CancelCheck&) {
            ran_on = QThread::currentThread();
            return 0;
        },
        [](int) {}, options);
    queued.wait_for_finished();
    release.release();
    one.waitForDone();
    EXPECT_EQ(ran_on.load(), QThread::currentThread()) << "Qt ran the queued task on a pool thread";
    EXPECT_EQ(main_thread_nice(), gui);
    QCoreApplication::processEvents();
}

// Qt runs the parts of an image conversion or a smooth scaling that the GUI thread waits for on its
// global pool: none of its threads is ever lowered, and background work goes elsewhere.
TEST(ThreadPriority, QtsGlobalPoolKeepsTheGuiThreadsPriorityAndBackgroundWorkGoesToItsOwnPool)
{
    if (!room_below_main()) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    const int gui = main_thread_nice();
    QThreadPool* global = QThreadPool::globalInstance();
    QObject context;
    std::atomic<QThread*> ran_on{nullptr};
    const int task_nice = nice_of_work([&](std::function<void(int)> report) {
        core::run_in_background(
            &context,
            [&ran_on](const core::CancelCheck&) {
                ran_on = QThread::currentThread();
                return own_nice();
            },
            report);
    });
    EXPECT_GT(task_nice, gui);
    EXPECT_TRUE(core::background_pool()->contains(ran_on.load()));
    EXPECT_FALSE(global->contains(ran_on.load()));

    // Work that asks for the background priority on a thread of the global pool leaves it as it is,
    // and so does every later task there.
    const int asked = nice_of_work([&](std::function<void(int)> report) {
        global->start(core::at_background_priority([report] { report(own_nice()); }));
    });
    EXPECT_EQ(asked, gui);
    global->waitForDone();
    const int later =
        nice_of_work([&](std::function<void(int)> report) { global->start([report] { report(own_nice()); }); });
    EXPECT_EQ(later, gui);

    // Work handed out and waited for goes to the global pool from the GUI thread, and to the
    // background pool from a lowered thread.
    EXPECT_EQ(core::pool_at_callers_priority(), global);
    std::atomic<QThreadPool*> chosen{nullptr};
    nice_of_work([&](std::function<void(int)> report) {
        core::background_pool()->start(core::at_background_priority([&chosen, report] {
            chosen = core::pool_at_callers_priority();
            report(own_nice());
        }));
    });
    EXPECT_EQ(chosen.load(), core::background_pool());
    core::background_pool()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(ThreadPriority, AChildProgramRunsAtThePriorityOfWhatStartedIt)
{
    if (!room_below_main()) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    const int gui = main_thread_nice();
    const auto run_nice = [](const QString& program) { return core::run_program(program, {}).standard_output; };
    QObject context;

    QByteArray from_worker;
    bool done = false;
    core::run_in_background(
        &context,
        [program = core::find_program(QStringLiteral("nice"))](const core::CancelCheck&) {
            return core::run_program(program, {}).standard_output;
        },
        [&](QByteArray output) {
            from_worker = output;
            done = true;
        });
    ASSERT_TRUE(wait_until([&] { return done; }, 20000));
    EXPECT_EQ(from_worker.trimmed().toInt(), core::background_nice()) << from_worker.toStdString();

    EXPECT_EQ(nice_program_output(run_nice), gui);

    const int lowered = nice_program_output([](const QString& program) {
        QProcess process;
        core::start_below_gui(process);
        process.start(program, {});
        process.waitForFinished(20000);
        return process.readAllStandardOutput();
    });
    EXPECT_EQ(lowered, core::background_nice());

    // A child set-up the process had before stays: here a session of the child's own.
    QProcess own_session;
    own_session.setChildProcessModifier([] { ::setsid(); });
    core::start_below_gui(own_session);
    own_session.start(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/stat")});
    ASSERT_TRUE(own_session.waitForStarted(20000));
    const qint64 child = own_session.processId();
    ASSERT_TRUE(own_session.waitForFinished(20000));
    const QByteArray stat = own_session.readAllStandardOutput();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    ASSERT_GT(fields.size(), 16) << stat.toStdString();
    EXPECT_EQ(fields[3].toLongLong(), child); // the session it leads
    EXPECT_EQ(fields[16].toInt(), core::background_nice());
    EXPECT_EQ(main_thread_nice(), gui);
}
