// processBlock against an empty JUCE processor's processBlock in the same run, an edge block
// with sixteen outputs and a bypass of them, and the page-list hand-over the audio thread reads
// through.

#include "EmptyProcessor.h"
#include "MeasuredBlocks.h"

#include "processor/HarmoviaProcessor.h"
#include "support/RecordingMidiPorts.h"
#include "support/SystemCallCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace
{
MeasuredBlocks::Baseline emptyProcessor{"x_empty_processor"};

class TempoPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        return info;
    }
};

// System ports that keep no messages, and a processor with every one of them open, its log
// lines dropped, playing the given output settings.
struct QuietPortsRig
{
    QuietPortsRig(std::initializer_list<const char*> portNames, const juce::String& outputSettings)
        : ports(std::make_shared<RecordingMidiPorts>(portNames)), processor(ports)
    {
        ports->setKeepMessages(false);
        processor.engine.setLogSink([](const char* line) { benchmark::DoNotOptimize(line); });
        for (const auto& device : ports->getAvailableDevices())
            processor.openMidiOutput(device.identifier);
        processor.setOutputSettings(outputSettings);
    }

    // A fifth up, as a host's automation moves the scale root before a block.
    void moveScaleRoot()
    {
        next = (next + 7) % 12;
        *root = next;
    }

    std::shared_ptr<RecordingMidiPorts> ports;
    HarmoviaProcessor processor;
    juce::AudioParameterChoice* root =
        dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter("scaleRoot"));
    int next = 0;
};

// Sixteen outputs at octave 48, scale-following and scale outputs in turn.
juce::String sixteenOutputs(const std::function<juce::String(int)>& portOf,
                            const std::function<int(int)>& channelOf)
{
    juce::String json = "[";
    for (int i = 0; i < 16; ++i)
        json << (i > 0 ? "," : "") << "{\"type\":" << (i % 2 == 0 ? 0 : 5) << ",\"outputPortId\":\""
             << portOf(i) << "\",\"channel\":" << channelOf(i) << ",\"octave\":48}";
    return json + "]";
}

// Both processors are called through the base class, as a host's wrapper calls them.
void runSteadyBlocks(benchmark::State& state, juce::AudioProcessor& target, bool baseline)
{
    juce::AudioProcessor* processorPointer = &target;
    benchmark::DoNotOptimize(processorPointer);
    auto& processor = *processorPointer;
    TempoPlayHead playHead;
    processor.setPlayHead(&playHead);
    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    for (int i = 0; i < 4; ++i)
        processor.processBlock(audio, midi);
    midi.clear();

    const MeasuredBlocks measured(state, emptyProcessor, baseline);
    for (auto _ : state)
    {
        processor.processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
}

void emptyJuceProcessor(benchmark::State& state)
{
    EmptyProcessor processor;
    runSteadyBlocks(state, processor, true);
}

void steadyBlock(benchmark::State& state)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A"});
    HarmoviaProcessor processor(ports);
    processor.openMidiOutput("A");
    processor.setOutputSettings(
        R"([{"type":0,"outputPortId":"A"},{"type":4,"outputPortId":"A","channel":1}])");
    processor.setAvailableChords({{"C", 0, 0x91}});
    runSteadyBlocks(state, processor, false);
}

// A scale change on every block, sixteen scale outputs moving on recording ports.
void scaleChangeWithSixteenOutputs(benchmark::State& state)
{
    QuietPortsRig rig(
        {"P0", "P1", "P2", "P3"},
        sixteenOutputs([](int i) { return "P" + juce::String(i % 4); }, [](int i) { return i / 4; }));
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    const MeasuredBlocks measured(state, emptyProcessor, false);
    for (auto _ : state)
    {
        rig.moveScaleRoot();
        midi.clear();
        rig.processor.processBlock(audio, midi);
    }
    state.counters["messages_per_block"] =
        static_cast<double>(rig.ports->messageCount()) / static_cast<double>(state.iterations());
}

