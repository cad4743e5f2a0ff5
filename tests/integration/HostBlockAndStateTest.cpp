/*
 * Runs the host program as a separate process and checks the text it prints: the MIDI that comes
 * out of each block after automation, and the parameter values and checksum after a state is saved
 * and loaded. The second run of the state test knows nothing of the first but the file it is
 * given.
 */
#include "support/HostOutput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace test_support;

// Block processing and the saved state, through the VST3 wrapper as a host sees them.
namespace
{
TEST(HostBlockProcessing, AutomatedScaleIsAnnouncedAtTheStartOfTheNextBlock)
{
    // The pair in block 2 is the scale from the start. The two changes made before block 2 come
    // out as one pair in block 3, with root 4 for E. The change before block 4 would be announced
    // in a fifth block, which is not run.
    const auto result = runProcess(
        hostCommand({"--blocks", "4", "--block-size", "256", "--at-block", "2", "Scale Root=E", "--at-block",
                     "2", "Scale Class=Acoustic", "--at-block", "4", "Scale Class=Hexatonic"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(midiOf(parseHostOutput(result.out)),
              (std::vector<std::string>{"2@0: 90 00 7f", "2@0: 91 00 7f", "3@0: 90 04 7f", "3@0: 91 13 7f"}))
        << result.out;
}

// The "state: saved ..." line.
std::map<std::string, std::string> savedStateLine(const std::vector<HostLine>& lines)
{
    for (const auto& line : linesWithTagPrefix(lines, "state"))
        if (line.fields.count("plugin-md5") != 0)
            return line.fields;
    return {};
}

// A value that was not printed becomes "<missing>", so the other texts keep their positions.
std::vector<std::string> valueTexts(const std::vector<HostLine>& lines)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i)
    {
        const auto line = findTag(lines, "value " + std::to_string(i));
        texts.push_back(line ? line->fields.at("text") : "<missing>");
    }
    return texts;
}

TEST(HostState, SavedStateRestoresIntoAFreshInstanceWithTheSameBytes)
{
    testsupport::TempFolder folder;
    const auto first = folder.child("first.state").getFullPathName().toStdString();
    const auto second = folder.child("second.state").getFullPathName().toStdString();

    const auto saved = runProcess(
        hostCommand({"--blocks", "2", "--set", "Scale Root=F#", "--set", "Scale Class=Harmonic Major",
                     "--set", "Sketchpad Node=Node 4", "--save-state", first}));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto savedLines = parseHostOutput(saved.out);
    const auto savedState = savedStateLine(savedLines);
    ASSERT_FALSE(savedState.empty()) << saved.out;
    EXPECT_GT(std::stoi(savedState.at("plugin-bytes")), 0);

    const auto restored =
        runProcess(hostCommand({"--load-state", first, "--blocks", "1", "--save-state", second}));
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const auto restoredLines = parseHostOutput(restored.out);

    EXPECT_EQ(valueTexts(restoredLines), valueTexts(savedLines));
    EXPECT_EQ(valueTexts(restoredLines),
              (std::vector<std::string>{"F#", "Harmonic Major", "Off", "Off", "Off", "Node 4"}));
    // The checksum covers the plug-in's own state, apart from the file the host puts it in.
    EXPECT_EQ(savedStateLine(restoredLines).at("plugin-md5"), savedState.at("plugin-md5")) << restored.out;
    // The restored scale is the one already announced: the fresh instance does not announce again.
    EXPECT_TRUE(midiOf(restoredLines).empty()) << restored.out;
}
} // namespace
