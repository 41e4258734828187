#include "core/base/process_end.h"

#include "core/base/external_program.h"
#include "core/base/thread_priority.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace core
{
namespace
{

std::atomic_bool g_ending{false};

} // namespace

void begin_process_end()
{
    g_ending.store(true);
    // Nobody waits for a child program any more: it goes now, not at its caller's next check.
    end_child_programs();
}

bool process_ending()
{
    return g_ending.load();
}

int finish_process(int exit_code)
{
    if (!process_ending()) {
        begin_process_end();
    }
    if (wait_for_background_work(PROCESS_END_WAIT.ms())) {
        return exit_code;
    }
    // A task still runs inside a call that cannot be stopped. Destroying the application object and
    // the static objects would pull them from under it, so the process ends here; its logs are
    // written unbuffered, its child programs were killed, and those started since die with it.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exit_code);
}

void reset_process_end()
{
    g_ending.store(false);
}

} // namespace core
