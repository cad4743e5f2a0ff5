#include "midi/DawDestination.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Every way sounding notes end, each with the exact messages it sends: to port A (through the
// recording ports) and to the DAW track (the plug-in's MIDI output in the block after it, or in
// the block itself when a block ends them).
namespace
{
using namespace testsupport;

class TransportPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(playing);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        return info;
    }
    bool playing = false;
    double ppq = 0.0;
};

// Four outputs: on port A the chord's voicing (channel 1) and the scale root (channel 2); on the
// DAW track the chord root (channel 3) and the scale root (channel 4). The chord is C (60, 64, 67)
// in C Diatonic, all of it sounding after the first block.
const juce::String fourOutputs = juce::String(R"([{"type":4,"outputPortId":"A","channel":0,"octave":0},)"
                                              R"({"type":1,"outputPortId":"A","channel":1,"octave":60},)"
                                              R"({"type":3,"outputPortId":")") +
                                 helmdeck::dawDestinationId +
                                 R"(","channel":2,"octave":48},{"type":1,"outputPortId":")" +
                                 helmdeck::dawDestinationId + R"(","channel":3,"octave":60}])";

struct Rig
{
    Rig()
    {
        rig.openAll();
        processor().setScaleAnnouncementOnDawOutput(false);
        processor().setPlayHead(&playHead);
        processor().setRateAndBufferSizeDetails(48000.0, 512);
        rig.configure(fourOutputs);
        processor().makeChordCurrent("C", 0, 0x0091, juce::Array<int>{60, 64, 67});
        runBlock(processor()); // the first block follows the host's scale and sounds everything
        rig.ports->clearEvents();
    }
    HarmoviaProcessor& processor() { return *rig.processor; }

    // A progression of one Am step (57, 60, 64), one beat long, stepped by the host, struck at
    // the start of a playing transport.
    void strikeAmOnTheHostsBeat()
    {
        processor().setNextChordSettings(R"({"hostSync":true})");
        auto am = chord("Am", 9, 0x0211);
        am.beats = 1.0;
        am.voicing = {57, 60, 64};
        am.voicingSize = 3;
        processor().setAvailableChords({am});
        playHead.playing = true;
        runBlock(processor(), 512);
        rig.ports->clearEvents();
    }

    ProcessorWithRecordingPorts rig{"A"};
    TransportPlayHead playHead;
};

std::vector<Bytes> offs(int channel, std::initializer_list<int> notes)
{
    std::vector<Bytes> messages;
    for (int note : notes)
        messages.push_back({static_cast<juce::uint8>(0x80 + channel), static_cast<juce::uint8>(note), 0});
    return messages;
}

std::vector<Bytes> operator+(std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Bytes> controllersOnEveryChannel()
{
    std::vector<Bytes> messages;
    for (int channel = 0; channel < 16; ++channel)
        for (const juce::uint8 controller : {123, 120})
            messages.push_back({static_cast<juce::uint8>(0xB0 + channel), controller, 0});
    return messages;
}

std::vector<HostEvent> atStart(const std::vector<Bytes>& messages)
{
    std::vector<HostEvent> events;
    for (const auto& bytes : messages)
        events.push_back({0, std::vector<int>(bytes.begin(), bytes.end())});
    return events;
}

struct Case
{
    const char* why;
    std::function<void(Rig&)> prepare;
    // Ends the notes and returns what the DAW track received for it.
    std::function<std::vector<HostEvent>(Rig&)> end;
    std::vector<Bytes> toPortA;
    std::vector<HostEvent> onTheDawTrack;
};

const std::vector<HostEvent> nothing;
const std::vector<Bytes> noMessages;

TEST(EndNotes, EveryReasonSendsExactlyItsNoteOffs)
{
    const auto allOfA = offs(0, {60, 64, 67}) + offs(1, {60});
    const auto allOfTheTrack = atStart(offs(2, {48}) + offs(3, {60}));
    const std::vector<Case> cases{
        {"a DAW track output removed",
         {},
         [](Rig& r)
         {
             r.rig.configure(R"([{"type":4,"outputPortId":"A","channel":0,"octave":0}])");
             return runBlock(r.processor());
         },
         noMessages,
         allOfTheTrack},
        {"a chord with no notes",
         {},
         [](Rig& r)
         {
             r.processor().makeChordCurrent("none", 0, 0, {});
             return runBlock(r.processor());
         },
         offs(0, {60, 64, 67}),
         nothing},
        {"panic",
         {},
         [](Rig& r)
         {
             r.processor().chordEngine().panicAll();
             return runBlock(r.processor());
         },
         allOfA + controllersOnEveryChannel(),
         atStart(offs(2, {48}) + offs(3, {60}) + controllersOnEveryChannel())},
        {"stop",
         {},
         [](Rig& r)
         {
             r.processor().chordEngine().panicChord();
             return runBlock(r.processor());
         },
         offs(0, {60, 64, 67}),
         atStart(offs(2, {48}))},
        {"bypass, in the bypassed block",
         {},
         [](Rig& r)
         {
             juce::AudioBuffer<float> audio(2, 64);
             audio.clear();
             juce::MidiBuffer midi;
             midi.ensureSize(2048);
             r.processor().processBlockBypassed(audio, midi);
             r.processor().realTimeOutbox().waitUntilDelivered();
             std::vector<HostEvent> events;
             for (const auto metadata : midi)
                 events.push_back({metadata.samplePosition,
                                   std::vector<int>(metadata.data, metadata.data + metadata.numBytes)});
             return events;
         },
         allOfA,
         allOfTheTrack},
        {"transport stop", [](Rig& r) { r.strikeAmOnTheHostsBeat(); },
         [](Rig& r)
         {
             r.playHead.playing = false;
             return runBlock(r.processor(), 512);
         },
         offs(0, {57, 60, 64}), atStart(offs(2, {57}))},
        {"struck again", [](Rig& r) { r.strikeAmOnTheHostsBeat(); },
         [](Rig& r)
         {
             r.playHead.ppq = 1.0; // the next beat: the one step again
             return runBlock(r.processor(), 512);
         },
         offs(0, {57, 60, 64}) + std::vector<Bytes>{{0x90, 57, 127}, {0x90, 60, 127}, {0x90, 64, 127}},
         atStart(offs(2, {57}) + std::vector<Bytes>{{0x92, 57, 127}})},
        {"release resources",
         {},
         [](Rig& r)
         {
             r.processor().releaseResources();
             return runBlock(r.processor());
         },
         noMessages,
         allOfTheTrack},
        {"destruction",
         {},
         [](Rig& r)
         {
             r.rig.processor.reset();
             return std::vector<HostEvent>{};
         },
         allOfA,
         nothing},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Rig rig;
        if (c.prepare)
            c.prepare(rig);
        ASSERT_EQ(rig.rig.sounding("A:0").size(), 3u);
        const auto onTheTrack = c.end(rig);
        EXPECT_EQ(rig.rig.ports->messagesTo("A"), c.toPortA);
        EXPECT_EQ(onTheTrack, c.onTheDawTrack);
    }
}
} // namespace
