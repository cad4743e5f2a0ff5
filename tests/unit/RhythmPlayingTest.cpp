// Step and key rhythms played by the processor: the DAW track's notes at their exact samples, on
// the host's grid for host-synced steps and from the key's sample for keys, and every way a
// pattern ends leaving nothing sounding.
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "processor/StateCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <thread>
#include <set>
#include <string>

namespace
{
using namespace testsupport;

class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        return info;
    }
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
};

// A note the DAW track got, on the timeline of samples since the first block played here.
struct Note
{
    long sample;
    int status;
    int note;
    int velocity;
    bool operator==(const Note& o) const
    {
        return sample == o.sample && status == o.status && note == o.note && velocity == o.velocity;
    }
};
std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.sample << ", 0x" << std::hex << n.status << std::dec << ", " << n.note << ", "
               << n.velocity << "}";
}

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class RhythmPlaying : public ::testing::Test
{
public:
    RhythmPlaying()
    {
        rig.openAll();
        rig.configure(R"([{"type":4,"outputPortId":"helmdeck:daw-track","channel":5,"octave":0}])");
        processor().setPlayHead(&transport);
        processor().setRateAndBufferSizeDetails(rate, blockSize);
        runBlock(processor(), blockSize); // the first block follows the host's scale
    }

    HarmoviaProcessor& processor() { return *rig.processor; }

    // Blocks while the host plays on: the DAW track's notes.
    std::vector<Note> play(int blocks, std::initializer_list<std::pair<int, juce::MidiMessage>> input = {})
    {
        std::vector<Note> notes;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& [sample, message] : input)
                    midi.addEvent(message, sample);
            for (const auto& e : runBlock(processor(), blockSize, midi))
                if ((e.bytes[0] & 0xef) == 0x85) // channel 6, away from the scale announcement's
                    notes.push_back({elapsed + e.sample, e.bytes[0] & 0xf0, e.bytes[1], e.bytes[2]});
            elapsed += blockSize;
            if (transport.playing)
                transport.ppq += blockSize * transport.bpm / (60.0 * rate);
        }
        return notes;
    }

    // Two steps of a beat each, the first arpeggiated up in eighths, the second strummed up over
    // 30 ms, not looping.
    void arpeggioThenStrum()
    {
        processor().setNextChordSettings(R"({"hostSync":true,"loop":false})");
        auto c = chord("C", 0, 0x91);
        c.beats = 1.0;
        c.voicing = {60, 64, 67};
        c.voicingSize = 3;
        c.rhythm.kind = music::RhythmKind::arpUp;
        c.rhythm.division = 8;
        auto g = chord("G", 7, 0x884);
        g.beats = 1.0;
        g.voicing = {59, 62, 67};
        g.voicingSize = 3;
        g.rhythm.kind = music::RhythmKind::strumUp;
        g.rhythm.strumMs = 30;
        processor().setAvailableChords({c, g});
    }

    std::set<int> sounding() { return processor().engine.soundingNotes("helmdeck:daw-track:5"); }

    ProcessorWithRecordingPorts rig;
    Transport transport;
    long elapsed = 0;
};

// The sample a beat falls on at this tempo: the first at or after it.
long at(double beats, double bpm, double ms = 0.0)
{
    return static_cast<long>(std::ceil(beats * rate * 60.0 / bpm + ms * rate / 1000.0 - 1e-6));
}

