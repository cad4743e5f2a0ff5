/*
 * Gives the editor tests a throwaway home directory, a message loop they can turn by hand, script
 * evaluation in the page and a look at other processes through /proc. Waiting goes through
 * pumpOnce, which runs the JUCE loop and then the optional toolkit pump that the test program
 * stores once at start. Page helpers wrap the client in a small adapter and leave the work to
 * shared templates. Process helpers read each stat file afresh and keep nothing between calls.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

namespace editortest
{
PrivateHome::PrivateHome()
{
    const auto given = juce::SystemStats::getEnvironmentVariable("HELMDECK_TEST_HOME", {});
    // Only a folder made here is deleted at the end; one named by the variable outlives the run.
    ours = given.isEmpty();
    home = ours ? juce::File::createTempFile("helmdeck-editor-tests") : juce::File(given);
    home.createDirectory();
    for (const auto* sub : {"runtime", "data", "cache", "config"})
        home.getChildFile(sub).createDirectory();
    // Child processes inherit these values, so this object has to exist before a test starts any.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_RUNTIME_DIR", home.getChildFile("runtime").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_DATA_HOME", home.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CACHE_HOME", home.getChildFile("cache").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile("config").getFullPathName().toRawUTF8(), 1);
}

PrivateHome::~PrivateHome()
{
    if (ours)
        home.deleteRecursively();
}

std::function<void()>& toolkitPump()
{
    // Returned by reference so that a caller can assign it; it stays empty until then, which
    // pumpOnce checks before calling.
    static std::function<void()> pump;
    return pump;
}

void pumpOnce()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    if (auto& pump = toolkitPump())
        pump();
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
    // The condition is tested before the first turn of the loop, so one that already holds returns
    // without dispatching anything.
    while (!condition())
    {
        // One last test, since the condition may have come true between the check above and the
        // deadline.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pumpOnce();
    }
    return true;
}

namespace
{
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

Evaluation evaluate(ViewProcessClient& view, const juce::String& script)
{
    ClientView adapter{view};
    return evaluateIn(adapter, script);
}

Evaluation evaluateWithHostLoopOnly(ViewProcessClient& view, const juce::String& script)
{
    ClientView adapter{view};
    return evaluateIn(adapter, script, runHostLoopUntil);
}

bool waitForPage(ViewProcessClient& view, const juce::String& condition, int timeoutMilliseconds)
{
    ClientView adapter{view};
    return waitForPageIn(adapter, condition, timeoutMilliseconds);
}

namespace
{
// pid, name and parent pid from /proc/<pid>/stat; false when the process is gone.
bool readStat(int pid, std::string& name, int& parent, char& state)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString().toStdString();
    const auto open = text.find('(');
    // The name may itself hold spaces or parentheses, so its end is the last one: "42 (web (x)) S
    // 7" gives the name "web (x)", state S and parent 7.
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
        // An empty prefix matches every name, and zombies are left out.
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
