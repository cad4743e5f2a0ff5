/*
 * Runs live playing on its own, with no processor or MIDI ports, and checks it from two sides:
 * what it leaves in the block's MIDI buffer and what it asks of the chord sink. The fixture turns
 * a transport and a scale into a block, has the page take over any list handed to it, processes
 * the block, then moves the transport on, so that consecutive calls are consecutive stretches of
 * host time. The sink writes strikes and releases down as text in the order they came, and tests
 * read them back with take(), which starts a new recording.
 */
#include "processor/LivePlaying.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// What live playing asked of the outputs: "strike <name> <notes> v<velocity> @<sample>" or
// "release @<sample>". Room is made up front, so that recording allocates nothing.
class RecordingSink : public helmdeck::LiveChordSink
{
public:
    RecordingSink()
    {
        // The allocation test records fewer than 500 calls in its counted stretch, so 4096 leaves
        // ample room. logLines has no room reserved, so a logged line may allocate.
        calls.reserve(4096);
        retired.reserve(4096);
    }

    void strikeChord(const helmdeck::LiveChord& chord, int sample) override
    {
        // Builds the line piece by piece: n is the length so far, and the next piece starts there,
        // over the previous terminator. A Dm gives "strike Dm", then " 50", " 53", " 57", then "
        // v90 @10".
        char text[96];
        int n = std::snprintf(text, sizeof(text), "strike %s", chord.name.toRawUTF8());
        for (int i = 0; i < chord.numNotes; ++i)
            n += std::snprintf(text + n, sizeof(text) - (size_t)n, " %d", chord.notes[(size_t)i]);
        std::snprintf(text + n, sizeof(text) - (size_t)n, " v%d @%d", chord.velocity, sample);
        record(text);
    }
    void releaseChord(int sample) override
    {
        char text[32];
        std::snprintf(text, sizeof(text), "release @%d", sample);
        record(text);
    }

    void retire(juce::String&& name) override
    {
        // Empty strings are left out, so a test can count the names that were really let go. The
        // string is moved, which hands over its text without a copy.
        if (name.isNotEmpty())
            retired.push_back(std::move(name));
    }
    void logLine(const helmdeck::diagnostics::FixedLogLine& line) override
    {
        logLines.emplace_back(line.data());
    }

    // The calls since the last take, oldest first. Clearing the vector keeps its capacity, so the
    // room made in the constructor lasts for the whole test. Building the strings allocates, so
    // call this outside a counted stretch. Retired names and log lines are not cleared here; they
    // add up over the test.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        for (const auto& call : calls)
            taken.emplace_back(call.data());
        calls.clear();
        return taken;
    }

    // Fixed arrays rather than strings, because a string too long for its inline buffer would
    // allocate while recording.
    std::vector<std::array<char, 96>> calls;
    std::vector<juce::String> retired; // the names live playing let go of
    std::vector<std::string> logLines;

private:
    void record(const char* text)
    {
        std::array<char, 96> call{};
        std::snprintf(call.data(), call.size(), "%s", text);
        calls.push_back(call);
    }
};

using Calls = std::vector<std::string>;

// Leaves the zone, the voicing and the chord size at their defaults. The tests rely on that zone
// taking keys such as 36 and 50 but not 80, and on three-note chords.
const char* const keysOn = R"({"keyboardTriggers":true})";

