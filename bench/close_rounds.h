#pragma once

// Rounds of a stop timed beside its floor at a load of the machine: the benchmark's first argument
// is the number of busy loops per core (0, 1, 2), its second where they run (0: sessions of their
// own, as other programs; 1: the bench's own session, as programs of the same desktop session). Each
// round times the floor's close once and the close under test once, so that a change of the load
// during the run falls on both alike. The manual time is the close under test; the counters give
// the medians of both, their difference, and how many closes met work still running.
//
//     run_close_rounds(state, [](int& running) { return close_ms(false, running); },
//                      [](int& running) { return close_ms(true, running); });
//     BENCHMARK(BM_Close)->Args({0, 0})->Args({1, 0})->Args({2, 1})->UseManualTime()->Iterations(5);

#include "bench/busy_loops.h"
#include "bench/interleaved.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <vector>

namespace bench_close
{

// A close in milliseconds; adds one to its argument when it met work still running.
using TimedClose = std::function<double(int& running)>;

inline void run_close_rounds(benchmark::State& state, const TimedClose& floor, const TimedClose& tested)
{
    const int loops = int(state.range(0)) * QThread::idealThreadCount();
    const auto group = state.range(1) ? bench_load::LoopGroup::ProgramsOwnGroup : bench_load::LoopGroup::OwnSessions;
    std::optional<bench_load::BusyLoops> busy;
    if (loops > 0) {
        busy.emplace(loops, group);
    }
    std::vector<double> floors;
    std::vector<double> closes;
    int floor_running = 0;
    int running = 0;
    for (auto _ : state) {
        floors.push_back(floor(floor_running));
        closes.push_back(tested(running));
        state.SetIterationTime(closes.back() / 1000);
    }
    state.counters["busy_loops"] = loops;
    state.counters["close_med_ms"] = bench_rounds::median(closes);
    state.counters["floor_med_ms"] = bench_rounds::median(floors);
    state.counters["over_floor_ms"] = bench_rounds::median(closes) - bench_rounds::median(floors);
    state.counters["closes_during_work"] = running;
    state.SetLabel(loops > 0 ? bench_load::group_name(group) : "idle machine");
}

} // namespace bench_close
