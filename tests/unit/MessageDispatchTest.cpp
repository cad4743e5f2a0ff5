#include "diagnostics/BridgeLog.h"
#include "webview/MessagePolling.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// What reached the handle's slots, in order: "type:payload", and "midi:port:b1,b2,..".
struct Received
{
    std::vector<std::string> calls;
    bool throwRuntimeError = false;
    bool throwSomethingElse = false;
};

// Each slot's user data: where to record, and under which name.
struct Recorder
{
    Received* received;
    std::string type;
};

void record(const char* data, void* userData)
{
    const auto& recorder = *static_cast<Recorder*>(userData);
    auto& received = *recorder.received;
    received.calls.push_back(recorder.type + ":" + data);
    if (received.throwRuntimeError && std::string(data) == "throw")
        throw std::runtime_error("the bridge gave up");
    if (received.throwSomethingElse && std::string(data) == "throw")
        throw 42;
}

void midiRecorder(const char* port, const unsigned char* bytes, int length, void* userData)
{
    std::string text = std::string("midi:") + port + ":";
    for (int i = 0; i < length; ++i)
        text += (i > 0 ? "," : "") + std::to_string(bytes[i]);
    static_cast<Received*>(userData)->calls.push_back(text);
}

class MessageDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle.midiOutputCallback = midiRecorder;
        handle.midiOutputUserData = &received;
        // The slots are filled from the type table, so a type the table misses records nothing.
        recorders.reserve(pageMessageTypes.size());
        for (const auto& type : pageMessageTypes)
        {
            recorders.push_back({&received, type.name});
            handle.slot(type.message) = {record, &recorders.back()};
        }
        logStart = log().length();
    }

    // The drain's result as the web view hands it over: parsed JSON.
    void dispatch(const char* json, const juce::String& error = {})
    {
        dispatchWebViewMessages(handle, juce::JSON::parse(juce::String::fromUTF8(json)), error);
    }

    static juce::String log()
    {
        return juce::File(helmdeck::diagnostics::bridgeLogPath()).loadFileAsString();
    }

    // The bridge log lines written since the test began.
    juce::StringArray newLines() const
    {
        juce::StringArray lines;
        lines.addLines(log().substring(logStart));
        lines.removeEmptyStrings();
        // The process's first line brings the log's banner with it.
        lines.removeString("=== Helmdeck Plugin Log (linux, polling) ===");
        return lines;
    }

    WebViewHandle handle;
    Received received;
    std::vector<Recorder> recorders;
    int logStart = 0;
};

using Calls = std::vector<std::string>;

TEST_F(MessageDispatch, EveryTypeReachesItsOwnSlotInQueueOrder)
{
    dispatch(R"([{"type":"scaleChanged","data":"c_diatonic"},
                 {"type":"chordChanged","data":"{}"},
                 {"type":"midiOutputsChanged","data":"[1]"},
                 {"type":"nextChordSettingsChanged","data":"{\"a\":1}"},
                 {"type":"tablatureChanged","data":"[2]"},
                 {"type":"availableChordsChanged","data":"[3]"},
                 {"type":"availableScalesChanged","data":"[4]"},
                 {"type":"availablePivotModulationsChanged","data":"[5]"},
                 {"type":"sketchpadNodesChanged","data":"[6]"},
                 {"type":"sketchpadNodeSelected","data":"n1"},
                 {"type":"sketchpadNodesChanged","data":"[]"},
                 {"type":"panic","data":"{\"scope\":\"chord\"}"},
                 {"type":"midiOutput","data":"{\"port\":\"p\",\"data\":[144,60,100]}"}])");

    EXPECT_EQ(received.calls, (Calls{"scaleChanged:c_diatonic", "chordChanged:{}", "midiOutputsChanged:[1]",
                                     "nextChordSettingsChanged:{\"a\":1}", "tablatureChanged:[2]",
                                     "availableChordsChanged:[3]", "availableScalesChanged:[4]",
                                     "availablePivotModulationsChanged:[5]", "sketchpadNodesChanged:[6]",
                                     "sketchpadNodeSelected:n1", "sketchpadNodesChanged:[]",
                                     "panic:{\"scope\":\"chord\"}", "midi:p:144,60,100"}));
    EXPECT_TRUE(newLines().isEmpty());
}

