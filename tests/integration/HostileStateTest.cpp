#include "support/HostOutput.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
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

constexpr char trailerMagic[] = "JUCEPrivateData";
constexpr size_t magicLength = sizeof(trailerMagic) - 1;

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

// The host state with one stream's base64 text replaced (the stream added when missing).
juce::MemoryBlock withStreamText(const juce::MemoryBlock& hostState, const char* element,
                                 const juce::String& text)
{
    auto xml = hostXml(hostState);
    auto* stream = xml->getChildByName(element);
    if (stream == nullptr)
        stream = xml->createNewChildElement(element);
    stream->deleteAllTextElements();
    stream->addTextElement(text);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*xml, result);
    return result;
}

juce::MemoryBlock withComponentText(const juce::MemoryBlock& hostState, const juce::String& text)
{
    return withStreamText(hostState, "IComponent", text);
}

juce::MemoryBlock componentStream(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock stream;
    EXPECT_TRUE(stream.fromBase64Encoding(hostXml(hostState)->getChildByName("IComponent")->getAllSubText()));
    return stream;
}

// A value tree "JUCEPrivateData" in the stream format, written by hand so that it can say what
// no real tree could hold.
struct TreeBytes
{
    juce::MemoryOutputStream out;

    TreeBytes& text(const char* value)
    {
        out.write(value, std::strlen(value) + 1);
        return *this;
    }
    TreeBytes& count(int value)
    {
        out.writeCompressedInt(value);
        return *this;
    }
    TreeBytes& byte(int value)
    {
        out.writeByte(static_cast<char>(value));
        return *this;
    }
    juce::MemoryBlock bytes() const { return out.getMemoryBlock(); }
};

// The component stream with its trailer's tree replaced (the size field made to match).
juce::MemoryBlock withPrivateTree(const juce::MemoryBlock& stream, const juce::MemoryBlock& tree)
{
    const auto* bytes = static_cast<const char*>(stream.getData());
    juce::uint64 oldSize = 0;
    std::memcpy(&oldSize, bytes + stream.getSize() - magicLength - 8, 8);
    const size_t pluginBytes = stream.getSize() - magicLength - 16 - static_cast<size_t>(oldSize);

    juce::MemoryOutputStream out;
    out.write(bytes, pluginBytes);
    out.writeInt64(0);
    out.write(tree.getData(), tree.getSize());
    out.writeInt64(static_cast<juce::int64>(tree.getSize()));
    out.write(trailerMagic, magicLength);
    return out.getMemoryBlock();
}

juce::MemoryBlock withSizeBitFlipped(juce::MemoryBlock stream, int bit)
{
    auto* sizeField = static_cast<juce::uint8*>(stream.getData()) + stream.getSize() - magicLength - 8;
    sizeField[bit / 8] ^= static_cast<juce::uint8>(1u << (bit % 8));
    return stream;
}

class HostileState : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The host needs no display, but without DISPLAY JUCE still connects to ":0.0", which
        // can be another test's short-lived X server: its end would end the host (exit 1).
        ::setenv("DISPLAY", ":4242", 1);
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

TEST_F(HostileState, TheWrappersOwnBypassStillRestoresFromItsTrailer)
{
    const auto file = folder.child("bypassed.state");
    const auto saved = runProcess(hostCommand(
        {"--blocks", "1", "--set", "Bypass=on", "--save-state", file.getFullPathName().toStdString()}));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto bypassed = readFile(file);
    ASSERT_NE(bypassed, *valid);

    // Saved again after the restore, the trailer still says Bypass on.
    const auto loaded = load(bypassed);
    ASSERT_EQ(loaded.result.exitCode, 0) << loaded.result.err;
    EXPECT_EQ(readFile(folder.child("out.state")), bypassed);
}

struct DamagedLength
{
    const char* name;
    const char* element; // the stream whose text is damaged
    const char* length;  // put in place of the length before the component's base64 text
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
    const auto damaged = withStreamText(*valid, GetParam().element,
                                        GetParam().length + text.fromFirstOccurrenceOf(".", true, false));

