// Page messages as hostile web code could post them, each case in a child process under a time
// budget that the parent enforces, through the dispatcher and the editor's real bridges (the
// path of both the socket and the drain): no case may crash or run on, and a valid chord sent
// after the hostile messages still becomes current.
#include "editor/Bridges.h"
#include "editor/HarmoviaEditor.h"
#include "midi/MidiOutputSettings.h"
#include "support/BudgetedChild.h"
#include "support/PrivateSharedBlock.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "webview/MessagePolling.h"
#include "webview/PagePayloads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace
{
using namespace std::chrono_literals;

// Unbounded, the worst of these keep the message thread busy for minutes or crash at once;
// bounded, each takes a few seconds even on a loaded machine.
constexpr auto caseBudget = 60s;

std::string repeated(const std::string& element, int count)
{
    std::string text = "[";
    text.reserve(element.size() * static_cast<size_t>(count) + 2);
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + element;
    return text + "]";
}

juce::String utf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// The processor on recording ports and an editor without a web view, its bridges in a handle's
// slots as the editor fills its own.
class Page
{
public:
    Page()
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        editor = std::make_unique<HarmoviaEditor>(*rig.processor);
        handle.midiOutputCallback = midiOutputCallbackBridge;
        handle.midiOutputUserData = editor.get();
        for (const auto& type : pageMessageTypes)
            handle.slot(type.message) = {bridgeFor(type.message), editor.get()};
        rig.openAll();
    }

    void send(const juce::String& type, const juce::String& data) { dispatchPageMessage(handle, type, data); }
    void send(const juce::String& type, const std::string& data) { send(type, utf8(data)); }

    // The chord that proves the page still gets through.
    void expectAValidChordStillArrives()
    {
        send("chordChanged", juce::String(R"({"root":2,"pitchClasses":[2,5,9],"name":"Dm"})"));
        EXPECT_EQ(rig.processor->engine.savedFields().chordName, "Dm");
        EXPECT_EQ(rig.processor->engine.savedFields().chordRoot, 2);
    }

    int numOutputs() { return rig.processor->engine.outputs().size(); }

    testsupport::PrivateSharedBlock sharedBlock;
    ProcessorWithRecordingPorts rig{"A", "B"};
    std::unique_ptr<HarmoviaEditor> editor;
    WebViewHandle handle;
};

std::string voicing(int notes)
{
    std::string text = "[";
    for (int i = 0; i < notes; ++i)
        text += (i > 0 ? "," : "") + std::to_string(i % 128);
    return text + "]";
}

void manyOutputsAndALongVoicing(int outputs, int notes, int configured)
{
    Page page;
    page.send(
        "midiOutputsChanged",
        repeated(R"({"type":"current_chord_original_voicing","outputPortId":"A","channel":1,"octave":0})",
                 outputs));
    EXPECT_EQ(page.numOutputs(), configured);
    page.send("chordChanged",
              R"({"root":0,"pitchClasses":[0,4,7],"name":"C","original_voicing":)" + voicing(notes) + "}");
    {
        EXPECT_EQ(page.rig.processor->engine.savedFields().chordName, "C");
        EXPECT_EQ(page.rig.processor->engine.voicing().size(),
                  juce::jmin(notes, pagepayloads::maxVoicingNotes));
    }
    page.expectAValidChordStillArrives();
}

// Every message type the plug-in handles with the same hostile payload, then the chord.
void everyTypeWith(const std::string& payload)
{
    Page page;
    for (const auto& type : pageMessageRules)
        page.send(type.name, payload);
    page.expectAValidChordStillArrives();
}

