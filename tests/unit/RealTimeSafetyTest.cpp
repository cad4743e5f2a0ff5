#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingMidiPorts.h"
#include "support/SystemCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <pthread.h>

namespace
{
using namespace testsupport;

// Runs blocks on a thread of their own, as a host's audio thread would, and counts what that
// thread allocates once the first edges are behind it; and that it takes no lock of any kind.
std::uint64_t allocationsDuringSteadyBlocks(HarmoviaProcessor& processor, int numBlocks)
{
    std::uint64_t allocations = 0;
    system_call_counter::Counts calls;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int i = 0; i < 4; ++i)
            {
                midi.clear();
                processor.processBlock(audioBuffer, midi);
            }
            const allocation_counter::ScopedThreadCount count;
            const system_call_counter::ScopedThreadCount calling;
            for (int i = 0; i < numBlocks; ++i)
            {
                midi.clear();
                processor.processBlock(audioBuffer, midi);
            }
            allocations = count.count();
            calls = calling.count();
        });
    audio.join();
    EXPECT_EQ(calls.anyLocks(), 0u) << calls.blockingLocks << " blocking, " << calls.tryLocks << " tries, "
                                    << calls.spinLocks << " spin locks";
    return allocations;
}

TEST(RealTimeSafety, SteadyBlocksAllocateNothing)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "B"});
    HarmoviaProcessor processor(ports);
    FakePlayHead playHead;
    playHead.bpm = 133.0;
    processor.setPlayHead(&playHead);

    processor.openMidiOutput("A");
    processor.openMidiOutput("B");
    processor.setOutputSettings(
        R"([{"type":0,"outputPortId":"A"},{"type":4,"outputPortId":"B","channel":3}])");
    processor.setCurrentChord("Am7", 9, 0x211 | 0x80, {57, 60, 64, 67});
    processor.setAvailableChords({chord("C", 0, 0x91), chord("G", 7, 0x884)});
    processor.setAvailableScales({"g_diatonic"});
    processor.setSketchpadNodeList({node("n1", "C major")});

    EXPECT_EQ(allocationsDuringSteadyBlocks(processor, 2000), 0u);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 133.0);

    // Held triggers and a selected node are steady too once they have fired.
    setBool(processor, "nextChord", true);
    setBool(processor, "rndAdjacent", true);
    setChoice(processor, "sketchpadNode", 1);
    EXPECT_EQ(allocationsDuringSteadyBlocks(processor, 2000), 0u);
}

TEST(RealTimeSafety, TheCounterSeesTryLocksAndSpinLocks)
{
    // The checks above must be able to fail: a try-lock and a spin lock on a thread are seen.
    system_call_counter::Counts calls;
    std::thread other(
        [&]
        {
            juce::CriticalSection section;
            pthread_spinlock_t spin;
            pthread_spin_init(&spin, PTHREAD_PROCESS_PRIVATE);
            const system_call_counter::ScopedThreadCount calling;
            if (section.tryEnter())
                section.exit();
            pthread_spin_lock(&spin);
            pthread_spin_unlock(&spin);
            calls = calling.count();
            pthread_spin_destroy(&spin);
        });
    other.join();
    EXPECT_EQ(calls.tryLocks, 1u);
    EXPECT_EQ(calls.spinLocks, 1u);
    EXPECT_EQ(calls.blockingLocks, 0u);
}

TEST(RealTimeSafety, TheCounterSeesAllocationsOnTheAudioThread)
{
    // The same measurement around an edge must see the work an edge does.
    HarmoviaProcessor processor;
    runBlock(processor);
    std::uint64_t allocations = 0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            setChoice(processor, "scaleRoot", 5);
            const allocation_counter::ScopedThreadCount count;
            processor.processBlock(audioBuffer, midi);
            processor.processBlock(audioBuffer, midi);
            allocations = count.count();
        });
    audio.join();
    EXPECT_GT(allocations, 0u);
}
} // namespace

