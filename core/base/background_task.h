#pragma once

#include "core/base/cancel_check.h"
#include "core/base/error_text.h"
#include "core/base/process_end.h"
#include "core/base/thread_priority.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Background work whose result is posted back to a context object: a decode, a thumbnail, a
// child-program run, a scan of many files, so that the window never freezes and nothing runs on
// a widget that is gone.
//
//     m_loads.advance();                              // a new load: earlier results are dropped
//     core::TaskOptions options;
//     options.generation = &m_loads;                  // a member of the context (or of its owner)
//     core::run_in_background(
//         row,                                        // the result reaches `row` only while it exists
//         [path](const core::CancelCheck& cancelled) { return load(path, cancelled); },
//         [row](QImage image) { row->show_picture(image); },
//         options);
//
// The work gets its inputs by value, runs on a thread pool (the one of options.priority unless options.pool
// names another) below the GUI thread's priority (core/base/thread_priority.h) unless options.priority is Window,
// touches no widget and opens its own database connection if it needs one; it asks `cancelled()` between steps and
// passes it on to run_program(). Its result is delivered on the context's thread, and only while all four hold: the
// context still exists, the task was not cancelled, the end of the program has not begun (core/base/process_end.h), and
// the generation (when given) has not advanced since the start. Deleting the context cancels its tasks: a queued one
// never starts, a running one sees cancelled() turn true and its result is dropped. An exception thrown by the work is
// caught; options.on_failure (under the same three checks) gets its text. Start tasks from the context's thread.
namespace core
{

// Counts the loads of an owner: advance() at each new load; results started in an earlier one are
// dropped. Read and advanced on the owner's thread only.
class Generation final
{
public:
    quint64 advance() { return ++m_value; }
    quint64 current() const { return m_value; }

private:
    quint64 m_value = 0;
};

struct TaskOptions
{
    WorkPriority priority = WorkPriority::Background; // Window: the user waits on it, never lowered
    QThreadPool* pool = nullptr;                    // the priority's pool (background_pool(), window_pool()) when null
    const Generation* generation = nullptr;         // deliver only while it stays at its start value
    std::function<void(const QString&)> on_failure; // the work threw: the exception's text
};

namespace background_detail
{
struct TaskState;
}

// The owner's handle of one task (copies share it). An empty handle does nothing.
class BackgroundTask final
{
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::shared_ptr<background_detail::TaskState> state) : m_state(std::move(state)) {}

    // A queued task never starts, a running one sees its cancel check answer true; no result is
    // delivered afterwards.
    void cancel() const;
    bool is_cancelled() const;
    bool is_finished() const;
    // Blocks until the work has ended (a queued, cancelled task ends at once).
    void wait_for_finished() const;

private:
    std::shared_ptr<background_detail::TaskState> m_state;
};

// Cancels every task delivering to `context` or to one of its descendants (rows being replaced,
// a page closing).
void cancel_background_tasks(QObject* context);

namespace background_detail
{

struct TaskState
{
    std::atomic_bool cancelled{false};
    QFuture<void> future;

    void cancel();
};

// Child of the context, on its thread: delivers once the work has ended, and cancels the work when
// the context (and with it this object) goes first.
class TaskLink final : public QObject
{
    Q_OBJECT
public:
    TaskLink(QObject* context, std::shared_ptr<TaskState> state, std::function<void()> on_done);
    ~TaskLink() override;
    Q_DISABLE_COPY_MOVE(TaskLink)

    void watch(const QFuture<void>& future);
    TaskState& state() const { return *m_state; }

private:
    void work_ended();

    std::shared_ptr<TaskState> m_state;
    std::function<void()> m_on_done;
    QFutureWatcher<void> m_watcher;
};

BackgroundTask start(QObject* context, QThreadPool* pool, WorkPriority priority, std::shared_ptr<TaskState> state,
                     std::function<void()> body, std::function<void()> on_done);

} // namespace background_detail

// Runs `work(cancelled)` on the pool and hands its result to `deliver(result)` on the context's
// thread (see above). `work` and `deliver` are copyable callables; the result type is movable.
template <typename Work, typename Deliver>
BackgroundTask run_in_background(QObject* context, Work work, Deliver deliver, TaskOptions options = {})
{
    using Result = std::decay_t<std::invoke_result_t<Work&, const CancelCheck&>>;
    static_assert(!std::is_void_v<Result>, "the work returns the value to deliver");

    auto state = std::make_shared<background_detail::TaskState>();
    auto result = std::make_shared<std::optional<Result>>();
    auto failure = std::make_shared<QString>();
    const CancelCheck cancelled = [raw = state.get()] { return raw->cancelled.load() || process_ending(); };

    auto body = [work = std::move(work), result, failure, cancelled]() mutable {
        try {
            result->emplace(work(cancelled));
        } catch (const std::exception& e) {
            *failure = error_text(e);
        } catch (...) {
            *failure = QStringLiteral("unknown error");
        }
    };
    const Generation* generation = options.generation;
    const quint64 started_in = generation ? generation->current() : 0;
    auto on_done = [result, failure, deliver = std::move(deliver), on_failure = std::move(options.on_failure),
                    generation, started_in]() mutable {
        if (generation && generation->current() != started_in) {
            return; // a result of an earlier load
        }
        if (result->has_value()) {
            deliver(std::move(**result));
        } else if (on_failure) {
            on_failure(*failure);
        }
    };
    return background_detail::start(context, options.pool, options.priority, std::move(state), std::move(body),
                                    std::move(on_done));
}

} // namespace core
