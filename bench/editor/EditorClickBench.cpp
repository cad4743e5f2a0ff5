// The editor beside a native JUCE editor, in one host process on one display (a measuring tool:
// it reports what it saw and asserts nothing):
//   tests/editor/run-under-xvfb --openbox build/bench/editor/helmdeck_editor_bench [options]
// It prints the click from XTest to the processor and to the note-on leaving a block, for the
// editor and for a JUCE editor of TextButtons whose clicks the same block turns into notes (with
// the page's own moments in between), the idle CPU of an open editor above an empty one, and the
// memory of 1, 2 and 4 open editors. Options: --clicks N (200), --rounds R (4), --idle S (20),
// --only clicks|idle|memory|opening|posts, --opening N (15: open -> ready in fresh processes).
// Figures for the product come from a RelWithDebInfo or Release folder, on a machine at rest: each
// click crosses three processes, and a loaded machine delays every one of their wake-ups.
// HELMDECK_BENCH_VERBOSE=1 says what each missed click lacked; HELMDECK_BENCH_PAGE_REPORT=<script>
// prints the script's value in the page after the clicks (for a page instrumented by hand).
#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"
#include "midi/DawDestination.h"
#include "support/RecordingMidiPorts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace juce
{
// JUCE's own step of a host's run loop (MessageManager::runDispatchLoop takes these): asleep in
// poll until an fd or a message is due. runDispatchLoopUntil instead sleeps 1 ms between looks,
// which no host does and which would add its own delay to every hop through the host's loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using editortest::HostWindow;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Milliseconds of the machine's wall clock, as the page's performance.timeOrigin + now() reads.
double wallMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Runs the host's loop as a host runs it, until `done` holds or the time is up (false then).
bool runHostLoop(double milliseconds, const std::function<bool()>& done = {})
{
    // Wakes the loop at least this often, so that the time is kept when nothing else comes.
    struct Alarm final : juce::Timer
    {
        void timerCallback() override {}
    } alarm;
    alarm.startTimer(std::max(1, static_cast<int>(milliseconds)));
    const double end = nowMs() + milliseconds;
    while (!(done && done()))
    {
        if (nowMs() >= end)
            return false;
        juce::dispatchNextMessageOnSystemQueue(false);
    }
    return true;
}

std::string loadText()
{
    return juce::File("/proc/loadavg")
        .loadFileAsString()
        .upToFirstOccurrenceOf(" ", false, false)
        .toStdString();
}

// ---- the blocks: one thread that runs whichever target is on, every block's length --------

class BlockTarget
{
public:
    virtual ~BlockTarget() = default;
    // Runs one block; returns true when a note-on of the probe's channel left it.
    virtual bool block() = 0;
};

class BlockThread
{
public:
    BlockThread(double sampleRate, int blockSize) : periodNs(static_cast<long>(1e9 * blockSize / sampleRate))
    {
        worker = std::thread([this] { run(); });
    }
    ~BlockThread()
    {
        running = false;
        worker.join();
    }

    // Switches the target; once this returns the old one runs no more blocks.
    void setTarget(BlockTarget* target)
    {
        current.store(target);
        const auto seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // When the last note-on left its block, on nowMs()'s clock.
    double lastNoteOn() const { return noteOnAt.load(); }

private:
    void run()
    {
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        while (running)
        {
            next.tv_nsec += periodNs;
            while (next.tv_nsec >= 1'000'000'000L)
            {
                next.tv_nsec -= 1'000'000'000L;
                ++next.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            if (auto* target = current.load(); target != nullptr && target->block())
            {
                noteOnAt.store(nowMs());
                // Wakes the host's loop, which waits for the note (its time is taken already).
                juce::MessageManager::callAsync([] {});
            }
            blocks.fetch_add(1);
        }
    }

    const long periodNs;
    std::atomic<BlockTarget*> current{nullptr};
    std::atomic<long> blocks{0};
    std::atomic<double> noteOnAt{-1.0};
    std::atomic<bool> running{true};
    std::thread worker;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// The probe's notes: channel 3, away from the scale announcement on channels 1 and 2.
constexpr int probeChannel = 3;

bool hasProbeNoteOn(const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn() && message.getChannel() == probeChannel)
            return true;
    }
    return false;
}

// The processor's moment: when the message thread handed it the click's command.
std::atomic<double> processorAt{-1.0};

// ---- the native editor: TextButtons whose clicks set an atomic the block turns into a note ---

class NativeProbe final : public BlockTarget
{
public:
    bool block() override
    {
        midi.clear();
        const int note = pending.exchange(-1);
        if (note >= 0)
            midi.addEvent(juce::MidiMessage::noteOn(probeChannel, note, static_cast<juce::uint8>(100)), 0);
        return hasProbeNoteOn(midi);
    }
    std::atomic<int> pending{-1};

private:
    juce::MidiBuffer midi{};
};

class NativeEditor final : public juce::Component
{
public:
    explicit NativeEditor(NativeProbe& p) : probe(p)
    {
        static const char* names[] = {"C", "Dm", "Em", "F", "G", "Am", "Bdim", "C7"};
        for (int i = 0; i < 8; ++i)
        {
            auto& button = buttons.emplace_back(std::make_unique<juce::TextButton>(names[i]));
            button->onClick = [this, i]
            {
                processorAt.store(nowMs());
                probe.pending.store(60 + i);
            };
            addAndMakeVisible(*button);
        }
        setSize(HarmoviaEditor::editorWidth, HarmoviaEditor::editorHeight);
    }
    void resized() override
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds(40 + static_cast<int>(i) * 110, 400, 100, 48);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkslategrey); }
    juce::Point<int> centreOf(int i) const
    {
        return buttons[static_cast<size_t>(i)]->getBounds().getCentre();
    }

private:
    NativeProbe& probe;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
};

// ---- the editor, on a processor whose chord output plays into the host's MIDI ------------

class HelmdeckProbe final : public BlockTarget
{
public:
    HelmdeckProbe()
    {
        ports->addDevice("p1", "First");
        processor = std::make_unique<HarmoviaProcessor>(ports);
        processor->setOutputSettings(
            juce::String(R"([{"type":"current_chord_original_voicing","outputPortId":")") +
            helmdeck::dawDestinationId + R"(","channel":)" + juce::String(probeChannel - 1) + "}]");
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        midi.ensureSize(4096);
    }
    ~HelmdeckProbe() override { processor->releaseResources(); }

    bool block() override
    {
        audio.clear();
        midi.clear();
        processor->processBlock(audio, midi);
        return hasProbeNoteOn(midi);
    }

    std::shared_ptr<RecordingMidiPorts> ports = std::make_shared<RecordingMidiPorts>();
    std::unique_ptr<HarmoviaProcessor> processor;

