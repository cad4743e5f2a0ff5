// The built LV2 plug-in's editor in a host of the test's own that does what an LV2 host does:
// dlopen, the plug-in instance, its UI in a parent X window of the host's, the idle interface
// as the only pump, and the UI's resize interface when the host's window changes size.
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/atom/atom.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <gtest/gtest.h>

#include "support/Lv2UridMap.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using Size = std::pair<int, int>;

using lv2test::UridMap;

// The whole file is read again on each call, so polling sees new lines. A log that does not exist
// yet gives an empty string. main sets XDG_RUNTIME_DIR before any test runs, so getenv does not
// return null here.
std::string logText()
{
    std::ifstream file(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/helmdeck_plugin_log.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The last match of a pattern's first group in the plug-in's log from `start` on.
std::string lastInLog(size_t start, const std::string& pattern)
{
    // Kept in a local, because the iterators and the matches point into this string.
    const auto log = logText();
    // A start past the end is cut back to the end, which leaves an empty range and so an empty
    // result.
    const auto from = log.begin() + static_cast<std::ptrdiff_t>(std::min(start, log.size()));
    const std::regex expression(pattern);
    std::string last;
    for (std::sregex_iterator it(from, log.end(), expression), end; it != end; ++it)
        last = (*it)[1];
    return last;
}

// 1440 and 900 give "1440x900", the form that the page size from the log is compared with.
std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The plug-in's library, loaded once and never unloaded (JUCE keeps singletons until the end).
struct Library
{
    Library()
    {
        // When loading fails the three pointers stay null, and the first assertion in SetUp stops
        // the test with the loader's message.
        handle = ::dlopen(HELMDECK_TEST_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // Index 0 asks for the first descriptor in the library.
        if (auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(handle, "lv2_descriptor")))
            plugin = entry(0);
        if (auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(::dlsym(handle, "lv2ui_descriptor")))
            ui = entry(0);
    }
    void* handle = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
};

Library& library()
{
    // Built on the first call, which comes from SetUp and so after main has set the environment
    // that the plug-in is to see.
    static Library loaded;
    return loaded;
}

class DisplayLv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(library().plugin, nullptr) << ::dlerror();
        ASSERT_NE(library().ui, nullptr);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);

        // The option below holds the address of this value, which is why it is a member and not a
        // local.
        maxBlock = 512;
        options[0] = {
            LV2_OPTIONS_INSTANCE,     0,        urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
            urids.map(LV2_ATOM__Int), &maxBlock};
        // An entry with key 0 and a null value marks the end of the options.
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        LV2_Feature map{LV2_URID__map, &urids.feature};
        LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
        const LV2_Feature* features[] = {&map, &bounded, &optionsFeature, nullptr};
        plugin = library().plugin->instantiate(library().plugin, 48000.0, HELMDECK_TEST_LV2_BUNDLE, features);
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override
    {
        // The UI goes first, because it was given access to the instance, and the display last,
        // because closeUi still destroys the parent window through it. The null checks let this
        // run after a SetUp that stopped halfway.
        closeUi();
        if (plugin != nullptr)
            library().plugin->cleanup(plugin);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The host's window, and the UI inside it, the way an LV2 host opens a plug-in's X11 UI.
    void openUi()
    {
        logStart = logText().size();
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1440, 900, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);

        LV2_Feature map{LV2_URID__map, &urids.feature};
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        LV2_Feature instance{LV2_INSTANCE_ACCESS_URI, plugin};
        LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        LV2_Feature resizeFeature{LV2_UI__resize, &hostResize};
        const LV2_Feature* features[] = {&map,         &parentFeature, &instance,
                                         &idleFeature, &resizeFeature, nullptr};
        widget = nullptr;
        ui = library().ui->instantiate(library().ui, HELMDECK_LV2_URI, HELMDECK_TEST_LV2_BUNDLE, nullptr,
                                       nullptr, &widget, features);
        ASSERT_NE(ui, nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*>(library().ui->extension_data(LV2_UI__idleInterface));
        uiResize = static_cast<const LV2UI_Resize*>(library().ui->extension_data(LV2_UI__resize));
        ASSERT_NE(idle, nullptr);
        ASSERT_NE(uiResize, nullptr);
        ASSERT_TRUE(pumpUntil([this] { return viewWindow() != 0 && !pageSize().empty(); }, 20000))
            << logText();
    }

    void closeUi()
    {
        // The UI is cleaned up while its parent still exists, since destroying an X window
        // destroys the windows inside it too. Clearing the handles makes a second call harmless,
        // as when TearDown follows a test that closed the UI itself.
        if (ui != nullptr)
            library().ui->cleanup(ui);
        ui = nullptr;
        if (parent != 0)
            XDestroyWindow(display, parent);
        parent = 0;
        if (display != nullptr)
            XSync(display, False);
    }

    // The host's loop: the UI's idle call is all the plug-in's editor gets to run on.
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        // The condition is tried before the deadline is looked at, so it is checked at least once
        // even with a timeout of 0.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            if (idle != nullptr && ui != nullptr)
                idle->idle(ui);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The musician resized the host's window: the host tells the UI.
    void resizeAsHost(int width, int height)
    {
        // The window has its new size on the server before the UI is told, so a UI that asks for
        // its parent's size finds the new one.
        XResizeWindow(display, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
        // The handle in the UI's own resize structure is used if it is set; otherwise the UI's
        // instance handle stands in.
        uiResize->ui_resize(uiResize->handle != nullptr ? uiResize->handle : ui, width, height);
    }

    // The id is logged in hexadecimal: "child=0x2a" gives 42. The result is 0 while no view has
    // been reparented since this UI was opened.
    unsigned long viewWindow() const
    {
        const auto id = lastInLog(logStart, "WebView reparented: child=0x([0-9a-f]+)");
        return id.empty() ? 0 : std::stoul(id, nullptr, 16);
    }

    // The pattern needs the newline, so a line that is only half written is not taken for a size.
    std::string pageSize() const { return lastInLog(logStart, "View page size: ([^\n]*)\n"); }

    // (-1, -1) stands for no window, or for one the server could not describe, and so never equals
    // a size that a test expects.
    Size xWindowSize(unsigned long window) const
    {
        XWindowAttributes attributes{};
        return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0
                   ? Size{attributes.width, attributes.height}
                   : Size{-1, -1};
    }

    void expectViewAt(int width, int height)
    {
        // The X window and the page are waited for separately, because the page can still have its
        // old size after the window has changed.
        const auto window = viewWindow();
        EXPECT_TRUE(pumpUntil(
            [&] {
                return xWindowSize(window) == Size{width, height};
            },
            20000))
            << "the view's window is " << xWindowSize(window).first << " x " << xWindowSize(window).second
            << ", not " << width << " x " << height;
        EXPECT_TRUE(pumpUntil([&] { return pageSize() == sizeText(width, height); }, 20000))
            << "the page is " << pageSize() << ", not " << sizeText(width, height);
    }

    UridMap urids;
    int32_t maxBlock = 0;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Handle plugin = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr; // the UI's own window, inside the host's
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* uiResize = nullptr;
    size_t logStart = 0;

    // What the plug-in's UI asks the host's window to be.
    Size requested{0, 0};
    // A lambda without captures converts to the plain function pointer that LV2 wants, so the
    // fixture travels in the handle. Returning 0 tells the UI that the request was accepted.
    LV2UI_Resize hostResize{this, [](LV2UI_Feature_Handle self, int width, int height)
                            {
                                static_cast<DisplayLv2Host*>(self)->requested = {width, height};
                                return 0;
                            }};
};

TEST_F(DisplayLv2Host, TheViewFollowsEverySizeTheHostGivesIt)
{
    openUi();
    EXPECT_EQ(requested, (Size{1440, 900}));
    expectViewAt(1440, 900);

    struct Case
    {
        int requestedWidth, requestedHeight, width, height;
    };
    // A host that goes below the minimum all the same gets a view of its size (the page scrolls)
    // rather than one it cuts off.
    for (const auto& c : {Case{1600, 1000, 1600, 1000}, Case{1200, 760, 1200, 760}, Case{800, 500, 800, 500},
                          Case{1366, 720, 1366, 720}})
    {
        SCOPED_TRACE(sizeText(c.requestedWidth, c.requestedHeight));
        resizeAsHost(c.requestedWidth, c.requestedHeight);
        expectViewAt(c.width, c.height);
    }
}

// Hosts that embed through suil (Ardour, jalv) read the smallest size from the UI window's size
// hints, and without one take the size it opened at as the smallest.
TEST_F(DisplayLv2Host, TheUiWindowTellsTheHostItsSizeLimits)
{
    openUi();
    const auto limits = [this]
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, reinterpret_cast<Window>(widget), &hints, &supplied) == 0)
            return std::string("no hints");
        std::string text;
        if ((hints.flags & PMinSize) != 0)
            text += "at least " + sizeText(hints.min_width, hints.min_height);
        if ((hints.flags & PMaxSize) != 0)
            text += " at most " + sizeText(hints.max_width, hints.max_height);
        return text;
    };
    const std::string expected = "at least 1100x700 at most 3840x2160";
    EXPECT_EQ(limits(), expected) << "as the host gets the window";
    for (const auto& [width, height] : {Size{1200, 760}, Size{1600, 1000}})
    {
        resizeAsHost(width, height);
        expectViewAt(width, height);
        EXPECT_EQ(limits(), expected) << "after a resize to " << sizeText(width, height);
    }
}

