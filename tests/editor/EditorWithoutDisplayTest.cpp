/*
 * Checks how the editor picks the address of its page, and how it behaves when there is no display
 * to show that page on. The address tests set HV_LOCAL_UI for one scope, point choosePageUrl() at
 * a loopback server or at none, and look at the returned URL and, in one test, at the requests the
 * server saw. The last test builds a real processor and editor without DISPLAY, reads the editor's
 * size, limits, colour, timer and callbacks, and destroys it while the processor lives on.
 */
#include "EditorTestSupport.h"
#include "LoopbackHttpServer.h"

#include "editor/HarmoviaEditor.h"
#include "webview/PageBackground.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
// Sets or unsets HV_LOCAL_UI for one scope.
class ScopedLocalUi
{
public:
    explicit ScopedLocalUi(const char* value)
    {
        // The old value is copied into a std::string before setenv() or unsetenv() runs, because
        // either may invalidate the pointer getenv() returned. If the variable was not set,
        // previous stays empty and the destructor unsets it again.
        if (const char* old = std::getenv("HV_LOCAL_UI"))
            previous = old;
        if (value != nullptr)
            setenv("HV_LOCAL_UI", value, 1);
        else
            unsetenv("HV_LOCAL_UI");
    }
    ~ScopedLocalUi()
    {
        if (previous.has_value())
            setenv("HV_LOCAL_UI", previous->c_str(), 1);
        else
            unsetenv("HV_LOCAL_UI");
    }

private:
    std::optional<std::string> previous;
};

juce::String localCopyUrl()
{
    // The test binary holds the plug-in's code, and its fixture copy sits beside it.
    const auto module = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    return "file://" + module.getSiblingFile("WebApp").getChildFile("index.html").getFullPathName();
}

TEST(EditorUrlChoice, LocalCopyIsFoundBesideTheModule)
{
    EXPECT_EQ(HarmoviaEditor::getLocalWebAppUrl(), localCopyUrl());
}

TEST(EditorUrlChoice, OnlyExactlyOneForcesTheLocalCopyElseTheHostedCopyIsProbed)
{
    struct Case
    {
        const char* value;
        // Whether the value lets choosePageUrl() ask the server. A nullptr in value means the
        // variable is unset, which differs from the empty string.
        bool probed;
    };
    const Case cases[] = {{"1", false}, {"true", true}, {"0", true},
                          {"", true},   {"yes", true},  {nullptr, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        // A new server for each case, so requestLines() holds this case's requests alone.
        editortest::LoopbackHttpServer server;
        const ScopedLocalUi localUi(c.value);
        const juce::String base(server.baseUrl());

        const auto url = HarmoviaEditor::choosePageUrl(base);

        const auto requests = server.requestLines();
        if (!c.probed)
        {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(url, localCopyUrl());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], "GET /favicon.ico HTTP/1.1");
        ASSERT_TRUE(url.startsWith(base + "/?v="));
        const auto stamp = url.fromFirstOccurrenceOf("/?v=", false, false);
        EXPECT_TRUE(stamp.containsOnly("0123456789"));
        // The stamp is read as milliseconds since 1970 and may differ from the clock by up to a
        // minute, so a slow run still passes.
        EXPECT_NEAR(static_cast<double>(stamp.getLargeIntValue()),
                    static_cast<double>(juce::Time::currentTimeMillis()), 60000.0);
    }
}

TEST(EditorUrlChoice, TwoOpensInHostedModeGetDifferentStamps)
{
    editortest::LoopbackHttpServer server;
    const ScopedLocalUi localUi(nullptr);
    const auto first = HarmoviaEditor::choosePageUrl(server.baseUrl());
    const auto second = HarmoviaEditor::choosePageUrl(server.baseUrl());
    ASSERT_TRUE(first.startsWith(juce::String(server.baseUrl()) + "/?v="));
    ASSERT_TRUE(second.startsWith(juce::String(server.baseUrl()) + "/?v="));
    EXPECT_NE(first, second);
}

TEST(EditorUrlChoice, UnreachableOrMissingHostedCopyFallsBackToTheLocalCopy)
{
    const ScopedLocalUi localUi(nullptr);
    EXPECT_EQ(HarmoviaEditor::choosePageUrl(editortest::LoopbackHttpServer::refusingBaseUrl()),
              localCopyUrl());
    EXPECT_EQ(HarmoviaEditor::choosePageUrl({}), localCopyUrl());
}

TEST(NoDisplayEditor, OpensInThePageColourRunsItsTimerAndClosesCleanly)
{
    // With DISPLAY set the view could be created, and the checks below for a null webView and a
    // failed gtk_init_check would not hold.
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "this test runs without a display";

    HarmoviaProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> base(processor.createEditor());
    auto* editor = dynamic_cast<HarmoviaEditor*>(base.get());
    ASSERT_NE(editor, nullptr);

    EXPECT_EQ(editor->webView, nullptr);
    const auto log = editortest::bridgeLog();
    EXPECT_TRUE(log.contains("createWebView called, url=" + localCopyUrl() + "\ngtk_init_check FAILED\n"))
        << log;
    EXPECT_EQ(editor->getWidth(), HarmoviaEditor::editorWidth);
    EXPECT_EQ(editor->getHeight(), HarmoviaEditor::editorHeight);
    // The host may resize it within the limits (what the wrappers answer hosts with), through its
    // own window frame: no corner resizer of ours.
    EXPECT_TRUE(editor->isResizable());
    ASSERT_NE(editor->getConstrainer(), nullptr);
    EXPECT_EQ(editor->getConstrainer()->getMinimumWidth(), 1100);
    EXPECT_EQ(editor->getConstrainer()->getMinimumHeight(), 700);
    EXPECT_EQ(editor->getConstrainer()->getMaximumWidth(), 3840);
    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 2160);
    for (auto* child : editor->getChildren())
        EXPECT_EQ(dynamic_cast<juce::ResizableCornerComponent*>(child), nullptr);
    EXPECT_TRUE(editor->isOpaque());
    EXPECT_TRUE(editor->isTimerRunning());
    EXPECT_EQ(editor->getTimerInterval(), HarmoviaEditor::timerIntervalMs);

    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    // The first pixel, a middle one and (1439, 899), the last pixel of a 1440 by 900 area, must
    // have the page's colour, so the background is seen to reach the far corner.
    for (auto [x, y] : {std::pair{0, 0}, {720, 450}, {1439, 899}})
        EXPECT_EQ(snapshot.getPixelAt(x, y).getARGB(),
                  juce::Colour(webview::pageBackground.red, webview::pageBackground.green,
                               webview::pageBackground.blue)
                      .getARGB());
    EXPECT_FALSE(editor->webViewEmbedded);

    {
        // The callbacks are registered even though webView is null, so these notifications run
        // editor code that must cope with having no view.
        ASSERT_TRUE(processor.events.hasNotificationCallbacks());
        processor.events.notifyChordTriggered("C");
        processor.events.notifyScaleTriggered("c_diatonic");
        processor.events.notifySketchpadNodeSelected(1, "node-1");
        processor.events.deliverNotifications();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    // Destroying the editor must remove its callbacks, since the processor outlives it and would
    // otherwise call into a deleted object.
    base.reset();
    EXPECT_FALSE(processor.events.hasNotificationCallbacks());
}
} // namespace
