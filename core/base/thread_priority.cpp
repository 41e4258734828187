#include "core/base/thread_priority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <memory>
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

// The threads that count themselves (CountedThreadRun), never destroyed either.
struct CountedThreads
{
    QMutex mutex;
    QWaitCondition ended;
    int running = 0;
};

CountedThreads& counted_threads()
{
    static auto* made = new CountedThreads;
    return *made;
}

bool wait_for_counted_threads(const QDeadlineTimer& deadline)
{
    CountedThreads& threads = counted_threads();
    QMutexLocker lock(&threads.mutex);
    while (threads.running > 0) {
        if (!threads.ended.wait(&threads.mutex, deadline)) {
            return threads.running == 0;
        }
    }
    return true;
}

// The application object's end waits for every pool's tasks: no task outlives it. The program's
// main has waited a bounded time before (core::finish_process()) and ended the process if work was
// left, so this wait finds nothing there.
void wait_at_application_end()
{
    wait_for_background_work(-1);
}

void wait_at_application_end_once()
{
    static const bool added = [] {
        qAddPostRoutine(wait_at_application_end);
        return true;
    }();
    Q_UNUSED(added)
}

// Makes every thread `pool` may have now, from the calling thread: as many tasks as threads, each
// held until all have started, so that each runs on a thread of its own. (QThreadPool::waitForDone
// would end the threads again, so the tasks are not waited for: they end at once.)
void make_all_threads(QThreadPool* pool)
{
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    const auto arrived = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i) {
        pool->start([arrived, go] {
            arrived->release();
            go->acquire();
        });
    }
    // Bounded: a pool whose threads are busy already runs fewer at once; it keeps those it has.
    constexpr int ARRIVAL_WAIT_MS = 2000;
    arrived->tryAcquire(count, ARRIVAL_WAIT_MS);
    go->release(count);
}

// Whether the pool has no task running or queued. (Unlike QThreadPool::waitForDone, asking ends no
// thread: the window's pools keep theirs.)
bool pool_idle(QThreadPool* pool)
{
    return pool->activeThreadCount() == 0;
}

} // namespace

QThreadPool* background_pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("background work"));
        // Kept until the process ends, like Qt's global pool.
        wait_at_application_end_once();
        return made;
    }();
    return pool;
}

QThreadPool* window_pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("work the window waits on"));
        wait_at_application_end_once();
        return made;
    }();
    return pool;
}

void start_window_threads()
{
    if (::gettid() != ::getpid()) {
        return;
    }
    make_all_threads(QThreadPool::globalInstance());
    make_all_threads(window_pool());
}

QThreadPool* background_lane(const char* name, int max_threads)
{
    Lanes& all = lanes();
    QMutexLocker lock(&all.mutex);
    QThreadPool*& pool = all.pools[QByteArray(name)];
    if (!pool) {
        pool = new QThreadPool;
        pool->setObjectName(QString::fromUtf8(name));
        pool->setMaxThreadCount(std::max(1, max_threads));
        wait_at_application_end_once();
    }
    return pool;
}

bool wait_for_background_work(int timeout_ms)
{
    constexpr int STEP_MS = 2;
    const QDeadlineTimer deadline =
        timeout_ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeout_ms);
    QList<QThreadPool*> pools{background_pool(), window_pool()};
    {
        Lanes& all = lanes();
        QMutexLocker lock(&all.mutex);
        pools.append(all.pools.values());
    }
    for (;;) {
        const bool idle = std::all_of(pools.begin(), pools.end(), pool_idle);
        if (idle && wait_for_counted_threads(deadline)) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(STEP_MS);
    }
}

CountedThreadRun::CountedThreadRun()
{
    CountedThreads& threads = counted_threads();
    QMutexLocker lock(&threads.mutex);
    ++threads.running;
}

CountedThreadRun::~CountedThreadRun()
{
    CountedThreads& threads = counted_threads();
    QMutexLocker lock(&threads.mutex);
    if (--threads.running == 0) {
        threads.ended.wakeAll();
    }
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
