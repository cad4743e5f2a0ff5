#pragma once

#include "diagnostics/BridgeLog.h"
#include "webview/ViewProcessClient.h"
#include "webview/WebView.h"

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
void pumpOnce();
void pumpFor(int milliseconds);
// Pumps until the condition holds or the time is up; returns the condition's last value.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

struct Evaluation
{
    bool finished = false;
    juce::var value;
    juce::String error;
};
// Evaluates a script and pumps until the completion has run (or 10 s have passed): in a web
// view of this process, or in the page of a view process.
Evaluation evaluate(webview::WebView& view, const juce::String& script);
Evaluation evaluate(ViewProcessClient& view, const juce::String& script);

// Evaluates until the script gives true (or the time is up).
bool waitForPage(webview::WebView& view, const juce::String& condition, int timeoutMilliseconds);
bool waitForPage(ViewProcessClient& view, const juce::String& condition, int timeoutMilliseconds);

inline juce::String bridgeLog()
{
    return juce::File(helmdeck::diagnostics::bridgeLogPath()).loadFileAsString();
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
