/*
 * Runs the test host on the plug-in and checks what a host is told about it: identity, buses and
 * parameters. One default run is made before the first test, and its output is parsed into tagged
 * lines that the tests look up by tag. No test changes that shared result, so their order does not
 * matter. Only the last test starts another run, with an extra option, and compares it with the
 * shared one.
 */
#include "support/HostOutput.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    // Equals the number of entries in choices: "None" plus "Node 1" to "Node 10" makes 11.
    int steps;
    const char* choices;
};

// Host index order: the host sees exactly these six first.
const ExpectedParameter expectedParameters[] = {
    {"Scale Root", "C", 12, "C|C#|D|D#|E|F|F#|G|G#|A|A#|B"},
    {"Scale Class", "Diatonic", 7,
     "Acoustic|Diatonic|Harmonic Major|Harmonic Minor|Octatonic|Hexatonic|Whole Tone"},
    {"Next Chord", "Off", 2, "Off|On"},
    {"Rnd Adjacent", "Off", 2, "Off|On"},
    {"Rnd Pivot", "Off", 2, "Off|On"},
    {"Sketchpad Node", "None", 11,
     "None|Node 1|Node 2|Node 3|Node 4|Node 5|Node 6|Node 7|Node 8|Node 9|Node 10"},
};

class HostIdentity : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        result = new ProcessResult(runProcess(hostCommand({})));
        lines = new std::vector<HostLine>(parseHostOutput(result->out));
    }

    static void TearDownTestSuite()
    {
        delete lines;
        delete result;
    }

    static ProcessResult* result;
    static std::vector<HostLine>* lines;
};

ProcessResult* HostIdentity::result = nullptr;
std::vector<HostLine>* HostIdentity::lines = nullptr;

TEST_F(HostIdentity, LoadsTheBundleThroughItsEntryPoints)
{
    EXPECT_EQ(result->exitCode, 0) << result->err;
    EXPECT_FALSE(result->timedOut);
}

TEST_F(HostIdentity, DescribesThePlugIn)
{
    const auto plugin = findTag(*lines, "plugin");
    ASSERT_TRUE(plugin) << result->out;
    const std::map<std::string, std::string> expected{
        {"name", "Helmdeck-Beta-1.1.5"},
        {"vendor", "Harmovia"},
        {"version", "1.1.5"},
        {"category", "Fx"},
        {"format", "VST3"},
        {"instrument", "no"},
        {"inputs", "2"},
        {"outputs", "2"},
        {"midi-in", "yes"},
        {"midi-out", "yes"},
        {"editor", "yes"},
    };
    // A missing key is turned into "<missing>" because at() would throw, so the loop goes on and
    // reports each wrong field by its key.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(plugin->fields.count(key) ? plugin->fields.at(key) : "<missing>", value) << key;
}

TEST_F(HostIdentity, HasStereoInputAndOutputBuses)
{
    for (const auto* tag : {"bus in 0", "bus out 0"})
    {
        const auto bus = findTag(*lines, tag);
        ASSERT_TRUE(bus) << tag << "\n" << result->out;
        EXPECT_EQ(bus->fields.at("channels"), "2") << tag;
        EXPECT_EQ(bus->fields.at("enabled"), "yes") << tag;
    }
    // Buses are numbered from 0, so a missing index 1 proves there is just one bus each way.
    EXPECT_FALSE(findTag(*lines, "bus in 1"));
    EXPECT_FALSE(findTag(*lines, "bus out 1"));
}

TEST_F(HostIdentity, ShowsTheSixParametersInOrder)
{
    // The trailing space keeps the "params" summary line out of the matches.
    const auto parameters = linesWithTagPrefix(*lines, "param ");
    // Must stop the test on a mismatch: the loop uses one index for both lists, and extra
    // parameters would read past the end of expectedParameters.
    ASSERT_EQ(parameters.size(), std::size(expectedParameters)) << result->out;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& line = parameters[i];
        const auto& expected = expectedParameters[i];
        EXPECT_EQ(line.tag, "param " + std::to_string(i));
        EXPECT_EQ(line.fields.at("name"), expected.name) << i;
        EXPECT_EQ(line.fields.at("default"), expected.defaultText) << expected.name;
        // No option sets a parameter in this run, so the current value must still be the default.
        EXPECT_EQ(line.fields.at("value"), expected.defaultText) << expected.name;
        EXPECT_EQ(line.fields.at("steps"), std::to_string(expected.steps)) << expected.name;
        EXPECT_EQ(line.fields.at("choices"), expected.choices) << expected.name;
    }
}

TEST_F(HostIdentity, HidesBypassAndMidiCcParametersUnlessAsked)
{
    const auto summary = findTag(*lines, "params");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->fields.at("shown"), "6");

    const auto all = runProcess(hostCommand({"--list-all-params"}));
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const auto allLines = parseHostOutput(all.out);
    const auto allParameters = linesWithTagPrefix(allLines, "param ");
    // Fields hold text, so the count is converted before comparing.
    ASSERT_EQ(std::to_string(allParameters.size()), summary->fields.at("total"));
    // Guards the reads of entries 6 and 7 below, which come right after the six shown ones.
    ASSERT_GT(allParameters.size(), 7u);
    EXPECT_EQ(allParameters[6].fields.at("name"), "Bypass");
    EXPECT_EQ(allParameters[6].fields.at("role"), "bypass");
    // rfind from position 0 can match only at the start, so 0 means the name begins with this
    // prefix.
    EXPECT_EQ(allParameters[7].fields.at("name").rfind("MIDI CC ", 0), 0u);
}
} // namespace
