// Saved states as a damaged or hostile project holds them, restored in a child process each, under
// a time budget the parent enforces: no case may crash or run on, and what the state holds within
// its bounds still comes back.
#include "midi/MidiOutputSettings.h"
#include "processor/StateCodec.h"
#include "support/BudgetedChild.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using namespace std::chrono_literals;

// The unchecked restore crashes at once or runs for minutes; a bounded one takes a few seconds
// even on a loaded machine.
constexpr auto caseBudget = 60s;

// Writes a "HarmoviaState" stream property by property: building a value tree of 200,000
// properties would itself cost the square.
class StateWriter
{
public:
    StateWriter& text(const juce::String& name, const juce::String& value) { return add(name, value); }
    // Text gathered in a std::string comes in with its byte length given, so nothing has to look
    // for a terminator in a value of several megabytes.
    StateWriter& utf8(const juce::String& name, const std::string& value)
    {
        return add(name, juce::String::fromUTF8(value.data(), static_cast<int>(value.size())));
    }
    StateWriter& number(const juce::String& name, int value) { return add(name, value); }

    // The layout is the one juce::ValueTree reads: type name, property count, the properties,
    // child count. The count is known only after the last add, which is why the properties gather
    // in a block of their own and the header is written here.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        out.writeString("HarmoviaState");
        out.writeCompressedInt(numProperties);
        out.write(properties.getData(), properties.getSize());
        out.writeCompressedInt(0); // no children
        // The stream grows its block ahead of need, and flushing trims it to the bytes written.
        // The stream is destroyed only after the return value is formed, so without this the
        // result could carry surplus bytes at its end.
        out.flush();
        return block;
    }

private:
    // Opens the block in append mode for one property. The stream's destructor trims the block
    // again, so the next property starts right behind this one. Names are not compared: adding one
    // twice writes it twice and counts it twice.
    StateWriter& add(const juce::String& name, const juce::var& value)
    {
        juce::MemoryOutputStream out(properties, true);
        out.writeString(name);
        value.writeToStream(out);
        ++numProperties;
        return *this;
    }

    juce::MemoryBlock properties;
    int numProperties = 0;
};

