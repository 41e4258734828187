#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "tests/support/thread_time.h"

#include <functional>

namespace testing_support
{

// The bound of a wait for work that runs below the window's priority (page fills, metadata reads,
// analyses): on a machine whose every core other programs keep busy, such work gets a small share
// of one, so the bound only catches work that never comes.
inline constexpr int LOWERED_WORK_WAIT_MS = 240000;

// Processes events until `condition` holds or `timeout_ms` passes; returns whether it held.
// The time counted is the time the test could run: what the calling thread spent waiting for a
// processor is left out, so that on a machine whose cores other programs keep busy the bound still
// gives the work the time it would have on an idle one, and only a condition that never comes
// reaches it.
inline bool wait_until(const std::function<bool()>& condition, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    const double delay_at_start = thread_run_queue_wait_ms().value_or(0.0);
    while (!condition()) {
        const double waited_for_processor = thread_run_queue_wait_ms().value_or(0.0) - delay_at_start;
        if (double(timer.elapsed()) - waited_for_processor > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testing_support