namespace
{
// What one thread did during a few blocks: allocations, and the calls a real-time thread must
// not make.
struct AudioThreadCost
{
    std::uint64_t allocations = 0;
    system_call_counter::Counts calls;
    std::vector<HostEvent> events;
};

// Runs blocks on a fresh thread, as a host's audio thread would, and measures that thread alone.
// A key (0..127) comes in as a note-on at the start of the first block.
AudioThreadCost runOnAudioThread(HarmoviaProcessor& processor, int numBlocks, int key = -1)
{
    AudioThreadCost cost;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(2048); // as JUCE's VST3 wrapper reserves
            // Kept as plain bytes while counting: building HostEvents allocates.
            struct Raw
            {
                int sample;
                juce::uint8 bytes[3];
            };
            std::vector<Raw> raw;
            raw.reserve(4096);
            const allocation_counter::ScopedThreadCount allocating;
            const system_call_counter::ScopedThreadCount calling;
            for (int i = 0; i < numBlocks; ++i)
            {
                midi.clear();
                if (i == 0 && key >= 0)
                {
                    const juce::uint8 noteOn[3]{0x90, static_cast<juce::uint8>(key), 100};
                    midi.addEvent(noteOn, 3, 0);
                }
                processor.processBlock(audioBuffer, midi);
                for (const auto metadata : midi)
                    if (raw.size() < raw.capacity())
                        raw.push_back({metadata.samplePosition,
                                       {metadata.data[0], metadata.data[1], metadata.data[2]}});
            }
            cost.allocations = allocating.count();
            cost.calls = calling.count();
            for (const auto& event : raw)
                cost.events.push_back({event.sample, {event.bytes[0], event.bytes[1], event.bytes[2]}});
        });
    audio.join();
    return cost;
}

