#pragma once

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

// Times a benchmark's loop from construction to destruction and reports, per iteration, the heap
// allocations (under the counter name given) and the time as a ratio to a baseline measured
// earlier in the same run: the baseline's scope writes its time into the slot, the others read it.
class PerIterationScope
{
public:
    PerIterationScope(benchmark::State& benchmarkState, double& baselineSlot, bool isTheBaseline,
                      std::string allocationCounter)
        : measuredState(benchmarkState), baselineTime(baselineSlot), isBaseline(isTheBaseline),
          allocationsName(std::move(allocationCounter)), startTime(std::chrono::steady_clock::now())
    {
    }

    ~PerIterationScope()
    {
        const auto elapsed = std::chrono::steady_clock::now() - startTime;
        const double iterations = static_cast<double>(measuredState.iterations());
        const double nanos =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
            iterations;
        measuredState.counters[allocationsName] = static_cast<double>(allocationCount.count()) / iterations;
        // The framework runs each benchmark more than once; the baseline's last run counts.
        if (isBaseline)
            baselineTime = nanos;
        else if (baselineTime > 0.0)
            measuredState.counters["x_baseline"] = nanos / baselineTime;
    }

    PerIterationScope(const PerIterationScope&) = delete;
    PerIterationScope& operator=(const PerIterationScope&) = delete;

private:
    benchmark::State& measuredState;
    double& baselineTime;
    bool isBaseline;
    std::string allocationsName;
    allocation_counter::ScopedThreadCount allocationCount;
    std::chrono::steady_clock::time_point startTime;
};
