#pragma once

#include "diagnostics/BridgeLog.h"
#include "webview/ViewProcessClient.h"
#include "viewprocess/WebView.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Helpers for tests that drive a web view: they run JUCE's message loop and GTK's main loop
// in turn, as a host running the editor does.
namespace editortest
{
// Every run gets its own home and XDG folders, so that the page's storage, the logs and WebKit's
// caches never touch the user's own, and the tests see only what they wrote. A test that starts
// its binary again hands its home over in HELMDECK_TEST_HOME.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

private:
    juce::File home;
    bool ours = false;
};

// What the host's own toolkit needs run besides JUCE's loop (GTK 3 for the web view layer's own
// tests, GTK 2 in the stand-in host); set by the test binary's main.
std::function<void()>& toolkitPump();
void pumpOnce();
void pumpFor(int milliseconds);
// Pumps until the condition holds or the time is up; returns the condition's last value.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

// JUCE's loop alone, without the toolkit's, as a host with no toolkit of its own runs it: for a
// while, or until the condition holds or the time is up (the condition's last value).
inline void runHostLoopFor(double milliseconds)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < milliseconds)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}
inline bool runHostLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

struct Evaluation
{
    bool finished = false;
    juce::var value;
    juce::String error;
};
// Evaluates a script in the page of a view process and pumps until the completion has run (or
// 10 s have passed).
Evaluation evaluate(ViewProcessClient& view, const juce::String& script);
// The same with JUCE's loop alone, as a host with no toolkit of its own waits.
Evaluation evaluateWithHostLoopOnly(ViewProcessClient& view, const juce::String& script);

// Evaluates until the script gives true (or the time is up).
bool waitForPage(ViewProcessClient& view, const juce::String& condition, int timeoutMilliseconds);

// The same for anything with the web view layer's evaluateJavascript(script, completion).
template <typename View>
Evaluation evaluateIn(View& view, const juce::String& script,
                      bool (*waitUntil)(const std::function<bool()>&, int) = pumpUntil)
{
    auto result = std::make_shared<Evaluation>();
    view.evaluateJavascript(script,
                            [result](const juce::var& value, const juce::String& error)
                            {
                                result->finished = true;
                                result->value = value;
                                result->error = error;
                            });
    waitUntil([&] { return result->finished; }, 10000);
    return *result;
}

template <typename View>
bool waitForPageIn(View& view, const juce::String& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    for (;;)
    {
        const auto result = evaluateIn(view, "!!(" + condition + ")");
        if (result.finished && result.error.isEmpty() && static_cast<bool>(result.value))
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpFor(20);
    }
}

inline Evaluation evaluate(webview::WebView& view, const juce::String& script)
{
    return evaluateIn(view, script);
}

inline bool waitForPage(webview::WebView& view, const juce::String& condition, int timeoutMilliseconds)
{
    return waitForPageIn(view, condition, timeoutMilliseconds);
}

// The process's bridge log, which holds the lines of every test run before this one as well: a
// test that waits for a line counts it before and after.
inline juce::String bridgeLog()
{
    return juce::File(helmdeck::diagnostics::bridgeLogPath()).loadFileAsString();
}

inline int countOf(const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + part.length(), part))
        ++count;
    return count;
}

inline std::string runCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// A host's editor window: a desktop window that holds the editor and nothing else.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::Component& editor)
    {
        setOpaque(true);
        addAndMakeVisible(editor);
        setSize(editor.getWidth(), editor.getHeight());
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
    }
    ~HostWindow() override { removeFromDesktop(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::red); }

    unsigned long nativeWindow() const
    {
        auto* peer = getPeer();
        return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
    }
};

// The processes whose parent is this one and whose name (as /proc shows it, 15 characters at
// most) begins with the given text.
std::vector<int> childProcesses(int parent, const std::string& namePrefix = {});

// Ended, or ended and waiting for a parent that is not us to reap it.
bool processGone(int pid);

// Folder for screenshots, created on demand.
juce::File artifactsFolder();

// "none" or "openbox", as run-under-xvfb says.
inline juce::String windowManagerName()
{
    return juce::SystemStats::getEnvironmentVariable("HELMDECK_TEST_WM", "none");
}
} // namespace editortest
