#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"
#include "webview/PageBackground.h"
#include "webview/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
using editortest::evaluate;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::runCommand;
using editortest::waitForPage;

using editortest::HostWindow;

struct WindowInfo
{
    unsigned long id = 0;
    unsigned long parent = 0;
    int x = -1, y = -1, width = 0, height = 0, absoluteX = -1, absoluteY = -1;
    bool viewable = false;
};

WindowInfo windowInfo(unsigned long id)
{
    const auto text = runCommand("xwininfo -id " + std::to_string(id) + " 2>&1; xwininfo -tree -id " +
                                 std::to_string(id) + " 2>&1");
    auto number = [&text](const std::string& label)
    {
        std::smatch match;
        return std::regex_search(text, match, std::regex(label + ":\\s+(-?[0-9]+)")) ? std::stoi(match[1])
                                                                                     : -1;
    };
    WindowInfo info;
    info.id = id;
    info.x = number("Relative upper-left X");
    info.y = number("Relative upper-left Y");
    info.absoluteX = number("Absolute upper-left X");
    info.absoluteY = number("Absolute upper-left Y");
    info.width = number("Width");
    info.height = number("Height");
    info.viewable = text.find("Map State: IsViewable") != std::string::npos;
    std::smatch match;
    if (std::regex_search(text, match, std::regex("Parent window id: (0x[0-9a-f]+)")))
        info.parent = std::stoul(match[1], nullptr, 16);
    return info;
}

// The child window id of the last "WebView reparented" line.
unsigned long reparentedChild()
{
    const auto log = editortest::bridgeLog().toStdString();
    std::smatch match;
    unsigned long child = 0;
    for (auto it = log.cbegin();
         std::regex_search(it, log.cend(), match, std::regex("WebView reparented: child=0x([0-9a-f]+)"));
         it = match.suffix().first)
        child = std::stoul(match[1], nullptr, 16);
    return child;
}

// The bridge log from the last line that begins with the given text.
juce::String logFromLast(const juce::String& start)
{
    const auto log = editortest::bridgeLog();
    const int at = log.lastIndexOf(start);
    return at < 0 ? juce::String() : log.substring(at);
}

class DisplayEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("HV_LOCAL_UI", "1", 1);
        createEditor();
    }

    void createEditor()
    {
        base.reset(processor.createEditor());
        editor = dynamic_cast<HarmoviaEditor*>(base.get());
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
    }
    void TearDown() override
    {
        // The usual order of a host: the editor goes, then its window.
        base.reset();
        host.reset();
        pumpFor(50);
        unsetenv("HV_LOCAL_UI");
    }

    ViewProcessClient& view() { return *editor->webView->view; }

    void openInHostWindow()
    {
        host = std::make_unique<HostWindow>(*editor);
        ASSERT_TRUE(pumpUntil([this] { return view().isWindowEmbedded() && view().isPageLoaded(); }, 20000))
            << editortest::bridgeLog();
    }

    // The window and the editor closed at once, then a new editor on the same processor.
    void closeAndOpenAgain()
    {
        host.reset();
        base.reset();
        pumpFor(100);
        createEditor();
        if (HasFatalFailure())
            return;
        openInHostWindow();
    }

    HarmoviaProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> base;
    HarmoviaEditor* editor = nullptr;
    std::unique_ptr<HostWindow> host;
};