// The drain has emptied the page's queue: a broken envelope is logged and skipped, and a valid
// chord behind it still arrives.
TEST_F(MessageDispatch, ABadMiddleEnvelopeIsSkippedAndTheBatchGoesOn)
{
    struct Case
    {
        const char* middle;
        const char* line;
    };
    const Case cases[] = {
        {R"({"data":"x"})", "Error parsing poll result: message 1 has no text 'type'"},
        {R"({"type":3,"data":"x"})", "Error parsing poll result: message 1 has no text 'type'"},
        {R"({"type":"scaleChanged"})", "Error parsing poll result: message 1 has no text 'data'"},
        {R"({"type":"scaleChanged","data":[1]})", "Error parsing poll result: message 1 has no text 'data'"},
        {R"("scaleChanged")", "Error parsing poll result: message 1 is not an object"},
        {"null", "Error parsing poll result: message 1 is not an object"},
        {R"(["scaleChanged","x"])", "Error parsing poll result: message 1 is not an object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.middle);
        received.calls.clear();
        logStart = log().length();
        const auto batch = std::string(R"([{"type":"scaleChanged","data":"first"},)") + c.middle +
                           R"(,{"type":"chordChanged","data":"{\"root\":0,\"pitchClasses\":[0,4,7]}"}])";
        dispatch(batch.c_str());
        EXPECT_EQ(received.calls,
                  (Calls{"scaleChanged:first", R"(chordChanged:{"root":0,"pitchClasses":[0,4,7]})"}));
        EXPECT_EQ(newLines().joinIntoString("\n"), c.line) << log();
    }
}

TEST_F(MessageDispatch, AFailingCallbackCostsOnlyItsOwnMessage)
{
    const char* batch =
        R"([{"type":"tablatureChanged","data":"throw"},{"type":"tablatureChanged","data":"next"}])";

    received.throwRuntimeError = true;
    dispatch(batch);
    EXPECT_EQ(received.calls, (Calls{"tablatureChanged:throw", "tablatureChanged:next"}));
    EXPECT_EQ(newLines(), juce::StringArray("Error parsing poll result: the bridge gave up"));

    received = {};
    received.throwSomethingElse = true;
    logStart = log().length();
    dispatch(batch);
    EXPECT_EQ(received.calls, (Calls{"tablatureChanged:throw", "tablatureChanged:next"}));
    EXPECT_EQ(newLines(), juce::StringArray("Unknown error parsing poll result"));
}

TEST_F(MessageDispatch, APayloadOfMoreThanTheLimitIsDroppedWithALine)
{
    const juce::String big = juce::String::repeatedString("x", static_cast<int>(maxPageMessageBytes) + 1);
    const juce::String limit = big.dropLastCharacters(1);
    dispatchPageMessage(handle, "tablatureChanged", big);
    dispatchPageMessage(handle, "tablatureChanged", limit);
    ASSERT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(received.calls[0].size(), std::string("tablatureChanged:").size() + maxPageMessageBytes);
    EXPECT_EQ(newLines(), juce::StringArray("Dropped a page message of 4194305 bytes, more than 4194304: "
                                            "tablatureChanged"));

    // Payloads that are parsed into lists and chords have a smaller limit.
    received.calls.clear();
    logStart = log().length();
    const auto list =
        "[\"" + juce::String::repeatedString("x", static_cast<int>(maxParsedPageMessageBytes) - 4) + "\"]";
    dispatchPageMessage(handle, "availableScalesChanged", list);
    dispatchPageMessage(handle, "availableScalesChanged", list + " ");
    EXPECT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(newLines(), juce::StringArray("Dropped a page message of 1048577 bytes, more than 1048576: "
                                            "availableScalesChanged"));

    // A file to save reaches its bridge at any size: the bridge answers the page, refusals too.
    received.calls.clear();
    logStart = log().length();
    dispatchPageMessage(handle, "saveMidiFile", big);
    ASSERT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(received.calls[0].size(), std::string("saveMidiFile:").size() + big.length());
    EXPECT_TRUE(newLines().isEmpty());
}

// Every slot's message as the table describes it: an empty payload reaches it only when the table
// keeps it, and a payload over the parsed limit only when it is stored as it is or answered at any
// size.
TEST_F(MessageDispatch, EverySlotKeepsToItsRulesInTheTable)
{
    const auto overParsed =
        juce::String::repeatedString("x", static_cast<int>(maxParsedPageMessageBytes) + 1);
    std::vector<std::string> kept, stored, answered;
    for (const auto& type : pageMessageTypes)
    {
        const auto* rules = pageMessageRulesFor(type.name);
        ASSERT_NE(rules, nullptr) << type.name;
        received.calls.clear();
        dispatchPageMessage(handle, type.name, juce::String());
        EXPECT_EQ(received.calls.size(), rules->keptWhenEmpty ? 1u : 0u) << type.name;
        received.calls.clear();
        dispatchPageMessage(handle, type.name, overParsed);
        EXPECT_EQ(received.calls.size(),
                  rules->payload == PagePayload::storedJson || rules->answeredAtAnySize ? 1u : 0u)
            << type.name;
        if (rules->keptWhenEmpty)
            kept.push_back(type.name);
        if (rules->answeredAtAnySize)
            answered.push_back(type.name);
        if (rules->payload == PagePayload::storedJson)
            stored.push_back(type.name);
    }
    // What the page relies on, whatever the table's layout.
    EXPECT_EQ(kept, (std::vector<std::string>{"sketchpadNodeSelected"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"nextChordSettingsChanged", "tablatureChanged"}));
    EXPECT_EQ(answered, (std::vector<std::string>{"saveMidiFile"}));
}