// The edge block of the DAW track's issue: a scale change on sixteen outputs, half of them on the
// DAW track and half on system ports (whose sends now leave through the outbox's thread). Also
// counts what the block must not do: blocking lock calls and file or device writes.
void edgeBlockHalfOnTheDawTrack(benchmark::State& state)
{
    QuietPortsRig rig(
        {"P0", "P1", "P2", "P3"},
        sixteenOutputs([](int i)
                       { return i < 8 ? juce::String("helmdeck:daw-track") : "P" + juce::String(i % 4); },
                       [](int i) { return i; }));
    auto& processor = rig.processor;
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048); // as JUCE's VST3 wrapper reserves
    long long dawEvents = 0;
    system_call_counter::Counts counted; // inside processBlock only: setting the parameter is the host's
    {
        const MeasuredBlocks measured(state, emptyProcessor, false);
        for (auto _ : state)
        {
            rig.moveScaleRoot();
            midi.clear();
            const auto before = system_call_counter::onThisThread();
            processor.processBlock(audio, midi);
            const auto during = system_call_counter::onThisThread() - before;
            counted.blockingLocks += during.blockingLocks;
            counted.writes += during.writes;
            counted.opens += during.opens;
            counted.tryLocks += during.tryLocks + during.spinLocks;
            dawEvents += midi.getNumEvents();
        }
    }
    const auto perBlock = [&state](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["daw_events_per_block"] = perBlock(static_cast<double>(dawEvents));
    state.counters["blocking_locks_per_block"] = perBlock(static_cast<double>(counted.blockingLocks));
    state.counters["try_and_spin_locks_per_block"] = perBlock(static_cast<double>(counted.tryLocks));
    state.counters["writes_per_block"] = perBlock(static_cast<double>(counted.writes + counted.opens));
    processor.outbox.waitUntilDelivered();
    state.counters["port_messages_per_block"] = perBlock(static_cast<double>(rig.ports->messageCount()));
}

// The host bypasses and un-bypasses on every other block, sixteen outputs sounding, half on the
// DAW track: each pair is a scale change that sounds everything and a bypassed block that ends
// every note, on the track in that block and on the ports through the outbox.
void bypassEdgeHalfOnTheDawTrack(benchmark::State& state)
{
    QuietPortsRig rig(
        {"P0", "P1", "P2", "P3"},
        sixteenOutputs([](int i)
                       { return i < 8 ? juce::String("helmdeck:daw-track") : "P" + juce::String(i % 4); },
                       [](int i) { return i; }));
    auto& processor = rig.processor;
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    long long endedOnTheTrack = 0;
    system_call_counter::Counts counted;
    {
        const MeasuredBlocks measured(state, emptyProcessor, false);
        for (auto _ : state)
        {
            rig.moveScaleRoot();
            midi.clear();
            processor.processBlock(audio, midi);
            midi.clear();
            const auto before = system_call_counter::onThisThread();
            processor.processBlockBypassed(audio, midi);
            const auto during = system_call_counter::onThisThread() - before;
            counted.blockingLocks += during.blockingLocks;
            counted.writes += during.writes + during.opens;
            endedOnTheTrack += midi.getNumEvents();
        }
    }
    const auto perPair = [&state](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["note_offs_in_the_bypassed_block"] = perPair(static_cast<double>(endedOnTheTrack));
    state.counters["blocking_locks_per_bypassed_block"] = perPair(static_cast<double>(counted.blockingLocks));
    state.counters["writes_per_bypassed_block"] = perPair(static_cast<double>(counted.writes));
    processor.outbox.waitUntilDelivered();
}

// The floor for any hand-off to another thread on this machine now: an ordinary thread waiting
// on a semaphore, from the post to the moment it runs. The outbox's delay is read against it.
struct Percentiles
{
    double median = 0, p99 = 0, max = 0;
};
Percentiles plainWakeUp;

Percentiles percentilesOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction)
    { return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))]; };
    return {at(0.5), at(0.99), values.back()};
}

