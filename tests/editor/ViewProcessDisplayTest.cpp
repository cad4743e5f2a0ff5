/*
 * Drives a ViewProcessClient against a real X window and checks embedding, message relay and
 * recovery after a kill. The client's two callbacks append to the fixture's vectors, one for page
 * messages and one for stops. Each test begins with openAndWait, which starts the client, attaches
 * it to the host window and pumps the host loop until the page is up. From there a test runs
 * script in the page or kills a process, and pumps the loop again until a vector or the log shows
 * the effect.
 */
#include "EditorTestSupport.h"

#include "webview/ViewProcessClient.h"
#include "webview/PageMessages.h"
#include "webview/PageScripts.h"
#include "webview/WebViewHandle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace
{

editortest::Evaluation evaluate(ViewProcessClient& client, const juce::String& script)
{
    return editortest::evaluateWithHostLoopOnly(client, script);
}

unsigned long parentOf(unsigned long window)
{
    // Asks the X server through an outside tool, so the answer doesn't depend on what the client
    // believes about its own window. Error text is folded into the output, where it simply fails
    // to match.
    const auto text = editortest::runCommand("xwininfo -tree -id " + std::to_string(window) + " 2>&1");
    std::smatch match;
    // Base 16 lets stoul accept the 0x prefix, so "Parent window id: 0x2a" gives 42. With no match
    // the result is 0, which no real window has, so a comparison with the host window fails.
    return std::regex_search(text, match, std::regex("Parent window id: (0x[0-9a-f]+)"))
               ? std::stoul(match[1], nullptr, 16)
               : 0;
}

class DisplayViewProcess : public ::testing::Test
{
protected:
    DisplayViewProcess()
        : client({ViewProcessClient::programBesideModule(),
                  ("file://" + juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                   .getSiblingFile("WebApp/index.html")
                                   .getFullPathName())
                      .toStdString(),
                  pluginUserAgent, pagescripts::pluginModeInitScript().toStdString(), ""},
                 {[this](const juce::String& type, const juce::String& data)
                  { messages.emplace_back(type, data); },
                  [this](const juce::String& reason, bool restarting)
                  { stops.emplace_back(reason, restarting); }}),
          host(surface)
    {
        surface.setSize(1440, 900);
    }

    void openAndWait()
    {
        ASSERT_TRUE(client.start());
        // As the editor does at its first paint, on the message thread.
        client.listen();
        client.embedInto(host.nativeWindow(), 1440, 900);
        // Embedding and page load are separate conditions, and the tests need both: the first for
        // window ids, the second for running script in the page.
        ASSERT_TRUE(editortest::runHostLoopUntil(
            [this] { return client.isWindowEmbedded() && client.isPageLoaded(); }, 20000))
            << editortest::bridgeLog();
    }

    bool heard(const juce::String& type, const juce::String& data)
    {
        // Searches everything received since the fixture was built. Nothing is cleared between
        // steps, so a repeated message needs data of its own to be told from the earlier one.
        for (const auto& m : messages)
            if (m.first == type && m.second == data)
                return true;
        return false;
    }

    // Members are built in this order and destroyed in reverse. Both vectors stand before the
    // client because its callbacks write to them, and surface stands before host, which is
    // constructed from it.
    std::vector<std::pair<juce::String, juce::String>> messages;
    std::vector<std::pair<juce::String, bool>> stops;
    ViewProcessClient client;
    juce::Component surface;
    editortest::HostWindow host;
};

TEST_F(DisplayViewProcess, ShowsThePageInsideTheHostWindowAndRelaysWhatItPosts)
{
    openAndWait();
    EXPECT_EQ(client.currentDocumentUri(), "helmdeck://app/");
    EXPECT_EQ(parentOf(client.windowId()), host.nativeWindow());
    const auto page = evaluate(client, "({ ran: window.appScriptRan, agent: navigator.userAgent })");
    ASSERT_TRUE(page.error.isEmpty()) << page.error;
    EXPECT_TRUE(static_cast<bool>(page.value["ran"]));
    EXPECT_EQ(page.value["agent"].toString(), pluginUserAgent);
    EXPECT_TRUE(evaluate(client, "throw new Error('boom')").error.contains("boom"));

    // The fast path: relayed as it is posted, acknowledged, nothing left in the page's queue.
    const auto relayed =
        evaluate(client, "!window.dispatchEvent(new CustomEvent('__helmdeckPost', { cancelable: "
                         "true, detail: JSON.stringify(['scaleChanged', 'e_diatonic']) }))");
    // dispatchEvent returns false once a listener cancels the event, so the leading "!" in the
    // script turns an acknowledgement into true. Without "cancelable: true" the result would be
    // false whether or not anyone listened.
    EXPECT_TRUE(static_cast<bool>(relayed.value)) << relayed.error << juce::JSON::toString(relayed.value);
    EXPECT_TRUE(editortest::runHostLoopUntil([&] { return heard("scaleChanged", "e_diatonic"); }, 5000));
    // Not an envelope: nobody acknowledges it.
    EXPECT_FALSE(static_cast<bool>(
        evaluate(client,
                 "!window.dispatchEvent(new CustomEvent('__helmdeckPost', { cancelable: true, detail: 3 }))")
            .value));

    // The page's relay is not the page's: its own objects cannot reach the handler.
    const auto relayType = evaluate(client, "typeof window.webkit.messageHandlers.helmdeckRelay");
    EXPECT_EQ(relayType.value.toString(), "undefined") << relayType.error;

    // The init script's "loaded" came the fast way; polling still drains what the page queued
    // itself, and a broken envelope ends its batch.
    EXPECT_TRUE(editortest::runHostLoopUntil([&] { return heard("loaded", ""); }, 5000));
    // Messages in a batch are counted from 0: the entry without a type is the second of three,
    // hence "message 1".
    const juce::String noType = "Error parsing poll result: message 1 has no text 'type'\n";
    // The log may already hold this line, so the check below is for one more than now.
    const int before = editortest::countOf(editortest::bridgeLog(), noType);
    evaluate(client, "window.__pluginMsgQueue.push({ type: 'tablatureChanged', data: '[1]' }, { data: 'x' }, "
                     "{ type: 'tablatureChanged', data: '[2]' }); 1");
    EXPECT_TRUE(editortest::runHostLoopUntil([&] { return heard("tablatureChanged", "[1]"); }, 5000));
    EXPECT_TRUE(editortest::runHostLoopUntil(
        [&] { return editortest::countOf(editortest::bridgeLog(), noType) == before + 1; }, 5000));
    // The logged error shows that the batch was read as far as its second entry, so the third had
    // its chance.
    EXPECT_FALSE(heard("tablatureChanged", "[2]"));
    EXPECT_TRUE(stops.empty());
}

// The view passes on every type the plug-in handles, and nothing else.
TEST_F(DisplayViewProcess, RelaysEveryMessageTypeThePluginHandlesAndDropsOthers)
{
    openAndWait();
    // A drag is the view's own: it starts the drag there and never reaches the plug-in.
    std::vector<juce::String> types;
    // Built from the rule table itself, so a type added there is tested without a change here.
    for (const auto& type : pageMessageRules)
        if (juce::String(type.name) != dragMidiFileMessageName)
            types.emplace_back(type.name);
    const auto post = [this](const juce::String& type, const juce::String& round = {})
    {
        // Encoded twice. The first pass gives the envelope text, such as ["loaded", "relay
        // loaded"]; the second, in the script below, quotes that text as a string literal, so
        // detail reaches the listener as a string and not as an array.
        const auto envelope =
            juce::JSON::toString(juce::Array<juce::var>{type, "relay " + type + round}, true);
        evaluate(client,
                 "window.dispatchEvent(new CustomEvent('__helmdeckPost', { cancelable: true, detail: " +
                     juce::JSON::toString(envelope) + " })); 1");
    };
    post("notAPageMessage");
    for (const auto& type : types)
        post(type);
    for (const auto& type : types)
        EXPECT_TRUE(editortest::runHostLoopUntil([&] { return heard(type, "relay " + type); }, 5000)) << type;
    // Posted first, so it would have arrived before the others.
    EXPECT_FALSE(heard("notAPageMessage", "relay notAPageMessage"));
    // Posted before a second round of another type, so it would have arrived first.
    post(dragMidiFileMessageName);
    // The suffix makes the data differ from the first round's "relay tablatureChanged", which is
    // still in messages and would end the wait at once.
    post("tablatureChanged", " again");
    EXPECT_TRUE(editortest::runHostLoopUntil(
        [&] { return heard("tablatureChanged", "relay tablatureChanged again"); }, 5000));
    EXPECT_FALSE(heard(dragMidiFileMessageName, juce::String("relay ") + dragMidiFileMessageName));
}

TEST_F(DisplayViewProcess, AKilledViewOrWebProcessComesBackInTheSameWindow)
{
    openAndWait();
    struct Case
    {
        const char* what;
        bool webProcess;
        const char* reason;
    };
    for (const auto& c : {Case{"view process", false, "its process ended"},
                          Case{"web process", true, "its web process crashed"}})
    {
        SCOPED_TRACE(c.what);
        // Stops pile up over both cases, so each one waits for the count to grow.
        const auto before = stops.size();
        const pid_t view = client.processId();
        pid_t victim = view;
        if (c.webProcess)
        {
            // Linux keeps only 15 characters of a process name, so the last "s" is cut off.
            const auto web = editortest::childProcesses(view, "WebKitWebProces");
            ASSERT_EQ(web.size(), 1u);
            victim = web[0];
        }
        ::kill(victim, SIGKILL);
        ASSERT_TRUE(editortest::runHostLoopUntil([&] { return stops.size() > before; }, 5000));
        EXPECT_EQ(stops.back().first, c.reason);
        EXPECT_TRUE(stops.back().second);
        ASSERT_TRUE(editortest::runHostLoopUntil(
            [this] { return client.isWindowEmbedded() && client.isPageLoaded(); }, 20000));
        // Holds for both cases: even when only the web process was killed, the whole view process
        // is replaced and the old one is gone.
        EXPECT_NE(client.processId(), view);
        EXPECT_TRUE(editortest::processGone(view));
        EXPECT_EQ(parentOf(client.windowId()), host.nativeWindow());
        EXPECT_TRUE(static_cast<bool>(evaluate(client, "window.appScriptRan === true").value));
    }
    const pid_t last = client.processId();
    // Collected before the stop, because children can't be found through a parent that has ended.
    const auto web = editortest::childProcesses(last, "WebKitWebProces");
    client.stop();
    // Checked without pumping the loop: the view process must be gone when stop returns, while its
    // web processes get up to three seconds more.
    EXPECT_TRUE(editortest::processGone(last));
    for (const auto pid : web)
        EXPECT_TRUE(editortest::runHostLoopUntil([pid] { return editortest::processGone(pid); }, 3000));
}
} // namespace