TEST_F(MessageDispatch, AnEvaluationErrorIsLoggedAndNothingIsHandled)
{
    dispatch(R"([{"type":"loaded","data":""}])", "helmdeck://app/:1:2: Error: boom");
    EXPECT_TRUE(received.calls.empty());
    EXPECT_FALSE(handle.pageLoaded.load());
    EXPECT_EQ(newLines(), juce::StringArray("pollWebViewMessages error: helmdeck://app/:1:2: Error: boom"));
}

TEST_F(MessageDispatch, ResultsThatAreNotABatchAreIgnored)
{
    for (const char* result : {"[]", "{}", "\"loaded\"", "3", "null"})
        dispatch(result);
    dispatchWebViewMessages(handle, juce::var(), {});
    EXPECT_TRUE(received.calls.empty());
    EXPECT_TRUE(newLines().isEmpty());
}

TEST_F(MessageDispatch, LoadedSetsTheFlagWhateverItsDataAndOnlyOnce)
{
    dispatch(R"([{"type":"loaded","data":"not empty"}])");
    EXPECT_TRUE(handle.pageLoaded.load());
    dispatch(R"([{"type":"loaded","data":""},{"type":"scaleChanged","data":"after"}])");
    EXPECT_TRUE(handle.pageLoaded.load());
    EXPECT_EQ(received.calls, (Calls{"scaleChanged:after"}));
}

TEST_F(MessageDispatch, EmptyPayloadsAreDroppedButAnEmptySelectionDeselects)
{
    dispatch(R"([{"type":"scaleChanged","data":""},{"type":"chordChanged","data":""},
                 {"type":"midiOutput","data":""},{"type":"tablatureChanged","data":""},
                 {"type":"panic","data":""},{"type":"sketchpadNodeSelected","data":""}])");
    EXPECT_EQ(received.calls, (Calls{"sketchpadNodeSelected:"}));
    EXPECT_TRUE(newLines().isEmpty());
}

TEST_F(MessageDispatch, UnknownTypesAndEmptySlotsAreSkippedAndTheBatchGoesOn)
{
    handle.slot(PageMessage::scaleChanged).callback = nullptr;
    handle.midiOutputCallback = nullptr;
    dispatch(R"([{"type":"somethingElse","data":"x"},{"type":"scaleChanged","data":"c_diatonic"},
                 {"type":"midiOutput","data":"not json"},{"type":"chordChanged","data":"{}"}])");
    EXPECT_EQ(received.calls, (Calls{"chordChanged:{}"}));
    // With no slot the MIDI payload is not even looked at.
    EXPECT_TRUE(newLines().isEmpty());
}

TEST_F(MessageDispatch, MidiOutputPayloads)
{
    struct Case
    {
        const char* payload;
        const char* sent; // nullptr: nothing
        bool errorLine;
    };
    const Case cases[] = {
        {R"({"port":"p","data":[144,60,100]})", "midi:p:144,60,100", false},
        {R"({"port":"p","data":[256,-1,511]})", "midi:p:0,255,255", false},
        {R"({"data":[1,2],"port":"a port"})", "midi:a port:1,2", false},
        {R"({"port":"p","data":[144.0]})", "midi:p:144", false},
        {R"({"port":"p","data":[]})", nullptr, false},
        {R"({"port":"p"})", nullptr, false},
        {R"({"port":"p","data":{"0":1}})", nullptr, false},
        {R"({"port":"p","data":"144"})", nullptr, false},
        {R"([{"port":"p","data":[144]}])", nullptr, false},
        {"[]", nullptr, false},
        {R"({"port":"p","data":[1.5]})", nullptr, true},
        {R"({"port":"p","data":[144,"60"]})", nullptr, true},
        {R"({"port":"p","data":[true]})", nullptr, true},
        {R"({"port":"p","data":[null]})", nullptr, true},
        {R"({"data":[144]})", nullptr, true},
        {R"({"port":7,"data":[144]})", nullptr, true},
        {R"("p")", nullptr, true},
        {"42", nullptr, true},
        {R"({"port":"p","data":[144]} trailing)", nullptr, true},
        {R"({"port":"p","data":[144)", nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.payload);
        received.calls.clear();
        logStart = log().length();
        auto batch = juce::JSON::parse(R"([{"type":"midiOutput"},{"type":"scaleChanged","data":"next"}])");
        batch[0].getDynamicObject()->setProperty("data", juce::String::fromUTF8(c.payload));
        dispatchWebViewMessages(handle, batch, {});

        Calls expected;
        if (c.sent != nullptr)
            expected.push_back(c.sent);
        expected.push_back("scaleChanged:next"); // a bad MIDI payload loses only itself
        EXPECT_EQ(received.calls, expected);
        EXPECT_EQ(newLines(),
                  c.errorLine ? juce::StringArray("Error parsing MIDI output JSON") : juce::StringArray());
    }
}