class LivePlayingTest : public ::testing::Test
{
protected:
    // One block with these incoming events; returns the events left in it, "<status> <note> @<sample>".
    std::vector<std::string> block(std::initializer_list<juce::MidiMessage> messages, int numSamples = 512)
    {
        // A message's timestamp is used as its sample position within the block; on() and off()
        // set it that way.
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent(message, static_cast<int>(message.getTimeStamp()));
        blockOf(midi, numSamples);
        std::vector<std::string> left;
        for (const auto event : midi)
            left.push_back(std::to_string(event.data[0]) + " " + std::to_string(event.data[1]) + " @" +
                           std::to_string(event.samplePosition));
        return left;
    }
    // Processes the caller's buffer in place, so afterwards it holds what live playing let
    // through. Tests call it directly when they need raw bytes, or when they count allocations,
    // since block() builds strings.
    void blockOf(juce::MidiBuffer& midi, int numSamples)
    {
        helmdeck::LivePlaying::Block b;
        b.transport = transport;
        b.sampleRate = 48000.0;
        b.numSamples = numSamples;
        b.scaleRoot = scaleRoot;
        b.scaleClass = scaleClass;
        page.takeHandedLists(); // as the processor does at the start of each block
        live.process(midi, b, page, sink);
        // Advanced after processing, because the position describes the block's first sample. At
        // 120 bpm a block of 512 samples adds 512 * 120 / 2880000, about 0.0213 quarter notes. A
        // stopped transport stays where it is.
        if (transport.isPlaying)
            transport.ppqPosition += numSamples * transport.bpm / (60.0 * 48000.0);
    }

    static juce::MidiMessage on(int note, int velocity, int sample, int channel = 1)
    {
        return juce::MidiMessage::noteOn(channel, note, (juce::uint8)velocity).withTimeStamp(sample);
    }
    static juce::MidiMessage off(int note, int sample, int channel = 1)
    {
        return juce::MidiMessage::noteOff(channel, note).withTimeStamp(sample);
    }

    // Offers chords that share one voicing, so the names alone tell the steps apart in the
    // recorded calls. The list reaches live playing with the next block, when blockOf() has the
    // page take it over.
    void offerProgression(std::initializer_list<const char*> names, double beats)
    {
        juce::Array<helmdeck::AvailableChord> chords;
        for (const char* name : names)
        {
            helmdeck::AvailableChord chord;
            chord.name = name;
            chord.beats = beats;
            chord.voicing = {60, 64, 67};
            chord.voicingSize = 3;
            chords.add(chord);
        }
        page.setAvailableChords(chords);
    }

    helmdeck::LivePlaying live;
    helmdeck::PageState page;
    RecordingSink sink;
    midi::HostTransport transport;
    // C diatonic unless a test changes it. The root is a pitch class, so 9 is A.
    int scaleRoot = 0;
    int scaleClass = 1;
};

TEST_F(LivePlayingTest, OffByDefaultEverythingPassesThrough)
{
    EXPECT_EQ(block({on(48, 100, 3), off(48, 9)}), (std::vector<std::string>{"144 48 @3", "128 48 @9"}));
    EXPECT_TRUE(sink.take().empty());
}

TEST_F(LivePlayingTest, AZoneKeyPlaysItsDegreeChordAtItsSampleAndIsTakenOut)
{
    // Key 50 is D, the second degree of C diatonic, hence D F A. Its note-off must go as well, or
    // the host would get an off for a note it never saw start.
    live.setSettingsText(keysOn);
    const auto left = block({on(50, 90, 10), on(80, 70, 20), off(50, 100), off(80, 200)});
    EXPECT_EQ(left, (std::vector<std::string>{"144 80 @20", "128 80 @200"})); // above the zone: untouched
    EXPECT_EQ(sink.take(), (Calls{"strike Dm 50 53 57 v90 @10", "release @100"}));
}

TEST_F(LivePlayingTest, WhatPassesKeepsItsBytesAndItsOrder)
{
    live.setSettingsText(keysOn);
    const juce::uint8 sysex[] = {0xf0, 0x7d, 0x01, 0x02, 0x03, 0xf7};
    juce::MidiBuffer midi;
    midi.addEvent(sysex, 6, 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 5);
    // Shares sample 10 with the pitch wheel below, so removing the trigger must not take its
    // neighbour along. The wheel value 9000 splits into the data bytes 40 and 70, as 70 * 128 + 40
    // = 9000.
    midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8)100), 10);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 10);
    midi.addEvent(juce::MidiMessage::noteOn(2, 90, (juce::uint8)30), 20);
    blockOf(midi, 64);
    std::vector<std::vector<int>> left;
    for (const auto event : midi)
    {
        left.emplace_back(event.data, event.data + event.numBytes);
        left.back().push_back(event.samplePosition);
    }
    EXPECT_EQ(left, (std::vector<std::vector<int>>{{0xf0, 0x7d, 0x01, 0x02, 0x03, 0xf7, 0},
                                                   {0xb0, 1, 64, 5},
                                                   {0xe0, 9000 & 0x7f, 9000 >> 7, 10},
                                                   {0x91, 90, 30, 20}}));
    EXPECT_EQ(sink.take(), (Calls{"strike C 48 52 55 v100 @10"}));
}

