#pragma once

#include "core/base/thread_priority.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <optional>
#include <vector>

// Holds background work inside one of its steps until the test lets it go: the work's step hook
// calls enter() on the work's own thread, which blocks until release(). Every thread that enters
// before the release is held (one step each); after it, enter() returns at once. A test shows with
// it that a stop returns while the work is still held, which no load of the machine can change.
//
// On a build whose stop waits for the work, the hold gives way by itself after HOLD_LIMIT_MS (the
// work then runs on), so that such a stop fails its test instead of hanging it.
namespace step_hold_testing
{

inline constexpr int HOLD_LIMIT_MS = 30000;

class StepHold final
{
public:
    StepHold() = default;
    ~StepHold() { release_and_wait(); }
    StepHold(const StepHold&) = delete;
    StepHold& operator=(const StepHold&) = delete;

    // From the work's thread: held until release() (or the limit).
    void enter()
    {
        if (m_released.load()) {
            return;
        }
        {
            QMutexLocker lock(&m_mutex);
            m_nices.push_back(core::thread_nice());
        }
        ++m_inside;
        if (!m_gate.tryAcquire(1, HOLD_LIMIT_MS)) {
            m_released = true;
        }
        --m_inside;
    }

    // How many threads are held now.
    int inside() const { return m_inside.load(); }
    // The nice value each held thread had when it entered.
    std::vector<std::optional<int>> nices() const
    {
        QMutexLocker lock(&m_mutex);
        return m_nices;
    }

    // Lets every held thread go on, and every later one pass.
    void release()
    {
        m_released = true;
        m_gate.release(RELEASES);
    }
    // release(), then until no thread is inside enter() any more.
    void release_and_wait()
    {
        release();
        while (m_inside.load() > 0) {
            QThread::msleep(1);
        }
    }

private:
    static constexpr int RELEASES = 1 << 20;

    QSemaphore m_gate;
    std::atomic_bool m_released{false};
    std::atomic_int m_inside{0};
    mutable QMutex m_mutex;
    std::vector<std::optional<int>> m_nices;
};

} // namespace step_hold_testing
