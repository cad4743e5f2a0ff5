// What draining N commands at the start of a block costs the audio thread, against an empty JUCE
// processor's processBlock in the same run. Only the block side is timed (the commands are handed
// in, and what they carried freed, between the timed spans); the commands carry what a page chord
// does (a name and a voicing, built on the handing side) and their apply only points at them: the
// figure is the door's own cost, not the engine's.

#include "EmptyProcessor.h"

#include "processor/EngineDoor.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
struct ChordCommand
{
    juce::String name;
    std::unique_ptr<juce::Array<int>> voicing;
};

double emptyProcessorNanos = 0.0;

// Times `timed` on each iteration, `untimed` around it; reports ns and allocations per block.
template <typename Untimed, typename Timed>
double measure(benchmark::State& state, Untimed&& untimed, Timed&& timed)
{
    std::chrono::nanoseconds spent{0};
    std::uint64_t allocations = 0;
    for (auto _ : state)
    {
        untimed();
        const allocation_counter::ScopedThreadCount counted;
        const auto start = std::chrono::steady_clock::now();
        timed();
        spent += std::chrono::steady_clock::now() - start;
        allocations += counted.count();
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double nanos = static_cast<double>(spent.count()) / iterations;
    state.counters["ns_per_block"] = nanos;
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / iterations;
    return nanos;
}

void emptyProcessorBlock(benchmark::State& state)
{
    EmptyProcessor processor;
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    emptyProcessorNanos = measure(
        state, [] {}, [&] { processor.processBlock(audio, midi); });
}

void drainCommands(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Pointers only: a copy of the text would leave the block to free the last one.
    const juce::String* current = nullptr;
    const juce::Array<int>* voicing = nullptr;
    helmdeck::EngineDoor<ChordCommand> door(
        [&](ChordCommand& command, bool)
        {
            current = &command.name;
            voicing = command.voicing.get();
            return true;
        },
        {count, 200, {}, {}});
    door.setPrepared(true);
    // A first block, so that the door takes the blocks as running and queues what comes.
    door.beginBlock();
    door.endBlock();

    EmptyProcessor processor;
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    const double nanos = measure(
        state,
        [&]
        {
            door.service(); // frees what the last block applied
            for (int i = 0; i < count; ++i)
                door.submit({"Cmaj7", std::make_unique<juce::Array<int>>(juce::Array<int>{48, 52, 55, 59})});
        },
        [&]
        {
            if (door.beginBlock())
            {
                door.drain();
                door.endBlock();
            }
            processor.processBlock(audio, midi);
        });
    benchmark::DoNotOptimize(current);
    benchmark::DoNotOptimize(voicing);
    if (emptyProcessorNanos > 0.0)
        state.counters["x_empty_processor"] = nanos / emptyProcessorNanos;
    // Applied elsewhere than in the timed blocks would make the figure meaningless.
    if (door.pending() != 0)
        state.SkipWithError("commands were left undrained");
}
} // namespace

BENCHMARK(emptyProcessorBlock);
BENCHMARK(drainCommands)->Arg(0)->Arg(1)->Arg(16)->Arg(256);