    const auto loaded = load(damaged);
    EXPECT_FALSE(loaded.result.timedOut);
    EXPECT_EQ(loaded.result.exitCode, 1) << loaded.result.err;
    EXPECT_NE(loaded.result.err.find("damaged state file"), std::string::npos) << loaded.result.err;
    EXPECT_NE(loaded.result.err.find(std::string(GetParam().element) + " data declares a length of " +
                                     GetParam().length),
              std::string::npos)
        << loaded.result.err;
    EXPECT_FALSE(findTag(loaded.lines, "run").has_value()) << "nothing may run: " << loaded.result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStateLength,
                         ::testing::Values(DamagedLength{"MinusOne", "IComponent", "-1"},
                                           DamagedLength{"Max32Bit", "IComponent", "4294967295"},
                                           DamagedLength{"MoreThanItsText", "IComponent", "100000"},
                                           DamagedLength{"NotANumber", "IComponent", "12x"},
                                           DamagedLength{"ControllerMinusOne", "IEditController", "-1"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

struct DamagedTrailer
{
    const char* name;
    std::function<juce::MemoryBlock(const juce::MemoryBlock& stream)> damage;
};

void PrintTo(const DamagedTrailer& c, std::ostream* out)
{
    *out << c.name;
}

// A tree "JUCEPrivateData" holding one property whose value is an array of the given elements.
juce::MemoryBlock treeWithArray(int declaredElements)
{
    TreeBytes tree;
    tree.text("JUCEPrivateData").count(1).text("Bypass");
    tree.count(1 + 5).byte(7).count(declaredElements); // varint size, array marker, element count
    return tree.count(0).bytes();
}

juce::MemoryBlock treeNested(int depth)
{
    TreeBytes tree;
    for (int i = 0; i < depth; ++i)
        tree.text("JUCEPrivateData").count(0).count(1);
    tree.text("JUCEPrivateData").count(0).count(0);
    return tree.bytes();
}

const DamagedTrailer damagedTrailers[] = {
    {"SizeBit3Flipped", [](const auto& s) { return withSizeBitFlipped(s, 3); }},
    {"SizeBit31Flipped", [](const auto& s) { return withSizeBitFlipped(s, 31); }},
    {"SizeBit63Flipped", [](const auto& s) { return withSizeBitFlipped(s, 63); }},
    {"TreeNested50000Deep", [](const auto& s) { return withPrivateTree(s, treeNested(50'000)); }},
    {"TwoTo31Properties", [](const auto& s)
     { return withPrivateTree(s, TreeBytes().text("JUCEPrivateData").count(0x7fffffff).bytes()); }},
    {"ArrayOfTwoTo31Elements", [](const auto& s) { return withPrivateTree(s, treeWithArray(0x7fffffff)); }},
};

class HostileStateTrailer : public HostileState, public ::testing::WithParamInterface<DamagedTrailer>
{
};

TEST_P(HostileStateTrailer, EndsInTimeAndKeepsThePluginsOwnState)
{
    const auto stream = GetParam().damage(componentStream(*valid));
    const auto loaded = load(withComponentText(*valid, stream.toBase64Encoding()));

    ASSERT_FALSE(loaded.result.timedOut) << "still running after " << timeBudgetMilliseconds << " ms";
    ASSERT_EQ(loaded.result.exitCode, 0) << loaded.result.err;
    EXPECT_LT(loaded.milliseconds, timeBudgetMilliseconds);
    // The plug-in's own part is untouched by the damage behind it.
    EXPECT_EQ(scaleRootText(loaded.lines), "F#") << loaded.result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStateTrailer, ::testing::ValuesIn(damagedTrailers),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A bounded fuzz: a few bytes of a real saved stream overwritten at random, half of them inside
// the trailer, where the wrapper reads before the plug-in sees anything. Seeds are fixed, so a
// failure names the stream that shows it.
class HostileStateMutation : public HostileState, public ::testing::WithParamInterface<int>
{
};

TEST_P(HostileStateMutation, EndsInTimeWithoutACrash)
{
    auto stream = componentStream(*valid);
    juce::Random random(GetParam());
    auto* bytes = static_cast<juce::uint8*>(stream.getData());
    const int size = static_cast<int>(stream.getSize());
    const int trailerStart = size - static_cast<int>(magicLength) - 8 - 40;
    for (int i = 0; i < 6; ++i)
    {
        const int position =
            i % 2 == 0 ? trailerStart + random.nextInt(size - trailerStart) : random.nextInt(size);
        bytes[position] = static_cast<juce::uint8>(random.nextInt(256));
    }

    const auto loaded = load(withComponentText(*valid, stream.toBase64Encoding()));
    ASSERT_FALSE(loaded.result.timedOut) << "still running after " << timeBudgetMilliseconds << " ms";
    EXPECT_EQ(loaded.result.exitCode, 0) << loaded.result.err;
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileStateMutation, ::testing::Range(1, 25));
} // namespace
