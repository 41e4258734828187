#pragma once

// Rounds of a benchmark measured side by side: each round times every step once (a floor, the
// program's work, another floor ...), so that a change of the machine's load during the run falls
// on all of them alike. The counters give each step's median and minimum in milliseconds and the
// ratio of each step's median to the median of every floor.
//
//     bench_rounds::Samples samples;
//     for (auto _ : state) {
//         samples.time("floor", [] { ... });
//         samples.time("import", [] { ... });
//     }
//     samples.report(state, {"floor"});

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench_rounds
{

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

class Samples
{
public:
    // Runs `step` and keeps its time under `name`.
    void time(const std::string& name, const std::function<void()>& step)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        add(name, std::chrono::steady_clock::now() - start);
    }

    void add(const std::string& name, std::chrono::steady_clock::duration elapsed)
    {
        add_ms(name, std::chrono::duration<double, std::milli>(elapsed).count());
    }
    // A value measured otherwise (the longest of many waits), in milliseconds.
    void add_ms(const std::string& name, double ms) { m_samples[name].push_back(ms); }
    std::size_t count(const std::string& name) const
    {
        const auto found = m_samples.find(name);
        return found == m_samples.end() ? 0 : found->second.size();
    }

    // "<step>_med_ms", "<step>_min_ms" and, for every step that is no floor, "<step>_x_<floor>";
    // when `compared` names steps, only those get the ratios.
    void report(benchmark::State& state, const std::vector<std::string>& floors,
                const std::vector<std::string>& compared = {}) const
    {
        for (const auto& [name, values] : m_samples) {
            state.counters[name + "_med_ms"] = median(values);
            state.counters[name + "_min_ms"] = values.empty() ? 0 : *std::min_element(values.begin(), values.end());
            if (std::find(floors.begin(), floors.end(), name) != floors.end() ||
                (!compared.empty() && std::find(compared.begin(), compared.end(), name) == compared.end())) {
                continue;
            }
            for (const std::string& floor : floors) {
                const auto found = m_samples.find(floor);
                if (found != m_samples.end() && median(found->second) > 0) {
                    state.counters[name + "_x_" + floor] = median(values) / median(found->second);
                }
            }
        }
    }

private:
    std::map<std::string, std::vector<double>> m_samples;
};

} // namespace bench_rounds