void plainThreadWakeUpDelay(benchmark::State& state)
{
    sem_t posted;
    sem_init(&posted, 0, 0);
    std::atomic<double> ranAt{0.0};
    std::atomic<bool> stop{false};
    std::thread waiter(
        [&]
        {
            while (!stop.load())
            {
                sem_wait(&posted);
                ranAt.store(juce::Time::getMillisecondCounterHiRes());
            }
        });
    std::vector<double> delaysMicroseconds;
    for (auto _ : state)
    {
        ranAt.store(0.0);
        const double start = juce::Time::getMillisecondCounterHiRes();
        sem_post(&posted);
        while (ranAt.load() == 0.0 && juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
            std::this_thread::yield();
        delaysMicroseconds.push_back((ranAt.load() - start) * 1000.0);
        // As the outbox bench leaves its thread asleep between blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop.store(true);
    sem_post(&posted);
    waiter.join();
    sem_destroy(&posted);
    plainWakeUp = percentilesOf(delaysMicroseconds);
    state.counters["delay_median_us"] = plainWakeUp.median;
    state.counters["delay_p99_us"] = plainWakeUp.p99;
    state.counters["delay_max_us"] = plainWakeUp.max;
}

// From the start of a block that steps to the next chord to the moment its first note reaches a
// system port through the outbox's thread: the delivery delay, median and 99th percentile.
void blockToSystemPortDelay(benchmark::State& state)
{
    QuietPortsRig rig({"P0"}, R"([{"type":3,"outputPortId":"P0","octave":48}])");
    auto& processor = rig.processor;
    auto& ports = rig.ports;
    const auto chord = [](const char* name, int chordRoot, juce::uint16 mask)
    {
        AvailableChord c;
        c.name = name;
        c.root = chordRoot;
        c.pitchClasses = mask;
        return c;
    };
    // Every step moves the chord root (the first block played the empty chord's root, C).
    processor.setAvailableChords({chord("G", 7, 0x884), chord("C", 0, 0x91)});
    auto* nextChord = dynamic_cast<juce::AudioParameterBool*>(processor.parameters.getParameter("nextChord"));
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    processor.processBlock(audio, midi);
    processor.outbox.waitUntilDelivered();

    std::vector<double> delaysMicroseconds;
    for (auto _ : state)
    {
        *nextChord = false;
        midi.clear();
        processor.processBlock(audio, midi);
        *nextChord = true;
        const auto before = ports->messageCount();
        const double start = juce::Time::getMillisecondCounterHiRes();
        midi.clear();
        processor.processBlock(audio, midi);
        // Waits for the port, as a synth would (a step that sent nothing would be a fault).
        while (ports->messageCount() == before && juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
            std::this_thread::yield();
        if (ports->messageCount() != before)
            delaysMicroseconds.push_back((ports->lastMessageAtMs() - start) * 1000.0);
        processor.outbox.waitUntilDelivered();
    }
    if (delaysMicroseconds.empty())
    {
        state.SkipWithError("no step reached the port");
        return;
    }
    const auto delays = percentilesOf(delaysMicroseconds);
    state.counters["delay_median_us"] = delays.median;
    state.counters["delay_p99_us"] = delays.p99;
    state.counters["delay_max_us"] = delays.max;
    state.counters["delivers_in_real_time"] = processor.outbox.deliversInRealTime() ? 1 : 0;
    if (plainWakeUp.p99 > 0)
    {
        state.counters["x_plain_wake_up_median"] = delays.median / plainWakeUp.median;
        state.counters["x_plain_wake_up_p99"] = delays.p99 / plainWakeUp.p99;
    }
}

// What the audio thread pays to read one entry of a page list, alone and while the message
// thread keeps swapping in freshly built 64-entry lists.
void readOneScaleEntry(benchmark::State& state)
{
    HarmoviaProcessor processor;
    juce::StringArray scales;
    for (int i = 0; i < 64; ++i)
        scales.add("scale_" + juce::String(i));
    processor.setAvailableScales(scales);

    std::atomic<bool> stop{false};
    std::thread writer;
    if (state.range(0) != 0)
        writer = std::thread(
            [&]
            {
                while (!stop.load())
                    processor.setAvailableScales(scales);
            });

    // As a block does: take the newest lists handed over, then pick from the block's own.
    juce::Random random(1);
    for (auto _ : state)
    {
        juce::String copy;
        helmdeck::PageState::Announcement notes;
        processor.pageState.takeHandedLists();
        processor.pageState.pickRandomScale(helmdeck::PageState::ScaleList::adjacent, random, copy, notes);
        benchmark::DoNotOptimize(copy);
    }
    stop.store(true);
    if (writer.joinable())
        writer.join();
}
} // namespace

BENCHMARK(emptyJuceProcessor);
BENCHMARK(steadyBlock);
BENCHMARK(scaleChangeWithSixteenOutputs);
BENCHMARK(edgeBlockHalfOnTheDawTrack);
BENCHMARK(bypassEdgeHalfOnTheDawTrack);
BENCHMARK(plainThreadWakeUpDelay)->Iterations(2000)->UseRealTime();
BENCHMARK(blockToSystemPortDelay)->Iterations(2000)->UseRealTime();
BENCHMARK(readOneScaleEntry)->Arg(0)->Arg(1)->UseRealTime();
