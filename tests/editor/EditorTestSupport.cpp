#include "EditorTestSupport.h"

#include <gtk/gtk.h>

namespace editortest
{
void pumpOnce()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    for (int i = 0; i < 50 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
}

void pumpFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        pumpOnce();
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pumpOnce();
    }
    return true;
}

namespace
{
template <typename View> Evaluation evaluateIn(View& view, const juce::String& script)
{
    auto result = std::make_shared<Evaluation>();
    view.evaluateJavascript(script,
                            [result](const juce::var& value, const juce::String& error)
                            {
                                result->finished = true;
                                result->value = value;
                                result->error = error;
                            });
    pumpUntil([&] { return result->finished; }, 10000);
    return *result;
}

template <typename View>
bool waitForPageIn(View& view, const juce::String& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    for (;;)
    {
        const auto result = evaluate(view, "!!(" + condition + ")");
        if (result.finished && result.error.isEmpty() && static_cast<bool>(result.value))
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpFor(20);
    }
}

// The client's evaluation under the name the web view layer gives it.
struct ClientView
{
    ViewProcessClient& client;
    void evaluateJavascript(const juce::String& script, ViewProcessClient::EvaluationCompletion completion)
    {
        client.evaluate(script, std::move(completion));
    }
};
} // namespace

Evaluation evaluate(webview::WebView& view, const juce::String& script)
{
    return evaluateIn(view, script);
}

Evaluation evaluate(ViewProcessClient& view, const juce::String& script)
{
    ClientView adapter{view};
    return evaluateIn(adapter, script);
}

bool waitForPage(webview::WebView& view, const juce::String& condition, int timeoutMilliseconds)
{
    return waitForPageIn(view, condition, timeoutMilliseconds);
}

bool waitForPage(ViewProcessClient& view, const juce::String& condition, int timeoutMilliseconds)
{
    return waitForPageIn(view, condition, timeoutMilliseconds);
}

namespace
{
// pid, name and parent pid from /proc/<pid>/stat; false when the process is gone.
bool readStat(int pid, std::string& name, int& parent, char& state)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString().toStdString();
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
        return false;
    name = text.substr(open + 1, close - open - 1);
    state = text[close + 2];
    parent = std::atoi(text.c_str() + close + 4);
    return true;
}
} // namespace

std::vector<int> childProcesses(int parent, const std::string& namePrefix)
{
    std::vector<int> found;
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        std::string name;
        int ppid = 0;
        char state = 0;
        if (pid > 0 && entry.getFileName().containsOnly("0123456789") && readStat(pid, name, ppid, state) &&
            ppid == parent && name.rfind(namePrefix, 0) == 0 && state != 'Z')
            found.push_back(pid);
    }
    return found;
}

bool processGone(int pid)
{
    std::string name;
    int parent = 0;
    char state = 0;
    return !readStat(pid, name, parent, state) || state == 'Z';
}

juce::File artifactsFolder()
{
    juce::File folder(HELMDECK_TEST_ARTIFACTS);
    folder.createDirectory();
    return folder;
}
} // namespace editortest
