// The threads of the pools that the window waits on (Qt's global pool, core::window_pool()) never
// run below the GUI thread's priority.

#include "core/base/thread_priority.h"
#include "tests/support/thread_nice.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <unistd.h>

using testing_support::main_thread_nice;

// Qt's global pool and the pool of the work the window waits on keep the GUI thread's priority
// even when lowered work hands them work: their threads are all made from the main thread at the
// start (the test main does it as the program's main does), so none is made by a lowered thread,
// which would pass its nice value on to it for good.
TEST(ThreadPriority, TheWindowsPoolsKeepTheGuiThreadsPriorityAfterLoweredWorkHandedThemWork)
{
    if (main_thread_nice() >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    const int gui = main_thread_nice();
    const std::pair<const char*, QThreadPool*> pools[] = {
        {"Qt's global pool", QThreadPool::globalInstance()},
        {"the window's pool", core::window_pool()},
    };
    for (const auto& [name, pool] : pools) {
        SCOPED_TRACE(name);
        const int count = pool->maxThreadCount();
        const auto arrived = std::make_shared<QSemaphore>();
        const auto go = std::make_shared<QSemaphore>();
        const auto done = std::make_shared<QSemaphore>();
        const auto nices = std::make_shared<QList<int>>();
        const auto mutex = std::make_shared<QMutex>();
        // As many tasks as the pool has threads, each held until all run: each takes a thread of its own.
        std::unique_ptr<QThread> lowered(QThread::create([=] {
            core::enter_background_priority();
            for (int i = 0; i < count; ++i) {
                pool->start([=] {
                    {
                        QMutexLocker lock(mutex.get());
                        nices->append(testing_support::thread_nice_in_proc(::gettid()).value_or(-100));
                    }
                    arrived->release();
                    go->acquire();
                    done->release();
                });
            }
        }));
        lowered->start();
        lowered->wait();
        EXPECT_TRUE(arrived->tryAcquire(count, 60000)) << "the pool ran fewer tasks at once than its threads";
        go->release(count);
        ASSERT_TRUE(done->tryAcquire(count, 60000));
        QMutexLocker lock(mutex.get());
        EXPECT_EQ(*nices, QList<int>(count, gui));
    }
}