private:
    juce::AudioBuffer<float> audio{2, blockSize};
    juce::MidiBuffer midi;
};

// The editor's chord slot, timed: the moment the page's message reaches the processor's door.
WebViewHandle::MessageCallback originalChordSlot = nullptr;
void timedChordSlot(const char* data, void* userData)
{
    processorAt.store(nowMs());
    if (std::getenv("HELMDECK_BENCH_VERBOSE") != nullptr)
        std::fprintf(stderr, "chordChanged %s\n", data);
    originalChordSlot(data, userData);
}

struct OpenEditor
{
    std::unique_ptr<HarmoviaEditor> editor;
    std::unique_ptr<HostWindow> window;
    double openedAt = 0, readyAt = -1;

    ViewProcessClient& view() { return *editor->webView->view; }
};

bool openEditor(OpenEditor& open, HarmoviaProcessor& processor)
{
    open.openedAt = nowMs();
    open.editor = std::make_unique<HarmoviaEditor>(processor);
    if (open.editor->webView == nullptr)
        return false;
    open.window = std::make_unique<HostWindow>(*open.editor);
    if (!runHostLoop(30000, [&] { return open.editor->pageReady; }))
        return false;
    open.readyAt = nowMs();
    return editortest::waitForPage(open.view(), "window.__sketchpadSelectionWatcherInstalled === true",
                                   20000);
}