// More input than live playing has room for: the block passes as it came, its trigger key too,
// and the key still plays its chord.
TEST_F(LivePlayingTest, InputBeyondTheRoomPassesAsItCameAndItsKeysStillPlay)
{
    live.setSettingsText(keysOn);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
    for (int i = 0; i < 8000; ++i)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, i % 128), 1 + i % 500);
    const int before = midi.getNumEvents();
    blockOf(midi, 512);
    // The unchanged count and a first event still at sample 0 show that the trigger key was left
    // in the buffer along with the controllers.
    EXPECT_EQ(midi.getNumEvents(), before);
    EXPECT_EQ(midi.getFirstEventTime(), 0);
    EXPECT_EQ(sink.take(), (Calls{"strike C 48 52 55 v100 @0"}));
}

TEST_F(LivePlayingTest, SeventhsAndTheScaleOfTheHost)
{
    live.setSettingsText(R"({"keyboardTriggers":true,"triggerNotes":4,"voicing":"close"})");
    scaleRoot = 9;
    scaleClass = 3; // A harmonic minor
    // 56 is G#, the seventh degree here, and stacking thirds within the scale gives G# B D F.
    block({on(56, 64, 0), off(56, 1)});
    EXPECT_EQ(sink.take(), (Calls{"strike G#dim7 56 59 62 65 v64 @0", "release @1"}));
    block({on(57, 64, 0)}); // A: the minor-major seventh
    EXPECT_EQ(sink.take(), (Calls{"strike AmMaj7 57 60 64 68 v64 @0"}));
}

TEST_F(LivePlayingTest, AMovedZoneAndANoteOutsideTheScale)
{
    live.setSettingsText(R"({"keyboardTriggers":true,"triggerLowest":36,"triggerHighest":47})");
    // 37 is C#, inside the zone but not in C diatonic: it is swallowed and strikes nothing. 48
    // lies just above the zone and passes.
    EXPECT_EQ(block({on(37, 100, 0), on(48, 100, 5), on(43, 100, 7)}),
              (std::vector<std::string>{"144 48 @5"}));
    EXPECT_EQ(sink.take(), (Calls{"strike G 55 59 62 v100 @7"})); // G2 plays G3 B3 D4
}

// The key's pitch class chooses the chord; its root sounds in C3..B3 from any octave, in the
// default zone as in one moved three octaves up.
TEST_F(LivePlayingTest, KeysAnOctaveApartPlayTheSameNotesWhereverTheZoneSits)
{
    const Calls dMinorTwice{"strike Dm 50 53 57 v90 @0", "release @1", "strike Dm 50 53 57 v90 @2",
                            "release @3"};
    live.setSettingsText(keysOn);
    // 38 and 50 both have pitch class 2, so the root is 48 + 2 = 50 for either key.
    block({on(38, 90, 0), off(38, 1), on(50, 90, 2), off(50, 3)}); // D2, D3
    EXPECT_EQ(sink.take(), dMinorTwice);
    live.setSettingsText(R"({"keyboardTriggers":true,"triggerLowest":72,"triggerHighest":95})");
    block({on(74, 90, 0), off(74, 1), on(86, 90, 2), off(86, 3)}); // D5, D6
    EXPECT_EQ(sink.take(), dMinorTwice);
}

