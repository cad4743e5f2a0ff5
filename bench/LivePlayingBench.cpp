// Live playing's cost per block: the same processor with it off, a steady playing host and no
// input, as the baseline; then with a trigger key struck and released in every block and the
// progression stepping on every beat, on eight outputs half of them on the DAW track.

#include "MeasuredBlocks.h"
#include "PlayingHost.h"

#include "processor/HarmoviaProcessor.h"
#include "support/RecordingMidiPorts.h"

#include <benchmark/benchmark.h>

namespace
{
MeasuredBlocks::Baseline liveOff{"x_live_off"};

void runLive(benchmark::State& state, bool live)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A"});
    ports->setKeepMessages(false);
    HarmoviaProcessor processor(ports);
    PlayingHost host;
    processor.setPlayHead(&host);
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.openMidiOutput("A");
    juce::String json = "[";
    for (int i = 0; i < 8; ++i)
        json << (i > 0 ? "," : "") << "{\"type\":4,\"outputPortId\":\""
             << (i < 4 ? "helmdeck:daw-track" : "A") << "\",\"channel\":" << i << ",\"octave\":0}";
    processor.setOutputSettings(json + "]");
    juce::Array<AvailableChord> steps;
    for (const auto* name : {"C", "Am", "F", "G"})
    {
        AvailableChord step;
        step.name = name;
        step.pitchClasses = 0x91;
        step.beats = 1.0;
        steps.add(step);
    }
    processor.setAvailableChords(steps);
    if (live)
        processor.setNextChordSettings(R"({"keyboardTriggers":true,"triggerNotes":4,"hostSync":true})");

    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    int block = 0;
    {
        const MeasuredBlocks measured(state, liveOff, !live);
        for (auto _ : state)
        {
            midi.clear();
            if (live)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (block % 24), (juce::uint8)100), 7);
                midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (block % 24)), 200);
            }
            processor.processBlock(audio, midi);
            host.ppq += 256 * 120.0 / (60.0 * 48000.0);
            ++block;
            benchmark::DoNotOptimize(midi.data.getRawDataPointer());
        }
    }
    processor.realTimeOutbox().waitUntilDelivered();
}

void BM_LivePlayingOff(benchmark::State& state)
{
    runLive(state, false);
}
BENCHMARK(BM_LivePlayingOff);

// Every block strikes a chord and releases it; every 94th block also steps the progression.
void BM_LivePlayingTriggerAndStepBlocks(benchmark::State& state)
{
    runLive(state, true);
}
BENCHMARK(BM_LivePlayingTriggerAndStepBlocks);
} // namespace
