/*
 * Runs work on a pool thread and checks that its result comes back through the event loop of the
 * context's thread. The tests steer the work through atomics shared with its lambda, then pump
 * events, since a result can arrive only while the test's thread processes them. The cases cover
 * plain delivery, cancelling through the owner or the task itself, results of an outdated
 * generation, work still in the queue, and exceptions that reach the owner as text.
 */
#include "core/base/background_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using testing_support::wait_until;

namespace
{

// Runs events until the task's work has ended and its delivery (if any) has been posted and run.
void settle(const core::BackgroundTask& task)
{
    // The wait comes first: pumping events before the work has ended could miss its result, and a
    // test that expects no delivery would then pass merely because it looked too early.
    task.wait_for_finished();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(BackgroundTask, WorksOffTheGuiThreadAndDeliversOnTheContextsThread)
{
    QObject context;
    // Atomic because the worker thread writes it. The two plain variables are set by the delivery,
    // which runs on this thread, where they are also read.
    std::atomic<QThread*> worker{nullptr};
    QThread* delivered_on = nullptr;
    int value = 0;
    core::run_in_background(
        &context,
        [&worker](const core::CancelCheck&) {
            worker = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            delivered_on = QThread::currentThread();
            value = result;
        });
    ASSERT_TRUE(wait_until([&] { return value == 42; }));
    EXPECT_NE(worker.load(), QThread::currentThread());
    EXPECT_EQ(delivered_on, context.thread());
}

TEST(BackgroundTask, DeletingTheContextCancelsTheWorkAndDropsItsResult)
{
    auto context = std::make_unique<QObject>();
    std::atomic_bool started{false};
    std::atomic_bool saw_cancel{false};
    bool delivered = false;
    const core::BackgroundTask task = core::run_in_background(
        context.get(),
        [&](const core::CancelCheck& cancelled) {
            started = true;
            // Only the cancel check ends this loop, so settle can return only if deleting the
            // context really cancels the work.
            while (!cancelled()) {
                QThread::msleep(5);
            }
            saw_cancel = true;
            return 1;
        },
        [&](int) { delivered = true; });
    // The context may go only once the work has begun; a task cancelled while still queued would
    // never set saw_cancel.
    ASSERT_TRUE(wait_until([&] { return started.load(); }));
    context.reset();
    settle(task);
    EXPECT_TRUE(saw_cancel);
    EXPECT_TRUE(task.is_cancelled());
    EXPECT_FALSE(delivered);
}

TEST(BackgroundTask, AResultOfAnEarlierGenerationIsDropped)
{
    QObject context;
    core::Generation loads;
    loads.advance();
    int delivered = 0;
    core::TaskOptions options;
    // The options hold a pointer to the counter, so both runs below are measured against the same
    // loads object.
    options.generation = &loads;
    const auto task = core::run_in_background(
        &context, [](const core::CancelCheck&) { return 1; }, [&](int v) { delivered += v; }, options);
    loads.advance(); // a new load starts before the first one's result arrives
    settle(task);
    EXPECT_EQ(delivered, 0);

    // Started after the second advance, this task belongs to the current generation, so delivered
    // goes from 0 to 2. A late result of the first task would make it 3.
    const auto current = core::run_in_background(
        &context, [](const core::CancelCheck&) { return 2; }, [&](int v) { delivered += v; }, options);
    settle(current);
    EXPECT_EQ(delivered, 2);
}

TEST(BackgroundTask, ACancelledQueuedTaskNeverStarts)
{
    QThreadPool pool;
    // With one thread, the first task holds the pool until release is set, so the second is sure
    // to be still queued when it is cancelled.
    pool.setMaxThreadCount(1);
    QObject context;
    std::atomic_bool release{false};
    std::atomic_bool second_ran{false};
    core::TaskOptions options;
    options.pool = &pool;
    const auto first = core::run_in_background(
        &context,
        [&release](const core::CancelCheck&) {
            while (!release) {
                QThread::msleep(2);
            }
            return 0;
        },
        [](int) {}, options);
    const auto second = core::run_in_background(
        &context,
        [&second_ran](const core::CancelCheck&) {
            second_ran = true;
            return 0;
        },
        [](int) {}, options);
    // The cancel must precede the release, or the freed thread could start the second task first.
    second.cancel();
    release = true;
    pool.waitForDone();
    settle(first);
    EXPECT_FALSE(second_ran);
    // A task that never ran still has to count as finished, or code waiting for it would not get
    // any further.
    EXPECT_TRUE(second.is_finished());
}

TEST(BackgroundTask, FailuresAndCancellationOfDescendantsReachTheOwner)
{
    QObject page;
    // The tasks belong to the child, while the cancel below names the page, so it has to reach
    // descendants.
    auto* row = new QObject(&page);
    QString failure;
    bool delivered = false;
    core::TaskOptions options;
    options.on_failure = [&failure](const QString& text) { failure = text; };
    // The int return type is spelled out because a body that only throws would be deduced as void,
    // leaving the delivery no value to take.
    const auto failing = core::run_in_background(
        row, [](const core::CancelCheck&) -> int { throw std::runtime_error("decoder broke"); },
        [&delivered](int) { delivered = true; }, options);
    settle(failing);
    EXPECT_EQ(failure, QStringLiteral("decoder broke"));
    EXPECT_FALSE(delivered);

    std::atomic_bool release{false};
    const auto waiting = core::run_in_background(
        row,
        [&release](const core::CancelCheck& cancelled) {
            while (!release && !cancelled()) {
                QThread::msleep(2);
            }
            return 0;
        },
        [&delivered](int) { delivered = true; });
    // release stays false to the end, so the work can leave its loop only through this cancel.
    core::cancel_background_tasks(&page);
    EXPECT_TRUE(waiting.is_cancelled());
    settle(waiting);
    EXPECT_FALSE(delivered);
}

TEST(BackgroundTask, ADeliveryMayDeleteItsOwnContext)
{
    auto* context = new QObject;
    QObject observer;
    bool destroyed = false;
    QObject::connect(context, &QObject::destroyed, &observer, [&destroyed] { destroyed = true; });
    // The callback destroys the very object it is delivered for, so the delivering code must not
    // touch the context once the callback returns.
    const auto task = core::run_in_background(
        context, [](const core::CancelCheck&) { return 0; }, [context](int) { delete context; });
    settle(task);
    EXPECT_TRUE(destroyed);
}
