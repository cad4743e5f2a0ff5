#include "support/ProcessorHarness.h"
#include "music/Voicings.h"
#include "processor/StateCodec.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "support/SystemCallCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace testsupport;

// A host transport: playing or not, at a position in quarter notes.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        if (samplesOnly)
        {
            info.setTimeInSamples(toldSample);
            return info;
        }
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        return info;
    }
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
    // As JUCE's LV2 wrapper in Ardour: a sample position, told when the transport changes.
    bool samplesOnly = false;
    juce::int64 toldSample = 0;
};

// The processor with one chord-voicing output on port A, channel 1, as the page configures it.
class LivePlayingInTheProcessor : public ::testing::Test
{
protected:
    LivePlayingInTheProcessor()
    {
        rig.openAll();
        rig.configure(R"([{"type":4,"outputPortId":"A","channel":0,"octave":0}])");
        processor().setPlayHead(&playHead);
        processor().setRateAndBufferSizeDetails(48000.0, 512);
        runBlock(processor()); // the first block follows the host's scale (C diatonic)
        rig.ports->clearEvents();
    }

    HarmoviaProcessor& processor() { return *rig.processor; }

    // The bytes port A received since the last call.
    std::vector<Bytes> sent()
    {
        auto messages = rig.ports->messagesTo("A");
        rig.ports->clearEvents();
        return messages;
    }

    std::vector<HostEvent> play(std::initializer_list<juce::MidiMessage> messages, int numSamples = 512)
    {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent(message, static_cast<int>(message.getTimeStamp()));
        auto left = runBlock(processor(), numSamples, midi);
        if (playHead.playing)
            playHead.ppq += numSamples * playHead.bpm / (60.0 * 48000.0);
        return left;
    }

    // The heap allocations of one block's processing on this thread, its buffers made before.
    std::uint64_t allocationsOfBlock(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::AudioBuffer<float> audio(2, 512);
        audio.clear();
        juce::MidiBuffer midi;
        midi.ensureSize(2048);
        for (const auto& message : messages)
            midi.addEvent(message, static_cast<int>(message.getTimeStamp()));
        std::uint64_t allocations = 0;
        {
            const allocation_counter::ScopedThreadCount counting;
            processor().processBlock(audio, midi);
            allocations = counting.count();
        }
        processor().outbox.waitUntilDelivered();
        processor().events.deliverNotifications();
        return allocations;
    }

    // A progression of Am and F, a beat each, stepped in time with the host.
    void stepAmAndFOnTheHostsBeats()
    {
        processor().setNextChordSettings(R"({"hostSync":true})");
        auto am = chord("Am", 9, (1 << 9) | (1 << 0) | (1 << 4));
        am.beats = 1.0;
        auto f = chord("F", 5, (1 << 5) | (1 << 9) | (1 << 0));
        f.beats = 1.0;
        processor().setAvailableChords({am, f});
    }

    static juce::MidiMessage on(int note, int velocity)
    {
        return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
    }
    static juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }

    ProcessorWithRecordingPorts rig;
    TransportPlayHead playHead;
};

TEST_F(LivePlayingInTheProcessor, AKeyPlaysItsChordAtItsVelocityWithTheEditorClosed)
{
    processor().setNextChordSettings(R"({"keyboardTriggers":true})");
    const auto left = play({on(50, 90)});
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const HostEvent& e) { return e.bytes[1] == 50; }))
        << "the trigger key does not reach the host";
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 50, 90}, {0x90, 53, 90}, {0x90, 57, 90}}));
    EXPECT_EQ(processor().engine.savedFields().chordName, "Dm");
    play({off(50)});
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x80, 50, 0}, {0x80, 53, 0}, {0x80, 57, 0}}));
}

TEST_F(LivePlayingInTheProcessor, ARepeatedOrSharedNoteIsStruckAgain)
{
    processor().setNextChordSettings(R"({"keyboardTriggers":true,"voicing":"close"})");
    play({on(48, 100)});
    sent();
    play({on(52, 80)}); // E minor shares E and G with C major: both sound anew
    EXPECT_EQ(
        sent(),
        (std::vector<Bytes>{
            {0x80, 48, 0}, {0x80, 52, 0}, {0x80, 55, 0}, {0x90, 52, 80}, {0x90, 55, 80}, {0x90, 59, 80}}));
    play({off(52)}); // back to the C still held, struck again at its own velocity
    EXPECT_EQ(
        sent(),
        (std::vector<Bytes>{
            {0x80, 52, 0}, {0x80, 55, 0}, {0x80, 59, 0}, {0x90, 48, 100}, {0x90, 52, 100}, {0x90, 55, 100}}));
}

