#include "core/base/thread_priority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace core
{
namespace
{

enum class ThreadState {
    Unknown,
    Main,       // the GUI thread: never lowered
    SharedPool, // a thread of Qt's global pool: never lowered
    Background  // lowered (or found as low)
};

thread_local ThreadState t_state = ThreadState::Unknown;

std::optional<int> nice_of(id_t thread_id)
{
    // -1 is a valid nice value: only errno tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread_id);
    if (nice == -1 && errno != 0) {
        return std::nullopt;
    }
    return nice;
}

} // namespace

int background_nice()
{
    // The main thread's id is the process id.
    const int main_nice = nice_of(id_t(::getpid())).value_or(0);
    return std::min(LOWEST_NICE, main_nice + BACKGROUND_NICE_STEPS);
}

void enter_background_priority()
{
    if (t_state != ThreadState::Unknown) {
        return;
    }
    const pid_t thread_id = ::gettid();
    if (thread_id == ::getpid()) {
        t_state = ThreadState::Main;
        return;
    }
    if (QThreadPool::globalInstance()->contains(QThread::currentThread()) ||
        window_pool()->contains(QThread::currentThread())) {
        t_state = ThreadState::SharedPool;
        return;
    }
    const int target = background_nice();
    if (nice_of(id_t(thread_id)).value_or(target) < target) {
        // Raising a thread's own nice value needs no privilege; PRIO_PROCESS with a thread id acts on
        // that thread alone under Linux.
        ::setpriority(PRIO_PROCESS, id_t(thread_id), target);
    }
    t_state = ThreadState::Background;
}

bool in_background_priority()
{
    if (t_state != ThreadState::Unknown) {
        return t_state == ThreadState::Background;
    }
    const pid_t thread_id = ::gettid();
    if (thread_id == ::getpid()) {
        return false;
    }
    const std::optional<int> nice = nice_of(id_t(thread_id));
    const std::optional<int> main_nice = nice_of(id_t(::getpid()));
    return nice && main_nice && *nice > *main_nice && *nice >= background_nice();
}

QThreadPool* background_pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("background work"));
        // Kept until the process ends, like Qt's global pool, and waited for when the application
        // object goes, so that no task outlives it.
        qAddPostRoutine([] { background_pool()->waitForDone(); });
        return made;
    }();
    return pool;
}

QThreadPool* window_pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("work the window waits on"));
        qAddPostRoutine([] { window_pool()->waitForDone(); });
        return made;
    }();
    return pool;
}

namespace
{

struct Lanes
{
    QMutex mutex;
    QHash<QByteArray, QThreadPool*> pools;
};

// Never destroyed, like the pools it holds.
Lanes& lanes()
{
    static auto* made = new Lanes;
    return *made;
}

} // namespace

QThreadPool* background_lane(const char* name, int max_threads)
{
    Lanes& all = lanes();
    QMutexLocker lock(&all.mutex);
    QThreadPool*& pool = all.pools[QByteArray(name)];
    if (!pool) {
        pool = new QThreadPool;
        pool->setObjectName(QString::fromUtf8(name));
        pool->setMaxThreadCount(std::max(1, max_threads));
    }
    return pool;
}

bool wait_for_background_work(int timeout_ms)
{
    const QDeadlineTimer deadline(std::max(0, timeout_ms));
    QList<QThreadPool*> pools{background_pool(), window_pool()};
    {
        Lanes& all = lanes();
        QMutexLocker lock(&all.mutex);
        pools.append(all.pools.values());
    }
    bool ended = true;
    for (QThreadPool* pool : pools) {
        ended = pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))) && ended;
    }
    return ended;
}

QThreadPool* pool_at_callers_priority()
{
    return in_background_priority() ? background_pool() : QThreadPool::globalInstance();
}

std::optional<int> thread_nice(qint64 thread_id)
{
    return nice_of(id_t(thread_id == 0 ? ::gettid() : pid_t(thread_id)));
}

void start_below_gui(QProcess& process)
{
    const int target = background_nice();
    // Runs in the child between fork and exec, after what the process had set there already (its
    // own session, say): a system call, nothing else.
    process.setChildProcessModifier([before = process.childProcessModifier(), target] {
        if (before) {
            before();
        }
        ::setpriority(PRIO_PROCESS, 0, target);
    });
}

} // namespace core
