// A program that ends as the application does (core::finish_process), with background work in one
// of three states, for the tests of the end of the process (process_end_test.cpp):
//
//     zepra-process-end-test idle|cancellable|blocked
//
// "idle": no work; "cancellable": a task that ends at its next cancel check; "blocked": a task
// inside a call that cannot be stopped (a wait on a semaphore that nothing releases). It prints
// "started" once the work runs, ends with exit code 7, and a static object prints "static objects
// destroyed" when the ordinary end destroys it.

#include "core/base/process_end.h"
#include "core/base/thread_priority.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

struct EndWitness
{
    ~EndWitness()
    {
        std::puts("static objects destroyed");
        std::fflush(stdout);
    }
};

EndWitness g_witness;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    core::start_window_threads();
    const char* mode = argc > 1 ? argv[1] : "idle";
    const auto running = std::make_shared<QSemaphore>();
    const auto never = std::make_shared<QSemaphore>();
    if (std::strcmp(mode, "blocked") == 0) {
        core::background_pool()->start([running, never] {
            core::enter_background_priority();
            running->release();
            never->acquire();
        });
        running->acquire();
    } else if (std::strcmp(mode, "cancellable") == 0) {
        core::background_pool()->start([running] {
            core::enter_background_priority();
            running->release();
            while (!core::process_ending()) {
                QThread::msleep(1);
            }
        });
        running->acquire();
    }
    std::puts("started");
    std::fflush(stdout);
    return core::finish_process(7);
}
