#pragma once

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// The time and the allocations per block of the benchmark loop in this scope, reported as
// counters when the scope ends. A baseline run leaves its time per block in `baseline`; a
// measured run after it in the same binary reports its ratio to it as `ratioName`.
class MeasuredBlocks
{
public:
    struct Baseline
    {
        const char* ratioName;
        double nanosPerBlock = 0.0;
    };

    MeasuredBlocks(benchmark::State& s, Baseline& against, bool isBaseline)
        : state(s), baseline(against), measuresBaseline(isBaseline)
    {
    }

    ~MeasuredBlocks()
    {
        const double nanos = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count()) /
                             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["ns_per_block"] = nanos;
        state.counters["allocs_per_block"] =
            static_cast<double>(allocations.count()) / static_cast<double>(state.iterations());
        if (measuresBaseline)
            baseline.nanosPerBlock = nanos;
        else if (baseline.nanosPerBlock > 0.0)
            state.counters[baseline.ratioName] = nanos / baseline.nanosPerBlock;
    }

    MeasuredBlocks(const MeasuredBlocks&) = delete;
    MeasuredBlocks& operator=(const MeasuredBlocks&) = delete;

private:
    benchmark::State& state;
    Baseline& baseline;
    bool measuresBaseline;
    allocation_counter::ScopedThreadCount allocations;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
