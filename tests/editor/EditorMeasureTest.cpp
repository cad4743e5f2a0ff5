// Measurements of the editor, run on demand under a window manager (they assert no time):
//   tests/editor/run-under-xvfb --openbox build/tests/editor/helmdeck_editor_tests
//       --gtest_also_run_disabled_tests --gtest_filter='DisplayMeasure*'
#include "EditorOnRecordingPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <fstream>
#include <regex>

#include "webview/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
using editortest::evaluate;
using editortest::HostWindow;
using editortest::percentile;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::savedOutputs;
using editortest::waitForPage;

constexpr int events = 200;

void report(const char* what, const std::vector<double>& values)
{
    std::cout << what << " over " << values.size() << " events, ms: median " << percentile(values, 0.5)
              << ", p95 " << percentile(values, 0.95) << ", max "
              << *std::max_element(values.begin(), values.end()) << std::endl;
}

// Nanoseconds on a CPU of every thread of a process so far.
double cpuNanoseconds(int pid)
{
    double total = 0;
    for (const auto& task : juce::File("/proc/" + juce::String(pid) + "/task")
                                .findChildFiles(juce::File::findDirectories, false))
        total += task.getChildFile("schedstat")
                     .loadFileAsString()
                     .upToFirstOccurrenceOf(" ", false, false)
                     .getDoubleValue();
    return total;
}

// Proportional set size, what the process adds to the machine's memory, in MB.
double pssMegabytes(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/smaps_rollup").loadFileAsString();
    const auto line = text.fromFirstOccurrenceOf("\nPss:", false, false).trimStart();
    return line.getDoubleValue() / 1024.0;
}

// The view process and everything below it.
std::vector<int> viewFamily(int viewPid)
{
    std::vector<int> family{viewPid};
    for (size_t i = 0; i < family.size(); ++i)
        for (const auto child : editortest::childProcesses(family[i]))
            family.push_back(child);
    return family;
}

// Runs the host's loop for a while and gives the share of one core each process used.
std::vector<double> idleShares(const std::vector<int>& pids, int milliseconds)
{
    std::vector<double> before;
    for (const auto pid : pids)
        before.push_back(cpuNanoseconds(pid));
    const double start = juce::Time::getMillisecondCounterHiRes();
    // As an idle host runs it: asleep until something is due.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    const double elapsedNs = (juce::Time::getMillisecondCounterHiRes() - start) * 1e6;
    std::vector<double> shares;
    for (size_t i = 0; i < pids.size(); ++i)
        shares.push_back(100.0 * (cpuNanoseconds(pids[i]) - before[i]) / elapsedNs);
    return shares;
}

// The editor playing one chord output, settled after its first ready tick.
class DisplayMeasureEditor : public editortest::EditorOnRecordingPorts
{
protected:
    void openPlaying()
    {
        storeSettings(savedOutputs);
        openReady();
        pumpFor(500);
    }
};

TEST_F(DisplayMeasureEditor, DISABLED_RealClicksOnAChordButtonToTheNoteOn)
{
    openPlaying();
    const auto rect =
        evaluate(view(), "(() => { const r = document.getElementById('chord')"
                         ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            .value;
    const auto origin = editor->getScreenPosition();
    const int x = origin.x + static_cast<int>(rect[0]);
    const int y = origin.y + static_cast<int>(rect[1]);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    std::vector<double> latencies;
    for (int click = 0; click < events; ++click)
    {
        ports->clearEvents();
        // About eight clicks a second, as a musician picking chords; each lands at another phase
        // of the editor's timer.
        editortest::runHostLoopFor(100 + (click * 7) % 33);

        const double clicked = juce::Time::getMillisecondCounterHiRes();
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        const double latency = noteOnAfter(60 + click % 2, clicked);
        ASSERT_GE(latency, 0) << "click " << click << " never sounded";
        latencies.push_back(latency);
    }
    XCloseDisplay(display);
    report("real click (XTest) on a chord button to the note-on", latencies);
}

TEST_F(DisplayMeasureEditor, DISABLED_PageEventsToTheProcessor)
{
    openPlaying();
    std::vector<double> latencies;
    for (int i = 0; i < events; ++i)
    {
        ports->clearEvents();
        editortest::runHostLoopFor(20 + (i * 7) % 33);
        const int note = 62 + i % 2;
        // From the plug-in's request, so the trip into the page is counted too.
        const double sent = juce::Time::getMillisecondCounterHiRes();
        view().evaluate(editortest::chordChangedScript("e" + juce::String(i), note));
        const double latency = noteOnAfter(note, sent);
        ASSERT_GE(latency, 0) << "event " << i;
        latencies.push_back(latency);
    }
    report("page event (chordChanged) to the note-on", latencies);
}

// Where the time goes from the host showing its window to the page on screen: the steps of the
// view's opening from the log (on the machine's monotonic clock, as the host's), and the moment
// the page's colour is at the editor's middle.
TEST_F(DisplayMeasureEditor, DISABLED_OpeningStepsFromTheHostShowingItsWindow)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const char* steps[] = {"view started",   "started",     "GTK ready",
                           "web view made",  "window made", "shown in the editor",
                           "page committed", "page loaded", "page on screen"};
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < 9; ++round)
    {
        const int logAt = editortest::bridgeLog().length();
        editor = std::make_unique<HarmoviaEditor>(*processor);
        const double shown = juce::Time::getMillisecondCounterHiRes();
        host = std::make_unique<HostWindow>(*editor);
        double onScreen = -1;
        while (onScreen < 0 && juce::Time::getMillisecondCounterHiRes() - shown < 20000)
        {
            editortest::pumpOnce();
            const helmdeck::x11::ErrorTrap trap(display);
            if (XImage* image = XGetImage(display, host->nativeWindow(), 720, 450, 1, 1, AllPlanes, ZPixmap))
            {
                if ((XGetPixel(image, 0, 0) & 0xffffff) == 0x2a7ae2)
                    onScreen = juce::Time::getMillisecondCounterHiRes() - shown;
                XDestroyImage(image);
            }
        }
        ASSERT_GT(onScreen, 0) << "the page never showed";
        times["page on screen"].push_back(onScreen);
        const auto log = editortest::bridgeLog().substring(logAt).toStdString();
        std::smatch match;
        if (std::regex_search(log, match,
                              std::regex("The editor's view started \\(process [0-9]+\\) at ([0-9.]+) ms")))
            times["view started"].push_back(std::stod(match[1]) - shown);
        for (auto it = log.cbegin();
             std::regex_search(it, log.cend(), match, std::regex("View opening: ([^\n]+) at ([0-9.]+) ms"));
             it = match.suffix().first)
            times[match[1]].push_back(std::stod(match[2]) - shown);
        host.reset();
        editor.reset();
        pumpFor(300);
    }
    XCloseDisplay(display);
    std::cout << "opening, ms after the host showed its window (median, min-max of 9):";
    for (const auto* step : steps)
    {
        const auto& values = times[step];
        if (values.empty())
            continue;
        std::cout << "\n  " << step << " " << percentile(values, 0.5) << " ("
                  << *std::min_element(values.begin(), values.end()) << "-"
                  << *std::max_element(values.begin(), values.end()) << ")";
    }
    std::cout << std::endl;
}

