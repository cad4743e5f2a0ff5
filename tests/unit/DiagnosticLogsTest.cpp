/*
 * Checks the plug-in's diagnostic logs by what ends up on disk. The writers open their files once
 * per process, so the scenarios prepare a folder, start a DISABLED_ child test in a process of its
 * own with HOME or XDG_RUNTIME_DIR set for it, and read the files after it has ended. The
 * DISABLED_ prefix keeps an ordinary run from executing the children directly. Processor and
 * editor lines go to one file under Desktop and bridge lines to another, and trouble with one must
 * not stop the other. The last test uses CappedLogFile in this process.
 */
#include "diagnostics/BridgeLog.h"
#include "diagnostics/DiagLog.h"
#include "diagnostics/LogFileOpening.h"
#include "processor/HarmoviaProcessor.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using testsupport::runTestInFreshProcess;
using testsupport::TempFolder;

// Longer than 64 KiB (65536 bytes), so a writer that cut lines at such a buffer would fail the
// whole-line comparison.
const std::string longLine(70000, 'x');

// Children: each runs in a process of its own, so its writer opens the file afresh.
TEST(DiagnosticLogsChild, DISABLED_WritesProcessorLines)
{
    DiagLog::log("first line");
    // Puts a known least distance between the two time stamps: the parent test expects T=0ms on
    // the first line and at least 25 on the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    DiagLog::log("second line");
    DiagLogEditor::log("editor line");
}

TEST(DiagnosticLogsChild, DISABLED_WritesBridgeLines)
{
    diagLog("fetchResource: %s (%s, %d bytes)", "/", "text/html", 12);
    diagLog("createWebView called, url=%s", longLine.c_str());
}

TEST(DiagnosticLogsChild, DISABLED_RunsAProcessorWithoutHome)
{
    ASSERT_EQ(std::getenv("HOME"), nullptr);
    HarmoviaProcessor processor;
    EXPECT_EQ(processor.getName(), "Helmdeck-Beta-1.1.5");
    // Without HOME there is no place for this line, and the call still has to return normally. The
    // bridge line below depends on XDG_RUNTIME_DIR instead.
    DiagLog::log("lost");
    diagLog("still fine");
}

TEST(DiagnosticLogsChild, DISABLED_WritesEveryLogWithoutWaiting)
{
    // A log open that blocks ends this child with SIGALRM instead of hanging the test.
    ::alarm(10);
    DiagLog::log("processor line");
    DiagLogEditor::log("editor line");
    diagLog("bridge line");
}

juce::StringArray linesOf(const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    // Passing false drops just the empty lines, such as one after a final line break, and keeps
    // lines made of blanks.
    lines.removeEmptyStrings(false);
    return lines;
}

TEST(DiagnosticLogs, ProcessorLinesCarryTheirWritersOwnTimeAndAppend)
{
    TempFolder home;
    // The log needs this folder to exist already; it does not create it, as the next test shows.
    home.child("Desktop").createDirectory();
    const auto log = home.child("Desktop/helmdeck-diag.log");

    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesProcessorLines",
                                        {{"HOME", home.path()}}),
                  0);

    const auto lines = linesOf(log);
    ASSERT_EQ(lines.size(), 6) << log.loadFileAsString();
    for (int run = 0; run < 2; ++run)
    {
        EXPECT_EQ(lines[run * 3], "T=0ms  first line");
        std::smatch match;
        // Held in a named string because the match results point into it.
        const auto second = lines[run * 3 + 1].toStdString();
        ASSERT_TRUE(std::regex_match(second, match, std::regex("T=([0-9]+)ms  second line"))) << second;
        EXPECT_GE(std::stoi(match[1]), 25);
        // The editor's writer counts from its own first line.
        EXPECT_EQ(lines[run * 3 + 2], "T=0ms  editor line");
    }
}

TEST(DiagnosticLogs, ProcessorLogWithoutDesktopFolderOrHomeIsSilent)
{
    TempFolder home;
    EXPECT_EQ(
        runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesProcessorLines", {{"HOME", home.path()}}),
        0);
    EXPECT_FALSE(home.child("Desktop").exists());

    // The nullopt below takes HOME out of the child's environment. The runtime folder is given so
    // that the child's bridge line lands here and not in /tmp.
    TempFolder runtime;
    EXPECT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_RunsAProcessorWithoutHome",
                                    {{"HOME", std::nullopt}, {"XDG_RUNTIME_DIR", runtime.path()}}),
              0);
}

TEST(DiagnosticLogs, BridgeLogIsEmptiedByEachProcessAndTakesLongLinesWhole)
{
    TempFolder runtime;
    const auto log = runtime.child("helmdeck_plugin_log.txt");
    ASSERT_TRUE(log.replaceWithText("lines of an earlier process\n"));

    ASSERT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesBridgeLines",
                                    {{"XDG_RUNTIME_DIR", runtime.path()}}),
              0);

    const auto lines = linesOf(log);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "=== Helmdeck Plugin Log (linux, polling) ===");
    EXPECT_EQ(lines[1], "fetchResource: / (text/html, 12 bytes)");
    EXPECT_EQ(lines[2], juce::String("createWebView called, url=" + longLine));
}

