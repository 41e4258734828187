#pragma once

// A machine as busy as a user's: child processes that each spin on a CPU at the ordinary priority
// until the object goes (as `while :; do :; done &` started once per core).
//
//     bench_load::BusyLoops busy(QThread::idealThreadCount());                      // other programs
//     bench_load::BusyLoops busy(cores, bench_load::LoopGroup::ProgramsOwnGroup);  // the same desktop session
//
// Linux shares the CPU between scheduling groups first (one group per session when the kernel's
// autogroup is on), and only within a group by nice value. Loops in sessions of their own stand for
// other programs of the machine; loops in the session of the bench, and so of the program it starts,
// stand for programs started from the same desktop session, which compete with the program's
// lowered threads directly.

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench_load
{

enum class LoopGroup {
    OwnSessions,      // each loop in a session (and so a scheduling group) of its own
    ProgramsOwnGroup, // the loops in the bench's own session, beside the program it starts
};

inline const char* group_name(LoopGroup group)
{
    return group == LoopGroup::OwnSessions ? "own_sessions" : "programs_group";
}

class BusyLoops final
{
public:
    explicit BusyLoops(int count, LoopGroup group = LoopGroup::OwnSessions)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t parent = ::getpid();
            const pid_t child = ::fork();
            if (child == 0) {
                // A bench that ends without its destructors (an abort) takes its loops with it.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) {
                    ::_exit(0);
                }
                if (group == LoopGroup::OwnSessions) {
                    ::setsid();
                }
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
