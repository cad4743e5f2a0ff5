/*
 * Drives ViewProcessClient through a view's whole life: launching it cut off from its host,
 * reading what it sends, starting it again or giving it up, and ending it. Most tests hand a
 * FakeView's settings and a Recorder's callbacks to a client, call start() and then listen(), and
 * turn the message loop until the client or the recorder shows the awaited state. What the child
 * process really holds is read from /proc, so the tests need Linux. Some tests remember the bridge
 * log's length first and look only at the text added after it. The last two tests work as a pair:
 * one is the host that dies, the other checks that its view goes too.
 */
#include "EditorTestSupport.h"

#include "webview/ViewProcessClient.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"
#include "webview/ViewProtocol.h"
#include "webview/PageScripts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using viewprotocol::Kind;

using editortest::processGone;

// Returns an empty string when the link cannot be read, so a caller polling /proc can search the
// result at once: a process that is gone simply does not match.
std::string readLink(const std::string& path)
{
    // readlink() adds no terminator, so the string is built from the count it returns. A target
    // longer than 511 bytes is cut short.
    char target[512];
    const auto n = ::readlink(path.c_str(), target, sizeof(target) - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Reads until end of file and asks for no size, because files in /proc report a size of 0. NUL
// bytes are kept, which /proc/<pid>/environ needs, and a file that cannot be opened gives an empty
// string.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in for the view program: a program that runs a shell script, so that each test says
// in one line what its view does with the socket on fd 3.
class FakeView
{
public:
    // Each fake gets its own copy of the launcher, so a test may change the mode, the owner or the
    // path without touching the built one. The mode has to be 0755: the client refuses a program
    // that its group or others may write to, or that is not executable.
    explicit FakeView(const juce::String& body)
    {
        program = folder.child("fake-view");
        juce::File(HELMDECK_TEST_VIEW_LAUNCHER).copyFileTo(program);
        ::chmod(program.getFullPathName().toRawUTF8(), 0755);
        // The script lies in the same folder as the program, so a body can reach files that a test
        // puts there through dirname "$0".
        folder.write("fake-view.sh", body + "\n");
    }

    // Only the program matters to a fake: the scripts read neither the page address, the agent nor
    // the init script.
    ViewProcessClient::Settings settings() const
    {
        return {program, "file:///nowhere/index.html", "agent", "init();", ""};
    }

    // Must outlive the client, which runs the program from here again at each restart. The tests
    // therefore declare the fake before the client.
    testsupport::TempFolder folder;
    juce::File program;
};

// Keeps what the client reports, in order of arrival. The callbacks hold this object's address, so
// it must not move and must outlive the client; declaring it before the client ensures that.
struct Recorder
{
    std::vector<std::pair<juce::String, juce::String>> messages;
    // The reason, and whether the client is starting the view again. False marks a stop after
    // which no new view comes.
    std::vector<std::pair<juce::String, bool>> stops;

    ViewProcessClient::Events events()
    {
        return {
            [this](const juce::String& type, const juce::String& data) { messages.emplace_back(type, data); },
            [this](const juce::String& reason, bool restarting) { stops.emplace_back(reason, restarting); }};
    }
};

// cat reads fd 3 until the client closes its end, then exits with 0. Through exec it takes the
// shell's place and keeps its pid, so the pid the client knows is cat's own and /proc/<pid>/exe
// comes to name cat.
const char* const waitsForTheSocketToClose = "exec cat <&3 >/dev/null";

TEST(ViewProcessClient, TheViewStartsWithNothingOfTheHostButItsSocket)
{
    FakeView fake(waitsForTheSocketToClose);
    // What a host may have: its toolkit's variables, a blocked and an ignored signal, an fd that
    // is not close-on-exec.
    setenv("GTK_MODULES", "canberra-gtk-module", 1);
    setenv("GTK_PATH", "/opt/host/gtk", 1);
    setenv("GTK2_RC_FILES", "/opt/host/gtkrc", 1);
    setenv("LD_PRELOAD", "/opt/host/hook.so", 1);
    setenv("HELMDECK_TEST_KEPT", "kept", 1);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // A blocked mask and an ignored signal both survive fork and exec, unlike a signal handler, so
    // the child would start with them unless they are reset on the way.
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    auto previousHup = std::signal(SIGHUP, SIG_IGN);
    const int leaked = ::open("/dev/null", O_RDONLY);

    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    const bool started = client.start();

    // The test process gets its own state back before the first assertion, since an ASSERT that
    // fails returns at once and would leave the planted state to later tests.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGHUP, previousHup);
    ::close(leaked);
    for (const char* name : {"GTK_MODULES", "GTK_PATH", "GTK2_RC_FILES", "LD_PRELOAD", "HELMDECK_TEST_KEPT"})
        unsetenv(name);

    ASSERT_TRUE(started);
    const auto proc = "/proc/" + std::to_string(client.processId());
    // start() may return while the launcher or the shell is still what runs under this pid. The
    // checks below are about cat, so they wait for its name.
    ASSERT_TRUE(editortest::runHostLoopUntil(
        [&] { return readLink(proc + "/exe").find("cat") != std::string::npos; }, 5000));

    // The kernel names the new program a moment before it has closed the old one's fds.
    auto openFds = [&proc]
    {
        std::set<std::string> fds;
        for (const auto& entry :
             juce::File(proc + "/fd").findChildFiles(juce::File::findFilesAndDirectories, false))
            fds.insert(entry.getFileName().toStdString());
        return fds;
    };
    // The loader opens the program's libraries for a moment after that too: what counts is what
    // the program holds once it waits, reading its socket.
    const std::set<std::string> onlyItsOwn{"0", "1", "2", "3"};
    // /proc/<pid>/syscall starts with the number of the call the process is blocked in, and 0 is
    // read() on x86-64. The result of the wait is not asserted: if the state never shows, the
    // second runs out and the expectations below report what is really open.
    editortest::runHostLoopUntil(
        [&] { return fileText(proc + "/syscall").rfind("0 ", 0) == 0 && openFds() == onlyItsOwn; }, 1000);
    EXPECT_EQ(openFds(), onlyItsOwn);
    // The link reads "socket:[inode]"; rfind() with position 0 tests for a prefix only.
    EXPECT_EQ(readLink(proc + "/fd/3").rfind("socket:", 0), 0u);

    auto environment = fileText(proc + "/environ");
    // Entries in environ end in NUL. With newlines instead, a search for a newline and the name
    // finds it only where an entry starts, not inside a longer name.
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    for (const char* name : {"GTK_MODULES=", "GTK_PATH=", "GTK2_RC_FILES=", "LD_PRELOAD="})
        EXPECT_EQ(environment.find(std::string("\n") + name), std::string::npos) << name;
    EXPECT_NE(environment.find("HELMDECK_TEST_KEPT=kept"), std::string::npos);

    const auto status = fileText(proc + "/status");
    // Both masks are printed in hexadecimal with one bit per signal, so all zeros means that
    // neither the blocked SIGUSR1 nor the ignored SIGHUP came through.
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    EXPECT_NE(status.find("SigIgn:\t0000000000000000"), std::string::npos) << status;

    const pid_t pid = client.processId();
    client.stop();
    EXPECT_TRUE(processGone(pid));
    // Status 0 shows that cat saw the end of file and left by itself and was not killed. A stop
    // the host asks for is not reported as an event either.
    EXPECT_EQ(client.lastExitStatus(), 0);
    EXPECT_TRUE(recorder.stops.empty());
}

TEST(ViewProcessClient, ClosingEndsAndReapsTheView)
{
    struct Case
    {
        const char* what;
        const char* body;
        // While SIGCHLD is ignored, the kernel reaps children itself and waiting for one yields no
        // status. The view still ends, but lastExitStatus() can only be -1.
        bool ignoresSigchld;
        int exitStatus; // -1: killed, or reaped by nobody we can ask
    };
    // The last body holds out against both polite ways to end it: sleep never reads fd 3, and a
    // signal ignored by trap '' stays ignored across exec.
    const Case cases[] = {
        {"ends at end of file", waitsForTheSocketToClose, false, 0},
        {"a host that ignores SIGCHLD", waitsForTheSocketToClose, true, -1},
        // Ignores the closed socket and SIGTERM: killed once its grace is over.
        {"ignores the close", "trap '' TERM; exec sleep 600", false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeView fake(c.body);
        auto previous = c.ignoresSigchld ? std::signal(SIGCHLD, SIG_IGN) : SIG_DFL;
        Recorder recorder;
        ViewProcessClient client(fake.settings(), recorder.events());
        ASSERT_TRUE(client.start());
        const pid_t pid = client.processId();
        // Gives the script time to reach its trap or its exec. Stopped sooner, the third case
        // could meet a shell that SIGTERM still ends, and would not test the kill.
        juce::Thread::sleep(100);
        client.stop();
        if (c.ignoresSigchld)
            std::signal(SIGCHLD, previous);
        EXPECT_FALSE(client.isRunning());
        // Gone once stop() has returned, whoever reaped it.
        EXPECT_TRUE(processGone(pid));
        EXPECT_EQ(client.lastExitStatus(), c.exitStatus);
        EXPECT_TRUE(recorder.stops.empty());
        client.stop(); // twice is fine
    }
}

TEST(ViewProcessClient, AViewThatDiesIsStartedAgainAndTheOldOneReaped)
{
    FakeView fake(waitsForTheSocketToClose);
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_TRUE(client.start());
    client.listen();
    const pid_t first = client.processId();
    ::kill(first, SIGKILL);

    // Waits for both, because the stop may be reported before the new process runs, and the checks
    // below need the new pid.
    ASSERT_TRUE(
        editortest::runHostLoopUntil([&] { return !recorder.stops.empty() && client.isRunning(); }, 5000));
    EXPECT_TRUE(recorder.stops[0].second);
    EXPECT_EQ(recorder.stops[0].first, "its process ended");
    EXPECT_NE(client.processId(), first);
    EXPECT_TRUE(client.isListening());
    EXPECT_EQ(client.restartCount(), 1);
    // Reaped by us, not left a zombie.
    EXPECT_FALSE(juce::File("/proc/" + juce::String(first)).exists());
    EXPECT_TRUE(editortest::bridgeLog().contains(
        "The editor's view stopped: its process ended; starting it again\n"));
}

TEST(ViewProcessClient, AViewThatKeepsDyingIsGivenUp)
{
    FakeView fake("exit 1");
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_TRUE(client.start());
    client.listen();
    // Waits for the stop that says no restart follows, not merely for the first one.
    ASSERT_TRUE(editortest::runHostLoopUntil(
        [&] { return !recorder.stops.empty() && !recorder.stops.back().second; }, 10000));
    // Five restarts within the minute, then no more.
    EXPECT_EQ(recorder.stops.size(), 6u);
    // The first start and five restarts make six views, each of which exits at once: six stops,
    // the first five with a restart to follow and the sixth without.
    EXPECT_EQ(client.restartCount(), 5);
    EXPECT_FALSE(client.isRunning());
    // Turns the loop a little longer, so that a restart still pending would show as a seventh
    // stop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(recorder.stops.size(), 6u);
    EXPECT_TRUE(editortest::bridgeLog().contains("it stopped too often and is not started again"));
}

TEST(ViewProcessClient, AStreamThatIsNotOursEndsTheView)
{
    // Sends four 0xFF bytes and then only waits, so the client has to refuse the stream on the
    // frame's length alone: no body ever follows.
    FakeView fake("printf '\\377\\377\\377\\377' >&3; exec cat <&3 >/dev/null");
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_TRUE(client.start());
    client.listen();
    ASSERT_TRUE(editortest::runHostLoopUntil([&] { return !recorder.stops.empty(); }, 5000));
    EXPECT_TRUE(recorder.stops[0].first.startsWith("it sent what is not a message (frame length"))
        << recorder.stops[0].first;
    EXPECT_TRUE(recorder.stops[0].second);
    // Each restarted fake would send the same bytes again, so the client is stopped here and not
    // left to go round.
    client.stop();
}

TEST(ViewProcessClient, WhatTheViewSendsIsCheckedWhereItArrives)
{
    FakeView fake("cat \"$(dirname \"$0\")/frames\" >&3; exec cat <&3 >/dev/null");
    // One stream mixes good and bad frames to show that a bad page message is dropped alone and
    // the ones after it still arrive. 300 nested brackets are too deep while 256 are accepted. The
    // bytes c3 28 are not UTF-8, as c3 must be followed by a continuation byte and 28 is none.
    const std::string frames =
        viewprotocol::encode(Kind::log, {"a line from the view"}) +
        viewprotocol::encode(Kind::pageMessage,
                             {"chordChanged", std::string(300, '[') + std::string(300, ']')}) +
        viewprotocol::encode(Kind::pageMessage, {"scaleChanged", "\xc3\x28"}) +
        viewprotocol::encode(Kind::pageMessage, {"scaleChanged", "e_harmonic_minor"}) +
        viewprotocol::encode(Kind::pageMessage,
                             {"chordChanged", std::string(256, '[') + std::string(256, ']')}) +
        viewprotocol::encode(Kind::loadChanged, {"committed", "helmdeck://app/"}) +
        viewprotocol::encode(Kind::loadChanged, {"finished", "helmdeck://app/"});
    fake.folder.child("frames").replaceWithData(frames.data(), frames.size());

    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_TRUE(client.start());
    client.listen();
    // The "finished" frame is the last one sent and frames are handled in order, so a loaded page
    // means that all the others have been dealt with.
    ASSERT_TRUE(editortest::runHostLoopUntil([&] { return client.isPageLoaded(); }, 5000));

    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].first, "scaleChanged");
    EXPECT_EQ(recorder.messages[0].second, "e_harmonic_minor");
    // The message at the accepted depth arrives whole: 256 opening and 256 closing brackets are
    // 512 characters.
    EXPECT_EQ(recorder.messages[1].second.length(), 512);
    EXPECT_EQ(client.currentDocumentUri(), "helmdeck://app/");
    // One "committed" frame makes one document; the "finished" that follows does not count as
    // another.
    EXPECT_EQ(client.documentGeneration(), 1u);
    const auto log = editortest::bridgeLog();
    EXPECT_TRUE(log.contains("a line from the view\n"));
    EXPECT_TRUE(log.contains("Dropped a page message nested too deep: chordChanged\n"));
    EXPECT_TRUE(log.contains("Dropped a page message that is not UTF-8 text\n"));
    EXPECT_TRUE(recorder.stops.empty());
    client.stop();
}

// A view that floods the connection, or sends garbage, is treated as broken and started again
// (and given up when it keeps on), while the message thread keeps turning: the host's own work
// still runs between the view's turns, and what the view sent is not kept.
TEST(ViewProcessClient, AFloodingViewIsStoppedAndTheMessageThreadKeepsTurning)
{
    struct Case
    {
        const char* name;
        std::string frame; // sent over and over
        const char* reason;
    };
    const Case cases[] = {
        {"log lines", viewprotocol::encode(Kind::log, {std::string(1000, 'x')}),
         "more than 200 log lines in a second"},
        {"page messages", viewprotocol::encode(Kind::pageMessage, {"scaleChanged", "c_diatonic"}),
         "messages faster than they could be handled"},
        {"garbage", "\xde\xad\xbe\xef garbage", "what is not a message"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loop sends the file again and again until cat fails, which happens once the client
        // has dropped the connection.
        FakeView fake("while cat \"$(dirname \"$0\")/frames\"; do :; done >&3");
        std::string frames;
        // Fills the file to at least 1 MiB, so that little time goes into starting cat between
        // rounds. Only whole frames are added, so the stream stays well formed where the file
        // starts over.
        while (frames.size() < (1u << 20))
            frames += c.frame;
        fake.folder.child("frames").replaceWithData(frames.data(), frames.size());

        const auto logBefore = editortest::bridgeLog().length();
        Recorder recorder;
        ViewProcessClient client(fake.settings(), recorder.events());
        ASSERT_TRUE(client.start());
        client.listen();
        // A timer of the host's, on the same thread: it must keep running.
        struct Ticks : juce::Timer
        {
            int count = 0;
            void timerCallback() override { ++count; }
        } hostTimer;
        hostTimer.startTimer(5);
        // Giving up takes the first view and five restarts, each flooding until it is stopped,
        // hence the long limit.
        ASSERT_TRUE(editortest::runHostLoopUntil([&] { return client.hasGivenUp(); }, 60000))
            << recorder.stops.size() << " stops";
        ASSERT_EQ(recorder.stops.size(), 6u);
        for (const auto& [reason, restarting] : recorder.stops)
            EXPECT_TRUE(reason.contains(c.reason)) << reason;
        hostTimer.stopTimer();
        // With six stops this asks for at least seven ticks: the timer must have run more often
        // than views were stopped, which it could not if a flood held the thread.
        EXPECT_GT(hostTimer.count, static_cast<int>(recorder.stops.size()));
        // Kept: at most a turn's handful of messages each time, not the flood.
        EXPECT_LE(recorder.messages.size(), 6u * 4096u);
        const auto log = editortest::bridgeLog().substring(logBefore);
        // Room for six views with about 200 lines each, a few more for the client's own, and about
        // 1100 characters a line: 1,386,000 in all. The flood itself would run far past that.
        EXPECT_LT(log.length(), 6 * 210 * 1100) << "the log took the flood";
        // Each stop is logged once.
        int stopLines = 0;
        for (const auto& line : juce::StringArray::fromLines(log))
            stopLines += line.contains("The editor's view stopped: ") ? 1 : 0;
        EXPECT_EQ(stopLines, 6);
        client.stop();
        // Lets what is still queued for the message thread run while this round's client and
        // recorder exist.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
}

// A planted view program is not run: one that others may change, one of another user, a link
// (to a program that would do), a folder. Each is refused for good, saying why.
TEST(ViewProcessClient, APlantedProgramIsNotRun)
{
    struct Case
    {
        const char* name;
        bool needsRoot;
        const char* why;
        // Runs on a fake that would be accepted as it stands, so each case spoils one thing and
        // the refusal can have no other cause.
        void (*plant)(FakeView& fake);
    };
    const Case cases[] = {
        {"world-writable", false, "others may change it",
         [](FakeView& f) { ::chmod(f.program.getFullPathName().toRawUTF8(), 0777); }},
        {"group-writable", false, "others may change it",
         [](FakeView& f) { ::chmod(f.program.getFullPathName().toRawUTF8(), 0775); }},
        {"of another user", true, "it belongs to another user",
         [](FakeView& f) { (void)::chown(f.program.getFullPathName().toRawUTF8(), 65534, 65534); }},
        {"a link to a good program", false, "it is a link",
         [](FakeView& f)
         {
             // The good program moves aside and a link takes its old name. Following the link
             // would find nothing wrong, so the refusal must come from looking at the link itself.
             const auto real = f.folder.child("real-view");
             f.program.moveFileTo(real);
             real.createSymbolicLink(f.program, true);
         }},
        {"not executable", false, "it is not executable",
         [](FakeView& f) { ::chmod(f.program.getFullPathName().toRawUTF8(), 0644); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only root may give a file to another user. Elsewhere this one case is left out, with a
        // line printed to say so, and the others still run.
        if (c.needsRoot && ::geteuid() != 0)
        {
            std::printf("\"%s\" is skipped: planting it needs root\n", c.name);
            continue;
        }
        // The script leaves a file named "ran" as its first act, so its absence shows that the
        // program was never started, beyond start() having returned false.
        FakeView fake("touch \"$(dirname \"$0\")/ran\"; exec cat <&3 >/dev/null");
        c.plant(fake);
        Recorder recorder;
        ViewProcessClient client(fake.settings(), recorder.events());
        EXPECT_FALSE(client.start());
        EXPECT_FALSE(client.canWork());
        EXPECT_FALSE(client.isRunning());
        EXPECT_TRUE(editortest::bridgeLog().contains(
            "The editor's view program is not run: " + fake.program.getFullPathName() + " (" + c.why + ")"));
        EXPECT_FALSE(fake.folder.child("ran").exists());
    }
}

// The view's environment holds only what it needs of the host's; the rest could change the code
// it runs. Read where the view has it, in /proc.
TEST(ViewProcessClient, TheViewsEnvironmentIsAnAllowList)
{
    // The flag says whether the view should receive the variable. XDG_SESSION_TYPE is among those
    // dropped although other XDG_ names pass, so a rule that let the whole prefix through would
    // fail here.
    const std::pair<const char*, bool> variables[] = {
        {"DISPLAY", true},
        {"XAUTHORITY", true},
        {"HOME", true},
        {"XDG_CONFIG_HOME", true},
        {"XDG_RUNTIME_DIR", true},
        {"XDG_DATA_DIRS", true},
        {"XDG_MUSIC_DIR", true},
        {"LANG", true},
        {"LC_ALL", true},
        {"HELMDECK_TEST_KEPT", true},
        {"HV_LOCAL_UI", true},
        {"XDG_SESSION_TYPE", false},
        {"GTK_MODULES", false},
        {"GTK3_MODULES", false},
        {"GTK_PATH", false},
        {"GTK2_RC_FILES", false},
        {"GTK_IM_MODULE", false},
        {"LD_PRELOAD", false},
        {"LD_LIBRARY_PATH", false},
        {"LD_AUDIT", false},
        {"GIO_EXTRA_MODULES", false},
        {"WEBKIT_INSPECTOR_SERVER", false},
        {"WEBKIT_INSPECTOR_HTTP_SERVER", false},
        {"PATH", false},
    };
    FakeView fake(waitsForTheSocketToClose);
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    // An optional tells a variable that was not set from one set to an empty value, so each can be
    // put back exactly as it was.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, kept] : variables)
    {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        // The value carries the variable's own name, so what is found in the view can be known for
        // the host's value and not one set on the way.
        setenv(name, (std::string("/planted/") + name).c_str(), 1);
    }
    const bool started = client.start();
    // Undone before the assertion below can leave the test, since HOME, PATH and the others belong
    // to the whole test process.
    for (const auto& [name, old] : saved)
        old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str());
    ASSERT_TRUE(started);

    const auto proc = "/proc/" + std::to_string(client.processId());
    // Read once cat waits in read(): while exec is still under way the new program's name shows
    // before its environment is in place, and a read then sees part of it.
    ASSERT_TRUE(editortest::runHostLoopUntil(
        [&]
        {
            return readLink(proc + "/exe").find("cat") != std::string::npos &&
                   fileText(proc + "/syscall").rfind("0 ", 0) == 0;
        },
        5000));
    // The newline put in front lets the first entry match the same pattern as the rest.
    auto environment = "\n" + fileText(proc + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    // Checks both directions with one comparison: the search must succeed for a kept variable and
    // fail for a dropped one. It looks for the whole entry, value included.
    for (const auto& [name, kept] : variables)
        EXPECT_EQ(environment.find(std::string("\n") + name + "=/planted/" + name + "\n") !=
                      std::string::npos,
                  kept)
            << name << (kept ? " was dropped" : " reached the view");
    client.stop();
}

// Without a display nothing can be reparented: the log says so, and not that it was.
TEST(ViewProcessClient, AFailedReparentIsLoggedAsFailed)
{
    FakeView fake("cat \"$(dirname \"$0\")/frames\" >&3; exec cat <&3 >/dev/null");
    // The fake announces a window id without having any window, which is enough to make the client
    // try to reparent it.
    const auto frames = viewprotocol::encode(Kind::window, {"12345"});
    fake.folder.child("frames").replaceWithData(frames.data(), frames.size());
    const auto logBefore = editortest::bridgeLog().length();
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_FALSE(client.hasX11Display());
    // The host's window is given before the view exists. The client has to remember it until the
    // view names its own window, as only then can it try to join the two.
    client.embedInto(0x42, 100, 100);
    ASSERT_TRUE(client.start());
    client.listen();
    // The id shows that the frame has been handled, so the log can be judged.
    ASSERT_TRUE(editortest::runHostLoopUntil([&] { return client.windowId() == 12345; }, 5000));
    const auto log = editortest::bridgeLog().substring(logBefore);
    EXPECT_TRUE(log.contains("the view's window could not be reparented into 0x42")) << log;
    EXPECT_FALSE(log.contains("WebView reparented")) << log;
    client.stop();
}

TEST(ViewProcessClient, AMissingProgramIsReportedAndNotRetried)
{
    Recorder recorder;
    ViewProcessClient client({juce::File("/nonexistent/helmdeck-view"), "", "", "", ""}, recorder.events());
    EXPECT_FALSE(client.start());
    EXPECT_FALSE(client.canWork());
    // A second call must fail like the first: a missing program is not looked for anew by this
    // client.
    EXPECT_FALSE(client.start());
    EXPECT_TRUE(editortest::bridgeLog().contains(
        "The editor's view program is missing: /nonexistent/helmdeck-view\n"));
}

TEST(ViewProcessClient, TheProgramIsLookedForBesideTheModule)
{
    testsupport::TempFolder folder;
    const auto bundle = folder.child("Helmdeck.vst3/Contents/x86_64-linux");
    bundle.createDirectory();
    const auto module = bundle.getChildFile("Helmdeck.so");
    module.create();
    const auto link = folder.child("link.so");
    // The link lies outside the bundle, with no program beside it. The expected answer is the
    // bundle's folder, so the link has to be resolved before the sibling is taken.
    module.createSymbolicLink(link, true);
    EXPECT_EQ(ViewProcessClient::programBeside(module), bundle.getChildFile("helmdeck-view"));
    EXPECT_EQ(ViewProcessClient::programBeside(link), bundle.getChildFile("helmdeck-view"));
    // The test binary holds the plug-in's code; the build puts the program beside it.
    const auto found = ViewProcessClient::programBesideModule();
    EXPECT_EQ(
        found,
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("helmdeck-view"));
    EXPECT_TRUE(found.existsAsFile());
}

TEST(ViewProcessClient, WithoutADisplayTheRealViewSaysSoAndIsNotRestarted)
{
    // A precondition: with a display the real view would open and not take the path tested here.
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "this test runs without a display";
    Recorder recorder;
    ViewProcessClient client({ViewProcessClient::programBesideModule(), "", "", "", ""}, recorder.events());
    ASSERT_TRUE(client.start());
    client.listen();
    ASSERT_TRUE(editortest::runHostLoopUntil([&] { return !recorder.stops.empty(); }, 10000));
    // The very first stop is final, unlike that of a view leaving with status 1, which is retried
    // five times. Status 3 comes with the failed GTK start, which another try would not change.
    EXPECT_FALSE(recorder.stops[0].second);
    EXPECT_FALSE(client.canWork());
    EXPECT_EQ(client.lastExitStatus(), 3);
    EXPECT_TRUE(editortest::bridgeLog().contains("gtk_init_check FAILED\n"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(recorder.stops.size(), 1u);
}

// The host: starts a view, writes its pid down and dies without closing anything.
TEST(ViewProcessHostChild, DISABLED_StartsAViewAndDies)
{
    // Carries the DISABLED_ prefix to stay out of ordinary runs, and is started by name from
    // TheViewEndsWhenTheHostDies. The body comes through the environment because the two tests run
    // in different processes.
    FakeView fake(juce::SystemStats::getEnvironmentVariable("HELMDECK_FAKE_BODY", waitsForTheSocketToClose));
    Recorder recorder;
    ViewProcessClient client(fake.settings(), recorder.events());
    ASSERT_TRUE(client.start());
    // The stream is a temporary, closed at the end of the statement, so the pid is in the file
    // before the process kills itself.
    std::ofstream(std::getenv("HELMDECK_PID_FILE")) << client.processId() << std::endl;
    // Lets the script reach its exec first. The SIGKILL that follows runs no destructor, so the
    // client gets no chance to stop its view.
    juce::Thread::sleep(100);
    ::kill(::getpid(), SIGKILL);
}

TEST(ViewProcessClient, TheViewEndsWhenTheHostDies)
{
    // End of file on the socket, and the parent-death signal for a view that waits for neither.
    for (const char* body : {waitsForTheSocketToClose, "exec sleep 600"})
    {
        SCOPED_TRACE(body);
        testsupport::TempFolder folder;
        const auto pidFile = folder.child("pid").getFullPathName().toStdString();
        // The host has to die for real, so it runs in a process of its own and leaves this one to
        // look on.
        const int status = testsupport::runTestInFreshProcess(
            "ViewProcessHostChild.DISABLED_StartsAViewAndDies",
            {{"HELMDECK_PID_FILE", pidFile}, {"HELMDECK_FAKE_BODY", std::string(body)}});
        // 128 + 9 = 137 shows that the host died by its own SIGKILL; a failed assertion in it
        // would end with another status.
        EXPECT_EQ(status, 128 + SIGKILL);
        // If the host wrote no pid, the text is empty, atoi() gives 0 and the next line stops the
        // test before it asks about a process 0.
        const pid_t view = std::atoi(fileText(pidFile).c_str());
        ASSERT_GT(view, 0);
        // Three seconds are far less than the 600 the sleeping body would last, so a view gone by
        // then was ended by its host's death.
        EXPECT_TRUE(editortest::runHostLoopUntil([&] { return processGone(view); }, 3000))
            << "view " << view << " outlived its host";
    }
}
} // namespace