TEST(DiagnosticLogs, BridgeLogFallsBackToTmpWhenRuntimeDirIsEmptyOrUnset)
{
    const juce::File tmpLog("/tmp/helmdeck_plugin_log.txt");
    for (const auto& runtimeDir : {std::optional<std::string>(""), std::optional<std::string>()})
    {
        // Without this, the file of the first round could pass for the output of the second.
        tmpLog.deleteFile();
        ASSERT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesBridgeLines",
                                        {{"XDG_RUNTIME_DIR", runtimeDir}}),
                  0);
        const auto lines = linesOf(tmpLog);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1], "fetchResource: / (text/html, 12 bytes)");
    }
}

TEST(DiagnosticLogs, PlantedSymlinkIsNotFollowedAndTheBridgeLogStaysOff)
{
    TempFolder runtime;
    const auto victim = runtime.child("someone-elses-file");
    ASSERT_TRUE(victim.replaceWithText("precious"));
    const auto log = runtime.child("helmdeck_plugin_log.txt");
    ASSERT_TRUE(victim.createSymbolicLink(log, true));

    ASSERT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesBridgeLines",
                                    {{"XDG_RUNTIME_DIR", runtime.path()}}),
              0);

    EXPECT_EQ(victim.loadFileAsString(), "precious");
    struct stat info
    {
    };
    // lstat() describes the link itself, where stat() would describe the file it points to.
    ASSERT_EQ(::lstat(log.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}
} // namespace

