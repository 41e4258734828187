#pragma once

#include "health/analysis/routing_record.h"

#include "core/base/background_task.h"
#include "core/base/cancel_check.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace health
{

// The report of one Worker run. Made on the thread that makes the worker and lives there; a run
// emits its signals on that thread, so receivers of any thread get them in emission order.
class WorkerSignals final : public QObject
{
    Q_OBJECT
public:
    WorkerSignals();
    Q_DISABLE_COPY_MOVE(WorkerSignals)

signals:
    // The function's return value (no value included); emitted after a successful call, before result.
    void finished(const health::Value& value);
    // The text of the failure the function threw.
    void error(const QString& message);
    // Never emitted: no run reports progress through its worker.
    void progress(int current, int total);
    // The function's return value; emitted after finished.
    void result(const health::Value& value);
};

// One call of a function, reported through its own WorkerSignals: either finished and then result
// with the returned value (no value counts as success), or error with the failure's text after the
// line "Worker error: <text>" on the diagnostic logger. The function is called exactly once.
//
// The function gets a cancel check (see core/base/background_task.h): true once nobody waits for
// the outcome any more, so long work can stop early.
class Worker final
{
public:
    using Function = std::function<Value(const core::CancelCheck& cancelled)>;

    explicit Worker(Function fn);
    ~Worker();
    Q_DISABLE_COPY_MOVE(Worker)

    // The worker's `signals` object.
    WorkerSignals* worker_signals() const { return m_signals.get(); }

    // Calls the function on the calling thread and emits the outcome there.
    void run();

    // Calls the function once on a thread of `pool` and emits the outcome on `context`'s thread,
    // only while `context` exists, the returned task was not cancelled and `generation` (when given)
    // has not advanced since the start. The worker, its signals object with it, is deleted on
    // `context`'s thread once the outcome has been emitted or dropped. Call from `context`'s thread
    // after connecting to the signals.
    static core::BackgroundTask start(std::unique_ptr<Worker> worker, QThreadPool* pool, QObject* context,
                                      const core::Generation* generation = nullptr);

private:
    // The outcome of one call: the returned value, or the failure's text.
    struct Outcome
    {
        std::optional<Value> value;
        QString error;
    };
    static Outcome call(const Function& fn, const core::CancelCheck& cancelled);
    void report(const Outcome& outcome) const;

    Function m_fn;
    std::unique_ptr<WorkerSignals> m_signals;
};

} // namespace health