TEST(RealTimeSafety, EdgeBlocksNeitherAllocateNorWaitNorWrite)
{
    struct Edge
    {
        const char* what;
        void (*make)(HarmoviaProcessor&);
        size_t minimumDawEvents; // what the edge blocks must have played or announced
        bool notifies;           // tells the editor what it picked
        bool playsOnSystemPorts;
        bool pageLists = true; // false: only the plug-in's own lists, as with the window never opened
        int key = -1;          // a note-on the first edge block brings in
    };
    const Edge edges[] = {
        // C to F major: each scale output moves one note (off and on), and the scale is announced.
        {"scale change with 16 outputs", [](HarmoviaProcessor& p) { setChoice(p, "scaleRoot", 5); },
         4 * 2 + 2, false, true},
        {"Next Chord", [](HarmoviaProcessor& p) { setBool(p, "nextChord", true); }, 8, true, true},
        {"Rnd Adjacent", [](HarmoviaProcessor& p) { setBool(p, "rndAdjacent", true); }, 1, true, false},
        // The page made Dm9 current: its pivots are the plug-in's own.
        {"Rnd Pivot",
         [](HarmoviaProcessor& p)
         {
             p.ownLists.chordMadeCurrent(2, 0x225);
             setBool(p, "rndPivot", true);
         },
         1, true, false},
        {"sketchpad recall", [](HarmoviaProcessor& p) { setChoice(p, "sketchpadNode", 2); }, 0, true, false},
        // The page's chord while blocks run: the block drains it from the command queue.
        {"page chord from the command queue",
         [](HarmoviaProcessor& p)
         {
             p.prepareToPlay(48000.0, 256);
             p.makeChordCurrent("Dm9", 2, 0x225, {50, 53, 57, 60, 64});
         },
         8, false, true},
        // New output settings while blocks run: built on this thread, taken in by the block, whose
        // DAW track outputs changed, so their notes end there.
        {"page output settings from the command queue",
         [](HarmoviaProcessor& p)
         {
             p.prepareToPlay(48000.0, 256);
             p.setOutputSettings(sixteenOutputsHalfOnTheDawTrack([](int i) { return 48 + i; }));
         },
         8, false, false},
        // A burst of the page's commands, every kind, drained by one block.
        {"a burst of commands from the page",
         [](HarmoviaProcessor& p)
         {
             p.prepareToPlay(48000.0, 256);
             for (int i = 0; i < 32; ++i)
                 p.makeChordCurrent(i % 2 == 0 ? "Dm9" : "G13", i % 2 == 0 ? 2 : 7,
                                    i % 2 == 0 ? 0x225 : 0x8b4, {50 + i % 2, 53, 57, 60, 64});
             p.makeChordCurrent("Dm9", 2, 0x225, {50, 53, 57, 60, 64}, true);
             p.stopChordFromPage();
             p.setOutputSettings(sixteenOutputsHalfOnTheDawTrack([](int i) { return 48 + i; }));
             p.makeChordCurrent("G13", 7, 0x8b4, {43, 53, 57, 59, 64});
             p.panicFromPage();
         },
         32, false, true},
        // The plug-in's own lists: a voiced Next Chord, picks from its own neighbours and pivots,
        // and a new set handed over after a scale change.
        {"Next Chord, own lists", [](HarmoviaProcessor& p) { setBool(p, "nextChord", true); }, 8, true, true,
         false},
        {"Rnd Adjacent, own lists", [](HarmoviaProcessor& p) { setBool(p, "rndAdjacent", true); }, 1, true,
         false, false},
        {"Rnd Pivot, own lists",
         [](HarmoviaProcessor& p)
         {
             p.ownLists.chordPlayed(0, 0x91);
             p.ownLists.refresh();
             setBool(p, "rndPivot", true);
         },
         1, true, false, false},
        // A trigger key: the theory core's chord on its degree, named and voiced in the block.
        {"trigger key, smooth from the last chord",
         [](HarmoviaProcessor& p) { p.setNextChordSettings(R"({"keyboardTriggers":true})"); }, 3, true, true,
         false, 38},
        {"scale change, own lists handed over",
         [](HarmoviaProcessor& p)
         {
             setChoice(p, "scaleRoot", 5);
             p.ownLists.refresh();
         },
         4 * 2 + 2, false, true, false},
    };
    for (const auto& edge : edges)
    {
        auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "B"});
        HarmoviaProcessor processor(ports);
        FakePlayHead playHead;
        processor.setPlayHead(&playHead);
        processor.openMidiOutput("A");
        processor.openMidiOutput("B");
        // Sixteen outputs: half on the DAW track, half on two system ports, scale and chord types.
        processor.setOutputSettings(sixteenOutputsHalfOnTheDawTrack([](int i) { return 36 + i; }));
        processor.setCurrentChord("Am7", 9, 0x291, {57, 60, 64, 67});
        if (edge.pageLists)
        {
            // A progression, which plays over the plug-in's own chords; the page's scales only
            // compared with the plug-in's own.
            processor.setAvailableChords(
                {progressionStep("Dm9", 2, 0x225), progressionStep("G13", 7, 0x8b4)});
            processor.setAvailableScales({"g_diatonic", "e_acoustic"});
            processor.setAvailablePivotModulations({"d_harmonic_minor"});
        }
        processor.setSketchpadNodeList({node("n1", "C major"), node("n2", "A minor")});
        int notified = 0;
        processor.setNotificationCallbacks([&](const juce::String&) { ++notified; },
                                           [&](const juce::String&) { ++notified; },
                                           [&](int, const juce::String&) { ++notified; });

        runOnAudioThread(processor, 4); // the first scale change and whatever else starts up
        ASSERT_TRUE(processor.outbox.waitUntilDelivered());
        ports->clearEvents();

        edge.make(processor);
        const auto cost = runOnAudioThread(processor, 2, edge.key); // the edge, and the block that announces
        EXPECT_EQ(cost.allocations, 0u) << edge.what;
        EXPECT_EQ(cost.calls.blockingLocks, 0u) << edge.what;
        EXPECT_EQ(cost.calls.lockWaits, 0u) << edge.what;
        EXPECT_EQ(cost.calls.tryLocks, 0u) << edge.what;
        EXPECT_EQ(cost.calls.spinLocks, 0u) << edge.what;
        EXPECT_EQ(cost.calls.writes, 0u) << edge.what;
        EXPECT_EQ(cost.calls.opens, 0u) << edge.what;
        // The outbox's thread is woken at most once a block, after the block wrote everything.
        EXPECT_LE(cost.calls.wakeUps, 2u) << edge.what;

        // The edge did its work: the DAW track's notes in the blocks, the system ports' notes
        // and the log lines through the outbox, the notification through the editor's queue.
        EXPECT_GE(cost.events.size(), edge.minimumDawEvents) << edge.what;
        ASSERT_TRUE(processor.outbox.waitUntilDelivered());
        processor.events.deliverNotifications();
        EXPECT_EQ(notified, edge.notifies ? 1 : 0) << edge.what;
        EXPECT_EQ(!ports->messagesTo("A").empty(), edge.playsOnSystemPorts) << edge.what;
        EXPECT_EQ(!ports->messagesTo("B").empty(), edge.playsOnSystemPorts) << edge.what;
    }
}