// ---- clicks -------------------------------------------------------------------------------

struct ClickFigures
{
    std::vector<double> toProcessor, toNoteOn;
    // The page's moments after the click: mousedown, click, the post of chordChanged, the end of
    // the click's handlers.
    std::map<std::string, std::vector<double>> page;
    int missed = 0;
};

// One XTest client for every click of the run, as a user's one X connection.
class Clicker
{
public:
    Clicker() : display(XOpenDisplay(nullptr)) {}
    ~Clicker()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool ok() const { return display != nullptr; }
    void moveTo(juce::Point<int> p)
    {
        XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
        XFlush(display);
    }
    void click()
    {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

private:
    Display* display;
};

// Clicks the targets in turn, waiting for each note-on; `onScreen(i)` is where target i is.
void clickRound(Clicker& clicker, BlockThread& blocks, int clicks, int firstIndex,
                const std::function<juce::Point<int>(int)>& onScreen, ClickFigures& figures,
                std::vector<double>* clickTimes, std::vector<double>* clickMoments)
{
    for (int i = 0; i < clicks; ++i)
    {
        const int index = firstIndex + i;
        // About eight clicks a second, as a musician picking chords, each at another phase of the
        // editor's timer and of the blocks; the pointer arrives a while before the button goes down.
        clicker.moveTo(onScreen(index % 2));
        runHostLoop(100 + (index * 7) % 33);
        processorAt.store(-1);
        const double clicked = nowMs();
        if (clickTimes != nullptr)
            clickTimes->push_back(wallMs());
        if (clickMoments != nullptr)
            clickMoments->push_back(clicked);
        clicker.click();
        const bool arrived =
            runHostLoop(2000, [&] { return blocks.lastNoteOn() > clicked && processorAt.load() > clicked; });
        const double noteOn = arrived ? blocks.lastNoteOn() : -1;
        if (noteOn < 0)
        {
            if (std::getenv("HELMDECK_BENCH_VERBOSE") != nullptr)
                std::fprintf(stderr, "click %d at target %d: processor %s, note-on %s\n", index, index % 2,
                             processorAt.load() > clicked ? "reached" : "not reached",
                             blocks.lastNoteOn() > clicked ? "seen" : "not seen");
            ++figures.missed;
            continue;
        }
        figures.toProcessor.push_back(processorAt.load() - clicked);
        figures.toNoteOn.push_back(noteOn - clicked);
    }
}

// Marks the page's moments of each click, on its wall clock.
const char* pageProbeScript = R"((() => {
  if (window.__clickProbe) return true;
  const p = window.__clickProbe = { mousedown: [], click: [], post: [], handled: [] };
  const t = () => performance.timeOrigin + performance.now();
  window.addEventListener('mousedown', () => p.mousedown.push(t()), true);
  window.addEventListener('click', () => p.click.push(t()), true);
  window.addEventListener('click', () => p.handled.push(t()), false);
  const handler = window.webkit.messageHandlers.chordChanged;
  const post = handler.postMessage;
  handler.postMessage = function (d) { p.post.push(t()); return post.call(this, d); };
  return true;
})())";

