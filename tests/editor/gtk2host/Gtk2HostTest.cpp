/*
 * Runs the plug-in's editor in a process where GTK 2 is already initialised, and checks what
 * appears on the screen, what survives when a view process is killed, and what is left once the
 * host has ended. The fixture calls processBlock from a thread of its own while the test's thread
 * pumps the editor and runs script in its page; the two threads share an atomic run flag and a
 * block counter. The last two tests are a pair: a disabled one, run in a fresh process, writes
 * process ids to a file and ends abruptly, and the other reads that file and waits for those
 * processes to go.
 */
#include "../EditorOnRecordingPorts.h"
#include "Gtk2Host.h"

#include "support/FreshProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
using editortest::evaluate;
using editortest::HostWindow;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::savedOutputs;
using editortest::waitForPage;
using Bytes = std::vector<juce::uint8>;

// The name is matched as a plain substring of the mapped paths, so "libgtk-3.so" also finds a file
// with a version suffix such as "libgtk-3.so.0". If the list cannot be opened the answer is false,
// the same as for a library that is not loaded.
bool loadedInThisProcess(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

// The screen position of a window, from xwininfo.
juce::Point<int> screenPosition(unsigned long window)
{
    // Error output is merged into the text, so a failed call simply matches neither pattern and
    // gives (-1, -1).
    const auto text = editortest::runCommand("xwininfo -id " + std::to_string(window) + " 2>&1");
    std::smatch x, y;
    if (!std::regex_search(text, x, std::regex("Absolute upper-left X:\\s+(-?[0-9]+)")) ||
        !std::regex_search(text, y, std::regex("Absolute upper-left Y:\\s+(-?[0-9]+)")))
        return {-1, -1};
    return {std::stoi(x[1]), std::stoi(y[1])};
}

// The editor on a processor whose blocks run on an audio thread of their own, in a host that has
// GTK 2 up and running.
class DisplayGtk2Host : public editortest::EditorOnRecordingPorts
{
protected:
    void SetUp() override
    {
        // A failed assertion returns from SetUp here, before the base fixture is set up. TearDown
        // still runs then.
        ASSERT_TRUE(gtk2host::initialised) << "GTK 2 did not start on this display";
        EditorOnRecordingPorts::SetUp();
        processor->prepareToPlay(48000.0, 64);
    }

    void TearDown() override
    {
        // The audio thread uses the processor, so it is joined before the base fixture's own
        // teardown.
        stopBlocks();
        EditorOnRecordingPorts::TearDown();
    }

    void startBlocks()
    {
        // Set before the thread starts, or its loop could read false and end at once.
        running = true;
        audio = std::thread(
            [this]
            {
                juce::AudioBuffer<float> buffer(2, 64);
                juce::MidiBuffer midi;
                while (running)
                {
                    buffer.clear();
                    midi.clear();
                    processor->processBlock(buffer, midi);
                    ++blocks;
                    // 64 samples at 48 kHz last 1333 microseconds, so the blocks come at about the
                    // pace of a real device.
                    std::this_thread::sleep_for(std::chrono::microseconds(1333));
                }
            });
    }

    void stopBlocks()
    {
        // A thread that was never started, or is joined already, is not joinable, so this also
        // works in tests without audio and when called twice.
        running = false;
        if (audio.joinable())
            audio.join();
    }

    // A chord picked in the page, to the note-on at the port.
    bool chordReachesThePort(int note)
    {
        // Events from an earlier chord are dropped first, so that they cannot satisfy the wait
        // below.
        ports->clearEvents();
        evaluate(view(), editortest::chordChangedScript("c" + juce::String(note), note) + " 1");
        return pumpUntil(
            [&]
            {
                // A note-on on the first MIDI channel with any velocity counts: for note 60 that
                // is 90 3c and a third byte.
                for (const auto& bytes : ports->messagesTo("p1"))
                    if (bytes.size() == 3 && bytes[0] == 0x90 && bytes[1] == note)
                        return true;
                return false;
            },
            5000);
    }

    std::atomic<bool> running{false};
    // Counted up by the audio thread after each block, and read by the test's thread to see that
    // playing goes on.
    std::atomic<int> blocks{0};
    std::thread audio;
};

TEST_F(DisplayGtk2Host, ShowsTheEditor)
{
    // The symbol is a variable, not a function, so dlsym gives its address and the version is read
    // through the pointer.
    const auto* major = static_cast<const unsigned*>(::dlsym(gtk2host::library, "gtk_major_version"));
    ASSERT_NE(major, nullptr);
    EXPECT_EQ(*major, 2u);

    openReady();
    EXPECT_TRUE(waitForPage(view(), "window.appScriptRan === true", 10000));
    // Neither GTK 3 nor WebKit came into the host with the editor.
    EXPECT_FALSE(loadedInThisProcess("libgtk-3.so"));
    EXPECT_FALSE(loadedInThisProcess("libwebkit2gtk"));

    ASSERT_TRUE(pumpUntil([this] { return view().isWindowEmbedded(); }, 5000));
    pumpFor(500);
    const auto at = screenPosition(view().windowId());
    const auto shot =
        editortest::artifactsFolder().getChildFile("gtk2-host-" + editortest::windowManagerName() + ".png");
    // If the capture failed, a picture left by an earlier run would otherwise be loaded and
    // judged.
    shot.deleteFile();
    editortest::runCommand("import -window root '" + shot.getFullPathName().toStdString() + "'");
    const auto image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid()) << shot.getFullPathName();
    // The test page's blue, where a dead view would leave the editor black.
    const auto pixel = image.getPixelAt(at.x + 720, at.y + 450);
    EXPECT_NEAR(pixel.getRed(), 0x2a, 3);
    EXPECT_NEAR(pixel.getGreen(), 0x7a, 3);
    EXPECT_NEAR(pixel.getBlue(), 0xe2, 3);
}

