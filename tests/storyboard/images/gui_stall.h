#pragma once

#include "tests/support/thread_time.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// How long the GUI thread stays busy while something opens: a 10 ms timer beats on the event loop,
// and the longest gap between its beats is the longest time the window could not answer.
//
// On a loaded machine the thread also waits, ready to run, for a CPU that other processes hold, and
// a gap of a few milliseconds of work can last a second. The stall is the gap without that wait:
// what the thread itself spent working or blocked, which is what a change to the window can make
// longer. Compare it with the stall of a floor opened in the same test.
namespace gui_stall
{

// How many times the floor's stall a case may stall.
inline constexpr double STALL_FACTOR = 4;

struct Measure
{
    qint64 longest_gap_ms = 0;   // wall-clock, between two beats, or a beat and the start or end
    double longest_stall_ms = 0; // the same gaps without the thread's wait for a CPU
    double longest_cpu_ms = 0;   // the thread's own CPU time in one such gap
    qint64 done_ms = -1;         // from the start to `done`, -1 when it never held
};

// Runs the event loop, calls `start` from it, and goes on until `done` holds and `settle_ms` more
// have passed (so that the window paints what it was given), or until `timeout_ms`.
inline Measure run(const std::function<void()>& start, const std::function<bool()>& done, int timeout_ms = 20000,
                   int settle_ms = 300)
{
    Measure measure;
    QElapsedTimer clock;
    QEventLoop loop;
    // Where the system does not count the wait for a CPU, the thread's CPU time stands for the
    // stall (a thread blocked on a lock then goes unseen).
    const bool wait_known = testing_support::thread_run_queue_wait_ms().has_value();
    const auto own_ms = [wait_known, &clock] {
        return wait_known ? double(clock.elapsed()) - *testing_support::thread_run_queue_wait_ms()
                          : testing_support::thread_cpu_ms();
    };
    qint64 last_beat = 0;
    double last_own = 0;
    double last_cpu = 0;
    const auto beat_now = [&] {
        const qint64 now = clock.elapsed();
        const double own = own_ms();
        const double cpu = testing_support::thread_cpu_ms();
        measure.longest_gap_ms = std::max(measure.longest_gap_ms, now - last_beat);
        measure.longest_stall_ms = std::max(measure.longest_stall_ms, own - last_own);
        measure.longest_cpu_ms = std::max(measure.longest_cpu_ms, cpu - last_cpu);
        last_beat = now;
        last_own = own;
        last_cpu = cpu;
    };
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        beat_now();
        if (measure.done_ms < 0 && done()) {
            measure.done_ms = clock.elapsed();
        }
        if ((measure.done_ms >= 0 && clock.elapsed() - measure.done_ms >= settle_ms) || clock.elapsed() > timeout_ms) {
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        beat_now();
        start();
    });
    clock.start();
    last_own = own_ms();
    last_cpu = testing_support::thread_cpu_ms();
    beat.start();
    loop.exec();
    beat_now();
    return measure;
}

// Opens a metadata dialog made from `args` into `dialog`, shows it, and measures until its report is
// shown.
template <typename Dialog, typename... Args> Measure open_report(std::unique_ptr<Dialog>& dialog, const Args&... args)
{
    return run(
        [&] {
            dialog = std::make_unique<Dialog>(args...);
            dialog->show();
        },
        [&] { return dialog->report_shown(); });
}

// Keeps the figures of one case beside its floor in the test's XML output (--gtest_output=xml).
inline void record(int case_number, const Measure& floor, const Measure& opened)
{
    const std::string prefix = "case" + std::to_string(case_number) + "_";
    ::testing::Test::RecordProperty(prefix + "stall_ms", std::to_string(opened.longest_stall_ms));
    ::testing::Test::RecordProperty(prefix + "floor_stall_ms", std::to_string(floor.longest_stall_ms));
    ::testing::Test::RecordProperty(prefix + "wall_gap_ms", std::to_string(opened.longest_gap_ms));
    ::testing::Test::RecordProperty(prefix + "cpu_ms", std::to_string(opened.longest_cpu_ms));
    ::testing::Test::RecordProperty(prefix + "floor_cpu_ms", std::to_string(floor.longest_cpu_ms));
}

} // namespace gui_stall