void readPageMoments(OpenEditor& open, const std::vector<double>& clickTimes, ClickFigures& figures)
{
    const auto result = editortest::evaluateWithHostLoopOnly(open.view(), "window.__clickProbe");
    for (const char* name : {"mousedown", "click", "post", "handled"})
    {
        const auto* times = result.value[name].getArray();
        if (times == nullptr)
            continue;
        // Each moment belongs to the last click before it.
        for (const auto& moment : *times)
        {
            const double at = static_cast<double>(moment);
            const auto after = std::upper_bound(clickTimes.begin(), clickTimes.end(), at);
            if (after != clickTimes.begin())
                figures.page[std::string("page ") + name].push_back(at - *(after - 1));
        }
    }
}

// The view's moments of each click, from its probe lines in the log (on the host's clock).
void readViewMoments(const juce::String& log, const std::vector<double>& clickMoments, ClickFigures& figures)
{
    for (const auto& line : juce::StringArray::fromLines(log))
    {
        const auto probe = line.fromFirstOccurrenceOf("View probe: ", false, false);
        if (probe.isEmpty())
            continue;
        const auto what = "view " + probe.upToLastOccurrenceOf(" at ", false, false).toStdString();
        const double at = probe.fromLastOccurrenceOf(" at ", false, false).getDoubleValue();
        const auto after = std::upper_bound(clickMoments.begin(), clickMoments.end(), at);
        if (after != clickMoments.begin())
            figures.page[what].push_back(at - *(after - 1));
    }
}

void printFigure(const char* what, const std::vector<double>& helmdeck, const std::vector<double>& native)
{
    const double hm = percentile(helmdeck, 0.5), hp = percentile(helmdeck, 0.95);
    std::printf("%-34s helmdeck %6.2f / %6.2f ms", what, hm, hp);
    if (!native.empty())
    {
        const double nm = percentile(native, 0.5), np = percentile(native, 0.95);
        std::printf("   native %6.2f / %6.2f ms   ratio %.2fx / %.2fx", nm, np, hm / nm, hp / np);
    }
    std::printf("   (n=%zu)\n", helmdeck.size());
}