TEST_F(RhythmPlaying, HostSyncedStepsPlayTheirRhythmsOnTheHostsGrid)
{
    for (const double bpm : {120.0, 97.3})
    {
        SCOPED_TRACE(bpm);
        transport.bpm = bpm;
        transport.ppq = 0.0;
        transport.playing = false;
        play(1); // stopped: the clock looks for a bar line again
        elapsed = 0;
        arpeggioThenStrum();
        transport.playing = true;
        const auto notes = play(static_cast<int>(2.0 * rate * 60.0 / bpm / blockSize) + 2);
        const std::vector<Note> expected{
            {0, 0x90, 60, 100},
            {at(0.5, bpm), 0x80, 60, 0},
            {at(0.5, bpm), 0x90, 64, 100},
            {at(1.0, bpm), 0x80, 64, 0},
            {at(1.0, bpm), 0x90, 59, 100},
            {at(1.0, bpm, 15), 0x90, 62, 100},
            {at(1.0, bpm, 30), 0x90, 67, 100},
            // The last step ends with the progression.
            {at(2.0, bpm), 0x80, 59, 0},
            {at(2.0, bpm), 0x80, 62, 0},
            {at(2.0, bpm), 0x80, 67, 0},
        };
        EXPECT_EQ(notes, expected);
        EXPECT_TRUE(sounding().empty());
    }
}

TEST_F(RhythmPlaying, AStepFoundInItsMiddleSoundsWhatItsRhythmHoldsThere)
{
    arpeggioThenStrum();
    transport.playing = true;
    play(1);
    // A locate into the strummed step, after its strum: its three notes sound at once.
    transport.ppq = 1.5;
    elapsed = 0;
    const auto notes = play(1);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(sounding(), (std::set<int>{59, 62, 67}));
    for (const auto& n : notes)
        if (n.status == 0x90)
        {
            EXPECT_EQ(n.sample, 0);
        }
}

TEST_F(RhythmPlaying, AKeyStrumsFromItsOwnSampleAndItsReleaseEndsWhatSounds)
{
    processor().setNextChordSettings(
        R"({"keyboardTriggers":true,"voicing":"close","keyRhythm":{"kind":"strumDown","strumMs":40}})");
    // D minor from the key D2 (50), at sample 100: down from its top note, 20 ms apart.
    auto notes = play(4, {{100, juce::MidiMessage::noteOn(1, 50, (juce::uint8)90)}});
    EXPECT_EQ(notes, (std::vector<Note>{
                         {100, 0x90, 57, 90}, {100 + 960, 0x90, 53, 90}, {100 + 1920, 0x90, 50, 90}}));
    // Let go, then E minor, let go in the middle of its strum: what started ends, the rest
    // never starts.
    const long releasedFirst = elapsed;
    notes = play(1, {{0, juce::MidiMessage::noteOff(1, 50)}});
    const long struck = elapsed + 10;
    for (const auto& n : play(2, {{10, juce::MidiMessage::noteOn(1, 52, (juce::uint8)70)}}))
        notes.push_back(n);
    const long released = elapsed + 300;
    for (const auto& n : play(8, {{300, juce::MidiMessage::noteOff(1, 52)}}))
        notes.push_back(n);
    const std::vector<Note> expected{
        {releasedFirst, 0x80, 50, 0}, {releasedFirst, 0x80, 53, 0}, {releasedFirst, 0x80, 57, 0},
        {struck, 0x90, 59, 70},       {struck + 960, 0x90, 55, 70}, {released, 0x80, 55, 0},
        {released, 0x80, 59, 0},
    };
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(sounding().empty());
}

