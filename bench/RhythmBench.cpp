// The cost per block of playing step rhythms: sixteen chord outputs, half on the DAW track, a
// host-synced progression of a beat per step, first with every step held as a block (the
// baseline), then with every step's rhythm expanded as it plays: an arpeggio and repeated hits in
// sixteenths and a strum, humanized. The ratio to the baseline is `x_block_steps`.

#include "MeasuredBlocks.h"
#include "PlayingHost.h"

#include "processor/HarmoviaProcessor.h"
#include "support/RecordingMidiPorts.h"

#include <benchmark/benchmark.h>

namespace
{
MeasuredBlocks::Baseline blockSteps{"x_block_steps"};

void runSteps(benchmark::State& state, bool patterns)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A"});
    ports->setKeepMessages(false);
    HarmoviaProcessor processor(ports);
    PlayingHost host;
    processor.setPlayHead(&host);
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.openMidiOutput("A");
    juce::String json = "[";
    for (int i = 0; i < 16; ++i)
        json << (i > 0 ? "," : "") << "{\"type\":4,\"outputPortId\":\""
             << (i < 8 ? "helmdeck:daw-track" : "A") << "\",\"channel\":" << i % 16
             << ",\"octave\":" << (i % 3) * 12 << "}";
    processor.setOutputSettings(json + "]");
    juce::Array<AvailableChord> steps;
    const music::RhythmKind kinds[] = {music::RhythmKind::arpUpDown, music::RhythmKind::hits,
                                       music::RhythmKind::strumUp, music::RhythmKind::hits};
    int k = 0;
    for (const auto* name : {"Cmaj7", "Am7", "Fmaj7", "G7"})
    {
        AvailableChord step;
        step.name = name;
        step.pitchClasses = 0x891;
        step.voicing = {48, 55, 64, 71};
        step.voicingSize = 4;
        step.beats = 1.0;
        if (patterns)
        {
            step.rhythm.kind = kinds[k];
            step.rhythm.division = 16;
            step.rhythm.swing = 20;
            step.rhythm.strumMs = 60;
            step.rhythm.velocityHumanize = 10;
            step.rhythm.timingHumanizeMs = 6;
            step.rhythm.seed = 9;
        }
        ++k;
        steps.add(step);
    }
    processor.setAvailableChords(steps);
    processor.setNextChordSettings(R"({"hostSync":true})");

    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    {
        const MeasuredBlocks measured(state, blockSteps, !patterns);
        for (auto _ : state)
        {
            midi.clear();
            processor.processBlock(audio, midi);
            host.ppq += 256 * 120.0 / (60.0 * 48000.0);
            benchmark::DoNotOptimize(midi.data.getRawDataPointer());
        }
    }
    processor.realTimeOutbox().waitUntilDelivered();
}

void BM_RhythmBlockSteps(benchmark::State& state)
{
    runSteps(state, false);
}
BENCHMARK(BM_RhythmBlockSteps);

void BM_RhythmPatternSteps(benchmark::State& state)
{
    runSteps(state, true);
}
BENCHMARK(BM_RhythmPatternSteps);
} // namespace
