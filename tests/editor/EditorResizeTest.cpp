#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
using editortest::HostWindow;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::waitForPage;
using Size = helmdeck::EditorWindowSize;

// The size the X server gives a window, asked on a connection of the test's own.
juce::Point<int> xWindowSize(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {-1, -1};
    XWindowAttributes attributes{};
    const bool ok = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
    XCloseDisplay(display);
    return ok ? juce::Point<int>{attributes.width, attributes.height} : juce::Point<int>{-1, -1};
}

juce::String pageSizeIs(int width, int height)
{
    return "innerWidth === " + juce::String(width) + " && innerHeight === " + juce::String(height);
}

// The editor in a host window that follows the editor's size, as a host's frame around a
// plug-in's view does.
class DisplayEditorResize : public ::testing::Test
{
protected:
    void SetUp() override { setenv("HV_LOCAL_UI", "1", 1); }
    void TearDown() override
    {
        close();
        unsetenv("HV_LOCAL_UI");
    }

    void open()
    {
        editor = std::make_unique<HarmoviaEditor>(processor);
        ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
        host = std::make_unique<HostWindow>(*editor);
        ASSERT_TRUE(pumpUntil([this] { return view().isWindowEmbedded() && view().isPageLoaded(); }, 20000))
            << editortest::bridgeLog();
    }

    void close()
    {
        editor.reset();
        host.reset();
        pumpFor(50);
    }

    // What a host does with a size the musician dragged to: asks the editor's limits, then sets it.
    juce::Point<int> resizeAsHost(int width, int height)
    {
        auto bounds = juce::Rectangle<int>(width, height);
        editor->getConstrainer()->checkBounds(bounds, editor->getBounds(), {}, false, false, false, false);
        editor->setSize(bounds.getWidth(), bounds.getHeight());
        host->setSize(bounds.getWidth(), bounds.getHeight());
        return {bounds.getWidth(), bounds.getHeight()};
    }

    // The view's X window and the page inside both have the size.
    void expectViewAt(int width, int height)
    {
        EXPECT_TRUE(pumpUntil(
            [&] { return xWindowSize(view().windowId()) == juce::Point<int>(width, height); }, 20000))
            << "the view's window is " << xWindowSize(view().windowId()).toString() << ", not " << width
            << " x " << height;
        EXPECT_TRUE(waitForPage(view(), pageSizeIs(width, height), 10000))
            << editortest::evaluate(view(), "innerWidth + ' x ' + innerHeight").value.toString()
            << " in the page, not " << width << " x " << height;
        // The view says so in the log, as the page has it.
        const auto lastPageSize = []
        {
            return editortest::bridgeLog()
                .fromLastOccurrenceOf("View page size: ", false, false)
                .upToFirstOccurrenceOf("\n", false, false);
        };
        const auto size = juce::String(width) + "x" + juce::String(height);
        EXPECT_TRUE(pumpUntil([&] { return lastPageSize() == size; }, 20000)) << lastPageSize();
        // Nothing moves it back once it is there (GTK's own idea of the window's size included).
        pumpFor(300);
        EXPECT_EQ(xWindowSize(view().windowId()), juce::Point<int>(width, height));
    }

    ViewProcessClient& view() { return *editor->webView->view; }

    HarmoviaProcessor processor;
    std::unique_ptr<HarmoviaEditor> editor;
    std::unique_ptr<HostWindow> host;
};

TEST_F(DisplayEditorResize, TheViewFollowsEverySizeTheHostSetsWithinTheLimits)
{
    open();
    expectViewAt(Size::defaultWidth, Size::defaultHeight);

    struct Case
    {
        int requestedWidth, requestedHeight, width, height;
    };
    // Growing, shrinking below the default, below the minimum, and back.
    for (const auto& c : {Case{1600, 1000, 1600, 1000}, Case{1200, 760, 1200, 760}, Case{800, 500, 1100, 700},
                          Case{1366, 650, 1366, 700}, Case{1440, 900, 1440, 900}})
    {
        SCOPED_TRACE(juce::String(c.requestedWidth) + " x " + juce::String(c.requestedHeight));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ(resizeAsHost(c.requestedWidth, c.requestedHeight), juce::Point<int>(c.width, c.height));
        if (waitForPage(view(), pageSizeIs(c.width, c.height), 10000))
            std::printf("resize to %d x %d: the page saw it within %.0f ms\n", c.width, c.height,
                        juce::Time::getMillisecondCounterHiRes() - start);
        expectViewAt(c.width, c.height);
    }
}

TEST_F(DisplayEditorResize, ADragOfManySizesInOneTurnReachesTheViewOnceAtTheLastSize)
{
    open();
    const int before = view().resizesSent();
    for (int step = 0; step < 40; ++step)
        resizeAsHost(1440 - step * 5, 900 - step * 3);
    // Nothing is sent while the host is still in its turn.
    EXPECT_EQ(view().resizesSent(), before);

    pumpFor(100);
    EXPECT_EQ(view().resizesSent(), before + 1);
    EXPECT_EQ(juce::Point<int>(view().viewWidth(), view().viewHeight()), juce::Point<int>(1245, 783));
    expectViewAt(1245, 783);
}

TEST_F(DisplayEditorResize, AReopenedEditorComesBackAtTheLastSizeAndEmbedsAtIt)
{
    open();
    resizeAsHost(1250, 780);
    expectViewAt(1250, 780);
    close();

    EXPECT_EQ(processor.getEditorWindowSize(), (Size{1250, 780}));
    open();
    EXPECT_EQ(editor->getWidth(), 1250);
    EXPECT_EQ(editor->getHeight(), 780);
    // The first embedding has the size: no resize was needed to get there.
    EXPECT_EQ(view().resizesSent(), 0);
    expectViewAt(1250, 780);
}

TEST_F(DisplayEditorResize, ASizeSetBeforeTheViewIsEmbeddedIsTheOneItEmbedsAt)
{
    editor = std::make_unique<HarmoviaEditor>(processor);
    ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
    editor->setSize(1300, 820);
    host = std::make_unique<HostWindow>(*editor);
    ASSERT_TRUE(pumpUntil([this] { return view().isWindowEmbedded() && view().isPageLoaded(); }, 20000));
    expectViewAt(1300, 820);
}
} // namespace