int measureClicks(int clicks, int rounds)
{
    Clicker clicker;
    if (!clicker.ok())
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    BlockThread blocks(sampleRate, blockSize);
    HelmdeckProbe helmdeck;
    NativeProbe native;

    OpenEditor open;
    if (!openEditor(open, *helmdeck.processor))
    {
        std::fprintf(stderr, "the editor's page did not become ready:\n%s\n",
                     editortest::bridgeLog().getLastCharacters(3000).toRawUTF8());
        return 1;
    }
    auto& slot = open.editor->webView->slot(PageMessage::chordChanged);
    originalChordSlot = slot.callback;
    slot.callback = timedChordSlot;
    runHostLoop(1000);
    const auto rect =
        editortest::evaluateWithHostLoopOnly(
            open.view(), "['C', 'Dm'].map(n => document.querySelector(`#palette .chord[data-chord='${n}']`))"
                         ".filter(b => b).map(b => { const r = b.getBoundingClientRect(); "
                         "return [r.x + r.width / 2, r.y + r.height / 2]; })")
            .value;
    if (rect.size() < 2)
    {
        std::fprintf(stderr,
                     "the page shows no C and Dm chord buttons (two chords with no note in common)\n");
        return 1;
    }
    editortest::evaluateWithHostLoopOnly(open.view(), pageProbeScript);
    const auto helmdeckOrigin = open.editor->getScreenPosition();
    const auto helmdeckButton = [&](int i)
    {
        return helmdeckOrigin + juce::Point<int>(static_cast<int>(static_cast<double>(rect[i][0])),
                                                 static_cast<int>(static_cast<double>(rect[i][1])));
    };

    NativeEditor nativeEditor(native);
    std::unique_ptr<HostWindow> nativeWindow;

    ClickFigures helmdeckFigures, nativeFigures;
    std::vector<double> clickTimes, clickMoments;
    const int logAt = editortest::bridgeLog().length();
    std::vector<std::string> loads{loadText()};
    const int perRound = std::max(1, clicks / rounds);
    for (int round = 0; round < rounds; ++round)
    {
        // The targets take turns, each alone on the screen and in the blocks.
        open.window->setVisible(true);
        open.window->toFront(false);
        blocks.setTarget(&helmdeck);
        runHostLoop(500);
        clickRound(clicker, blocks, perRound, round * perRound, helmdeckButton, helmdeckFigures, &clickTimes,
                   &clickMoments);
        open.window->setVisible(false);

        if (nativeWindow == nullptr)
            nativeWindow = std::make_unique<HostWindow>(nativeEditor);
        nativeWindow->setVisible(true);
        nativeWindow->toFront(false);
        blocks.setTarget(&native);
        runHostLoop(500);
        const auto nativeOrigin = nativeEditor.getScreenPosition();
        clickRound(
            clicker, blocks, perRound, round * perRound,
            [&](int i) { return nativeOrigin + nativeEditor.centreOf(i); }, nativeFigures, nullptr, nullptr);
        nativeWindow->setVisible(false);
        loads.push_back(loadText());
    }
    blocks.setTarget(nullptr);
    readPageMoments(open, clickTimes, helmdeckFigures);
    readViewMoments(editortest::bridgeLog().substring(logAt), clickMoments, helmdeckFigures);
    // The page's clock is coarse in WebKit (whole milliseconds here): its moments read early by
    // up to a step, so a hop from a page moment to a view moment reads long by as much.
    const double pageClockStep =
        static_cast<double>(editortest::evaluateWithHostLoopOnly(
                                open.view(), "(() => { const a = performance.now(); let n = a; "
                                             "while (n === a) n = performance.now(); "
                                             "const b = n; while (n === b) n = performance.now(); "
                                             "return n - b; })()")
                                .value);
    // A script of one's own that reports on the page after the clicks (JSON of its value).
    if (const char* report = std::getenv("HELMDECK_BENCH_PAGE_REPORT"))
        std::printf(
            "page report: %s\n",
            juce::JSON::toString(editortest::evaluateWithHostLoopOnly(open.view(), report).value, true)
                .toRawUTF8());

    std::printf("clicks: %d per target in %d rounds, %d-sample blocks at %.0f Hz; load %s", perRound * rounds,
                rounds, blockSize, sampleRate, loads.front().c_str());
    for (size_t i = 1; i < loads.size(); ++i)
        std::printf(" -> %s", loads[i].c_str());
    std::printf("; missed: helmdeck %d, native %d\n", helmdeckFigures.missed, nativeFigures.missed);
    std::printf("figures are median / p95 after the XTest click\n");
    std::printf("page moments are on the page's clock, which steps by %.3f ms (and its origin by whole ms): "
                "they read early by up to about that; view moments are to the microsecond\n",
                pageClockStep);
    printFigure("click -> processor", helmdeckFigures.toProcessor, nativeFigures.toProcessor);
    printFigure("click -> note-on leaving a block", helmdeckFigures.toNoteOn, nativeFigures.toNoteOn);
    // The moments in between, in the order they come.
    std::vector<std::pair<double, std::string>> moments;
    for (const auto& [name, values] : helmdeckFigures.page)
        moments.emplace_back(percentile(values, 0.5), name);
    std::sort(moments.begin(), moments.end());
    for (const auto& [median, name] : moments)
        printFigure(("click -> " + name).c_str(), helmdeckFigures.page[name], {});

    open.window.reset();
    open.editor.reset();
    nativeWindow.reset();
    runHostLoop(100);
    return 0;
}