// How long a killed web process takes to come back: from the kill to the new page being ready
// and set up again (its once-only set-up has run).
TEST_F(DisplayMeasureEditor, DISABLED_AKilledWebProcessComingBack)
{
    openPlaying();
    std::vector<double> ready, setUp;
    for (int round = 0; round < 5; ++round)
    {
        const int restarts = view().restartCount();
        const auto web = editortest::childProcesses(view().processId(), "WebKitWebProces");
        ASSERT_EQ(web.size(), 1u);
        const double killed = juce::Time::getMillisecondCounterHiRes();
        ::kill(web[0], SIGKILL);
        ASSERT_TRUE(pumpUntil([&] { return view().restartCount() > restarts && editor->pageReady; }, 20000));
        ready.push_back(juce::Time::getMillisecondCounterHiRes() - killed);
        ASSERT_TRUE(waitForPage(view(), "window.__sketchpadSelectionWatcherInstalled === true", 10000));
        setUp.push_back(juce::Time::getMillisecondCounterHiRes() - killed);
        pumpFor(1000);
    }
    report("a killed web process to the new page ready", ready);
    report("a killed web process to the new page set up", setUp);
}

// The editor with nothing on it that a JUCE plug-in has when it draws nothing.
class EmptyEditor : public juce::AudioProcessorEditor
{
public:
    explicit EmptyEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(1440, 900); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

TEST_F(DisplayMeasureEditor, DISABLED_IdleCpuAndMemoryAgainstAnEmptyEditor)
{
    const int self = static_cast<int>(::getpid());
    const int seconds = 10;
    double emptyHost = 0;
    {
        EmptyEditor empty(*processor);
        HostWindow window(empty);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5000);
        emptyHost = idleShares({self}, seconds * 1000)[0];
    }
    pumpFor(200);
    const double rssBefore = pssMegabytes(self);

    openPlaying();
    // What a page does once after loading (collecting garbage, say) is not what it costs idle.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5000);
    const auto family = viewFamily(view().processId());
    std::vector<int> pids{self};
    pids.insert(pids.end(), family.begin(), family.end());
    const auto shares = idleShares(pids, seconds * 1000);

    double total = 0;
    std::cout << "idle over " << seconds << " s, % of one core: empty JUCE editor, host " << emptyHost
              << "; this editor, host " << shares[0];
    total += shares[0];
    for (size_t i = 1; i < pids.size(); ++i)
    {
        const auto name = juce::File("/proc/" + juce::String(pids[i]) + "/comm").loadFileAsString().trim();
        std::cout << ", " << name << " " << shares[i];
        total += shares[i];
    }
    std::cout << "; together " << total << ", above the empty editor " << (total - emptyHost) << std::endl;

    std::cout << "memory of an open editor, PSS in MB: host grew by " << (pssMegabytes(self) - rssBefore);
    double memory = pssMegabytes(self) - rssBefore;
    for (const auto pid : family)
    {
        const auto name = juce::File("/proc/" + juce::String(pid) + "/comm").loadFileAsString().trim();
        std::cout << ", " << name << " " << pssMegabytes(pid);
        memory += pssMegabytes(pid);
    }
    std::cout << "; together " << memory << std::endl;
}
} // namespace
