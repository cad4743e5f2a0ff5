// The steady block through the VST3 wrappers, as a host runs it: the plug-in's bundle and an empty
// JUCE plug-in's, each loaded through JUCE's VST3 hosting, each block going through the host's
// side and the plug-in's side of the wrapper. Reports nanoseconds per block and the ratio to the
// empty plug-in in the same run:
//   build-rel/bench/helmdeck_wrapper_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
double emptyNanoseconds = 0;

std::unique_ptr<juce::AudioPluginInstance> load(const char* bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], 48000.0, 256, error);
    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails(48000.0, 256);
        instance->prepareToPlay(48000.0, 256);
    }
    return instance;
}

class TempoPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(false);
        return info;
    }
};

void steadyBlocks(benchmark::State& state, const char* bundle, bool baseline)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto instance = load(bundle);
    if (instance == nullptr)
    {
        state.SkipWithError("the bundle could not be loaded");
        return;
    }
    TempoPlayHead playHead;
    instance->setPlayHead(&playHead);
    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    for (int i = 0; i < 16; ++i)
        instance->processBlock(audio, midi);
    midi.clear();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        instance->processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
        midi.clear();
    }
    const double nanos = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count()) /
                         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ns_per_block"] = nanos;
    if (baseline)
        emptyNanoseconds = nanos;
    else if (emptyNanoseconds > 0)
        state.counters["x_empty_plugin"] = nanos / emptyNanoseconds;
    instance->releaseResources();
}

void emptyPluginThroughTheWrapper(benchmark::State& state)
{
    steadyBlocks(state, HELMDECK_EMPTY_BUNDLE, true);
}

void steadyBlockThroughTheWrapper(benchmark::State& state)
{
    steadyBlocks(state, HELMDECK_BUNDLE, false);
}
} // namespace

BENCHMARK(emptyPluginThroughTheWrapper);
BENCHMARK(steadyBlockThroughTheWrapper);
