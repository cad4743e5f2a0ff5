// The lists the plug-in works out for itself on a scale change (message thread): the scale's
// chords, their voicings in each mode, the neighbours and the current chord's pivots. Each figure
// is also a ratio to the baseline measured first in the same run: handing over lists computed
// beforehand, a plain copy of the same storage. And what a keyboard trigger costs the audio
// thread: a smooth voicing from the last chord, against the close voicing of the same chord.
#include "music/ScaleLists.h"
#include "PerIterationScope.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
double listsBaselineNanos = 0.0;
double voicingBaselineNanos = 0.0;

// Per scale change (or voicing), against the baseline slot given.
class PerChange : public PerIterationScope
{
public:
    // baselineSlot: the baseline this figure is measured against; isTheBaseline: this run sets it.
    PerChange(benchmark::State& state, double& baselineSlot = listsBaselineNanos, bool isTheBaseline = false)
        : PerIterationScope(state, baselineSlot, isTheBaseline, "allocs_per_change")
    {
    }
};

// The chord that stays current through the changes: a C major triad, which most scales hold.
const music::Chord& currentChord()
{
    static const music::Chord chord = music::makeChord(0, music::chordTypeBySuffix(""));
    return chord;
}

// Lists for all 57 scales, worked out before the run.
const std::vector<std::unique_ptr<music::ScaleLists>>& precomputed(music::VoicingMode mode)
{
    static std::array<std::vector<std::unique_ptr<music::ScaleLists>>, 4> byMode;
    auto& lists = byMode[static_cast<std::size_t>(mode)];
    if (lists.empty())
        for (int s = 0; s < music::numScales; ++s)
        {
            lists.push_back(std::make_unique<music::ScaleLists>());
            music::computeScaleLists(s, mode, &currentChord(), *lists.back());
        }
    return lists;
}

void baselineCopyPrecomputedLists(benchmark::State& state)
{
    const auto& lists = precomputed(music::VoicingMode::smooth);
    auto target = std::make_unique<music::ScaleLists>();
    int scale = 0;
    PerChange measured(state, listsBaselineNanos, true);
    for (auto _ : state)
    {
        *target = *lists[static_cast<std::size_t>(scale)];
        benchmark::DoNotOptimize(target->chords.count);
        benchmark::ClobberMemory();
        scale = (scale + 1) % music::numScales;
    }
}

// One scale change after another round all 57 scales, in the mode given by the argument.
void computeListsPerScaleChange(benchmark::State& state)
{
    const auto mode = music::voicingModes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(music::voicingModeToken(mode));
    auto target = std::make_unique<music::ScaleLists>();
    int scale = 0;
    PerChange measured(state);
    for (auto _ : state)
    {
        music::computeScaleLists(scale, mode, &currentChord(), *target);
        benchmark::DoNotOptimize(target->voicings[0].count);
        benchmark::ClobberMemory();
        scale = (scale + 1) % music::numScales;
    }
}

// The parts alone: the palette, the pivots of one chord.
void paletteAlone(benchmark::State& state)
{
    auto palette = std::make_unique<music::ChordList>();
    int scale = 0;
    PerChange measured(state);
    for (auto _ : state)
    {
        music::chordsOfScale(music::scaleAt(scale), *palette);
        benchmark::DoNotOptimize(palette->count);
        scale = (scale + 1) % music::numScales;
    }
}

void pivotsAlone(benchmark::State& state)
{
    music::PivotList pivots;
    int scale = 0;
    PerChange measured(state);
    for (auto _ : state)
    {
        music::pivotsFor(scale, currentChord().pitchClasses, pivots);
        benchmark::DoNotOptimize(pivots.count);
        scale = (scale + 1) % music::numScales;
    }
}
// A keyboard trigger: the degree chord of each note of C Diatonic in turn, seventh chords.
template <music::VoicingMode mode> void keyboardTriggerVoicing(benchmark::State& state)
{
    const music::Scale& scale = music::scaleAt(music::scaleIndexOf(0, 1));
    music::Voicing last = music::closeVoicing(music::degreeChord(scale, 0, 4).chord);
    int degree = 0;
    PerChange measured(state, voicingBaselineNanos, mode == music::VoicingMode::close);
    for (auto _ : state)
    {
        const auto chord =
            music::degreeChord(scale, scale.degrees[static_cast<std::size_t>(degree)], 4).chord;
        last = music::voice(chord, mode, &last);
        benchmark::DoNotOptimize(last.count);
        degree = (degree + 1) % scale.noteCount;
    }
}
} // namespace

BENCHMARK(baselineCopyPrecomputedLists);
BENCHMARK(computeListsPerScaleChange)->DenseRange(0, 3);
BENCHMARK(paletteAlone);
BENCHMARK(pivotsAlone);
BENCHMARK(keyboardTriggerVoicing<music::VoicingMode::close>);
BENCHMARK(keyboardTriggerVoicing<music::VoicingMode::smooth>);
