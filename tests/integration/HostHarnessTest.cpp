/*
 * Runs the host program with different command lines and checks its exit code, its error text and
 * the tagged lines it prints, which are parsed into fields. The first tests cover parameters,
 * MIDI, empty blocks and state files, and compare what was asked for with what the host reports.
 * The parameterised test at the end goes through a table of bad command lines, each of which has
 * to be refused before anything runs.
 */
#include "support/HostOutput.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace test_support;

// The host's own behaviour, which later integration tests build on: setting parameters by
// text, MIDI in and out, state files, and refusing bad command lines.
namespace
{
// The text for a missing line makes a comparison fail with a readable message, where reading an
// empty optional would be undefined.
std::string valueText(const std::vector<HostLine>& lines, int index)
{
    const auto line = findTag(lines, "value " + std::to_string(index));
    return line ? line->fields.at("text") : "<missing>";
}

TEST(HostHarness, SetsParametersByTextBeforeAndBetweenBlocks)
{
    // The change at block 3 is given before the one at block 2, so the checks below also show that
    // the host sorts them by block. The two --set options belong before the first block.
    const auto result = runProcess(
        hostCommand({"--blocks", "3", "--set", "Scale Root=D", "--set", "Next Chord=on", "--at-block", "3",
                     "Scale Class=harmonic minor", "--at-block", "2", "Sketchpad Node=norm:0.3"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = parseHostOutput(result.out);

    const auto sets = linesWithTagPrefix(lines, "set");
    // An assertion and not an expectation, because the lines below index up to sets[3].
    ASSERT_EQ(sets.size(), 4u) << result.out;
    // In block order, each reported with the text the plug-in gives the new value.
    EXPECT_EQ(sets[0].fields.at("before-block"), "1");
    EXPECT_EQ(sets[0].fields.at("value"), "D");
    EXPECT_EQ(sets[1].fields.at("value"), "On");
    EXPECT_EQ(sets[2].fields.at("before-block"), "2");
    // This one was set as a normalised number, norm:0.3, and is still reported as text.
    EXPECT_EQ(sets[2].fields.at("value"), "Node 3");
    EXPECT_EQ(sets[3].fields.at("before-block"), "3");
    EXPECT_EQ(sets[3].fields.at("value"), "Harmonic Minor");

    // The index is the parameter's position: 0 is the scale's root, 1 its class, 2 the next chord
    // and 5 the sketchpad's node.
    EXPECT_EQ(valueText(lines, 0), "D");
    EXPECT_EQ(valueText(lines, 1), "Harmonic Minor");
    EXPECT_EQ(valueText(lines, 2), "On");
    EXPECT_EQ(valueText(lines, 5), "Node 3");
}

TEST(HostHarness, PassesMidiInAndPrintsMidiOutWithBlockAndSample)
{
    // The bytes can be given with or without spaces: 803c00 goes in and is printed as 80 3c 00.
    // The number after the @ is the sample within the block.
    const auto result = runProcess(hostCommand(
        {"--blocks", "2", "--block-size", "64", "--midi-in", "2@17:90 3c 64", "--midi-in", "2@40:803c00"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto midi = linesWithTagPrefix(parseHostOutput(result.out), "midi");

    // The plug-in can add messages of its own to the block, so the two are searched for instead of
    // comparing the whole list.
    std::vector<std::string> inBlockTwo;
    for (const auto& line : midi)
        if (line.fields.at("block") == "2")
            inBlockTwo.push_back(line.fields.at("sample") + ":" + line.fields.at("bytes"));
    EXPECT_NE(std::find(inBlockTwo.begin(), inBlockTwo.end(), "17:90 3c 64"), inBlockTwo.end()) << result.out;
    EXPECT_NE(std::find(inBlockTwo.begin(), inBlockTwo.end(), "40:80 3c 00"), inBlockTwo.end()) << result.out;
}

TEST(HostHarness, RunsZeroSampleBlocksAndWithoutAPlayHead)
{
    // Both passes use blocks of 0 samples, one with a tempo and one with no play head. Only
    // --tempo takes a value, so 90 is added for that pass alone.
    for (const auto* playHead : {"--tempo", "--no-playhead"})
    {
        std::vector<std::string> options{"--blocks", "5", "--block-size", "0", playHead};
        if (std::string(playHead) == "--tempo")
            options.push_back("90");
        const auto result = runProcess(hostCommand(options));
        ASSERT_EQ(result.exitCode, 0) << playHead << "\n" << result.err;
        const auto done = findTag(parseHostOutput(result.out), "done");
        ASSERT_TRUE(done) << result.out;
        EXPECT_EQ(done->fields.at("blocks"), "5");
        EXPECT_EQ(done->fields.at("samples"), "0");
    }
}

TEST(HostHarness, SavesStateThatMd5sumAgreesWithAndLoadsItBack)
{
    const auto file = juce::File::createTempFile(".helmdeck-state");
    const auto path = file.getFullPathName().toStdString();

    const auto saved = runProcess(hostCommand({"--blocks", "1", "--save-state", path}));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto state = findTag(parseHostOutput(saved.out), "state");
    ASSERT_TRUE(state) << saved.out;
    // The size the host reports is that of the whole file on disk.
    EXPECT_EQ(state->fields.at("bytes"), std::to_string(file.getSize()));
    EXPECT_TRUE(state->fields.count("plugin-bytes")) << saved.out;

    const auto md5sum = runProcess({"/usr/bin/md5sum", path});
    ASSERT_EQ(md5sum.exitCode, 0) << md5sum.err;
    // md5sum prints 32 hexadecimal digits and then the file's name, so only the digits are
    // compared.
    EXPECT_EQ(state->fields.at("md5"), md5sum.out.substr(0, 32));

    const auto loaded = runProcess(hostCommand({"--load-state", path, "--blocks", "1"}));
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto restored = findTag(parseHostOutput(loaded.out), "state");
    ASSERT_TRUE(restored) << loaded.out;
    // The checksum printed on loading matches the one printed on saving, so the host read back the
    // same bytes it wrote.
    EXPECT_EQ(restored->fields.at("md5"), state->fields.at("md5"));

    // An empty state file is a state of 0 bytes, not an error.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.create().wasOk());
    const auto empty = runProcess(hostCommand({"--load-state", path, "--blocks", "1"}));
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(empty.out.find("bytes=0"), std::string::npos) << empty.out;
    file.deleteFile();
}

// One row of the table: the arguments, the exit code expected and a piece of the error text, which
// is matched as a substring so that the rest of the wording can change.
struct BadCommandLine
{
    const char* name;
    std::vector<std::string> arguments; // after the host; "<bundle>" stands for the built bundle
    int exitCode;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the structure.
void PrintTo(const BadCommandLine& badCommandLine, std::ostream* out)
{
    *out << badCommandLine.name;
}

class HostRefuses : public ::testing::TestWithParam<BadCommandLine>
{
};

TEST_P(HostRefuses, WithAClearMessageAndNonZeroExit)
{
    std::vector<std::string> command{HELMDECK_TEST_HOST};
    // Only an argument that is exactly "<bundle>" is replaced; the others are passed on as they
    // are.
    for (const auto& argument : GetParam().arguments)
        command.push_back(argument == "<bundle>" ? HELMDECK_TEST_BUNDLE : argument);
    const auto result = runProcess(command);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // This holds for the state file that cannot be written too, so that problem has to be found
    // before the first block and not at the end.
    EXPECT_EQ(result.out.find("run:"), std::string::npos) << "nothing may run: " << result.out;
}

// Exit code 2 goes with a command line the host cannot accept, including unknown parameters and
// values. Code 1 goes with bundles and state files that cannot be found, read or written.
const BadCommandLine badCommandLines[] = {
    {"NoBundle", {}, 2, "no bundle given"},
    {"MissingOptionValue", {"<bundle>", "--blocks"}, 2, "--blocks needs N"},
    {"BlocksNotANumber", {"<bundle>", "--blocks", "2x"}, 2, "whole number"},
    {"NegativeBlockSize", {"<bundle>", "--block-size", "-1"}, 2, "whole number"},
    {"ZeroTempo", {"<bundle>", "--tempo", "0"}, 2, "--tempo needs a number"},
    {"UnknownOption", {"<bundle>", "--frobnicate"}, 2, "unknown option"},
    {"SetWithoutValue", {"<bundle>", "--set", "Scale Root"}, 2, "needs NAME=VALUE"},
    {"AtBlockPastTheEnd",
     {"<bundle>", "--blocks", "2", "--at-block", "3", "Scale Root=D"},
     2,
     "past the last block"},
    {"MidiWithoutStatusByte", {"<bundle>", "--blocks", "1", "--midi-in", "1:3c"}, 2, "status byte"},
    {"MidiOutsideTheBlock",
     {"<bundle>", "--blocks", "1", "--block-size", "0", "--midi-in", "1:903c64"},
     2,
     "outside a block"},
    {"UnknownParameter", {"<bundle>", "--set", "Scale Rot=D"}, 2, "no parameter named \"Scale Rot\""},
    {"UnknownValue", {"<bundle>", "--set", "Scale Root=H"}, 2, "has no value \"H\""},
    {"NormalisedOutOfRange", {"<bundle>", "--set", "Next Chord=norm:2"}, 2, "from 0 to 1"},
    {"MissingBundle", {"/nonexistent/Nothing.vst3"}, 1, "no such bundle"},
    {"NotABundle", {"/tmp"}, 1, "no VST3 plug-in found"},
    {"MissingStateFile", {"<bundle>", "--load-state", "/nonexistent/state.bin"}, 1, "cannot read state file"},
    {"UnwritableStateFile",
     {"<bundle>", "--save-state", "/nonexistent/dir/state.bin"},
     1,
     "cannot write state file"},
};

// The name becomes the end of the test's name, as in
// Cases/HostRefuses.WithAClearMessageAndNonZeroExit/NoBundle, so names in the table must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, HostRefuses, ::testing::ValuesIn(badCommandLines),
                         [](const ::testing::TestParamInfo<BadCommandLine>& param)
                         { return std::string(param.param.name); });
} // namespace