TEST_F(LivePlayingTest, TheSameKeyAgainStrikesAgain)
{
    live.setSettingsText(keysOn);
    block({on(48, 100, 0), off(48, 50), on(48, 80, 60)});
    EXPECT_EQ(sink.take(), (Calls{"strike C 48 52 55 v100 @0", "release @50", "strike C 48 52 55 v80 @60"}));
}

TEST_F(LivePlayingTest, SwitchingTriggersOffReleasesTheChord)
{
    live.setSettingsText(keysOn);
    block({on(48, 100, 0)});
    // Changing the settings calls nothing by itself. The release comes with the next block, at its
    // first sample rather than at the note-off on sample 5.
    live.setSettingsText("{}");
    EXPECT_TRUE(block({off(48, 5)}).empty()); // its note-off is still swallowed
    EXPECT_EQ(sink.take(), (Calls{"strike C 48 52 55 v100 @0", "release @0"}));
}

TEST_F(LivePlayingTest, TheProgressionStepsOnTheHostsBeats)
{
    live.setSettingsText(R"({"hostSync":true,"loop":false})");
    offerProgression({"C", "Am"}, 1.0);
    transport.hasPosition = transport.isPlaying = true;
    transport.bpm = 120.0; // 24000 samples a beat
    // 100000 samples are a little over four beats, twice the progression's length, so a loop would
    // show up as further strikes. The steps fall on blocks 0 and 24, the final release on block
    // 48.
    for (int i = 0; i < 100; ++i)
        block({}, 1000);
    EXPECT_EQ(sink.take(), (Calls{"strike C 60 64 67 v127 @0", "strike Am 60 64 67 v127 @0", "release @0"}));
    EXPECT_EQ(live.playingStep(), -1);
}

TEST_F(LivePlayingTest, AStepLandsOnItsSampleAndTheStopReleases)
{
    live.setSettingsText(R"({"hostSync":true})");
    offerProgression({"C", "F"}, 2.0);
    transport.hasPosition = transport.isPlaying = true;
    transport.bpm = 120.0;
    transport.ppqPosition = 3.5; // mid-bar: the progression starts on the bar line at 4
    // The bar line is half a beat, 12000 samples, away. This block uses up 512 of them, which
    // leaves 11488 for the next.
    block({}, 512);
    block({}, 12000); // 12000 samples = half a beat: quarter note 4 is sample 11488 of this block
    EXPECT_EQ(sink.take(), (Calls{"strike C 60 64 67 v127 @11488"}));
    EXPECT_EQ(live.playingStep(), 0);
    transport.isPlaying = false;
    block({}, 512);
    EXPECT_EQ(sink.take(), (Calls{"release @0"}));
}

TEST_F(LivePlayingTest, AHostilePlayHeadReleasesTheStepAndIsLoggedOnce)
{
    live.setSettingsText(R"({"hostSync":true})");
    offerProgression({"C", "F"}, 2.0);
    transport.hasPosition = transport.isPlaying = true;
    block({}, 512);
    EXPECT_EQ(sink.take(), (Calls{"strike C 60 64 67 v127 @0"}));
    transport.bpm = 1e12;
    // The refused tempo releases the sounding step. The two blocks with a NaN position that follow
    // add neither a second release nor a second log line.
    block({}, 512);
    transport.bpm = 120.0;
    transport.ppqPosition = std::numeric_limits<double>::quiet_NaN();
    block({}, 512);
    block({}, 512);
    EXPECT_EQ(sink.take(), (Calls{"release @0"}));
    ASSERT_EQ(sink.logLines.size(), 1u);
    EXPECT_NE(sink.logLines[0].find("HOST PLAY HEAD REFUSED: tempo 1e+12 bpm"), std::string::npos)
        << sink.logLines[0];
    // The position has to be set anew, since adding to NaN leaves NaN. With two beats a chord, 2.5
    // lies inside the second step, so F sounds from sample 0 without waiting for a bar line.
    transport.ppqPosition = 2.5; // sane again: the step found there plays at once
    block({}, 512);
    EXPECT_EQ(sink.take(), (Calls{"strike F 60 64 67 v127 @0"}));
}

