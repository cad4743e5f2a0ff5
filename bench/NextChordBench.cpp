// What ranking the next chords costs, per current chord: every triad of every seven-note scale in
// turn, from its close voicing. The baseline, measured first in the same run, is one smooth voicing
// of the same chord from the same voicing (each suggestion does one such voicing and more), so
// x_baseline reads as "this many smooth voicings".
#include "music/NextChord.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
double baselineNanos = 0.0;

struct Input
{
    int scale;
    music::Chord chord;
    music::Voicing voicing;
};

const std::vector<Input>& inputs()
{
    static const std::vector<Input> all = []
    {
        std::vector<Input> out;
        for (int s = 0; s < music::numScales; ++s)
        {
            if (music::isSymmetric(music::scaleAt(s).family))
                continue;
            music::ChordList palette;
            music::chordsOfScale(music::scaleAt(s), palette);
            for (const auto& c : palette)
                if (c.toneCount == 3)
                    out.push_back({s, c, music::closeVoicing(c)});
        }
        return out;
    }();
    return all;
}

class PerChord
{
public:
    PerChord(benchmark::State& benchmarkState, bool isTheBaseline)
        : state(benchmarkState), baseline(isTheBaseline), started(std::chrono::steady_clock::now())
    {
    }
    ~PerChord()
    {
        const double chords = static_cast<double>(state.iterations());
        const double nanos = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::steady_clock::now() - started)
                                                     .count()) /
                             chords;
        state.counters["allocs_per_chord"] = static_cast<double>(allocations.count()) / chords;
        // The framework runs each benchmark more than once; the baseline's last run counts.
        if (baseline)
            baselineNanos = nanos;
        else if (baselineNanos > 0.0)
            state.counters["x_baseline"] = nanos / baselineNanos;
    }

private:
    benchmark::State& state;
    bool baseline;
    allocation_counter::ScopedThreadCount allocations;
    std::chrono::steady_clock::time_point started;
};

void baselineOneSmoothVoicing(benchmark::State& state)
{
    const auto& all = inputs();
    std::size_t i = 0;
    PerChord measured(state, true);
    for (auto _ : state)
    {
        const auto v = music::smoothVoicing(all[i].chord, &all[i].voicing);
        benchmark::DoNotOptimize(v.count);
        i = (i + 1) % all.size();
    }
}

void rankNextChords(benchmark::State& state)
{
    const auto& all = inputs();
    music::SuggestionList list;
    std::size_t i = 0;
    PerChord measured(state, false);
    for (auto _ : state)
    {
        music::suggestNext(music::scaleAt(all[i].scale), all[i].chord, all[i].voicing, list);
        benchmark::DoNotOptimize(list.count);
        benchmark::ClobberMemory();
        i = (i + 1) % all.size();
    }
}
} // namespace

BENCHMARK(baselineOneSmoothVoicing);
BENCHMARK(rankNextChords);