// The notes of the note-ons port A received since the last call.
std::vector<int> struckNotes(const std::vector<Bytes>& messages)
{
    std::vector<int> notes;
    for (const auto& m : messages)
        if (m.size() == 3 && (m[0] & 0xf0) == 0x90 && m[2] > 0)
            notes.push_back(m[1]);
    return notes;
}

std::vector<int> notesOf(const music::Voicing& voicing)
{
    return {voicing.begin(), voicing.end()};
}

// Two keys in a row in each voicing mode of the page: D (Dm), then G (G) an octave up the zone.
// In smooth the second leads from the first, as the core voices the same two chords; the block
// that plays it allocates nothing.
TEST_F(LivePlayingInTheProcessor, KeysPlayThePagesVoicingAndSmoothLeadsFromTheLastChord)
{
    const auto dm = music::makeChord(2, music::chordTypeBySuffix("m"));
    const auto g = music::makeChord(7, music::chordTypeBySuffix(""));
    const auto dmSmooth = music::voice(dm, music::VoicingMode::smooth);
    const auto gSmooth = music::voice(g, music::VoicingMode::smooth, &dmSmooth);
    struct Case
    {
        const char* mode;
        std::vector<int> first, second;
    };
    const Case cases[] = {
        {"smooth", notesOf(dmSmooth), notesOf(gSmooth)}, // first: no chord has sounded yet
        {"close", {50, 53, 57}, {55, 59, 62}},
        {"open", {50, 57, 65}, {55, 62, 71}},
        {"spread", {38, 57, 65}, {43, 62, 71}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        processor().setNextChordSettings(juce::String(R"({"keyboardTriggers":true,"voicing":")") + c.mode +
                                         "\"}");
        play({on(38, 100)});
        EXPECT_EQ(struckNotes(sent()), c.first);
        const auto allocations = allocationsOfBlock({off(38), on(55, 100)});
        EXPECT_EQ(struckNotes(sent()), c.second);
        EXPECT_EQ(allocations, 0u);
        play({off(55)});
        sent();
    }
    // Smooth moves the fewest semitones: fewer than the close G from the same Dm.
    music::Voicing gClose;
    for (const int note : {55, 59, 62})
        gClose.push(note);
    EXPECT_LT(music::voiceLeadingCost(dmSmooth, gSmooth), music::voiceLeadingCost(dmSmooth, gClose));
}

// The page's Next Chord counts as the last chord: a smooth key leads from what it played.
TEST_F(LivePlayingInTheProcessor, ASmoothKeyLeadsFromThePagesChord)
{
    processor().setNextChordSettings(R"({"keyboardTriggers":true,"voicing":"smooth"})");
    processor().setCurrentChord("G", 7, (1 << 7) | (1 << 11) | (1 << 2), {67, 71, 74});
    play({});
    sent();
    music::Voicing pageG;
    for (const int note : {67, 71, 74})
        pageG.push(note);
    const auto c =
        music::voice(music::makeChord(0, music::chordTypeBySuffix("")), music::VoicingMode::smooth, &pageG);
    play({on(48, 100)});
    const auto notes = struckNotes(sent());
    EXPECT_EQ(notes, notesOf(c));
    EXPECT_NE(notes, (std::vector<int>{48, 52, 55})) << "led from the page's G, not placed from C3";
}

TEST_F(LivePlayingInTheProcessor, ThePageFollowsAndAPageClickAfterAReleaseSounds)
{
    juce::StringArray told;
    processor().setNotificationCallbacks([&](const juce::String& name) { told.add(name); }, {}, {});
    processor().setNextChordSettings(R"({"keyboardTriggers":true})");
    play({on(55, 100)});
    play({off(55)});
    EXPECT_EQ(told, juce::StringArray("G"));
    sent();
    processor().setCurrentChord("G", 7, (1 << 7) | (1 << 11) | (1 << 2), {55, 59, 62});
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 55, 127}, {0x90, 59, 127}, {0x90, 62, 127}}));
    processor().clearNotificationCallbacks();
}

