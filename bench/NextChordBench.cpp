// What ranking the next chords costs, per current chord: every triad of every seven-note scale in
// turn, from its close voicing. The baseline, measured first in the same run, is one smooth voicing
// of the same chord from the same voicing (each suggestion does one such voicing and more), so
// x_baseline reads as "this many smooth voicings".
#include "music/NextChord.h"
#include "PerIterationScope.h"

#include <benchmark/benchmark.h>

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

// Per chord ranked, against the baseline of this file.
class PerChord : public PerIterationScope
{
public:
    PerChord(benchmark::State& state, bool isTheBaseline)
        : PerIterationScope(state, baselineNanos, isTheBaseline, "allocs_per_chord")
    {
    }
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
