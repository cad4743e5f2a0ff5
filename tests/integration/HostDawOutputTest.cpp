#include "midi/DawDestination.h"
#include "processor/StateCodec.h"
#include "support/HostOutput.h"
#include "support/HostProject.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace test_support;

// The DAW track through a real host: what the outputs on it play comes out of the plug-in's MIDI
// output, as helmdeck-host receives it through the VST3 wrapper.
namespace
{
// A project as a host keeps it: the plug-in's state inside the host's own wrapping, with outputs
// on the DAW track and a chord, and a scale the host's parameters differ from, so that the first
// block plays (no page is needed to get a chord into the plug-in).
juce::File savedProject(const testsupport::TempFolder& folder, bool announce)
{
    helmdeck::SavedState state;
    state.scaleName = "major";
    state.outputSettings = juce::String(R"([{"type":4,"outputPortId":")") + helmdeck::dawDestinationId +
                           R"(","channel":2,"octave":48},{"type":5,"outputPortId":")" +
                           helmdeck::dawDestinationId + R"(","channel":9,"octave":0}])";
    state.chordName = "Am";
    state.chordRoot = 9;
    state.chordPitchClasses = 0x211;
    state.scaleAnnouncementOnDawOutput = announce;
    return testsupport::hostProjectFile(folder, announce ? "announce.state" : "quiet.state", state);
}

TEST(HostDawOutput, TheOutputsOnTheDawTrackPlayThroughThePluginsMidiOutput)
{
    testsupport::TempFolder folder;
    // Block 1: Am from its pitch classes (48 + 0, 4, 9) on channel 3, and C major's scale
    // awareness pair (0, 12) on channel 10. Block 2: the announcement, unless it is left off.
    // Block 3 moves the root to D: the scale output moves, the chord output stays.
    const std::vector<std::string> played{"1@0: 92 30 7f", "1@0: 92 34 7f", "1@0: 92 39 7f", "1@0: 99 00 7f",
                                          "1@0: 99 0c 7f"};
    const std::vector<std::string> moved{"3@0: 89 00 00", "3@0: 99 02 7f"};
    for (const bool announce : {true, false})
    {
        auto expected = played;
        if (announce)
            expected.insert(expected.end(), {"2@0: 90 00 7f", "2@0: 91 00 7f"});
        expected.insert(expected.end(), moved.begin(), moved.end());
        if (announce)
            expected.insert(expected.end(), {"4@0: 90 02 7f", "4@0: 91 00 7f"});

        const auto project = savedProject(folder, announce).getFullPathName().toStdString();
        const auto result = runProcess(hostCommand({"--load-state", project, "--blocks", "4", "--block-size",
                                                    "256", "--at-block", "3", "Scale Root=D"}));
        ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
        EXPECT_EQ(midiOf(parseHostOutput(result.out)), expected) << "announce=" << announce << "\n"
                                                                 << result.out;
    }
}

// The host's bypass parameter, which JUCE's VST3 wrapper adds: the bypassed block ends the
// chord and the scale pair on the track and passes the host's MIDI through; a scale change while
// bypassed sounds nothing, nor does the end of the bypass; the next change plays from the current
// chord (Am) in the scale the host chose meanwhile.
TEST(HostDawOutput, BypassEndsTheTracksNotesInItsFirstBlockAndTheNextChangePlaysOn)
{
    testsupport::TempFolder folder;
    const auto project = savedProject(folder, false).getFullPathName().toStdString();
    const auto result = runProcess(hostCommand({"--load-state",
                                                project,
                                                "--blocks",
                                                "5",
                                                "--block-size",
                                                "256",
                                                "--at-block",
                                                "2",
                                                "Bypass=On",
                                                "--midi-in",
                                                "2@7:90 3c 40",
                                                "--at-block",
                                                "3",
                                                "Scale Root=D",
                                                "--at-block",
                                                "4",
                                                "Bypass=Off",
                                                "--at-block",
                                                "5",
                                                "Scale Root=E"}));
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_EQ(midiOf(parseHostOutput(result.out)),
              (std::vector<std::string>{"1@0: 92 30 7f", "1@0: 92 34 7f", "1@0: 92 39 7f", "1@0: 99 00 7f",
                                        "1@0: 99 0c 7f", "2@0: 82 30 00", "2@0: 82 34 00", "2@0: 82 39 00",
                                        "2@0: 89 00 00", "2@0: 89 0c 00", "2@7: 90 3c 40", "5@0: 92 30 7f",
                                        "5@0: 92 34 7f", "5@0: 92 39 7f", "5@0: 99 04 7f", "5@0: 99 0c 7f"}))
        << result.out;
}