TEST_F(LivePlayingInTheProcessor, AProjectSavedWithTriggersRestoresThemAndAnOldOneDoesNot)
{
    processor().setNextChordSettings(
        R"({"loop":true,"keyboardTriggers":true,"triggerLowest":60,"triggerHighest":72})");
    juce::MemoryBlock saved;
    processor().getStateInformation(saved);

    ProcessorWithRecordingPorts restored;
    restored.openAll();
    restored.configure(R"([{"type":4,"outputPortId":"A","channel":0,"octave":0}])");
    restored.processor->setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_TRUE(restored.processor->live.settings().keyboardTriggers);
    EXPECT_EQ(restored.processor->live.settings().zone, (midi::TriggerZone{60, 72}));

    // A project from before: its next-chord settings know nothing of triggers.
    processor().setNextChordSettings(R"({"loop":true,"voicing":"smooth","beatsPerChord":4,"collect":false})");
    processor().getStateInformation(saved);
    restored.processor->setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(restored.processor->live.settings(), midi::PerformanceSettings{});
    runBlock(*restored.processor);
    restored.ports->clearEvents();
    juce::MidiBuffer midi;
    midi.addEvent(on(60, 100), 0);
    const auto left = runBlock(*restored.processor, 64, midi);
    EXPECT_EQ(left.size(), 1u); // passed through
    EXPECT_TRUE(restored.ports->messagesTo("A").empty());
}