// Rhythms on sixteen outputs, half on the DAW track: host-synced steps arpeggiated, struck on a
// swung grid and strummed, all humanized, and a key's arpeggio over them, on a thread of their
// own, measured as a host's audio thread.
TEST(RealTimeSafety, PatternBlocksNeitherAllocateNorWaitNorWrite)
{
    class MovingPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(97.3);
            info.setIsPlaying(true);
            info.setPpqPosition(ppq);
            info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
            return info;
        }
        double ppq = 0.0;
    } playHead;
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "B"});
    HarmoviaProcessor processor(ports);
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.openMidiOutput("A");
    processor.openMidiOutput("B");
    processor.setOutputSettings(
        sixteenOutputsHalfOnTheDawTrack([](int i) { return i % 2 == 0 ? 36 + i : 0; }));
    processor.setNextChordSettings(R"({"keyboardTriggers":true,"hostSync":true,)"
                                   R"("keyRhythm":{"kind":"arpUpDown","division":16,"timingHumanizeMs":5}})");
    const auto step = [](const char* name, int root, juce::uint16 mask, music::RhythmKind kind)
    {
        auto c = chord(name, root, mask);
        c.beats = 1.0;
        c.rhythm.kind = kind;
        c.rhythm.division = 16;
        c.rhythm.swing = 30;
        c.rhythm.strumMs = 40;
        c.rhythm.velocityHumanize = 12;
        c.rhythm.timingHumanizeMs = 8;
        c.rhythm.seed = 77;
        return c;
    };
    processor.setAvailableChords({step("C", 0, 0x91, music::RhythmKind::arpUp),
                                  step("G7", 7, 0x8a4, music::RhythmKind::hits),
                                  step("Am", 9, 0x211, music::RhythmKind::strumDown)});

    std::uint64_t allocations = 0;
    system_call_counter::Counts calls;
    int dawNoteOns = 0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            const auto block = [&](int i)
            {
                midi.clear();
                if (i == 300)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8)90), 17);
                if (i == 500)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 50), 3);
                processor.processBlock(audioBuffer, midi);
                for (const auto event : midi)
                    if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0 && i >= 4)
                        ++dawNoteOns;
                playHead.ppq += 256 * 97.3 / (60.0 * 48000.0);
            };
            for (int i = 0; i < 4; ++i) // the first scale change and the first step
                block(i);
            const allocation_counter::ScopedThreadCount allocating;
            const system_call_counter::ScopedThreadCount calling;
            for (int i = 4; i < 700; ++i)
                block(i);
            allocations = allocating.count();
            calls = calling.count();
        });
    audio.join();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(calls.blockingLocks, 0u);
    EXPECT_EQ(calls.lockWaits, 0u);
    EXPECT_EQ(calls.writes, 0u);
    EXPECT_EQ(calls.opens, 0u);
    // 700 blocks are six beats: two rounds of the three steps on the DAW track's four chord
    // outputs come to 184 note-ons, with the key's arpeggio more.
    EXPECT_GT(dawNoteOns, 184);
    ASSERT_TRUE(processor.outbox.waitUntilDelivered());
    EXPECT_FALSE(ports->messagesTo("A").empty());
}
} // namespace