// A key held with repeated hits, then each way notes end: nothing stays sounding and no note
// starts after it.
TEST_F(RhythmPlaying, EveryEndingCutsAPatternCleanly)
{
    struct Ending
    {
        const char* what;
        void (*end)(RhythmPlaying&);
    };
    const Ending endings[] = {
        {"the page's Stop", [](RhythmPlaying& t) { t.processor().stopChordFromPage(); }},
        {"Panic", [](RhythmPlaying& t) { t.processor().panicFromPage(); }},
        {"a page chord",
         [](RhythmPlaying& t) {
             t.processor().makeChordCurrent("F", 5, 0x221, {53, 57, 60});
         }},
        {"the host's bypass",
         [](RhythmPlaying& t)
         {
             juce::AudioBuffer<float> audio(2, blockSize);
             juce::MidiBuffer midi;
             t.processor().processBlockBypassed(audio, midi);
             t.processor().outbox.waitUntilDelivered();
         }},
    };
    for (const auto& ending : endings)
    {
        SCOPED_TRACE(ending.what);
        processor().setNextChordSettings(
            R"({"keyboardTriggers":true,"keyRhythm":{"kind":"hits","division":16,"velocityHumanize":10}})");
        auto notes = play(4, {{0, juce::MidiMessage::noteOn(1, 48, (juce::uint8)100)}});
        EXPECT_GE(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.status == 0x90; }),
                  3);
        ending.end(*this);
        play(1);
        const auto chordAfter = sounding();
        notes = play(40);
        EXPECT_TRUE(std::none_of(notes.begin(), notes.end(),
                                 [&](const Note& n)
                                 { return n.status == 0x90 && chordAfter.count(n.note) == 0; }))
            << "a note started after the pattern ended";
        const bool chordReplaces = std::string(ending.what) == "a page chord";
        EXPECT_EQ(chordAfter, (chordReplaces ? std::set<int>{53, 57, 60} : std::set<int>{}));
        // The key let go, and the next test starts from silence.
        play(1, {{0, juce::MidiMessage::noteOff(1, 48)}});
        processor().stopChordFromPage();
        play(1);
    }
}

TEST_F(RhythmPlaying, TheHostStoppingReleasesAPatternedStep)
{
    arpeggioThenStrum();
    transport.playing = true;
    play(10);
    EXPECT_FALSE(sounding().empty());
    transport.playing = false;
    play(1);
    EXPECT_TRUE(sounding().empty());
    EXPECT_TRUE(play(60).empty());
}

