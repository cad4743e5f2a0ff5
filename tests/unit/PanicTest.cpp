#include "midi/DawDestination.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Sent = std::vector<std::pair<juce::String, Bytes>>;

juce::Array<int> notes(std::initializer_list<int> list)
{
    juce::Array<int> result;
    for (int n : list)
        result.add(n);
    return result;
}

// Every message to a port, in the one order in which all ports heard them.
Sent sentInOrder(const RecordingMidiPorts& ports)
{
    Sent sent;
    for (const auto& event : ports.events())
        if (event.kind == RecordingMidiPorts::EventKind::message)
            sent.emplace_back(event.portId, event.bytes);
    return sent;
}

void addOffs(Sent& sent, const char* port, int channel, std::initializer_list<int> list)
{
    for (int n : list)
        sent.emplace_back(port,
                          Bytes{static_cast<juce::uint8>(0x80 + channel), static_cast<juce::uint8>(n), 0});
}

void addControllers(Sent& sent, const char* port)
{
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto status = static_cast<juce::uint8>(0xB0 + channel);
        sent.emplace_back(port, Bytes{status, 123, 0});
        sent.emplace_back(port, Bytes{status, 120, 0});
    }
}

// Ports A, B and C open, D listed but never opened. On A: the C major scale (channel 0) and the
// chord's voicing (channel 1); on B channel 2 the chord root. B channel 5 played the chord root
// too, then left the settings with its note still sounding.
class Panic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* port : {"A", "B", "C"})
            rig.processor->portRouter().open(port);
        rig.configure(R"([{"type":"current_chord_root","outputPortId":"B","channel":5,"octave":36}])");
        rig.processor->chordEngine().setChord("G", 7, 0x0884, {});
        rig.configure(settings);
        rig.setScale(0, 1);
        rig.processor->chordEngine().generate(true);
        rig.processor->chordEngine().setChord("C", 0, 0x0091, notes({64, 60, 67}));
        ASSERT_EQ(rig.sounding("A:0"), (std::set<int>{60, 62, 64, 65, 67, 69, 71}));
        ASSERT_EQ(rig.sounding("A:1"), (std::set<int>{60, 64, 67}));
        ASSERT_EQ(rig.sounding("B:2"), (std::set<int>{48}));
        ASSERT_EQ(rig.sounding("B:5"), (std::set<int>{43}));
        rig.ports->clearEvents();
    }

    Sent sent() const { return sentInOrder(*rig.ports); }
    void scaleChangeKeepsTheChordOutputsSilent(const Sent& scaleOutputMoves);

    // The chord "C" again, as the page sends it after a panic.
    Sent chordAgain()
    {
        rig.ports->clearEvents();
        rig.processor->chordEngine().setChord("C", 0, 0x0091, notes({64, 60, 67}));
        return sent();
    }

    const juce::String settings =
        R"([{"type":"current_scale_pitch_classes","outputPortId":"A","channel":0,"octave":60},
        {"type":"current_chord_original_voicing","outputPortId":"A","channel":1},
        {"type":"current_chord_root","outputPortId":"B","channel":2,"octave":48}])";
    ProcessorWithRecordingPorts rig{"A", "B", "C", "D"};
    helmdeck::ChordEngine& engine = rig.processor->chordEngine();
};

TEST_F(Panic, AllEndsEveryNoteThenSilencesEveryChannelOfEveryOpenPort)
{
    engine.panicAll();

    Sent expected;
    addOffs(expected, "A", 0, {60, 62, 64, 65, 67, 69, 71});
    addOffs(expected, "A", 1, {60, 64, 67});
    addOffs(expected, "B", 2, {48});
    addOffs(expected, "B", 5, {43});
    for (const char* port : {"A", "B", "C"})
        addControllers(expected, port);
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(rig.ports->messagesTo("D").empty());
    for (const char* key : {"A:0", "A:1", "B:2", "B:5"})
        EXPECT_TRUE(rig.sounding(key).empty()) << key;
    EXPECT_TRUE(engine.savedFields().chordName == "C");

    // The same chord name sounds whole again, in the page's voicing order.
    EXPECT_EQ(
        chordAgain(),
        (Sent{
            {"A", {0x91, 64, 127}}, {"A", {0x91, 60, 127}}, {"A", {0x91, 67, 127}}, {"B", {0x92, 48, 127}}}));

    // With nothing sounding, a second panic is the controllers alone.
    engine.panicAll();
    rig.ports->clearEvents();
    engine.panicAll();
    Sent controllersOnly;
    for (const char* port : {"A", "B", "C"})
        addControllers(controllersOnly, port);
    EXPECT_EQ(sent(), controllersOnly);
}