TEST_F(DisplayLv2Host, AReopenedUiOfTheSameInstanceAsksForTheLastSize)
{
    openUi();
    resizeAsHost(1280, 740);
    expectViewAt(1280, 740);
    closeUi();

    // Cleared so that the check below sees the request of the second UI, not one left over from
    // the first. The plug-in instance stays alive between the two.
    requested = {0, 0};
    openUi();
    EXPECT_EQ(requested, (Size{1280, 740}));
    expectViewAt(1280, 740);
}

// A host has an X error handler of its own (its toolkit's), and, like most, carries on.
int carryOnAfterXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Xlib's default handler ends the process on an error, and asking for the size of a window
    // that has just gone away is such an error.
    XSetErrorHandler(carryOnAfterXError);
    // A private home for the plug-in's log and the page's storage, set before the plug-in loads.
    char folder[] = "/tmp/helmdeck-lv2-ui.XXXXXX";
    // mkdtemp replaces the X's in place, so the array must be writable and holds the real name
    // afterwards.
    if (::mkdtemp(folder) == nullptr)
        return 1;
    const std::string home = folder;
    for (const auto* variable :
         {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        setenv(variable, home.c_str(), 1);
    setenv("HV_LOCAL_UI", "1", 1);
    const int status = RUN_ALL_TESTS();
    std::system(("rm -rf '" + home + "'").c_str());
    return status;
}
