#include "diagnostics/BridgeLog.h"
#include "diagnostics/DiagLog.h"
#include "processor/HarmoviaProcessor.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <sys/stat.h>

namespace
{
using testsupport::runTestInFreshProcess;
using testsupport::TempFolder;

const std::string longLine(70000, 'x');

// Children: each runs in a process of its own, so its writer opens the file afresh.
TEST(DiagnosticLogsChild, DISABLED_WritesProcessorLines)
{
    DiagLog::log("first line");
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
    DiagLog::log("lost");
    diagLog("still fine");
}

juce::StringArray linesOf(const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    lines.removeEmptyStrings(false);
    return lines;
}

TEST(DiagnosticLogs, ProcessorLinesCarryTheirWritersOwnTimeAndAppend)
{
    TempFolder home;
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
    ASSERT_EQ(::lstat(log.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}
} // namespace