// Real messages with random damage: flipped, cut, doubled and inserted characters.
void mutateRealMessages(int seed)
{
    const std::pair<const char*, const char*> real[] = {
        {"chordChanged", R"({"root":0,"pitchClasses":[0,4,7],"name":"C","original_voicing":[60,64,67]})"},
        {"midiOutputsChanged",
         R"([{"type":"current_chord_root","outputPortId":"A","channel":1,"octave":0}])"},
        {"availableChordsChanged",
         R"([{"name":"C","root":0,"pitchClasses":[0,4,7],"beats":4,"voicing":[60]}])"},
        {"availableScalesChanged", R"(["d_diatonic","e_harmonic_minor"])"},
        {"sketchpadNodesChanged", R"([{"id":"n1","scaleId":"c_diatonic","scaleLabel":"C","root":0}])"},
        {"nextChordSettingsChanged", R"({"mode":"loop","keyboardTriggers":true})"},
        {"tablatureChanged", R"([{"source":"progression","chord":"C","beats":4}])"},
        {"midiOutput", R"({"port":"A","data":[144,60,100]})"},
        {"sketchpadNodeSelected", "n1"},
        {"scaleChanged", "c_diatonic"},
    };
    // Pieces of text, not bytes: the dispatcher is handed text (the socket's and the drain's
    // messages are checked UTF-8 before).
    const juce::StringArray pieces{"[",
                                   "]",
                                   "{",
                                   "}",
                                   "\"",
                                   ",",
                                   ":",
                                   "0",
                                   "-1",
                                   "4294967297",
                                   "1e999",
                                   ".",
                                   "\\",
                                   "\\u",
                                   "\\ud800",
                                   "\\udfff",
                                   " ",
                                   "true",
                                   "null",
                                   juce::String::fromUTF8("\xc3\xa9"),
                                   juce::String::fromUTF8("\xf0\x9d\x84\x9e")};
    juce::Random random(seed);
    Page page;
    for (int round = 0; round < 3'000; ++round)
    {
        const auto& [type, valid] = real[random.nextInt(static_cast<int>(std::size(real)))];
        auto text = juce::String::fromUTF8(valid);
        for (int edits = 1 + random.nextInt(4); --edits >= 0;)
        {
            const int at = random.nextInt(text.length() + 1);
            const auto& piece = pieces[random.nextInt(pieces.size())];
            switch (random.nextInt(4))
            {
            case 0:
                text = text.replaceSection(at, 0, piece);
                break;
            case 1:
                text = text.replaceSection(at, 1, piece);
                break;
            case 2:
                text = text.substring(0, at);
                break;
            default:
                text = text.replaceSection(at, 0, text.substring(at, at + 40));
                break;
            }
        }
        page.send(type, text);
    }
    page.expectAValidChordStillArrives();
}

const testsupport::CaseTable& cases()
{
    static const testsupport::CaseTable table{
        {"10,000 outputs and a 10,000-note voicing",
         [] { manyOutputsAndALongVoicing(10'000, 10'000, midi::maxOutputs); }},
        {"12,000 outputs", [] { manyOutputsAndALongVoicing(12'000, 3, midi::maxOutputs); }},
        // 8 MB: more than a message that is parsed may carry, so none are configured.
        {"100,000 outputs", [] { manyOutputsAndALongVoicing(100'000, 3, 0); }},
        {"every type nested 41,000 deep",
         [] { everyTypeWith(std::string(41'000, '[') + std::string(41'000, ']')); }},
        {"every type with objects nested 41,000 deep",
         []
         {
             std::string deep;
             for (int i = 0; i < 41'000; ++i)
                 deep += R"({"a":)";
             everyTypeWith(deep + "0" + std::string(41'000, '}'));
         }},
        {"every type with an object of 200,000 members",
         []
         {
             std::string wide = "{";
             for (int i = 0; i < 200'000; ++i)
                 wide += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
             everyTypeWith(wide + "}");
         }},
        {"every type with a text of 4 MB",
         [] { everyTypeWith("[\"" + std::string(4 * 1024 * 1024 - 4, 'x') + "\"]"); }},
        {"every type with a text of 16 MB",
         [] { everyTypeWith("[\"" + std::string(16 * 1024 * 1024, 'x') + "\"]"); }},
        {"every type with an array of a million numbers", [] { everyTypeWith(repeated("1", 1'000'000)); }},
        {"mutations of real messages, seed 1", [] { mutateRealMessages(1); }},
        {"mutations of real messages, seed 2", [] { mutateRealMessages(2); }},
        {"mutations of real messages, seed 3", [] { mutateRealMessages(3); }},
    };
    return table;
}

TEST(HostilePageMessages, EveryCaseEndsWithinItsBudgetWithoutACrash)
{
    testsupport::expectEveryCaseEndsWithinBudget(cases(), "HostilePageMessageCase.DISABLED_Run", caseBudget);
}

// One case of the table, in a child of the test above.
TEST(HostilePageMessageCase, DISABLED_Run)
{
    testsupport::runNamedCase(cases());
}
} // namespace