// Dense MIDI from the host never starves the DAW track: at 0 to 1000 three-byte events in every
// block of 2048 samples (the VST3 wrapper reserves 2048 bytes for the host's input and ours
// together), our events come out in the same blocks, in the same order, as with no input at all,
// and every event of the host's passes through.
TEST(HostDawOutput, DenseHostMidiLeavesTheDawTracksEventsAsTheyAre)
{
    testsupport::TempFolder folder;
    helmdeck::SavedState state;
    state.scaleName = "major";
    state.outputSettings = juce::String(R"([{"type":4,"outputPortId":")") + helmdeck::dawDestinationId +
                           R"(","channel":2,"octave":48}])";
    state.chordName = "Am";
    state.chordRoot = 9;
    state.chordPitchClasses = 0x211;
    state.scaleAnnouncementOnDawOutput = false;
    state.nextChordSettings = R"({"keyboardTriggers":true})";
    const auto project = testsupport::hostProjectFile(folder, "dense.state", state);
    ASSERT_GT(project.getSize(), 0) << project.getFullPathName();

    // Block 1 plays the restored Am; a trigger key (D3) in block 3 strikes Dm, its release in
    // block 5 ends it.
    const auto run = [&](int perBlock)
    {
        return runProcess(hostCommand({"--load-state", project.getFullPathName().toStdString(), "--blocks",
                                       "6", "--block-size", "2048", "--midi-in", "3@100:90 32 64",
                                       "--midi-in", "5@1000:80 32 00", "--midi-in-every-block",
                                       std::to_string(perBlock) + ":af 64 01"}));
    };
    const auto ours = [](const std::vector<std::string>& midi)
    {
        std::vector<std::string> kept;
        for (const auto& event : midi)
            if (event.find(": af 64 01") == std::string::npos)
                kept.push_back(event);
        return kept;
    };
    const auto quiet = run(0);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err << quiet.out;
    const auto expected = ours(midiOf(parseHostOutput(quiet.out)));
    ASSERT_GE(expected.size(), 9u) << quiet.out; // Am on, Am off and Dm on, Dm off
    for (const int perBlock : {100, 227, 500, 1000})
    {
        const auto result = run(perBlock);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto midi = midiOf(parseHostOutput(result.out));
        EXPECT_EQ(ours(midi), expected) << perBlock << " events a block";
        EXPECT_EQ(midi.size() - ours(midi).size(), static_cast<size_t>(perBlock) * 6) << perBlock;
    }
}

// Not a test of its own: the Ardour test (tests/integration/ardour-daw-output) runs it to get the
// plug-in's state in the form Ardour keeps in a session, a VST3 preset stream in base64, written to
// the file HELMDECK_ARDOUR_CHUNK names.
TEST(HostDawOutputChild, DISABLED_WritesTheStateArdourRestores)
{
    const char* path = std::getenv("HELMDECK_ARDOUR_CHUNK");
    ASSERT_NE(path, nullptr);
    helmdeck::SavedState state;
    state.scaleName = "major"; // the host's scale differs: the first block plays
    state.outputSettings = juce::String(R"([{"type":4,"outputPortId":")") + helmdeck::dawDestinationId +
                           R"(","channel":0,"octave":48}])";
    state.chordName = "Am";
    state.chordRoot = 9;
    state.chordPitchClasses = 0x211;
    state.scaleAnnouncementOnDawOutput = false; // only the chord on the track
    juce::MemoryBlock component;
    helmdeck::encodeState(state, component);

    // 'VST3', version 1, the class ID as 32 hex digits, the offset of the chunk list; the
    // component's data; the list: 'List', one entry 'Comp' with its offset and size.
    const juce::String classId = "ABCDEF019182FAEB48726D7648643134";
    juce::MemoryOutputStream out;
    out.write("VST3", 4);
    out.writeInt(1);
    out.write(classId.toRawUTF8(), 32);
    const auto dataOffset = static_cast<juce::int64>(4 + 4 + 32 + 8);
    out.writeInt64(dataOffset + static_cast<juce::int64>(component.getSize()));
    out.write(component.getData(), component.getSize());
    out.write("List", 4);
    out.writeInt(1);
    out.write("Comp", 4);
    out.writeInt64(dataOffset);
    out.writeInt64(static_cast<juce::int64>(component.getSize()));
    ASSERT_TRUE(juce::File(path).replaceWithText(juce::Base64::toBase64(out.getData(), out.getDataSize())));
}
} // namespace