TEST_F(LivePlayingTest, TheScalesOwnChordsAreNotStepped)
{
    live.setSettingsText(R"({"hostSync":true})");
    // Host sync is on and the transport runs, so it is the zero length that keeps these chords
    // silent.
    offerProgression({"C", "Dm"}, 0.0); // what the page offers when there is no progression
    transport.hasPosition = transport.isPlaying = true;
    for (int i = 0; i < 200; ++i)
        block({}, 1024);
    EXPECT_TRUE(sink.take().empty());
}

TEST_F(LivePlayingTest, AKeyLetGoDoesNotStopTheStepThatReplacedItsChord)
{
    live.setSettingsText(R"({"hostSync":true,"keyboardTriggers":true,"voicing":"close"})");
    offerProgression({"F"}, 4.0);
    transport.hasPosition = true;
    block({on(48, 100, 0)});
    transport.isPlaying = true;
    // The step takes over at sample 0, so by sample 100 the key's chord is no longer the one
    // sounding and its note-off must release nothing. There is no release between the two strikes
    // either: a strike replaces what sounds.
    block({off(48, 100)});
    EXPECT_EQ(sink.take(), (Calls{"strike C 48 52 55 v100 @0", "strike F 60 64 67 v127 @0"}));
    block({on(50, 90, 10)}); // the key wins over the step until the next step
    EXPECT_EQ(sink.take(), (Calls{"strike Dm 50 53 57 v90 @10"}));
}

TEST_F(LivePlayingTest, TheNamesOfAReplacedListAreLetGoThroughTheSink)
{
    live.setSettingsText(R"({"hostSync":true})");
    offerProgression({"Em"}, 4.0);
    transport.hasPosition = transport.isPlaying = true;
    block({});
    // Replaced in the middle of a four-beat step, so the new list strikes nothing yet. A
    // juce::String is reference counted and dropping its last reference frees heap memory, which
    // is why the old name goes out through the sink.
    offerProgression({"A"}, 4.0); // the page's list is gone: live playing holds no "Em" any more
    block({});
    EXPECT_EQ(sink.take(), (Calls{"strike Em 60 64 67 v127 @0"}));
    ASSERT_EQ(sink.retired.size(), 1u);
    EXPECT_EQ(sink.retired[0], "Em");
}

TEST_F(LivePlayingTest, TriggerAndStepBlocksAllocateNothing)
{
    live.setSettingsText(R"({"hostSync":true,"keyboardTriggers":true,"triggerNotes":4})");
    offerProgression({"C", "F", "G", "Am"}, 1.0);
    transport.hasPosition = transport.isPlaying = true;
    transport.bpm = 97.3;
    juce::MidiBuffer midi;
    // The addEvent calls in the loop are counted too, so the buffer gets its room beforehand.
    midi.ensureSize(4096);
    block({}, 64); // the first block may settle things
    sink.take();
    allocation_counter::ScopedThreadCount allocations;
    for (int i = 0; i < 400; ++i)
    {
        midi.clear();
        // Walks through keys 36 to 59, including those outside the scale, which play nothing.
        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + i % 24, (juce::uint8)100), 7);
        // Above the zone, so every block also has an event to pass through.
        midi.addEvent(juce::MidiMessage::noteOn(1, 90, (juce::uint8)100), 8);
        midi.addEvent(juce::MidiMessage::noteOff(1, 36 + i % 24), 300);
        blockOf(midi, 512);
    }
    EXPECT_EQ(allocations.count(), 0u);
    // 233 of the 400 keys are in C diatonic, and a strike and a release for each make about 466
    // calls, with a few steps besides. Without this check a silent run would pass as free of
    // allocations.
    EXPECT_GT(sink.calls.size(), 400u); // the keys and the steps really played
}
} // namespace