TEST(PageOrigin, OnlyOurSchemeAndTheHostedOriginCount)
{
    struct Case
    {
        const char* uri;
        const char* base;
        bool ours;
    };
    const Case cases[] = {
        {"helmdeck://app/", "", true},
        {"helmdeck://app/index.html?x=1#y", "", true},
        {"HELMDECK://app/", "", true},
        {"https://app.example/?v=1", "", false},
        {"https://app.example/?v=1", "https://app.example", true},
        {"https://APP.example:443/x", "https://app.example", true},
        {"https://app.example/?fallback=1&v=2", "https://app.example/", true},
        {"http://app.example/", "https://app.example", false},
        {"https://app.example:8443/", "https://app.example", false},
        {"https://app.example.evil/", "https://app.example", false},
        {"https://app.example@evil.example/", "https://app.example", false},
        {"https://evil.example/?https://app.example", "https://app.example", false},
        {"http://127.0.0.1:8000/page", "http://127.0.0.1:8000", true},
        {"http://127.0.0.1:8001/page", "http://127.0.0.1:8000", false},
        {"http://[::1]:8000/", "http://[::1]:8000", true},
        {"about:blank", "https://app.example", false},
        {"data:text/html,<p>", "https://app.example", false},
        {"file:///srv/app/index.html", "https://app.example", false},
        {"", "https://app.example", false},
        {"", "", false},
        {"https://app.example/", "not a url", false},
        // Bracketed IPv6: the address inside the brackets is the host.
        {"http://[::1]:8000/", "http://[::2]:8000", false},
        {"http://[::1]:8000/", "http://127.0.0.1:8000", false},
        {"https://[::FFFF:1.2.3.4]/x", "https://[::ffff:1.2.3.4]", true},
        {"http://[fe80::1%25eth0]:80/", "http://[fe80::1%25eth0]", true},
        {"http://[::1/", "http://[::1]", false},
        {"http://[::1]x/", "http://[::1]", false},
        // Percent-encoded hosts are compared decoded, so an encoded slash or NUL cannot hide a host.
        {"https://app%2Eexample/", "https://app.example", true},
        {"https://%61PP.example/", "https://app.example", true},
        {"https://app.example%2F.evil/", "https://app.example", false},
        {"https://app.example%00.evil/", "https://app.example", false},
        {"https://app.example%zz/", "https://app.example", false},
        // User-info is not part of the origin; what follows the last "@" is the host.
        {"https://user:secret@app.example/", "https://app.example", true},
        {"https://evil.example@app.example/", "https://app.example", true},
        {"https://app.example:443@evil.example/", "https://app.example", false},
        // Odd ports: leading zeros and an empty port are the number and the default.
        {"https://app.example:0443/", "https://app.example", true},
        {"https://app.example:/", "https://app.example", true},
        {"https://app.example/", "https://app.example:443/", true},
        {"https://app.example:65535/", "https://app.example:65535", true},
        {"https://app.example:65536/", "https://app.example", false},
        {"https://app.example:99999/", "https://app.example", false},
        {"https://app.example:+443/", "https://app.example", false},
        {"https://app.example:443x/", "https://app.example", false},
        {"http://app.example:443/", "https://app.example", false},
        // Only the origin is judged: an odd path, query or fragment does not matter.
        {"https://app.example/%zz?q=%00#%", "https://app.example", true},
        {"https:app.example", "https://app.example", false},
        {"https:///x", "https://app.example", false},
        {"about:blank?u=https://app.example/", "https://app.example", false},
        {"helmdeck:app", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.uri) + " with base " + c.base);
        EXPECT_EQ(isOurPageUri(c.uri, c.base), c.ours);
    }
}

TEST(PollWebViewMessages, ANullHandleOrAHandleWithoutAViewDoesNothing)
{
    pollWebViewMessages(nullptr);
    WebViewHandle handle;
    pollWebViewMessages(&handle);
    executeJavaScript(nullptr, "1");
    executeJavaScript(&handle, nullptr);
    executeJavaScript(&handle, "1");
    EXPECT_FALSE(handle.pageLoaded.load());
}
} // namespace