namespace
{
// What can be found at a log's path before the plug-in's first line: each must leave that log
// off, untouched, while the other log works as usual.
enum class Plant
{
    // Opening a FIFO for writing blocks until a reader comes, or fails at once in non-blocking
    // mode.
    fifo,
    // With a reader present a non-blocking open succeeds, so a failing open cannot be what keeps
    // the log out of this one.
    fifoWithReader,
    // Looks like an ordinary file of the same user; the link count of 2 tells it apart.
    hardLink,
    symbolicLink,
    foreignOwner,
    directory
};

struct PlantedCase
{
    const char* name;
    Plant plant;
};

const PlantedCase plantedCases[] = {
    {"Fifo", Plant::fifo},
    {"FifoWithReader", Plant::fifoWithReader},
    {"HardLink", Plant::hardLink},
    {"SymbolicLink", Plant::symbolicLink},
    {"ForeignOwner", Plant::foreignOwner},
    {"Directory", Plant::directory},
};

struct LogCase
{
    const char* name;
    const char* path;      // below the test's folder, which is both HOME and XDG_RUNTIME_DIR
    const char* otherPath; // the other log, which must still be written
    const char* otherLine; // a line the other log must hold
};

const LogCase logCases[] = {
    {"ProcessorLog", "Desktop/helmdeck-diag.log", "helmdeck_plugin_log.txt", "bridge line"},
    {"BridgeLog", "helmdeck_plugin_log.txt", "Desktop/helmdeck-diag.log", "T=0ms  processor line"},
};

void PrintTo(const LogCase& log, std::ostream* out)
{
    *out << log.name;
}

void PrintTo(const PlantedCase& planted, std::ostream* out)
{
    *out << planted.name;
}

constexpr uid_t nobodyUid = 65534;

struct stat statOf(const juce::File& file)
{
    struct stat info
    {
    };
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info;
}

class PlantedLogFile : public ::testing::TestWithParam<std::tuple<LogCase, PlantedCase>>
{
};

TEST_P(PlantedLogFile, LeavesThatLogOffAndThePlantUntouched)
{
    const auto& [log, planted] = GetParam();
    TempFolder folder;
    folder.child("Desktop").createDirectory();
    const auto target = folder.child(log.path);
    const auto path = target.getFullPathName().toStdString();
    // Someone else's file, which a link at the log's path points to.
    const auto victim = folder.write("victim", "precious");

    int reader = -1;
    switch (planted.plant)
    {
    case Plant::fifo:
    case Plant::fifoWithReader:
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        // O_NONBLOCK lets this open return without waiting for a writer. The descriptor stays open
        // while the child runs, so anything written remains readable below.
        if (planted.plant == Plant::fifoWithReader)
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        break;
    case Plant::hardLink:
        ASSERT_EQ(::link(victim.getFullPathName().toRawUTF8(), path.c_str()), 0);
        break;
    case Plant::symbolicLink:
        ASSERT_TRUE(victim.createSymbolicLink(target, true));
        break;
    case Plant::foreignOwner:
        ASSERT_TRUE(target.replaceWithText("theirs"));
        // Needs root rights (CAP_CHOWN). The mode set next lets everyone write, so permission bits
        // alone would not keep the child out.
        ASSERT_EQ(::chown(path.c_str(), nobodyUid, nobodyUid), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        break;
    case Plant::directory:
        ASSERT_TRUE(target.createDirectory());
        break;
    }

    // A child ended by its alarm gives a result other than 0, so a log open that waits fails here.
    EXPECT_EQ(runTestInFreshProcess("DiagnosticLogsChild.DISABLED_WritesEveryLogWithoutWaiting",
                                    {{"HOME", folder.path()}, {"XDG_RUNTIME_DIR", folder.path()}}),
              0);

    const auto after = statOf(target);
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    switch (planted.plant)
    {
    case Plant::fifo:
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        break;
    case Plant::fifoWithReader:
    {
        ASSERT_GE(reader, 0);
        char buffer[64];
        // With no writer left read() gives 0 for end of file, and -1 if it fails; a positive count
        // means that log bytes went in.
        EXPECT_LE(::read(reader, buffer, sizeof(buffer)), 0) << "the log was written into the FIFO";
        ::close(reader);
        break;
    }
    case Plant::hardLink:
        // Two names still share the file; a log that put a new file at its path would show 1.
        EXPECT_EQ(after.st_nlink, 2u);
        break;
    case Plant::symbolicLink:
        EXPECT_TRUE(S_ISLNK(after.st_mode));
        break;
    case Plant::foreignOwner:
        EXPECT_EQ(target.loadFileAsString(), "theirs");
        EXPECT_EQ(after.st_uid, nobodyUid);
        break;
    case Plant::directory:
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        break;
    }

    EXPECT_TRUE(linesOf(folder.child(log.otherPath)).contains(log.otherLine))
        << folder.child(log.otherPath).loadFileAsString();
}

// Two logs times six plants give twelve tests, with names such as BridgeLog_HardLink.
INSTANTIATE_TEST_SUITE_P(EachLogFile, PlantedLogFile,
                         ::testing::Combine(::testing::ValuesIn(logCases), ::testing::ValuesIn(plantedCases)),
                         [](const auto& instance) {
                             return std::string(std::get<0>(instance.param).name) + "_" +
                                    std::get<1>(instance.param).name;
                         });

// A log stays within its cap and keeps one older part: lines of 100 bytes into a cap of 1000,
// from one writer or from two on the same path (as the processor's and the editor's are), and a
// line longer than the cap, which goes whole into a file of its own.
TEST(DiagnosticLogs, ALogIsCappedAndRotatedOnce)
{
    using helmdeck::diagnostics::CappedLogFile;
    using helmdeck::diagnostics::LogFileStart;
    struct Case
    {
        const char* name;
        int writers;
        int lines;
        size_t lineSize;
    };
    for (const auto& c :
         {Case{"one writer", 1, 35, 100}, Case{"two writers", 2, 35, 100}, Case{"a long line", 1, 3, 2500}})
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.child("log.txt").getFullPathName().toStdString();
        // A link planted where the older part goes is replaced, not followed.
        const auto target = folder.child("target");
        ASSERT_TRUE(target.replaceWithText("kept"));
        ASSERT_TRUE(target.createSymbolicLink(folder.child("log.txt.1"), true));
        std::vector<std::unique_ptr<CappedLogFile>> writers;
        for (int w = 0; w < c.writers; ++w)
            writers.push_back(std::make_unique<CappedLogFile>(path, LogFileStart::appendToEnd, 0600, 1000));
        const std::string text = std::string(c.lineSize - 1, 'a') + "\n";
        // The writers take turns, so with two of them a rotation done by one has to be noticed by
        // the other, or its lines would go on into the older part.
        for (int i = 0; i < c.lines; ++i)
            writers[static_cast<size_t>(i) % writers.size()]->writeLine(text.data(), text.size());
        // Closes the files before their sizes are read.
        writers.clear();

        const auto current = folder.child("log.txt").getSize();
        const auto older = folder.child("log.txt.1");
        EXPECT_FALSE(older.isSymbolicLink());
        EXPECT_EQ(target.loadFileAsString(), "kept");
        // Three lines of 2500 bytes against a cap of 1000: each gets a file of its own, so the
        // third is the current part, the second the older one, and the first is gone.
        if (c.lineSize > 1000)
        {
            EXPECT_EQ(current, static_cast<juce::int64>(c.lineSize));
            EXPECT_EQ(older.getSize(), static_cast<juce::int64>(c.lineSize));
            continue;
        }
        EXPECT_LE(current, 1000);
        EXPECT_LE(older.getSize(), 1000);
        EXPECT_EQ(older.getSize(), 1000);                // the last full part
        EXPECT_EQ((current + older.getSize()) % 100, 0); // whole lines only
        // Ten lines of 100 bytes fill the cap. Of 35 lines, 1 to 20 have been pushed out, 21 to 30
        // are the older part, and 31 to 35 are the current one with 500 bytes.
        EXPECT_EQ(current, (c.lines % 10) * 100);
    }
}
} // namespace
