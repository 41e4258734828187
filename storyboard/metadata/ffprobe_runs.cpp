/*
 * Runs ffprobe on a video and shares the result between threads that ask for the same key.
 * report_of looks for a remembered run first, then for one in flight to wait on, and only then
 * starts the program itself. One process-wide table holds both kinds under a single mutex, which
 * is released while the program runs. The thread that started a run publishes its result, takes it
 * out of flight and wakes the waiters.
 */
#include "storyboard/metadata/ffprobe_runs.h"

#include "core/base/file_stamp.h"
#include "core/media/video_frames.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>

#include <list>
#include <memory>

namespace storyboard::ffprobe_runs
{
namespace
{

// Nothing wakes a waiter when its own caller cancels, so it wakes at this interval to ask.
constexpr int WAIT_STEP_MS = 100;

// Both fields are read and written under the table's mutex. Waiters hold the flight by shared_ptr,
// so its result outlives its removal from in_flight.
struct Flight
{
    bool done = false;
    core::ProgramRun run;
};

// finished and finished_order hold the same keys, each once; change them together.
struct Table
{
    QMutex mutex;
    QWaitCondition landed;
    QHash<QString, std::shared_ptr<Flight>> in_flight;
    QHash<QString, core::ProgramRun> finished;
    std::list<QString> finished_order; // oldest first
};

// Never destroyed: a worker may still ask while the process ends.
Table& table()
{
    static auto* runs = new Table();
    return *runs;
}

QString stamp_text(const core::FileStamp& stamp)
{
    return QStringLiteral("%1:%2:%3").arg(stamp.size).arg(stamp.modified_us).arg(stamp.inode);
}

// The program's own status is part of the key: a program replaced under its name runs again.
QString key_of(const QString& ffprobe, const QString& input, const core::FileStamp& video)
{
    return ffprobe + QLatin1Char('\n') + stamp_text(core::stat_file(ffprobe)) + QLatin1Char('\n') + input +
           QLatin1Char('\n') + stamp_text(video);
}

// The caller holds the mutex. A key stored again keeps its place in the order, and lookups do not
// move it, so the run stored first is the first to go.
void remember_locked(Table& runs, const QString& key, const core::ProgramRun& run)
{
    if (!runs.finished.contains(key)) {
        runs.finished_order.push_back(key);
    }
    runs.finished.insert(key, run);
    while (runs.finished_order.size() > static_cast<size_t>(REMEMBERED_RUNS)) {
        runs.finished.remove(runs.finished_order.front());
        runs.finished_order.pop_front();
    }
}

core::ProgramRun cancelled_run()
{
    core::ProgramRun run;
    run.outcome = core::ProgramRun::Outcome::Cancelled;
    run.error = QStringLiteral("cancelled");
    return run;
}

} // namespace

core::ProgramRun report_of(const QString& ffprobe, const QString& video_path, int timeout_ms,
                           const core::CancelCheck& cancelled)
{
    const QString input = core::ffmpeg_input_argument(video_path);
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-print_format"),
                                QStringLiteral("json"),
                                QStringLiteral("-show_format"),
                                QStringLiteral("-show_streams"),
                                input};
    core::ProgramOptions options;
    options.timeout_ms = timeout_ms;
    options.cancelled = cancelled;
    // Taken before the program starts: if the file is replaced during the run, the result stays
    // under the old status and later callers do not find it.
    const core::FileStamp video = core::stat_file(video_path);
    if (!video.is_file) {
        return core::run_program(ffprobe, arguments, options); // no version to share it by
    }
    const QString key = key_of(ffprobe, input, video);
    Table& runs = table();
    QMutexLocker lock(&runs.mutex);
    for (;;) {
        if (const auto known = runs.finished.constFind(key); known != runs.finished.constEnd()) {
            return *known;
        }
        const std::shared_ptr<Flight> flight = runs.in_flight.value(key);
        if (!flight) {
            break;
        }
        // Every landing wakes the waiters of all keys, so a waiter must check its own flight
        // again.
        while (!flight->done) {
            if (core::is_cancelled(cancelled)) {
                return cancelled_run();
            }
            runs.landed.wait(&runs.mutex, WAIT_STEP_MS);
        }
        // A run its owner stopped answers nobody else: the next waiter runs the program itself.
        if (flight->run.outcome != core::ProgramRun::Outcome::Cancelled) {
            return flight->run;
        }
    }
    if (core::is_cancelled(cancelled)) {
        return cancelled_run(); // nobody waits for a run it would start now
    }
    const auto flight = std::make_shared<Flight>();
    // The mutex has been held since the lookup that found no flight, so two callers cannot both
    // start a run for one key.
    runs.in_flight.insert(key, flight);
    lock.unlock();
    core::ProgramRun run = core::run_program(ffprobe, arguments, options);
    lock.relock();
    flight->run = run;
    flight->done = true;
    runs.in_flight.remove(key);
    // A run that timed out or failed still answers those already waiting, but the next caller
    // starts afresh.
    if (run.outcome == core::ProgramRun::Outcome::Finished) {
        remember_locked(runs, key, run);
    }
    runs.landed.wakeAll();
    return run;
}

// Runs in flight are left alone, and one that finishes afterwards is remembered as usual.
void forget_finished_runs()
{
    Table& runs = table();
    QMutexLocker lock(&runs.mutex);
    runs.finished.clear();
    runs.finished_order.clear();
}

} // namespace storyboard::ffprobe_runs
