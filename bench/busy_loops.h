#pragma once

// A machine as busy as a user's: child processes that each spin on a CPU at the ordinary priority
// until the object goes (as `while :; do :; done &` started once per core).
//
//     bench_load::BusyLoops busy(QThread::idealThreadCount());
//     ... measure ...

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench_load
{

class BusyLoops final
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                // Only the loop runs in the child: nothing of the parent's threads is touched.
                for (;;) {
                    __asm__ __volatile__("");
                }
            }
            if (child > 0) {
                m_children.push_back(child);
            }
        }
    }
    ~BusyLoops()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : m_children) {
            ::waitpid(child, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    int count() const { return int(m_children.size()); }

private:
    std::vector<pid_t> m_children;
};

} // namespace bench_load
