#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>

class QProcess;
class QThreadPool;

// Background work runs below the GUI thread's priority, so that the window keeps its share of the
// CPU however much work is queued behind it. Every worker thread of the program (the threads of
// every pool, the program's own QThreads) calls enter_background_priority() before its work; the
// background tasks of core/base/background_task.h do it themselves, other starts wrap their work
// in at_background_priority(), and the helpers of a thread's own work follow that thread
// (at_callers_priority()).
//
// Linux keeps a nice value per thread, and a new thread or child process starts with the value of
// the thread that made it: a program run from a worker (ffprobe, ffmpeg) runs lowered too, while a
// child that the GUI thread starts for background work is lowered with start_below_gui(). Qt's
// thread priorities do nothing under Linux's default scheduler, hence the nice value. A thread
// cannot be raised again without privileges, so the process's main thread, which runs the window
// and may run a queued task itself while it waits for it, is never lowered; nor are the threads of
// Qt's global pool, where Qt runs the parts of an image conversion or a smooth scaling that the
// GUI thread waits for, nor those of window_pool(). Background work goes to background_pool() or a
// lane instead. Since a new thread starts at the nice value of the thread that made it, a lowered
// thread that hands a part of a scaling to Qt's global pool would make that pool's next thread
// lowered for good: start_window_threads() makes every thread of both pools from the main thread
// at the start, and they never expire.
//
// Any thread.
namespace core
{

// How many nice steps below the GUI thread background work runs: a thread at nice 10 gets about a
// tenth of the CPU time of a nice-0 thread that wants the same CPU.
inline constexpr int BACKGROUND_NICE_STEPS = 10;
inline constexpr int LOWEST_NICE = 19;

// Whose wait a piece of work serves, which decides the pool it runs on.
enum class WorkPriority {
    Background, // fills pages, caches and analyses: below the GUI thread, on background_pool()
    Window,     // the user asked for it and waits on it (the floating viewer's picture, a model read, an
                // archive, a replacement): at the GUI thread's priority, on window_pool()
};

// The nice value of background work: the main thread's plus BACKGROUND_NICE_STEPS, at most 19.
int background_nice();

// Puts the calling thread at background_nice(), unless it is the process's main thread, a thread
// of Qt's global pool or of window_pool(), or already that low. Costs a system call the first time on a thread and
// nothing afterwards.
void enter_background_priority();

// Main thread, at the start (before any background work): every thread of Qt's global pool and of
// window_pool() is made now, at the main thread's priority, and kept until the process ends, so
// that no thread of theirs is ever made by a lowered thread and inherits its priority. The program
// never calls QThreadPool::waitForDone() on these pools, which would end their threads; a later
// call makes again what a pool lacks (and returns within a moment when their threads are busy).
void start_window_threads();

// The pool of background work that names no pool of its own; the application object's end waits
// for its tasks, as it does for Qt's global pool (the program's main ends it before, through
// core::finish_process()).
QThreadPool* background_pool();

// The pool of the work the user waits on (WorkPriority::Window): its threads are never lowered.
QThreadPool* window_pool();

// A pool of background work of one kind (a page's previews, its analyses) with a limit of threads of
// its own: made on the first ask for `name` (the limit of that first ask holds), and never destroyed,
// so that no page's or window's end waits for its tasks, which own what they use. Its threads are
// lowered as background_pool()'s are. The end of the process waits for it as for the other pools
// (wait_for_background_work()).
QThreadPool* background_lane(const char* name, int max_threads);

// Waits at most `timeout_ms` (no bound when negative) for every task of background_pool(),
// window_pool() and every lane, and every counted thread (CountedThreadRun), to end; true when none
// runs or is queued any more. For the end of the process, after process_ending() turned true
// (core/base/process_end.h), so that cancelled work ends at its next check.
bool wait_for_background_work(int timeout_ms);

// A thread of the program's own that is not a pool's (a QThread subclass's run()) counts itself
// for the life of this object, so that the end of the process waits for it as for the pools' tasks.
class CountedThreadRun final
{
public:
    CountedThreadRun();
    ~CountedThreadRun();
    CountedThreadRun(const CountedThreadRun&) = delete;
    CountedThreadRun& operator=(const CountedThreadRun&) = delete;
};

// The pool for the part of the calling thread's own work that it hands out and waits for (with
// at_callers_priority()): Qt's global pool from a thread at the GUI thread's priority, whose
// threads stay there, and background_pool() from a lowered thread.
QThreadPool* pool_at_callers_priority();

// Whether the calling thread runs at the background priority: a worker that entered it, or a
// thread that a lowered one made. Never the main thread.
bool in_background_priority();

// `work` (a callable without arguments) wrapped so that its thread enters the background
// priority first: for QThreadPool::start() and QtConcurrent::run().
template <typename Work> auto at_background_priority(Work work)
{
    return [work = std::move(work)]() mutable -> decltype(auto) {
        enter_background_priority();
        return work();
    };
}

// The same for a part of the calling thread's own work that it hands to other threads and waits
// for (checks run side by side): lowered only when the calling thread is, so that the GUI thread
// never waits for a lowered thread doing its work.
template <typename Work> auto at_callers_priority(Work work)
{
    return [work = std::move(work), lower = in_background_priority()]() mutable -> decltype(auto) {
        if (lower) {
            enter_background_priority();
        }
        return work();
    };
}

// The nice value of the thread `thread_id` of this process (the calling thread when 0) as the
// system holds it; no value when it cannot be read.
std::optional<int> thread_nice(qint64 thread_id = 0);

// The child that `process` starts from now on runs at background_nice(), set in the child before
// its program starts, after the child set-up the process already has.
void start_below_gui(QProcess& process);

} // namespace core
