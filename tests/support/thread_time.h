#pragma once

#include <QtGlobal>

#include <cstdio>
#include <optional>

#include <time.h>

// Times of the calling thread that other processes do not stretch: on a machine where every core
// is busy, a thread waits its turn for a CPU, and wall-clock time counts that wait. The thread's
// own CPU time, and the scheduler's count of how long it waited runnable, leave it out.
namespace testing_support
{

// The CPU time the calling thread has used, in milliseconds.
inline double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// How long the calling thread has waited, ready to run, for a CPU (the second field of
// /proc/thread-self/schedstat), in milliseconds; no value where the system does not say.
inline std::optional<double> thread_run_queue_wait_ms()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file) {
        return std::nullopt;
    }
    unsigned long long running_ns = 0;
    unsigned long long waiting_ns = 0;
    const int read = std::fscanf(file, "%llu %llu", &running_ns, &waiting_ns);
    std::fclose(file);
    if (read != 2) {
        return std::nullopt;
    }
    return double(waiting_ns) / 1e6;
}

} // namespace testing_support