TEST_F(LivePlayingInTheProcessor, TheProgressionPlaysWhileTheHostPlaysAndStopsWithIt)
{
    stepAmAndFOnTheHostsBeats();
    play({});
    EXPECT_TRUE(sent().empty()) << "nothing while the host is stopped";
    playHead.playing = true;
    play({});
    // The first step on the bar line where the host started; without a voicing the output plays
    // the pitch classes (octave offset 0), as for Next Chord.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0, 127}, {0x90, 4, 127}, {0x90, 9, 127}}));
    for (int i = 0; i < 47; ++i) // one beat is 24000 samples, 46.9 blocks
        play({});
    EXPECT_EQ(sent(),
              (std::vector<Bytes>{
                  {0x80, 0, 0}, {0x80, 4, 0}, {0x80, 9, 0}, {0x90, 0, 127}, {0x90, 5, 127}, {0x90, 9, 127}}));
    EXPECT_EQ(processor().live.playingStep(), 1);
    playHead.playing = false;
    play({});
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x80, 0, 0}, {0x80, 5, 0}, {0x80, 9, 0}}));
}
TEST_F(LivePlayingInTheProcessor, ARestoredProjectPlaysItsProgressionBeforeTheEditorOpens)
{
    helmdeck::SavedState saved;
    saved.outputSettings = R"([{"type":4,"outputPortId":"A","channel":0,"octave":0}])";
    saved.nextChordSettings = R"({"loop":true,"beatsPerChord":1,"hostSync":true})";
    saved.tablature =
        R"([{"source":"progression","chord":"C","root":0,"pitchClasses":[0,4,7],"voicing":[60,64,67]},)"
        R"({"source":"progression","chord":"G","root":7,"pitchClasses":[2,7,11],"voicing":[59,62,67]}])";
    juce::MemoryBlock bytes;
    helmdeck::encodeState(saved, bytes);
    processor().setStateInformation(bytes.getData(), (int)bytes.getSize());

    playHead.playing = true;
    play({});
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 64, 127}, {0x90, 67, 127}}));
    for (int i = 0; i < 47; ++i)
        play({});
    EXPECT_EQ(
        sent(),
        (std::vector<Bytes>{
            {0x80, 60, 0}, {0x80, 64, 0}, {0x80, 67, 0}, {0x90, 59, 127}, {0x90, 62, 127}, {0x90, 67, 127}}));
}
// Trigger keys and beat steps on sixteen outputs, half of them on the DAW track: blocks on a
// thread of their own, measured as a host's audio thread.
TEST(LivePlayingOnTheAudioThread, TriggerAndStepBlocksNeitherAllocateNorWaitNorWrite)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "B"});
    HarmoviaProcessor processor(ports);
    TransportPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.openMidiOutput("A");
    processor.openMidiOutput("B");
    processor.setOutputSettings(
        testsupport::sixteenOutputsHalfOnTheDawTrack([](int i) { return i % 2 == 0 ? 36 + i : 0; }));
    processor.setNextChordSettings(R"({"keyboardTriggers":true,"triggerNotes":4,"hostSync":true})");
    auto c = chord("C", 0, 0x91);
    c.beats = 1.0;
    auto g = chord("G7", 7, 0x8a4);
    g.beats = 1.0;
    processor.setAvailableChords({c, g});

    // (block, sample) of what the DAW track got, note-ons of channel 2 (the first voicing output).
    std::vector<std::pair<int, int>> voicingNoteOns;
    std::uint64_t allocations = 0;
    system_call_counter::Counts calls;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            voicingNoteOns.reserve(4096);
            for (int i = 0; i < 4; ++i) // stopped: the first scale change and whatever else starts up
            {
                midi.clear();
                processor.processBlock(audioBuffer, midi);
            }
            playHead.playing = true;
            const allocation_counter::ScopedThreadCount allocating;
            const system_call_counter::ScopedThreadCount calling;
            for (int block = 0; block < 200; ++block)
            {
                midi.clear();
                if (block == 10)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8)90), 100);
                if (block == 20)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 50), 30);
                processor.processBlock(audioBuffer, midi);
                for (const auto event : midi)
                    if (event.numBytes == 3 && event.data[0] == 0x91 && event.data[2] > 0 &&
                        voicingNoteOns.size() < voicingNoteOns.capacity())
                        voicingNoteOns.emplace_back(block, event.samplePosition);
                playHead.ppq += 256 * playHead.bpm / (60.0 * 48000.0);
            }
            allocations = allocating.count();
            calls = calling.count();
        });
    audio.join();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(calls.anyLocks(), 0u);
    EXPECT_EQ(calls.lockWaits, 0u);
    EXPECT_EQ(calls.writes, 0u);
    EXPECT_EQ(calls.opens, 0u);

    // On the DAW track, each at its sample: C, the first step, as the host starts on a bar line
    // (three notes); Dm7 from the key at sample 100 of block 10 (four); G7, the second step, on
    // beat 1 = sample 24000 = block 93, sample 192; C again on beat 2 = sample 48000 (the loop).
    const std::vector<std::pair<int, int>> expected{{0, 0},    {0, 0},     {0, 0},     {10, 100}, {10, 100},
                                                    {10, 100}, {10, 100},  {93, 192},  {93, 192}, {93, 192},
                                                    {93, 192}, {187, 128}, {187, 128}, {187, 128}};
    EXPECT_EQ(voicingNoteOns, expected);
    ASSERT_TRUE(processor.outbox.waitUntilDelivered());
    EXPECT_FALSE(ports->messagesTo("A").empty()); // and the system ports at once, through the outbox
}
TEST_F(LivePlayingInTheProcessor, AHostThatTellsOnlyWhereItStartedInSamplesStepsOnItsBeats)
{
    stepAmAndFOnTheHostsBeats();
    playHead.samplesOnly = true;
    playHead.toldSample = 4 * 24000 - 100; // just before the bar line at quarter note 4
    playHead.playing = true;
    play({});
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0, 127}, {0x90, 4, 127}, {0x90, 9, 127}}));
    for (int i = 0; i < 46; ++i) // the next beat is 24100 samples after the first block began: block 48
        play({});
    EXPECT_TRUE(sent().empty());
    play({});
    EXPECT_EQ(sent(),
              (std::vector<Bytes>{
                  {0x80, 0, 0}, {0x80, 4, 0}, {0x80, 9, 0}, {0x90, 0, 127}, {0x90, 5, 127}, {0x90, 9, 127}}));
}
TEST_F(LivePlayingInTheProcessor, TheGoldenProjectFromBeforeLivePlayingLoadsWithBothOff)
{
    juce::MemoryBlock golden;
    ASSERT_TRUE(
        juce::File(juce::String(HELMDECK_TEST_FIXTURES) + "/golden-state.bin").loadFileAsData(golden));
    processor().setStateInformation(golden.getData(), (int)golden.getSize());
    EXPECT_EQ(processor().live.settings(), midi::PerformanceSettings{});
    EXPECT_TRUE(processor().pageState.availableChords().isEmpty()); // its tablature holds no steps
    runBlock(processor());
    sent();
    EXPECT_EQ(play({on(50, 90)}).size(), 1u); // the key passes through
}
} // namespace