// The page posting a chord itself, at rest and with the page busy for a while after the post (as
// its click handler is while it draws): the relay's trip from the post to the processor.
int measurePosts(int posts)
{
    HelmdeckProbe helmdeck;
    OpenEditor open;
    if (!openEditor(open, *helmdeck.processor))
        return 1;
    auto& slot = open.editor->webView->slot(PageMessage::chordChanged);
    originalChordSlot = slot.callback;
    slot.callback = timedChordSlot;
    runHostLoop(1000);
    for (const int busyMs : {0, 15})
    {
        std::vector<double> toProcessor, sendToPost;
        for (int i = 0; i < posts; ++i)
        {
            runHostLoop(60 + (i * 7) % 33);
            processorAt.store(-1);
            const double sent = nowMs();
            const double sentWall = wallMs();
            const juce::String script = "(() => { const t = performance.timeOrigin + performance.now(); "
                                        "window.webkit.messageHandlers.chordChanged.postMessage(JSON."
                                        "stringify({root: 0, pitchClasses: [0, 4, 7], "
                                        "name: 'C" +
                                        juce::String(i % 2) + "', original_voicing: [" +
                                        juce::String(48 + i % 2) + "]})); const end = t + " +
                                        juce::String(busyMs) +
                                        "; while (performance.timeOrigin + performance.now() < end) {} "
                                        "window.__postedAt = t; })()";
            open.view().evaluate(script);
            if (!runHostLoop(2000, [&] { return processorAt.load() > sent; }))
                continue;
            toProcessor.push_back(processorAt.load() - sent);
            const auto posted = editortest::evaluateWithHostLoopOnly(open.view(), "window.__postedAt").value;
            sendToPost.push_back(static_cast<double>(posted) - sentWall);
        }
        std::printf("page post with the page busy %d ms after it: plug-in's evaluate -> page %.2f / %.2f ms, "
                    "plug-in's evaluate -> processor %.2f / %.2f ms (n=%zu)\n",
                    busyMs, percentile(sendToPost, 0.5), percentile(sendToPost, 0.95),
                    percentile(toProcessor, 0.5), percentile(toProcessor, 0.95), toProcessor.size());
    }
    open.window.reset();
    open.editor.reset();
    return 0;
}

// ---- idle and memory ----------------------------------------------------------------------

// Nanoseconds on a CPU of a process so far, its ended threads included (WebKit's pools end idle
// threads, which a sum over the live ones would subtract): the host's own to the microsecond,
// another's in clock ticks.
double cpuNanoseconds(int pid)
{
    if (pid == static_cast<int>(::getpid()))
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) *
               1e3;
    }
    // The fields after the name, which may hold spaces: utime and stime are the 12th and 13th.
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
    if (fields.size() < 14)
        return 0;
    const double ticks = fields[12].getDoubleValue() + fields[13].getDoubleValue();
    return ticks * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double pssMegabytes(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/smaps_rollup").loadFileAsString();
    return text.fromFirstOccurrenceOf("\nPss:", false, false).trimStart().getDoubleValue() / 1024.0;
}