TEST_F(Panic, ChordEndsTheChordOutputsOnlyAndSendsNoControllers)
{
    engine.panicChord();

    Sent expected;
    addOffs(expected, "A", 1, {60, 64, 67});
    addOffs(expected, "B", 2, {48});
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(rig.sounding("A:1").empty());
    EXPECT_TRUE(rig.sounding("B:2").empty());
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{60, 62, 64, 65, 67, 69, 71}));
    // Not an output any more: only the whole panic reaches it.
    EXPECT_EQ(rig.sounding("B:5"), (std::set<int>{43}));

    EXPECT_EQ(
        chordAgain(),
        (Sent{
            {"A", {0x91, 64, 127}}, {"A", {0x91, 60, 127}}, {"A", {0x91, 67, 127}}, {"B", {0x92, 48, 127}}}));
}

// D major after the panic: the scale output moves, the chord outputs stay silent; the next
// chord brings them back, and scale changes then move them as before.
void Panic::scaleChangeKeepsTheChordOutputsSilent(const Sent& scaleOutputMoves)
{
    rig.ports->clearEvents();
    rig.setScale(2, 1);
    rig.processor->chordEngine().generate(true);
    EXPECT_EQ(sent(), scaleOutputMoves);
    EXPECT_TRUE(rig.sounding("A:1").empty());
    EXPECT_TRUE(rig.sounding("B:2").empty());

    EXPECT_EQ(
        chordAgain(),
        (Sent{
            {"A", {0x91, 64, 127}}, {"A", {0x91, 60, 127}}, {"A", {0x91, 67, 127}}, {"B", {0x92, 48, 127}}}));
    rig.setScale(0, 1);
    rig.processor->chordEngine().generate(true);
    EXPECT_EQ(rig.sounding("A:1"), (std::set<int>{60, 64, 67}));
    EXPECT_EQ(rig.sounding("B:2"), (std::set<int>{48}));
}

TEST_F(Panic, AfterTheChordScopeAScaleChangeDoesNotBringTheChordBack)
{
    engine.panicChord();
    // F and C off, F# and C# on.
    scaleChangeKeepsTheChordOutputsSilent(
        {{"A", {0x80, 60, 0}}, {"A", {0x80, 65, 0}}, {"A", {0x90, 66, 127}}, {"A", {0x90, 61, 127}}});
}

TEST_F(Panic, AfterTheWholePanicAScaleChangeSoundsTheScaleAlone)
{
    engine.panicAll();
    scaleChangeKeepsTheChordOutputsSilent({{"A", {0x90, 62, 127}},
                                           {"A", {0x90, 64, 127}},
                                           {"A", {0x90, 66, 127}},
                                           {"A", {0x90, 67, 127}},
                                           {"A", {0x90, 69, 127}},
                                           {"A", {0x90, 71, 127}},
                                           {"A", {0x90, 61, 127}}});
}
// The DAW track is an output like the others: its notes end and it hears the controllers, at
// the start of the next block, on the plug-in's MIDI output.
TEST(PanicOnTheDawTrack, EndsItsNotesAndSilencesItsSixteenChannels)
{
    using testsupport::HostEvent;
    ProcessorWithRecordingPorts rig{"A"};
    auto& processor = *rig.processor;
    processor.setScaleAnnouncementOnDawOutput(false);
    rig.configure(juce::String(R"([{"type":3,"outputPortId":")") + helmdeck::dawDestinationId +
                  R"(","channel":3,"octave":48}])");
    testsupport::runBlock(processor);
    processor.chordEngine().setChord("G", 7, 0x0884, {});
    // The first block played the empty chord's root, C.
    ASSERT_EQ(testsupport::runBlock(processor),
              (std::vector<HostEvent>{{0, {0x83, 48, 0}}, {0, {0x93, 55, 127}}}));

    processor.chordEngine().panicAll();

    std::vector<HostEvent> expected{{0, {0x83, 55, 0}}};
    for (int channel = 0; channel < 16; ++channel)
        for (const int controller : {123, 120})
            expected.push_back({0, {0xB0 + channel, controller, 0}});
    EXPECT_EQ(testsupport::runBlock(processor), expected);
    EXPECT_TRUE(rig.sounding(juce::String(helmdeck::dawDestinationId) + ":3").empty());
    // Port A is not open: nothing went there.
    EXPECT_TRUE(rig.ports->messagesTo("A").empty());

    processor.chordEngine().panicChord();
    EXPECT_TRUE(testsupport::runBlock(processor).empty());
    processor.chordEngine().setChord("G", 7, 0x0884, {});
    EXPECT_EQ(testsupport::runBlock(processor), (std::vector<HostEvent>{{0, {0x93, 55, 127}}}));
}
} // namespace
