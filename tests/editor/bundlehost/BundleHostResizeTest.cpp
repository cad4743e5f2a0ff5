#include "../EditorTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include <X11/Xlib.h>

// The built VST3 bundle in JUCE's own VST3 hosting, as a host opens and resizes its editor: the
// host's resize asks the plug-in's view for its constraint and then sets the size it answered.
namespace
{
using editortest::pumpFor;
using editortest::pumpUntil;

// Asked on a connection of the test's own, opened once: opening one per question would cost more
// than the answer takes.
juce::Point<int> xWindowSize(unsigned long window)
{
    static Display* display = XOpenDisplay(nullptr);
    XWindowAttributes attributes{};
    const bool ok =
        display != nullptr && window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
    return ok ? juce::Point<int>{attributes.width, attributes.height} : juce::Point<int>{-1, -1};
}

// Where the log of the editor opened last begins.
int logStart = 0;

// The last match of a pattern's first group in the plug-in's log of the editor opened last.
std::string lastInLog(const std::string& pattern)
{
    const auto log = editortest::bridgeLog().substring(logStart).toStdString();
    const std::regex expression(pattern);
    std::string last;
    for (std::sregex_iterator it(log.begin(), log.end(), expression), end; it != end; ++it)
        last = (*it)[1];
    return last;
}

unsigned long viewWindow()
{
    const auto id = lastInLog("WebView reparented: child=0x([0-9a-f]+)");
    return id.empty() ? 0 : std::stoul(id, nullptr, 16);
}

std::string lastPageSize()
{
    return lastInLog("View page size: ([^\n]*)\n");
}

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

class DisplayBundleHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("HV_LOCAL_UI", "1", 1);
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, HELMDECK_TEST_BUNDLE);
        ASSERT_EQ(found.size(), 1) << HELMDECK_TEST_BUNDLE;
        juce::String error;
        plugin = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        close();
        plugin.reset();
        unsetenv("HV_LOCAL_UI");
    }

    // Opens the editor in a window of the host's and waits for the page inside it.
    void open()
    {
        logStart = editortest::bridgeLog().length();
        editor.reset(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        host = std::make_unique<editortest::HostWindow>(*editor);
        ASSERT_TRUE(pumpUntil([] { return viewWindow() != 0 && !lastPageSize().empty(); }, 20000))
            << editortest::bridgeLog();
    }

    void close()
    {
        // JUCE's host side answers its embedded window's configure events later with a call that
        // does not check it is still there: they are let through before the editor goes.
        pumpFor(300);
        // A host's order: the editor goes, then its window.
        editor.reset();
        host.reset();
        pumpFor(50);
    }

    // The size the musician dragged the host's frame to: the host's editor asks the plug-in's
    // view what it allows, takes that, and the host's window follows.
    juce::Point<int> resizeAsHost(int width, int height)
    {
        editor->setSize(width, height);
        host->setSize(editor->getWidth(), editor->getHeight());
        return {editor->getWidth(), editor->getHeight()};
    }

    void expectViewAt(int width, int height)
    {
        const auto window = viewWindow();
        EXPECT_TRUE(pumpUntil([&] { return xWindowSize(window) == juce::Point<int>(width, height); }, 20000))
            << "the view's window is " << xWindowSize(window).toString() << ", not " << width << " x "
            << height;
        EXPECT_TRUE(pumpUntil([&] { return lastPageSize() == sizeText(width, height); }, 20000))
            << "the page is " << lastPageSize() << ", not " << sizeText(width, height);
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<editortest::HostWindow> host;
};

TEST_F(DisplayBundleHost, TheViewFollowsTheSizeTheHostSetsAndTheLimitsHold)
{
    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), juce::Point<int>(1440, 900));
    expectViewAt(1440, 900);

    struct Case
    {
        int requestedWidth, requestedHeight, width, height;
    };
    for (const auto& c :
         {Case{1600, 1000, 1600, 1000}, Case{1200, 760, 1200, 760}, Case{800, 500, 1100, 700},
          Case{1000, 1000, 1100, 1000}, Case{5000, 3000, 3840, 2160}, Case{1366, 720, 1366, 720}})
    {
        SCOPED_TRACE(sizeText(c.requestedWidth, c.requestedHeight));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ(resizeAsHost(c.requestedWidth, c.requestedHeight), juce::Point<int>(c.width, c.height));
        // Figures for the record: how long the view's window and then the page take to follow.
        const auto window = viewWindow();
        if (pumpUntil([&] { return xWindowSize(window) == juce::Point<int>(c.width, c.height); }, 20000))
        {
            const auto windowMs = juce::Time::getMillisecondCounterHiRes() - start;
            if (pumpUntil([&] { return lastPageSize() == sizeText(c.width, c.height); }, 20000))
                std::printf(
                    "host resize to %s: the view's window had it within %.0f ms, the page within %.0f ms\n",
                    sizeText(c.width, c.height).c_str(), windowMs,
                    juce::Time::getMillisecondCounterHiRes() - start);
        }
        expectViewAt(c.width, c.height);
    }
}