std::string processName(int pid)
{
    return juce::File("/proc/" + juce::String(pid) + "/comm").loadFileAsString().trim().toStdString();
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

// The share of one core, in %, each process used while the host's loop ran idle.
std::vector<double> idleShares(const std::vector<int>& pids, int milliseconds)
{
    std::vector<double> before;
    for (const auto pid : pids)
        before.push_back(cpuNanoseconds(pid));
    const double start = nowMs();
    // As an idle host runs it: asleep until something is due.
    runHostLoop(milliseconds);
    const double elapsedNs = (nowMs() - start) * 1e6;
    std::vector<double> shares;
    for (size_t i = 0; i < pids.size(); ++i)
        shares.push_back(100.0 * (cpuNanoseconds(pids[i]) - before[i]) / elapsedNs);
    return shares;
}

class EmptyEditor final : public juce::Component
{
public:
    EmptyEditor() { setSize(HarmoviaEditor::editorWidth, HarmoviaEditor::editorHeight); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

int measureIdle(int seconds)
{
    const int self = static_cast<int>(::getpid());
    double empty = 0, native = 0;
    // The processor is there throughout: what it costs by itself is not the editor's.
    HelmdeckProbe helmdeck;
    {
        EmptyEditor editor;
        HostWindow window(editor);
        runHostLoop(3000);
        empty = idleShares({self}, seconds * 1000)[0];
    }
    {
        NativeProbe probe;
        NativeEditor editor(probe);
        HostWindow window(editor);
        runHostLoop(3000);
        native = idleShares({self}, seconds * 1000)[0];
    }
    OpenEditor open;
    if (!openEditor(open, *helmdeck.processor))
        return 1;
    // What a page does once after loading (collecting garbage, say) is not what it costs idle.
    runHostLoop(5000);
    std::vector<int> pids{self};
    const auto family = viewFamily(open.view().processId());
    pids.insert(pids.end(), family.begin(), family.end());
    const auto shares = idleShares(pids, seconds * 1000);
    double total = 0;
    std::printf("idle over %d s, %% of one core (load %s): empty JUCE editor %.3f, native editor %.3f; "
                "this editor: host %.3f",
                seconds, loadText().c_str(), empty, native, shares[0]);
    total += shares[0];
    for (size_t i = 1; i < pids.size(); ++i)
    {
        std::printf(", %s %.3f", processName(pids[i]).c_str(), shares[i]);
        total += shares[i];
    }
    std::printf("; together %.3f, above the empty editor %+.3f (native %+.3f)\n", total, total - empty,
                native - empty);
    open.window.reset();
    open.editor.reset();
    return 0;
}

int measureMemory()
{
    const int self = static_cast<int>(::getpid());
    for (const int count : {1, 2, 4})
    {
        runHostLoop(500);
        const double hostBefore = pssMegabytes(self);
        std::vector<std::unique_ptr<HelmdeckProbe>> probes;
        std::vector<OpenEditor> editors(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            probes.push_back(std::make_unique<HelmdeckProbe>());
            if (!openEditor(editors[static_cast<size_t>(i)], *probes.back()->processor))
                return 1;
        }
        runHostLoop(3000);
        std::map<std::string, double> byName;
        std::map<std::string, int> processes;
        double total = pssMegabytes(self) - hostBefore;
        byName["host (grown)"] = total;
        std::vector<int> seen;
        for (auto& open : editors)
            for (const auto pid : viewFamily(open.view().processId()))
                if (std::find(seen.begin(), seen.end(), pid) == seen.end())
                {
                    seen.push_back(pid);
                    const double pss = pssMegabytes(pid);
                    byName[processName(pid)] += pss;
                    ++processes[processName(pid)];
                    total += pss;
                }
        std::printf("memory of %d open editor%s, PSS in MB:", count, count == 1 ? "" : "s");
        for (const auto& [name, mb] : byName)
            std::printf(" %s %.1f%s", name.c_str(), mb,
                        processes.count(name) ? (" (" + std::to_string(processes[name]) + ")").c_str() : "");
        std::printf("; together %.1f", total);
        // What the page itself holds: its elements, and the text of its document.
        const auto page =
            editortest::evaluateWithHostLoopOnly(
                editors.front().view(),
                "[document.getElementsByTagName('*').length, document.documentElement.outerHTML.length]")
                .value;
        if (page.size() == 2)
            std::printf("; the page: %d elements, %d characters of markup", static_cast<int>(page[0]),
                        static_cast<int>(page[1]));
        std::printf("\n");
        for (auto& open : editors)
        {
            open.window.reset();
            open.editor.reset();
        }
        runHostLoop(1500);
    }
    return 0;
}

// Open -> ready of the first and second editor of a fresh process, from `runs` processes.
int measureOpening(const char* self, int runs)
{
    std::vector<double> first, second;
    std::map<std::string, std::vector<double>> steps;
    for (int run = 0; run < runs; ++run)
    {
        const auto output = editortest::runCommand(std::string(self) + " --opening-child");
        double a = 0, b = 0;
        if (std::sscanf(output.c_str(), "opening %lf %lf", &a, &b) == 2)
        {
            first.push_back(a);
            second.push_back(b);
        }
        for (const auto& line : juce::StringArray::fromLines(juce::String(output)))
            if (line.startsWith("step "))
                steps[line.fromFirstOccurrenceOf("step ", false, false)
                          .upToLastOccurrenceOf(" ", false, false)
                          .toStdString()]
                    .push_back(line.fromLastOccurrenceOf(" ", false, false).getDoubleValue());
    }
    std::printf("open -> page ready over %zu fresh processes (load %s), median / p95 / max ms: first %.0f / "
                "%.0f / %.0f, second %.0f / %.0f / %.0f\n",
                first.size(), loadText().c_str(), percentile(first, 0.5), percentile(first, 0.95),
                percentile(first, 1.0), percentile(second, 0.5), percentile(second, 0.95),
                percentile(second, 1.0));
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, values] : steps)
        order.emplace_back(percentile(values, 0.5), name);
    std::sort(order.begin(), order.end());
    std::printf("  the first opening's steps, median ms after the editor was made:");
    for (const auto& [median, name] : order)
        std::printf(" %s %.0f;", name.c_str(), median);
    std::printf("\n");
    return first.empty() ? 1 : 0;
}

int openingChild()
{
    HelmdeckProbe a, b;
    OpenEditor first, second;
    if (!openEditor(first, *a.processor) || !openEditor(second, *b.processor))
        return 1;
    std::printf("opening %.1f %.1f\n", first.readyAt - first.openedAt, second.readyAt - second.openedAt);
    std::printf("step editor ready %.1f\n", first.readyAt - first.openedAt);
    // The view's steps of the first opening, after the editor was made.
    const auto log = editortest::bridgeLog();
    juce::StringArray seen;
    for (const auto& line : juce::StringArray::fromLines(log))
        if (const auto step = line.fromFirstOccurrenceOf("View opening: ", false, false);
            step.isNotEmpty() && seen.addIfNotAlreadyThere(step.upToLastOccurrenceOf(" at ", false, false)))
            std::printf("step %s %.1f\n", step.upToLastOccurrenceOf(" at ", false, false).toRawUTF8(),
                        step.fromLastOccurrenceOf(" at ", false, false).getDoubleValue() - first.openedAt);
    second.window.reset();
    second.editor.reset();
    first.window.reset();
    first.editor.reset();
    return 0;
}

int carryOnAfterXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int clicks = 200, rounds = 4, idleSeconds = 20, openings = 15;
    std::string only;
    bool child = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--clicks")
            clicks = std::max(2, std::atoi(next().c_str()));
        else if (arg == "--rounds")
            rounds = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--idle")
            idleSeconds = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--opening")
            openings = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--only")
            only = next();
        else if (arg == "--opening-child")
            child = true;
        else
        {
            std::fprintf(stderr,
                         "usage: %s [--clicks N] [--rounds R] [--idle S] [--opening N] "
                         "[--only clicks|idle|memory|opening]\n",
                         argv[0]);
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "%s needs an X display (run it under tests/editor/run-under-xvfb)\n", argv[0]);
        return 77;
    }

    const editortest::PrivateHome home;
    setenv("HELMDECK_TEST_HOME", std::getenv("HOME"), 1);
    setenv("HV_LOCAL_UI", "1", 1);
    setenv("HELMDECK_VIEW_PROBE", "1", 1);
    XSetErrorHandler(carryOnAfterXError);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (child)
            return openingChild();
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        if (only.empty() || only == "clicks")
            status |= measureClicks(clicks, rounds);
        if (only == "posts")
            status |= measurePosts(100);
        if (only.empty() || only == "idle")
            status |= measureIdle(idleSeconds);
        if (only.empty() || only == "memory")
            status |= measureMemory();
        if (only.empty() || only == "opening")
            status |= measureOpening(argv[0], openings);
    }
    return status;
}