// Balanced brackets, so nested(3) is "[[[]]]": well-formed JSON whose only oddity is its depth. At
// 41,000 it is 82,000 characters.
juce::String nested(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

// The marker every case carries: it comes back when the state was restored, not refused.
StateWriter markedState()
{
    StateWriter state;
    state.text("scaleName", "major").number("root", 0).text("chordName", "Am").number("chordRoot", 9);
    return state;
}

// The port goes into the JSON unescaped, so it must hold no quote or backslash.
juce::String oneOutput(const juce::String& port)
{
    return R"([{"type":"current_chord_root","outputPortId":")" + port + R"(","channel":1,"octave":0}])";
}

// Copies of what the cases check, since the processor they come from is gone once restore returns.
struct Restored
{
    juce::String chordName;
    juce::String settings;
    int numOutputs = 0;
    juce::StringArray openPorts;
    int numNodes = 0;
};

// Each call restores into a fresh processor, so nothing an earlier state left behind can make a
// check pass.
Restored restore(const juce::MemoryBlock& bytes, std::initializer_list<const char*> ports = {"A", "B"})
{
    ProcessorWithRecordingPorts rig(ports);
    auto& processor = *rig.processor;
    processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    Restored restored;
    {
        restored.chordName = processor.engine.savedFields().chordName;
        restored.settings = processor.engine.savedFields().outputSettings;
        restored.numOutputs = processor.engine.outputs().size();
    }
    restored.openPorts = processor.router.openIdentifiers();
    restored.numNodes = processor.getNumSketchpadNodes();
    // A restored instance still saves.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    EXPECT_GT(saved.getSize(), 0u);
    return restored;
}

// Random damage to a real state: flipped bytes, cut ends, inserted runs. Every outcome is fine
// except a crash or a hang.
void mutateRealStates(int seed)
{
    // The undamaged state fills several areas, so that damage can land in ports, outputs, nodes,
    // chord or settings. The chord agrees with itself: 0x211 has bits 0, 4 and 9 set, which are
    // the pitch classes of the notes 60, 64 and 57.
    ProcessorWithRecordingPorts source({"A", "B"});
    source.processor->router.open("A");
    source.configure(oneOutput("A"));
    source.processor->setSketchpadNodes(R"([{"id":"n1","scaleLabel":"C","root":0}])");
    source.processor->setCurrentChord("Am", 9, 0x211, {57, 60, 64});
    source.processor->setNextChordSettings(R"({"mode":"loop"})");
    juce::MemoryBlock valid;
    source.processor->getStateInformation(valid);

    // A fixed seed gives the same damage on every run, so a failing case can be repeated by its
    // name.
    juce::Random random(seed);
    // One instance takes all 400 states in turn, so whatever a half-read state leaves in it is
    // there when the next one arrives.
    ProcessorWithRecordingPorts target({"A", "B"});
    for (int round = 0; round < 400; ++round)
    {
        // Damage starts from the valid bytes each round and does not pile up. The round number
        // picks the kind, which gives each of the four kinds 100 rounds.
        juce::MemoryBlock bytes(valid);
        auto* data = static_cast<juce::uint8*>(bytes.getData());
        switch (round % 4)
        {
        case 0:
            // Between one and six flips: a start value of 1 runs the body once, as the test counts
            // down before it compares. Two flips may hit the same bit and cancel out.
            for (int flips = 1 + random.nextInt(6); --flips >= 0;)
                data[random.nextInt(static_cast<int>(bytes.getSize()))] ^=
                    static_cast<juce::uint8>(1 << random.nextInt(8));
            break;
        case 1:
            // The new length runs from 0 to one byte less than the whole, so the empty state is
            // among the cuts.
            bytes.setSize(static_cast<size_t>(random.nextInt(static_cast<int>(valid.getSize()))));
            break;
        case 2:
        {
            // A run of one byte where a count or a length may sit.
            const int at = random.nextInt(static_cast<int>(bytes.getSize()));
            // About half the runs are 0xff, the others a random byte. With one to eight bytes
            // inserted, everything behind them also moves away from where its reader expects it.
            const juce::uint8 fill = random.nextBool() ? 0xff : static_cast<juce::uint8>(random.nextInt(256));
            juce::MemoryBlock run(static_cast<size_t>(1 + random.nextInt(8)));
            run.fillWith(fill);
            bytes.insert(run.getData(), run.getSize(), static_cast<size_t>(at));
            break;
        }
        default:
            // The random byte may equal the old one, so a round of this kind can leave the state
            // valid.
            data[random.nextInt(static_cast<int>(bytes.getSize()))] =
                static_cast<juce::uint8>(random.nextInt(256));
            break;
        }
        target.processor->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    }
    // Still an instance that takes a good state.
    target.processor->setStateInformation(valid.getData(), static_cast<int>(valid.getSize()));
    // The final good state must replace whatever the damaged ones left: its own chord and exactly
    // its one output.
    EXPECT_EQ(target.processor->engine.savedFields().chordName, "Am");
    EXPECT_EQ(target.processor->engine.outputs().size(), 1);
}

// Parent and child both take their cases from this table, so they agree on the names. The large
// inputs are built inside the lambdas, when a case runs, and not when the table is set up.
const testsupport::CaseTable& cases()
{
    static const testsupport::CaseTable table{
        {"deeply nested output settings",
         []
         {
             const auto restored = restore(markedState().text("midiOutputsSettings", nested(41'000)).bytes());
             // A setting that cannot be used costs only itself: the chord from the same state
             // still comes back while the outputs stay empty.
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.numOutputs, 0);
         }},
        {"deeply nested object in the output settings",
         []
         {
             // The outer array has a single element, an object whose member "a" holds the next
             // object, and so on down to a 0.
             const auto deep = "[" + juce::String::repeatedString(R"({"a":)", 41'000) + "0" +
                               juce::String::repeatedString("}", 41'000) + "]";
             const auto restored = restore(markedState().text("midiOutputsSettings", deep).bytes());
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.numOutputs, 0);
         }},
        {"deeply nested sketchpad nodes",
         []
         {
             const auto restored = restore(markedState().text("sketchpadNodes", nested(41'000)).bytes());
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.numNodes, 0);
         }},
        {"deeply nested tablature",
         []
         {
             const auto restored = restore(markedState().text("tablature", nested(41'000)).bytes());
             EXPECT_EQ(restored.chordName, "Am");
         }},
        {"200,000 saved ports with a matching count",
         []
         {
             auto state = markedState().number("midiDeviceMapCount", 200'000);
             for (int i = 0; i < 200'000; ++i)
                 state.text("midiDeviceId" + juce::String(i), "old" + juce::String(i))
                     .text("midiDeviceName" + juce::String(i), i == 7 ? "Port B" : "port " + juce::String(i));
             // The port saved 8th is "Port B", today under the identifier "B".
             const auto restored = restore(state.text("midiOutputsSettings", oneOutput("old7")).bytes());
             EXPECT_EQ(restored.chordName, "Am");
             // The saved text has no space after the colon, so this match also shows that the
             // settings were written anew with today's identifier and not kept as they came.
             EXPECT_TRUE(restored.settings.contains(R"("outputPortId": "B")")) << restored.settings;
         }},
        {"200,000 saved open port ids with a matching count",
         []
         {
             auto state = markedState().number("midiOutputCount", 200'000);
             // Only index 1 names a port the rig has. The 199,999 others must be passed over
             // without hiding it.
             for (int i = 0; i < 200'000; ++i)
                 state.text("midiOutput" + juce::String(i), i == 1 ? "B" : "gone" + juce::String(i));
             const auto restored = restore(state.bytes());
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.openPorts, juce::StringArray{"B"});
         }},
        {"counts far beyond the properties",
         []
         {
             // Both counts still fit a 32-bit int, so they arrive as positive numbers. Only
             // midiOutput0 stands behind the first and nothing behind the second, yet the one real
             // port must open.
             const auto restored = restore(markedState()
                                               .number("midiOutputCount", 2'000'000'000)
                                               .number("midiDeviceMapCount", 2'000'000'000)
                                               .text("midiOutput0", "A")
                                               .bytes());
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.openPorts, juce::StringArray{"A"});
         }},
        {"an output setting with 200,000 members",
         []
         {
             // Built as std::string: juce::String grows by what each append needs.
             std::string wide = R"([{"type":"current_chord_root","outputPortId":"A","channel":1)";
             for (int i = 0; i < 200'000; ++i)
                 wide += ",\"k" + std::to_string(i) + "\":0";
             const auto restored = restore(markedState().utf8("midiOutputsSettings", wide + "}]").bytes());
             // Only the marker is checked: whether so wide an entry still becomes an output is
             // left open here.
             EXPECT_EQ(restored.chordName, "Am");
         }},
        {"100,000 outputs",
         []
         {
             std::string many = "[";
             for (int i = 0; i < 100'000; ++i)
                 many += std::string(i > 0 ? "," : "") +
                         R"({"type":"current_chord_root","outputPortId":"A","channel":1,"octave":0})";
             // Each entry is 71 characters, which with commas and brackets makes 7,200,001. The
             // list is cut to the limit here, while the page message test expects no outputs at
             // all from a list of the same length.
             const auto restored = restore(markedState().utf8("midiOutputsSettings", many + "]").bytes());
             EXPECT_EQ(restored.chordName, "Am");
             EXPECT_EQ(restored.numOutputs, midi::maxOutputs);
         }},
        {"mutations of a real state, seed 1", [] { mutateRealStates(1); }},
        {"mutations of a real state, seed 2", [] { mutateRealStates(2); }},
        {"mutations of a real state, seed 3", [] { mutateRealStates(3); }},
    };
    return table;
}

TEST(HostileStates, EveryCaseEndsWithinItsBudgetWithoutACrash)
{
    // The name must match the suite and test below letter for letter. The DISABLED_ prefix keeps
    // GoogleTest from running that test in an ordinary run, where no case has been chosen for it.
    testsupport::expectEveryCaseEndsWithinBudget(cases(), "HostileStateCase.DISABLED_Run", caseBudget);
}

// One case of the table, in a child of the test above.
TEST(HostileStateCase, DISABLED_Run)
{
    testsupport::runNamedCase(cases());
}
} // namespace