TEST_F(DisplayEditor, ShowsTheLocalCopyInsideTheHostWindow)
{
    // Painted before it is on screen: nothing to embed into yet.
    juce::ignoreUnused(editor->createComponentSnapshot(editor->getLocalBounds()));
    EXPECT_FALSE(editor->webViewEmbedded);

    openInHostWindow();
    // The view process's lines, in its order, after the editor's.
    const auto created = logFromLast("createWebView called");
    EXPECT_TRUE(created.contains("Using fetchResource to serve WebApp from: "));
    EXPECT_TRUE(created.contains("webviewIsReady fired (fetchResource mode)\n"
                                 "WebView created OK, adding init scripts...\n"
                                 "createWebView complete (useLocalServing=1)\n"))
        << created;
    ASSERT_TRUE(waitForPage(view(), "window.appScriptRan === true", 10000));
    // The editor drains the page's queue from its first tick; "loaded" ends up with it.
    ASSERT_TRUE(pumpUntil([this] { return editor->webView->pageLoaded.load(); }, 10000));
    const auto page = evaluate(
        view(), "({ href: location.href, isPlugin: window.__isPlugin, agent: navigator.userAgent })");
    EXPECT_EQ(page.value["href"].toString(), webview::WebView::resourceRootUrl);
    EXPECT_TRUE(static_cast<bool>(page.value["isPlugin"]));
    EXPECT_EQ(page.value["agent"].toString(), pluginUserAgent);

    // Give GTK time to move the window if it were going to.
    pumpFor(500);
    const auto parentWindow = host->nativeWindow();
    const auto child = reparentedChild();
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(logFromLast("WebView reparented")
                    .startsWith(juce::String::formatted("WebView reparented: child=0x%lx parent=0x%lx\n",
                                                        child, parentWindow)));
    const auto wrapper = windowInfo(child);
    EXPECT_EQ(wrapper.parent, parentWindow);
    EXPECT_EQ(wrapper.x, 0);
    EXPECT_EQ(wrapper.y, 0);
    EXPECT_EQ(wrapper.width, 1440);
    EXPECT_EQ(wrapper.height, 900);
    EXPECT_TRUE(wrapper.viewable);

    // The screen shows the page, not a black editor.
    const auto shot =
        editortest::artifactsFolder().getChildFile("editor-" + editortest::windowManagerName() + ".png");
    shot.deleteFile();
    runCommand("import -window root '" + shot.getFullPathName().toStdString() + "'");
    const auto image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid()) << shot.getFullPathName();
    const auto pixel = image.getPixelAt(wrapper.absoluteX + 720, wrapper.absoluteY + 450);
    EXPECT_NEAR(pixel.getRed(), 0x2a, 3);
    EXPECT_NEAR(pixel.getGreen(), 0x7a, 3);
    EXPECT_NEAR(pixel.getBlue(), 0xe2, 3);

    // One attempt only: a later paint neither embeds again nor logs.
    const auto lines = editortest::bridgeLog().length();
    editor->repaint();
    pumpFor(100);
    EXPECT_EQ(editortest::bridgeLog().length(), lines);
}

TEST_F(DisplayEditor, AClickGivesThePageTheKeyboard)
{
    openInHostWindow();
    ASSERT_TRUE(waitForPage(view(), "document.getElementById('text') !== null", 10000));
    const auto box =
        evaluate(view(), "(() => { const r = document.getElementById('text').getBoundingClientRect();"
                         " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            .value;
    const auto origin = editor->getScreenPosition();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto key = XKeysymToKeycode(display, XK_h);
    // Under a window manager every click also offers the host the focus, which a JUCE host
    // takes for its own window: each round must still type into the page.
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        evaluate(view(), "document.getElementById('text').value = ''; 1");
        XTestFakeMotionEvent(display, -1, origin.x + static_cast<int>(box[0]),
                             origin.y + static_cast<int>(box[1]), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        pumpFor(100);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        EXPECT_TRUE(waitForPage(view(), "document.getElementById('text').value === 'h'", 3000));
        pumpFor(200);
    }
    XCloseDisplay(display);
}

TEST_F(DisplayEditor, OpeningGoesFromThePageColourStraightToThePage)
{
    // The colours at the editor's middle, as fast as the host's loop allows, from the moment the
    // host shows its window until the page (the test page's blue) is there.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto background = juce::Colour(webview::pageBackground.red, webview::pageBackground.green,
                                         webview::pageBackground.blue);
    const auto page = juce::Colour(0x2a, 0x7a, 0xe2);
    auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };
    host = std::make_unique<HostWindow>(*editor);
    const auto shownAt = juce::Time::getMillisecondCounterHiRes();
    std::vector<juce::Colour> seen;
    double pageAfterMs = -1;
    while (pageAfterMs < 0 && juce::Time::getMillisecondCounterHiRes() - shownAt < 20000)
    {
        editortest::pumpOnce();
        const auto window = host->nativeWindow();
        if (window == 0)
            continue;
        // Not viewable yet, at first: the server refuses.
        const helmdeck::x11::ErrorTrap trap(display);
        XImage* image = XGetImage(display, window, 720, 450, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            continue;
        const auto pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const auto colour = juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xff),
                                         static_cast<juce::uint8>((pixel >> 8) & 0xff),
                                         static_cast<juce::uint8>(pixel & 0xff));
        if (seen.empty() || seen.back() != colour)
            seen.push_back(colour);
        if (near(colour, page))
            pageAfterMs = juce::Time::getMillisecondCounterHiRes() - shownAt;
    }
    XCloseDisplay(display);
    std::printf("the page showed %.0f ms after the host showed its window\n", pageAfterMs);

    juce::StringArray shown;
    for (const auto& colour : seen)
        shown.add(colour.toDisplayString(false));
    ASSERT_GT(pageAfterMs, 0) << "the page never showed: " << shown.joinIntoString(" ");
    // Whatever the window showed before the editor's first paint aside: from then on, only the
    // page's colour and then the page.
    const auto first =
        std::find_if(seen.begin(), seen.end(), [&](juce::Colour c) { return near(c, background); });
    ASSERT_NE(first, seen.end()) << shown.joinIntoString(" ");
    for (auto it = first; it != seen.end(); ++it)
        EXPECT_TRUE(near(*it, background) || near(*it, page))
            << "a flash of " << it->toDisplayString(false) << " in " << shown.joinIntoString(" ");
}

