// Note generation on recording ports: time and heap allocations per call. Each figure is also
// given as a ratio to the baseline, a generation with no outputs, measured first in the same run.
#include "processor/HarmoviaProcessor.h"
#include "support/AllocationCounter.h"
#include "support/RecordingMidiPorts.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace
{
double baselineNanosPerCall = 0.0;

struct Rig
{
    explicit Rig(int outputs, bool includeScaleTypes)
        : ports(std::make_shared<RecordingMidiPorts>(
              std::initializer_list<const char*>{"P0", "P1", "P2", "P3"})),
          processor(ports)
    {
        ports->setKeepMessages(false);
        processor.engine.setLogSink([](const char* line) { benchmark::DoNotOptimize(line); });
        for (const auto& device : ports->getAvailableDevices())
            processor.openMidiOutput(device.identifier);

        // Chord types always move on a chord change; scale types only after a scale change.
        const char* chordTypes[] = {"4", "3", "\"chord_pitch_classes\""};
        const char* allTypes[] = {"4", "3", "\"chord_pitch_classes\"", "0", "5", "1"};
        juce::String json = "[";
        for (int i = 0; i < outputs; ++i)
        {
            const char* type = includeScaleTypes ? allTypes[i % 6] : chordTypes[i % 3];
            json << (i > 0 ? "," : "") << "{\"type\":" << type << ",\"outputPortId\":\"P" << (i % 4)
                 << "\",\"channel\":" << (i / 4) << ",\"octave\":" << (i % 3) * 12 << "}";
        }
        settings = json + "]";
        processor.setOutputSettings(settings);
    }

    std::shared_ptr<RecordingMidiPorts> ports;
    HarmoviaProcessor processor;
    juce::String settings;
};

// Time, allocations and messages per call, over the benchmark's loop.
class PerCall
{
public:
    PerCall(benchmark::State& benchmarkState, Rig& benchmarkRig, bool isTheBaseline = false)
        : state(benchmarkState), rig(benchmarkRig), baseline(isTheBaseline)
    {
        messagesBefore = rig.ports->messageCount();
        started = std::chrono::steady_clock::now();
    }

    ~PerCall()
    {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        const double calls = static_cast<double>(state.iterations());
        const double nanos =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
            calls;

        state.counters["allocs_per_call"] = static_cast<double>(allocations.count()) / calls;
        state.counters["messages_per_call"] =
            static_cast<double>(rig.ports->messageCount() - messagesBefore) / calls;
        // The framework runs each benchmark several times; the baseline's last run counts.
        if (baseline)
            baselineNanosPerCall = nanos;
        else if (baselineNanosPerCall > 0.0)
            state.counters["x_baseline"] = nanos / baselineNanosPerCall;
    }

private:
    benchmark::State& state;
    Rig& rig;
    bool baseline;
    allocation_counter::ScopedThreadCount allocations;
    long long messagesBefore = 0;
    std::chrono::steady_clock::time_point started;
};

void baselineWithoutOutputs(benchmark::State& state)
{
    Rig rig(0, false);
    PerCall measured(state, rig, true);
    for (auto _ : state)
        rig.processor.generateMidiForAllOutputs(true);
}

// Nothing changed since the last generation: every output is worked out and nothing is sent.
void generateWithNothingToSend(benchmark::State& state)
{
    Rig rig(static_cast<int>(state.range(0)), true);
    rig.processor.setCurrentChord("C", 0, 0x0091, juce::Array<int>(60, 64, 67));
    rig.processor.generateMidiForAllOutputs(true);
    PerCall measured(state, rig);
    for (auto _ : state)
        rig.processor.generateMidiForAllOutputs(true);
}

// Alternating chords with no common note: every output switches all its notes off and on.
void chordChangeMovingEveryOutput(benchmark::State& state)
{
    Rig rig(static_cast<int>(state.range(0)), false);
    const juce::Array<int> first(60, 64, 67), second(62, 65, 69, 71);
    bool flip = false;
    PerCall measured(state, rig);
    for (auto _ : state)
    {
        flip = !flip;
        if (flip)
            rig.processor.setCurrentChord("C", 0, 0x0091, first);
        else
            rig.processor.setCurrentChord("Dm7/B", 2, 0x0a24, second);
    }
}

// The message thread's settings: parsed and built there, taken in by the engine with a swap.
void parseSixteenOutputSettings(benchmark::State& state)
{
    Rig rig(16, true);
    PerCall measured(state, rig);
    for (auto _ : state)
        rig.processor.setOutputSettings(rig.settings);
}

void replaceTenSketchpadNodes(benchmark::State& state)
{
    Rig rig(0, false);
    juce::String json = "[";
    for (int i = 0; i < 10; ++i)
        json << (i > 0 ? "," : "") << "{\"id\":\"node" << i
             << "\",\"scaleId\":\"c_diatonic\",\"scaleLabel\":\"C Ionian\",\"chordName\":\"Cmaj7\","
                "\"chordLabel\":\"I\",\"root\":0}";
    json << "]";
    PerCall measured(state, rig);
    for (auto _ : state)
        rig.processor.setSketchpadNodes(json);
}
} // namespace

BENCHMARK(baselineWithoutOutputs);
BENCHMARK(generateWithNothingToSend)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(chordChangeMovingEveryOutput)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(parseSixteenOutputSettings);
BENCHMARK(replaceTenSketchpadNodes);

// JUCE's message manager and singletons live for the whole run, as in a host.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
