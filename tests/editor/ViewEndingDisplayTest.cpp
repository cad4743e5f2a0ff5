// A view that ends, however it is ended, leaves none of WebKit's processes running without it: an
// LV2 host drops its editor at every close, often moments after opening it.
#include "EditorTestSupport.h"

#include "webview/PageScripts.h"
#include "webview/ViewProcessClient.h"
#include "webview/WebViewHandle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{
// Every running process below this one: WebKit's, and any they started.
std::vector<int> descendantsOf(int ancestor)
{
    std::vector<int> found = editortest::childProcesses(ancestor);
    for (size_t i = 0; i < found.size(); ++i)
        for (const int child : editortest::childProcesses(found[i]))
            found.push_back(child);
    return found;
}

std::vector<int> stillRunning(const std::vector<int>& pids)
{
    std::vector<int> left;
    for (const int pid : pids)
        if (!editortest::processGone(pid))
            left.push_back(pid);
    return left;
}

std::unique_ptr<ViewProcessClient> makeClient(int& stops)
{
    return std::make_unique<ViewProcessClient>(
        ViewProcessClient::Settings{
            ViewProcessClient::programBesideModule(),
            ("file://" + juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                             .getSiblingFile("WebApp/index.html")
                             .getFullPathName())
                .toStdString(),
            pluginUserAgent, pagescripts::pluginModeInitScript().toStdString(), ""},
        ViewProcessClient::Events{[](const juce::String&, const juce::String&) {},
                                  [&stops](const juce::String&, bool) { ++stops; }});
}

class DisplayViewEnding : public ::testing::Test
{
protected:
    DisplayViewEnding() : host(surface) { surface.setSize(800, 600); }

    // Opens a view in the host window; with the page shown when asked, else right after the
    // view has its window in the host's, as a host that closes at once sees it.
    void open(ViewProcessClient& client, bool untilPageShown)
    {
        ASSERT_TRUE(client.start());
        client.listen();
        client.embedInto(host.nativeWindow(), 800, 600);
        ASSERT_TRUE(editortest::runHostLoopUntil(
            [&]
            {
                return untilPageShown
                           ? client.isWindowEmbedded() && client.isPageLoaded()
                           : client.isWindowEmbedded() && !descendantsOf(client.processId()).empty();
            },
            20000))
            << editortest::bridgeLog();
    }

    juce::Component surface;
    editortest::HostWindow host;
};

// The editor goes as an LV2 host's close drops it: its view is stopped and must have waited for
// every process below it.
TEST_F(DisplayViewEnding, AViewStoppedSoonAfterOpeningLeavesNoWebKitProcessRunning)
{
    for (const bool pageShown : {true, false})
    {
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(juce::String(pageShown ? "page shown, round " : "window only, round ") +
                         juce::String(round));
            int stops = 0;
            auto client = makeClient(stops);
            open(*client, pageShown);
            const auto below = descendantsOf(client->processId());
            ASSERT_FALSE(below.empty());
            client.reset(); // as the editor's destructor does
            // The view is reaped: whatever ran below it has ended before it.
            EXPECT_EQ(stillRunning(below), std::vector<int>{});
        }
    }
}

// A view told to end by a signal (the host's thread that started it ended, or a session's
// end) still waits for WebKit's processes before it goes.
TEST_F(DisplayViewEnding, AViewEndedBySigtermStillWaitsForWebKitsProcesses)
{
    int stops = 0;
    auto client = makeClient(stops);
    open(*client, true);
    const pid_t view = client->processId();
    const auto below = descendantsOf(view);
    ASSERT_FALSE(below.empty());
    std::vector<int> runningAtItsEnd;
    // Polled on the message thread before the client reaps it: the view's end is seen as a zombie.
    ::kill(view, SIGTERM);
    ASSERT_TRUE(editortest::runHostLoopUntil(
        [&]
        {
            if (!editortest::processGone(view))
                return false;
            runningAtItsEnd = stillRunning(below);
            return true;
        },
        10000));
    EXPECT_EQ(runningAtItsEnd, std::vector<int>{});
}
} // namespace

// A view that does not end within its grace (hung, here stopped with WebKit's processes) is
// killed, and what it started is asked to end: nothing of it is left, stopped or running.
TEST_F(DisplayViewEnding, AHungViewIsKilledWithTheProcessesItStarted)
{
    int stops = 0;
    auto client = makeClient(stops);
    open(*client, true);
    const pid_t view = client->processId();
    const auto below = descendantsOf(view);
    ASSERT_FALSE(below.empty());
    ::kill(view, SIGSTOP);
    for (const int pid : below)
        ::kill(pid, SIGSTOP);
    client.reset();
    const bool allGone = editortest::runHostLoopUntil([&] { return stillRunning(below).empty(); }, 5000);
    for (const int pid : stillRunning(below)) // not to leave them behind when it fails
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(allGone);
    EXPECT_TRUE(editortest::bridgeLog().contains("The editor's view did not end within 1000 ms: killed"))
        << editortest::bridgeLog();
}