// Run from a copy of this program whose name says Ardour (the plug-in knows its host by the
// name): Ardour 7 reads the view's size just after attaching it and never lets its window get
// smaller than that, then follows the view's own resizes. The editor is at its minimum then and
// grows to its opening size once on the window; Ardour's window can go back down to 1100 x 700.
TEST_F(DisplayBundleHost, AsArdourTheEditorIsAtItsMinimumWhenAttachedAndThenGrows)
{
    ASSERT_TRUE(juce::PluginHostType().isArdour()) << "run from a copy named like Ardour";
    // The test's window follows the view's resizes, as Ardour's does.
    struct FollowingWindow : editortest::HostWindow
    {
        using HostWindow::HostWindow;
        void childBoundsChanged(juce::Component* child) override
        {
            setSize(child->getWidth(), child->getHeight());
        }
    };
    const auto openFollowed = [this]
    {
        logStart = editortest::bridgeLog().length();
        editor.reset(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(sizeText(editor->getWidth(), editor->getHeight()), "1100x700") << "the size Ardour reads";
        host = std::make_unique<FollowingWindow>(*editor);
        ASSERT_TRUE(pumpUntil([] { return viewWindow() != 0 && !lastPageSize().empty(); }, 20000))
            << editortest::bridgeLog();
    };

    openFollowed();
    EXPECT_TRUE(pumpUntil([this] { return editor->getWidth() == 1440 && editor->getHeight() == 900; }, 20000))
        << "the editor is " << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ(sizeText(host->getWidth(), host->getHeight()), "1440x900");
    expectViewAt(1440, 900);
    EXPECT_EQ(resizeAsHost(1100, 700), juce::Point<int>(1100, 700));
    expectViewAt(1100, 700);

    // A reopened editor grows to the last size, and one last at the minimum stays there.
    resizeAsHost(1280, 740);
    expectViewAt(1280, 740);
    close();
    openFollowed();
    EXPECT_TRUE(pumpUntil([this] { return editor->getWidth() == 1280 && editor->getHeight() == 740; }, 20000))
        << "the editor is " << editor->getWidth() << " x " << editor->getHeight();
    expectViewAt(1280, 740);
    resizeAsHost(1100, 700);
    expectViewAt(1100, 700);
    close();
    openFollowed();
    pumpFor(500);
    expectViewAt(1100, 700);
}

TEST_F(DisplayBundleHost, AReopenedEditorOfTheSameInstanceHasTheLastSize)
{
    open();
    resizeAsHost(1280, 740);
    expectViewAt(1280, 740);
    close();

    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), juce::Point<int>(1280, 740));
    expectViewAt(1280, 740);
}
} // namespace

namespace
{
std::vector<int> viewsOfThisProcess()
{
    return editortest::childProcesses(::getpid(), "helmdeck-view");
}

// A host asks whether there is an editor by making one and releasing it at once (JUCE's host
// does it in hasEditor, Ardour on every session load): that costs no view. A shown editor's view
// ends with its web and network processes, none left behind to end later.
TEST_F(DisplayBundleHost, AnEditorNeverShownStartsNoViewAndAClosedOneLeavesNoProcess)
{
    // Whatever outlives its parent becomes ours, where it can be seen.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    auto viewsStartedSince = [](int logAt)
    {
        juce::StringArray lines;
        lines.addLines(editortest::bridgeLog().substring(logAt));
        int started = 0;
        for (const auto& line : lines)
            started += line.contains("The editor's view started") ? 1 : 0;
        return started;
    };

    const int beforeProbes = editortest::bridgeLog().length();
    for (int probe = 0; probe < 3; ++probe)
        ASSERT_TRUE(plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> unshown(plugin->createEditorIfNeeded());
    ASSERT_NE(unshown, nullptr);
    pumpFor(100);
    unshown.reset();
    EXPECT_EQ(viewsStartedSince(beforeProbes), 0);
    EXPECT_TRUE(viewsOfThisProcess().empty());

    // Closed soon, while the view starts its web and network processes, and once the page shows.
    for (const bool pageShown : {false, true, false, true})
    {
        SCOPED_TRACE(pageShown ? "page shown" : "closed soon");
        if (pageShown)
            open();
        else
        {
            logStart = editortest::bridgeLog().length();
            editor.reset(plugin->createEditorIfNeeded());
            host = std::make_unique<editortest::HostWindow>(*editor);
        }
        EXPECT_EQ(viewsStartedSince(logStart), 1);
        const auto views = viewsOfThisProcess();
        ASSERT_EQ(views.size(), 1u);
        if (pageShown)
        {
            EXPECT_EQ(editortest::childProcesses(views[0], "WebKit").size(), 2u);
        }
        close();
        // The view was reaped when the editor went, and its processes had ended before it did:
        // none became ours.
        EXPECT_TRUE(editortest::processGone(views[0]));
        EXPECT_TRUE(editortest::childProcesses(::getpid()).empty())
            << editortest::childProcesses(::getpid()).size() << " processes outlived the view";
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
} // namespace
