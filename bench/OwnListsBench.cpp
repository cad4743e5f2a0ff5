// What the plug-in's own lists cost. On the message thread, per scale change: working out and
// handing over its own lists, against the baseline of handing over a page's list of the same
// chords (what a page's message costs today). In the block: the block that takes a new set,
// against a block with nothing new. Each figure is a ratio to its baseline in the same run.
#include "processor/HarmoviaProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingMidiPorts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
double changeBaselineNanos = 0.0;
double blockBaselineNanos = 0.0;

using Clock = std::chrono::steady_clock;

double nanosSince(Clock::time_point started)
{
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count());
}

// The framework runs each benchmark more than once; the baseline's last run counts.
void report(benchmark::State& state, double totalNanos, double& baselineSlot, bool isTheBaseline)
{
    const double perIteration = totalNanos / static_cast<double>(state.iterations());
    state.counters["ns_per_iteration"] = perIteration;
    if (isTheBaseline)
        baselineSlot = perIteration;
    else if (baselineSlot > 0.0)
        state.counters["x_baseline"] = perIteration / baselineSlot;
}

std::unique_ptr<HarmoviaProcessor> makeProcessor()
{
    return std::make_unique<HarmoviaProcessor>(std::make_shared<RecordingMidiPorts>());
}

void baselinePageListHandOver(benchmark::State& state)
{
    auto processor = makeProcessor();
    juce::Array<AvailableChord> chords;
    for (int i = 0; i < 14; ++i)
        chords.add({"C", 0, 0x91});
    double total = 0.0;
    for (auto _ : state)
    {
        auto copy = chords;
        const auto started = Clock::now();
        processor->pageRoom().setAvailableChords(std::move(copy));
        total += nanosSince(started);
    }
    report(state, total, changeBaselineNanos, true);
}

// Scale Root stepping round the twelve roots in one Scale Class: every refresh works out new lists.
void ownListsPerScaleChange(benchmark::State& state)
{
    auto processor = makeProcessor();
    testsupport::setChoice(*processor, "scaleClass", static_cast<int>(state.range(0)));
    int root = 0;
    double total = 0.0;
    for (auto _ : state)
    {
        root = (root + 1) % 12;
        // The whole change as a host makes it: the parameter, then the lists (already followed
        // when the parameter's listener ran on this thread).
        const auto started = Clock::now();
        testsupport::setChoice(*processor, "scaleRoot", root);
        processor->ownScaleLists().refresh();
        total += nanosSince(started);
    }
    report(state, total, changeBaselineNanos, false);
}

void runBlock(HarmoviaProcessor& processor, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    midi.clear();
    processor.processBlock(audio, midi);
}

// The block: with nothing handed over (the baseline), and the block that takes a new set of the
// plug-in's own lists (handed over between blocks, untimed).
void blockTakingOwnLists(benchmark::State& state)
{
    const bool handOver = state.range(0) != 0;
    auto processor = makeProcessor();
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    for (int i = 0; i < 4; ++i)
        runBlock(*processor, audio, midi);
    // A set the size of a seven-note scale's: fourteen voiced chords, its neighbours, pivots.
    helmdeck::PageState::OwnLists lists;
    lists.scale = 0;
    for (int i = 0; i < 14; ++i)
    {
        AvailableChord chord{"Cmaj7", 0, 0x891};
        chord.voicing = {48, 52, 55, 59};
        chord.voicingSize = 4;
        lists.chords.add(chord);
    }
    lists.neighbours = {"g_diatonic", "f_diatonic", "a_harmonic_minor", "c_acoustic", "c_harmonic_major"};
    lists.pivots = {"g_diatonic", "f_diatonic", "a_harmonic_minor"};
    double total = 0.0;
    for (auto _ : state)
    {
        if (handOver)
            processor->pageRoom().setOwnLists(lists);
        const auto started = Clock::now();
        runBlock(*processor, audio, midi);
        total += nanosSince(started);
    }
    report(state, total, blockBaselineNanos, !handOver);
}
} // namespace

BENCHMARK(baselinePageListHandOver);
BENCHMARK(ownListsPerScaleChange)->DenseRange(0, 6);
BENCHMARK(blockTakingOwnLists)->DenseRange(0, 1);
