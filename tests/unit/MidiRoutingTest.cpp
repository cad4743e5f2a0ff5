/*
 * Drives a processor whose MIDI ports record, and reads back what reached them and in which order.
 * Messages come in by three ways: straight through the port router, as raw bytes from the page,
 * and from the chord engine by way of the configured outputs. The recording outlives the
 * processor, so a test can reset the processor and then look at what its destruction sent. Ports
 * have to be opened before a message, since one that was never opened gets nothing.
 */
#include "midi/RawMidiMessage.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

namespace
{
using Kind = RecordingMidiPorts::EventKind;

TEST(MidiRouting, OpeningTwiceOpensOnce)
{
    ProcessorWithRecordingPorts rig;
    rig.processor->openMidiOutput("A");
    rig.processor->openMidiOutput("A");

    EXPECT_EQ(rig.ports->openCount("A"), 1);
    EXPECT_EQ(rig.processor->portRouter().openIdentifiers().size(), 1);
}

TEST(MidiRouting, APortThatCannotBeOpenedIsTriedAgainLater)
{
    ProcessorWithRecordingPorts rig;
    rig.processor->openMidiOutput("late");
    // The system has no device of this name yet, so the attempt fails. It must leave nothing
    // behind that keeps the second one from trying.
    EXPECT_TRUE(rig.processor->portRouter().openIdentifiers().isEmpty());

    rig.ports->addDevice("late");
    rig.processor->openMidiOutput("late");
    EXPECT_EQ(rig.ports->openCount("late"), 1);
    EXPECT_TRUE(rig.processor->portRouter().openIdentifiers().contains("late"));
}

TEST(MidiRouting, SendsToAnOpenPortAtOnceAndDropsOtherMessages)
{
    ProcessorWithRecordingPorts rig; // the system has ports A and B
    rig.processor->openMidiOutput("A");

    // 0x92 is a note on for the third channel. Each send has its own note, so the record shows
    // which one came through.
    rig.processor->portRouter().send("A", juce::MidiMessage(0x92, 60, 100));
    rig.processor->portRouter().send("B", juce::MidiMessage(0x92, 61, 100)); // never opened
    rig.processor->portRouter().send("a", juce::MidiMessage(0x92, 62, 100)); // exact comparison

    EXPECT_EQ(rig.ports->messagesTo("A"), (std::vector<Bytes>{{0x92, 60, 100}}));
    EXPECT_EQ(rig.ports->messageCount(), 1);
}

TEST(MidiRouting, RawPageMidiPassesOnlyWhileNoOutputIsConfigured)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    const juce::uint8 noteOn[] = {0x90, 60, 127};

    rig.processor->sendPageMidi("A", noteOn, 3);
    // The output goes to B while the page sends to A: a configured output stops raw page MIDI for
    // other ports too.
    rig.configure(R"([{"type":3,"outputPortId":"B"}])");
    rig.processor->sendPageMidi("A", noteOn, 3);
    rig.configure("[]");
    // Two bytes instead of three, to tell this message from the blocked one before it.
    rig.processor->sendPageMidi("A", noteOn, 2);

    const auto events = rig.ports->events();
    std::vector<Bytes> sent;
    for (const auto& event : events)
        if (event.kind == Kind::message)
        {
            sent.push_back(event.bytes);
            EXPECT_EQ(event.timeStamp, 0.0);
        }
    EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60}}));
}

TEST(MidiRouting, RawPageMidiIgnoresNullAndEmptyInput)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    const juce::uint8 noteOn[] = {0x90, 60, 127};

    rig.processor->sendPageMidi("A", nullptr, 3);
    rig.processor->sendPageMidi("A", noteOn, 0);
    rig.processor->sendPageMidi("A", noteOn, -5);
    rig.processor->sendPageMidi("C", noteOn, 3); // no such port open

    EXPECT_EQ(rig.ports->messageCount(), 0);
}

class OddRawBytes : public ::testing::TestWithParam<Bytes>
{
};

TEST_P(OddRawBytes, ArriveExactlyAsSent)
{
    const auto& bytes = GetParam();
    // The bytes must be neither completed nor cut: {0x90, 60} lacks its velocity and stays two
    // bytes, and {0xc0, 5, 6} keeps the one byte more than a program change takes.
    const auto message = midi::midiMessageFromRawBytes(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(Bytes(message.getRawData(), message.getRawData() + message.getRawDataSize()), bytes);
    EXPECT_EQ(message.getTimeStamp(), 0.0);

    ProcessorWithRecordingPorts rig;
    rig.openAll();
    rig.processor->sendPageMidi("A", bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(rig.ports->messagesTo("A"), (std::vector<Bytes>{bytes}));
}

Bytes longSysEx()
{
    Bytes bytes(300, 0x11);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Strings, OddRawBytes,
                         ::testing::Values(Bytes{0xf0}, Bytes{0xf7}, Bytes{0x40}, Bytes{0x00, 0x7f},
                                           Bytes{0x90, 60}, Bytes{0x80}, Bytes{0xc0, 5, 6},
                                           Bytes{0x3c, 0x40, 0x50}, Bytes{0x90, 60, 127, 0}, Bytes{0xfe},
                                           Bytes{0xb0, 7, 100}, longSysEx()));

TEST(MidiRouting, DestructionSwitchesOffEverySoundingNoteBeforeThePortsClose)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    rig.configure(
        R"([{"type":4,"outputPortId":"A","channel":3},{"type":3,"outputPortId":"B","channel":20,"octave":60}])");
    // 0x0091 has bits 0, 4 and 7 set, the pitch classes of the notes 60, 64 and 67.
    rig.processor->chordEngine().setChord("C", 0, 0x0091, juce::Array<int>(60, 64, 67));
    // A removed output keeps its notes sounding until the end.
    rig.configure(R"([{"type":3,"outputPortId":"B","channel":20,"octave":60}])");
    rig.ports->clearEvents();

    rig.processor.reset();

    const auto events = rig.ports->events();
    // Three offs for A, one for B and two closes. Any other count has to stop the test here, since
    // indexes up to 5 are read below.
    ASSERT_EQ(events.size(), 6u);
    std::vector<std::pair<juce::String, Bytes>> offs;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(events[i].kind, Kind::message);
        offs.emplace_back(events[i].portId, events[i].bytes);
    }
    // Channels count from 0, so 3 gives the status byte 0x83, and 20 is limited to 15, which gives
    // 0x8f.
    EXPECT_EQ(offs,
              (std::vector<std::pair<juce::String, Bytes>>{
                  {"A", {0x83, 60, 0}}, {"A", {0x83, 64, 0}}, {"A", {0x83, 67, 0}}, {"B", {0x8f, 60, 0}}}));
    EXPECT_EQ(events[4].kind, Kind::closed);
    EXPECT_EQ(events[5].kind, Kind::closed);
}

TEST(MidiRouting, DestructionWithNothingSoundingSendsNothing)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    rig.configure(R"([{"type":4,"outputPortId":"A"}])");
    rig.processor->chordEngine().setChord("C", 0, 0x0091, juce::Array<int>(60, 64, 67));
    rig.processor->chordEngine().setChord("silence", 0, 0, {});
    // Taken after the empty chord has switched the notes off, so destruction must not send those
    // offs again.
    const auto before = rig.ports->messageCount();

    rig.processor.reset();
    EXPECT_EQ(rig.ports->messageCount(), before);
}
} // namespace
