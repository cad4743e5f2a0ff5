#include "support/HostOutput.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace test_support;

// Damaged saved states, through the real bundle as a host loads them: the host's state file holds
// the component's stream in base64, and the stream ends with the VST3 wrapper's private trailer
// ([plug-in state][int64 0][tree "JUCEPrivateData"][int64 tree size]"JUCEPrivateData"). Every case
// ends within its time budget, without a crash.
namespace
{
// Generous for a loaded machine; the unchecked reads crash at once or run for about a minute.
constexpr int timeBudgetMilliseconds = 20'000;

juce::MemoryBlock readFile(const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
    return data;
}

std::unique_ptr<juce::XmlElement> hostXml(const juce::MemoryBlock& hostState)
{
    return juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
}

// The host state with the component's base64 text replaced.
juce::MemoryBlock withComponentText(const juce::MemoryBlock& hostState, const juce::String& text)
{
    auto xml = hostXml(hostState);
    auto* component = xml->getChildByName("IComponent");
    component->deleteAllTextElements();
    component->addTextElement(text);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*xml, result);
    return result;
}

class HostileState : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        valid = new juce::MemoryBlock();
        testsupport::TempFolder folder;
        const auto file = folder.child("valid.state");
        // A state that shows whether the plug-in's own part was restored: F# is not the default.
        const auto saved = runProcess(hostCommand({"--blocks", "1", "--set", "Scale Root=F#", "--save-state",
                                                   file.getFullPathName().toStdString()}));
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        *valid = readFile(file);
    }
    static void TearDownTestSuite()
    {
        delete valid;
        valid = nullptr;
    }

    struct Loaded
    {
        ProcessResult result;
        std::vector<HostLine> lines;
        long long milliseconds = 0;
    };

    // Loads the host state into a fresh instance, runs one block and saves again.
    Loaded load(const juce::MemoryBlock& hostState)
    {
        const auto in = folder.child("in.state");
        EXPECT_TRUE(in.replaceWithData(hostState.getData(), hostState.getSize()));
        const auto start = std::chrono::steady_clock::now();
        Loaded loaded;
        loaded.result = runProcess(
            hostCommand({"--load-state", in.getFullPathName().toStdString(), "--blocks", "1", "--save-state",
                         folder.child("out.state").getFullPathName().toStdString()}),
            timeBudgetMilliseconds);
        loaded.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        loaded.lines = parseHostOutput(loaded.result.out);
        return loaded;
    }

    static std::string scaleRootText(const std::vector<HostLine>& lines)
    {
        const auto line = findTag(lines, "value 0");
        return line ? line->fields.at("text") : "<missing>";
    }

    static juce::MemoryBlock* valid;
    testsupport::TempFolder folder;
};

juce::MemoryBlock* HostileState::valid = nullptr;

TEST_F(HostileState, AValidStateRoundTripsByteForByte)
{
    const auto loaded = load(*valid);
    ASSERT_EQ(loaded.result.exitCode, 0) << loaded.result.err;
    EXPECT_EQ(scaleRootText(loaded.lines), "F#");
    EXPECT_EQ(readFile(folder.child("out.state")), *valid);
}

struct DamagedLength
{
    const char* name;
    const char* length; // put in place of the length before the component's base64 text
};

void PrintTo(const DamagedLength& c, std::ostream* out)
{
    *out << c.name;
}

class HostileStateLength : public HostileState, public ::testing::WithParamInterface<DamagedLength>
{
};

TEST_P(HostileStateLength, IsRefusedWithAClearError)
{
    const auto text = hostXml(*valid)->getChildByName("IComponent")->getAllSubText();
    const auto damaged =
        withComponentText(*valid, GetParam().length + text.fromFirstOccurrenceOf(".", true, false));

    const auto loaded = load(damaged);
    EXPECT_FALSE(loaded.result.timedOut);
    EXPECT_EQ(loaded.result.exitCode, 1) << loaded.result.err;
    EXPECT_NE(loaded.result.err.find("damaged state file"), std::string::npos) << loaded.result.err;
    EXPECT_NE(
        loaded.result.err.find("IComponent data declares a length of " + std::string(GetParam().length)),
        std::string::npos)
        << loaded.result.err;
    EXPECT_FALSE(findTag(loaded.lines, "run").has_value()) << "nothing may run: " << loaded.result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStateLength,
                         ::testing::Values(DamagedLength{"MinusOne", "-1"},
                                           DamagedLength{"Max32Bit", "4294967295"},
                                           DamagedLength{"MoreThanItsText", "100000"},
                                           DamagedLength{"NotANumber", "12x"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