TEST_F(RhythmPlaying, ARestoredProjectPlaysItsStepsRhythms)
{
    helmdeck::SavedState saved;
    saved.outputSettings = R"([{"type":4,"outputPortId":"helmdeck:daw-track","channel":5,"octave":0}])";
    saved.nextChordSettings = R"({"loop":false,"beatsPerChord":1,"hostSync":true})";
    saved.tablature =
        R"([{"source":"progression","chord":"C","root":0,"pitchClasses":[0,4,7],"voicing":[60,64,67],)"
        R"("rhythm":{"kind":"hits","division":4}}])";
    juce::MemoryBlock bytes;
    helmdeck::encodeState(saved, bytes);
    processor().setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    transport.playing = true;
    elapsed = 0;
    const auto notes = play(50);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes.front(), (Note{0, 0x90, 60, 100}));
    EXPECT_EQ(notes.back(), (Note{at(1.0, 120.0), 0x80, 67, 0}));
}
TEST_F(RhythmPlaying, EveryChordOutputPlaysTheRhythmOnItsOwnNotes)
{
    // Three outputs: the voicing, the voicing an octave up, and the chord's root alone.
    rig.configure(R"([{"type":4,"outputPortId":"helmdeck:daw-track","channel":5,"octave":0},)"
                  R"({"type":4,"outputPortId":"helmdeck:daw-track","channel":7,"octave":12},)"
                  R"({"type":3,"outputPortId":"helmdeck:daw-track","channel":8,"octave":36}])");
    processor().setNextChordSettings(R"({"hostSync":true,"loop":false})");
    auto c = chord("C", 0, 0x91);
    c.beats = 1.0;
    c.voicing = {60, 64, 67};
    c.voicingSize = 3;
    c.rhythm.kind = music::RhythmKind::arpUpDown;
    c.rhythm.division = 16;
    c.rhythm.timingHumanizeMs = 4;
    c.rhythm.seed = 5;
    processor().setAvailableChords({c});
    transport.playing = true;
    std::map<int, std::vector<std::pair<long, int>>> onsByChannel;
    for (int b = 0; b < 50; ++b)
    {
        for (const auto& e : runBlock(processor(), blockSize))
            if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
                onsByChannel[e.bytes[0] & 0x0f].emplace_back(elapsed + e.sample, e.bytes[1]);
        elapsed += blockSize;
        transport.ppq += blockSize * transport.bpm / (60.0 * rate);
    }
    const auto& voicing = onsByChannel[5];
    ASSERT_EQ(voicing.size(), 4u); // up and down in sixteenths over a beat: C E G E
    std::vector<std::pair<long, int>> octaveUp;
    for (const auto& [sample, note] : voicing)
        octaveUp.emplace_back(sample, note + 12);
    EXPECT_EQ(onsByChannel[7], octaveUp);
    EXPECT_EQ((std::vector<int>{voicing[0].second, voicing[1].second, voicing[2].second, voicing[3].second}),
              (std::vector<int>{60, 64, 67, 64}));
    // The root output has one note: it plays it on every sixteenth.
    ASSERT_EQ(onsByChannel[8].size(), 4u);
    for (const auto& [sample, note] : onsByChannel[8])
        EXPECT_EQ(note, 36);
    EXPECT_EQ(onsByChannel[8][0].first, voicing[0].first)
        << "the first slot's note for one note is the same delay";
}
TEST_F(RhythmPlaying, NextChordCutsAKeysPatternAtItsBlocksStart)
{
    auto f = chord("F", 5, 0x221);
    f.voicing = {53, 57, 60};
    f.voicingSize = 3;
    f.beats = 4.0; // a progression step: it plays whatever the scale
    processor().setAvailableChords({f});
    processor().setNextChordSettings(
        R"({"keyboardTriggers":true,"keyRhythm":{"kind":"hits","division":16}})");
    play(4, {{0, juce::MidiMessage::noteOn(1, 48, (juce::uint8)100)}});
    setBool(processor(), "nextChord", true);
    const long start = elapsed;
    const auto notes = play(20);
    // F whole at the block's first sample, and no hit after it.
    std::vector<Note> ons;
    for (const auto& n : notes)
        if (n.status == 0x90)
            ons.push_back(n);
    EXPECT_EQ(ons,
              (std::vector<Note>{{start, 0x90, 53, 127}, {start, 0x90, 57, 127}, {start, 0x90, 60, 127}}));
    EXPECT_EQ(sounding(), (std::set<int>{53, 57, 60}));
}
TEST_F(RhythmPlaying, ThePagesStepAndNextChordPlayTheStepsRhythm)
{
    music::StepRhythm arpeggio;
    arpeggio.kind = music::RhythmKind::arpUp;
    arpeggio.division = 8;
    // The page plays a step while blocks run: from the next block's start, over its two beats.
    processor().prepareToPlay(rate, blockSize);
    processor().makeChordCurrent("C", 0, 0x91, {60, 64, 67}, false, arpeggio, 2.0);
    const long start = elapsed;
    auto notes = play(100);
    std::vector<Note> ons;
    for (const auto& n : notes)
        if (n.status == 0x90)
            ons.push_back(n);
    const std::vector<Note> expected{{start, 0x90, 60, 100},
                                     {start + at(0.5, 120.0), 0x90, 64, 100},
                                     {start + at(1.0, 120.0), 0x90, 67, 100},
                                     {start + at(1.5, 120.0), 0x90, 60, 100}};
    EXPECT_EQ(ons, expected);
    EXPECT_TRUE(sounding().empty()) << "the step's last note ends with the step";

    // Next Chord on a step of the page's progression with a rhythm.
    auto g = chord("G", 7, 0x884);
    g.beats = 1.0;
    g.voicing = {55, 59, 62};
    g.voicingSize = 3;
    g.rhythm.kind = music::RhythmKind::strumDown;
    g.rhythm.strumMs = 20;
    processor().setAvailableChords({g});
    setBool(processor(), "nextChord", true);
    const long next = elapsed;
    notes = play(10);
    ons.clear();
    for (const auto& n : notes)
        if (n.status == 0x90)
            ons.push_back(n);
    EXPECT_EQ(ons, (std::vector<Note>{
                       {next, 0x90, 62, 100}, {next + 480, 0x90, 59, 100}, {next + 960, 0x90, 55, 100}}));
}
} // namespace
