/*
 * Runs a callable on a thread pool and brings its completion back to the context's thread. start()
 * shares one TaskState, which holds the cancel flag and the future, between the pool job, a
 * TaskLink owned by the context and the returned handle. When the future finishes, the link's
 * watcher calls work_ended(), which delivers unless the task was cancelled or the process is
 * ending, and then disposes of the link.
 */
#include "core/base/background_task.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/thread_priority.h"

#include <QPointer>

namespace core
{

void BackgroundTask::cancel() const
{
    if (m_state) {
        m_state->cancel();
    }
}

bool BackgroundTask::is_cancelled() const
{
    return m_state && m_state->cancelled.load();
}

bool BackgroundTask::is_finished() const
{
    // An empty handle counts as finished but not as cancelled.
    return !m_state || m_state->future.isFinished();
}

void BackgroundTask::wait_for_finished() const
{
    if (m_state) {
        m_state->future.waitForFinished();
    }
}

void cancel_background_tasks(QObject* context)
{
    if (!context) {
        return;
    }
    for (auto* link : context->findChildren<background_detail::TaskLink*>()) {
        link->state().cancel();
    }
}

namespace background_detail
{

void TaskState::cancel()
{
    // Cancelling the future only stops a job still in the queue; one already running can notice
    // nothing but this flag.
    cancelled.store(true);
    future.cancel();
}

TaskLink::TaskLink(QObject* context, std::shared_ptr<TaskState> state, std::function<void()> on_done)
    : QObject(context), m_state(std::move(state)), m_on_done(std::move(on_done))
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &TaskLink::work_ended);
}

TaskLink::~TaskLink()
{
    // The context goes before the work has ended: nobody waits for its result any more.
    if (!m_state->future.isFinished()) {
        m_state->cancel();
    }
}

void TaskLink::watch(const QFuture<void>& future)
{
    m_watcher.setFuture(future);
}

void TaskLink::work_ended()
{
    const QPointer<TaskLink> self(this);
    // Moved to a local because done() may delete this link, and the callable must outlive its own
    // call.
    std::function<void()> done = std::move(m_on_done);
    m_on_done = nullptr;
    // Nothing is delivered once the program has begun to end: its windows are closing.
    if (!m_state->cancelled.load() && !process_ending() && done) {
        try {
            done(); // may delete the context, and this object with it
        } catch (const std::exception& e) {
            console(QStringLiteral("Error delivering a background result: ") + error_text(e));
        }
    }
    if (self) {
        deleteLater();
    }
}

BackgroundTask start(QObject* context, QThreadPool* pool, WorkPriority priority, std::shared_ptr<TaskState> state,
                     std::function<void()> body, std::function<void()> on_done)
{
    auto* link = new TaskLink(context, state, std::move(on_done));
    const bool lowered = priority == WorkPriority::Background;
    // An explicit pool overrides only the choice of pool: Background work still lowers its thread
    // there.
    QThreadPool* target = pool ? pool : lowered ? background_pool() : window_pool();
    state->future =
        QtConcurrent::run(target, [raw = state.get(), keep = state, lowered, body = std::move(body)]() mutable {
            if (!raw->cancelled.load() && !process_ending()) {
                if (lowered) {
                    enter_background_priority();
                }
                body();
            }
        });
    // The constructor has already connected the finished signal, so work that ended before this
    // line is still reported.
    link->watch(state->future);
    return BackgroundTask(std::move(state));
}

} // namespace background_detail

} // namespace core
