/*
 * Calls one function and turns its outcome into signals. call() catches whatever the function
 * throws and yields either a value or an error text, and report() emits the matching signals.
 * run() does both on the calling thread; start() hands the first to a pool thread and the second
 * to the context's thread.
 */
#include "health/analysis/Worker.h"

#include "health/analysis/diagnostic_logger.h"

#include "core/base/error_text.h"

#include <exception>

namespace health
{

WorkerSignals::WorkerSignals()
{
    // Qt must know the type by its registration to queue a signal that carries it to a receiver on
    // another thread.
    qRegisterMetaType<health::Value>();
}

Worker::Worker(Function fn) : m_fn(std::move(fn)), m_signals(std::make_unique<WorkerSignals>()) {}

Worker::~Worker() = default;

Worker::Outcome Worker::call(const Function& fn, const core::CancelCheck& cancelled)
{
    Outcome outcome;
    try {
        // A throw leaves `value` unset, which report() takes as failure; an empty Value returned
        // here still counts as success.
        outcome.value = fn(cancelled);
    } catch (const std::exception& e) {
        outcome.error = core::error_text(e);
        logger().error(QStringLiteral("Worker error: ") + outcome.error);
    } catch (...) {
        outcome.error = QStringLiteral("unknown error");
        logger().error(QStringLiteral("Worker error: ") + outcome.error);
    }
    return outcome;
}

void Worker::report(const Outcome& outcome) const
{
    if (outcome.value) {
        emit m_signals->finished(*outcome.value);
        emit m_signals->result(*outcome.value);
    } else {
        emit m_signals->error(outcome.error);
    }
}

void Worker::run()
{
    report(call(m_fn, {}));
}

core::BackgroundTask Worker::start(std::unique_ptr<Worker> worker, QThreadPool* pool, QObject* context,
                                   const core::Generation* generation)
{
    // The pool thread gets only the function; the worker and its signals object stay with the
    // delivery, which lives and ends on the context's thread.
    const std::shared_ptr<Worker> shared(std::move(worker));
    core::TaskOptions options;
    options.pool = pool;
    options.generation = generation;
    return core::run_in_background(
        context, [fn = shared->m_fn](const core::CancelCheck& cancelled) { return call(fn, cancelled); },
        [shared](const Outcome& outcome) { shared->report(outcome); }, options);
}

} // namespace health