TEST_F(DisplayGtk2Host, AKilledViewOrWebProcessLeavesTheHostPlayingAndTheEditorComesBack)
{
    storeSettings(savedOutputs);
    startBlocks();
    openReady();
    ASSERT_TRUE(chordReachesThePort(60));

    struct Case
    {
        const char* what;
        bool webProcess;
    };
    int note = 61;
    for (const auto& c : {Case{"view process", false}, Case{"web process", true}})
    {
        SCOPED_TRACE(c.what);
        // The count and the process id are taken before the kill, because a restart changes both.
        const int restarts = view().restartCount();
        const pid_t viewPid = view().processId();
        pid_t victim = viewPid;
        if (c.webProcess)
        {
            // Linux keeps only 15 characters of a process's name, hence the missing last "s".
            const auto web = editortest::childProcesses(viewPid, "WebKitWebProces");
            ASSERT_EQ(web.size(), 1u);
            victim = web[0];
        }
        const int blocksBefore = blocks;
        ::kill(victim, SIGKILL);

        ASSERT_TRUE(pumpUntil([&] { return view().restartCount() > restarts && editor->pageReady; }, 20000))
            << editortest::bridgeLog();
        // The once-only set-up again, for the new page.
        ASSERT_TRUE(waitForPage(view(), "window.__sketchpadSelectionWatcherInstalled === true", 10000));
        EXPECT_TRUE(static_cast<bool>(
            evaluate(view(), "window.pushes.some(p => p.type === 'setMidiOutputs')").value));
        EXPECT_GT(blocks.load(), blocksBefore + 10) << "the blocks stopped";
        // This is the view's id and not the victim's: when only the web process is killed, the old
        // view process has to go as well.
        EXPECT_TRUE(editortest::processGone(viewPid));
        EXPECT_TRUE(chordReachesThePort(note++));
    }

    const pid_t last = view().processId();
    // Gathered while the view is still running, since its children can no longer be found through
    // it once it has ended.
    auto family = editortest::childProcesses(last);
    family.push_back(last);
    editor.reset();
    for (const auto pid : family)
        EXPECT_TRUE(pumpUntil([pid] { return editortest::processGone(pid); }, 5000)) << pid;
}

// The host: opens the editor, writes down the view process and its children, and ends without
// closing anything.
TEST(DisplayGtk2HostChild, DISABLED_OpensTheEditorAndEnds)
{
    setenv("HV_LOCAL_UI", "1", 1);
    HarmoviaProcessor processor(std::make_shared<RecordingMidiPorts>());
    auto* editor = new HarmoviaEditor(processor);
    auto* window = new HostWindow(*editor);
    juce::ignoreUnused(window);
    ASSERT_TRUE(pumpUntil([&] { return editor->pageReady; }, 20000));
    const pid_t view = editor->webView->view->processId();
    std::ofstream out(std::getenv("HELMDECK_PID_FILE"));
    out << view << "\n";
    for (const auto pid : editortest::childProcesses(view))
        out << pid << "\n";
    // Closed by hand: neither _exit nor SIGKILL runs destructors, so ids still in the stream's
    // buffer would be lost.
    out.close();
    if (juce::SystemStats::getEnvironmentVariable("HELMDECK_HOST_END", {}) == "kill")
        ::kill(::getpid(), SIGKILL);
    ::_exit(0);
}

TEST(DisplayGtk2HostProcess, NoProcessIsLeftBehindWhenTheHostEnds)
{
    for (const char* end : {"exit", "kill"})
    {
        SCOPED_TRACE(end);
        // A new folder for each way of ending, so the second pass cannot read the ids of the
        // first.
        testsupport::TempFolder folder;
        const auto pidFile = folder.child("pids").getFullPathName().toStdString();
        // A child that fails before it writes the file leaves fewer than three ids, which the size
        // check below catches.
        testsupport::runTestInFreshProcess(
            "DisplayGtk2HostChild.DISABLED_OpensTheEditorAndEnds",
            {{"HELMDECK_PID_FILE", pidFile}, {"HELMDECK_HOST_END", std::string(end)}});
        juce::StringArray pids;
        pids.addLines(folder.child("pids").loadFileAsString());
        pids.removeEmptyStrings();
        // The view, its web process and its network process.
        ASSERT_GE(pids.size(), 3) << pids.joinIntoString(" ");
        for (const auto& pid : pids)
            EXPECT_TRUE(pumpUntil([&] { return editortest::processGone(pid.getIntValue()); }, 5000))
                << "process " << pid << " outlived its host";
    }
}
} // namespace