TEST_F(DisplayEditor, AViewThatKeepsDyingIsGivenUpAndTheEditorSaysSo)
{
    openInHostWindow();
    auto saysSomething = [this]
    {
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds());
        for (int x = 420; x < 1020; x += 2)
            if (shot.getPixelAt(x, 450).getBrightness() > 0.3f)
                return true;
        return false;
    };
    EXPECT_FALSE(saysSomething());
    while (!view().hasGivenUp())
    {
        const int restarts = view().restartCount();
        ::kill(view().processId(), SIGKILL);
        ASSERT_TRUE(
            pumpUntil([&] { return view().restartCount() > restarts || view().hasGivenUp(); }, 10000));
    }
    EXPECT_EQ(view().restartCount(), 5);
    EXPECT_FALSE(view().isRunning());
    EXPECT_FALSE(editor->pageReady);
    // Nor later, once the process has ticked long enough for the fallback that makes a page
    // ready without its "loaded" message.
    for (int tick = 0; tick < 300; ++tick)
        editor->timerCallback();
    EXPECT_FALSE(editor->pageReady);
    EXPECT_TRUE(saysSomething());
    // The host carries on, and the editor still closes cleanly.
    base.reset();
    pumpFor(100);
}

TEST_F(DisplayEditor, ClosingWhileTheAudioThreadNotifiesTouchesNoFreedEditor)
{
    openInHostWindow();
    ASSERT_TRUE(evaluate(view(), "window.__seen = { chord: 0, scale: 0, node: 0 };"
                                 "addEventListener('setChord', () => window.__seen.chord++);"
                                 "addEventListener('setScale', () => window.__seen.scale++);"
                                 "addEventListener('selectSketchpadNode', () => window.__seen.node++); 1")
                    .error.isEmpty());
    // Readiness belongs to the page bridge; here the page is ready once it has loaded.
    editor->pageReady = true;

    std::atomic<bool> running{true};
    std::atomic<int> fired{0};
    std::thread audio(
        [&]
        {
            // As block processing does: the notifications are queued for the editor's tick.
            while (running)
            {
                processor.events.notifyChordTriggered("C");
                processor.events.notifyScaleTriggered("c_diatonic");
                processor.events.notifySketchpadNodeSelected(1, "node-1");
                ++fired;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    const bool reached = waitForPage(
        view(), "window.__seen.chord > 0 && window.__seen.scale > 0 && window.__seen.node > 0", 10000);
    // Closes while notifications are still arriving and while posted ones wait in the queue.
    base.reset();
    editor = nullptr;
    host.reset();
    const int firedAtClose = fired;
    pumpFor(300);
    running = false;
    audio.join();

    EXPECT_TRUE(reached) << "the notifications never reached the page";
    EXPECT_GT(fired.load(), firedAtClose);
    EXPECT_FALSE(processor.events.hasNotificationCallbacks());
}

TEST_F(DisplayEditor, HostWindowGoingFirstLeavesACleanClose)
{
    openInHostWindow();
    // Some hosts destroy their window before the editor. Once GDK has seen that, it has
    // destroyed the wrapper and the web view itself.
    host.reset();
    // GDK can take seconds to notice on a loaded machine; the cap only bounds a hang.
    ASSERT_TRUE(pumpUntil([this] { return view().isWindowDestroyed(); }, 30000));
    EXPECT_EQ(view().windowId(), 0u);
    EXPECT_FALSE(view().loaded());
    base.reset();
    pumpFor(100);
}

TEST_F(DisplayEditor, EditorClosedRightAfterTheHostWindowWentIsClean)
{
    openInHostWindow();
    // Before GDK has heard of it: the requests of the teardown hit windows that are gone.
    host.reset();
    base.reset();
    pumpFor(300);
}

TEST_F(DisplayEditor, WhatThePageStoredRightBeforeTheEditorClosedIsThereWhenItOpensAgain)
{
    openInHostWindow();
    const auto stamp = juce::String(juce::Time::currentTimeMillis());
    ASSERT_TRUE(
        evaluate(view(), "localStorage.setItem('helmdeck-test', '" + stamp + "'); 1").error.isEmpty());
    // Closed at once: the view process ends, and the page's storage must be written by then.
    closeAndOpenAgain();
    EXPECT_EQ(evaluate(view(), "localStorage.getItem('helmdeck-test')").value.toString(), stamp);
}

TEST_F(DisplayEditor, ASecondEditorLoadsAfterTheFirstClosed)
{
    openInHostWindow();
    closeAndOpenAgain();
    EXPECT_TRUE(waitForPage(view(), "window.appScriptRan === true", 10000));
}

TEST(DisplayCreateWebView, ModeFollowsTheUrl)
{
    struct Case
    {
        const char* url;
        const char* logged;
        const char* servedFolder; // nullptr: URL mode
        const char* navigated;
    };
    const Case cases[] = {
        {"file:///srv/app/index.html", "file:///srv/app/index.html", "/srv/app", nullptr},
        // A copy at the file-system root has no folder to serve: it is navigated to directly.
        {"file:///index.html", "file:///index.html", nullptr, "file:///index.html"},
        {"file://index.html", "file://index.html", nullptr, "file://index.html"},
        {"about:blank", "about:blank", nullptr, "about:blank"},
        {"", "", nullptr, ""},
        {nullptr, "(null)", nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        std::unique_ptr<WebViewHandle, WebViewHandleDeleter> handle(createWebView(c.url));
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(startWebView(handle.get()));
        handle->view->listen();
        ASSERT_TRUE(pumpUntil([&] { return handle->view->windowId() != 0; }, 10000));
        const auto log = logFromLast(juce::String("createWebView called, url=") + c.logged + "\n");
        if (c.servedFolder != nullptr)
        {
            EXPECT_TRUE(log.contains(juce::String("Using fetchResource to serve WebApp from: ") +
                                     c.servedFolder +
                                     "\nwebviewIsReady fired (fetchResource mode)\n"
                                     "WebView created OK, adding init scripts...\n"
                                     "createWebView complete (useLocalServing=1)\n"))
                << log;
        }
        else
        {
            EXPECT_TRUE(log.contains(juce::String("webviewIsReady fired, navigating to: ") + c.navigated +
                                     "\nWebView created OK, adding init scripts...\n"
                                     "createWebView complete (useLocalServing=0)\n"))
                << log;
            EXPECT_FALSE(log.contains("Using fetchResource"));
        }
        // Made, never shown: nobody embedded it.
        EXPECT_FALSE(handle->view->isWindowEmbedded());
        EXPECT_FALSE(windowInfo(handle->view->windowId()).viewable);
    }
    destroyWebView(nullptr);
}
} // namespace
