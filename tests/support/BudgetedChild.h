#pragma once

// Runs one case of a hostile-input table in a child process of its own, under a time budget
// that the parent enforces: a case that crashes or overruns costs one failure, not the test
// binary, and no assertion reads a clock. The child is a DISABLED_ test of this binary that
// reads the case's name from HELMDECK_CASE.

#include "support/TestChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <csignal>
#include <sys/wait.h>

namespace testsupport
{
struct ChildOutcome
{
    bool overran = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it

    bool passed() const { return !overran && signal == 0 && exitCode == 0; }
    std::string describe() const
    {
        if (overran)
            return "ran over its time budget and was killed";
        if (signal != 0)
            return "died of signal " + std::to_string(signal);
        return "exited with " + std::to_string(exitCode);
    }
};

inline const char* currentCaseName()
{
    const char* name = std::getenv("HELMDECK_CASE");
    return name != nullptr ? name : "";
}

inline ChildOutcome runCaseInChild(const std::string& fullTestName, const std::string& caseName,
                                   std::chrono::milliseconds budget)
{
    // Not marked as a fresh process: the child makes a log folder of its own (and removes it),
    // so what a hostile case writes stays out of the parent's log.
    const pid_t child = startTestInChild(
        fullTestName, {{"HELMDECK_CASE", caseName}, {"HELMDECK_FRESH_PROCESS", std::nullopt}});

    ChildOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    int status = 0;
    for (;;)
    {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            outcome.overran = true;
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}
// A hostile-input table: each case by its name.
using CaseTable = std::map<std::string, std::function<void()>>;

// The parent's test: every case of the table in a child that runs `childTest`, each within
// the budget, without a crash and with its assertions holding.
inline void expectEveryCaseEndsWithinBudget(const CaseTable& table, const std::string& childTest,
                                            std::chrono::milliseconds budget)
{
    for (const auto& [name, run] : table)
    {
        const auto outcome = runCaseInChild(childTest, name, budget);
        EXPECT_TRUE(outcome.passed()) << "\"" << name << "\" " << outcome.describe();
    }
}

// The child's test: the case HELMDECK_CASE names.
inline void runNamedCase(const CaseTable& table)
{
    const auto found = table.find(currentCaseName());
    ASSERT_NE(found, table.end()) << "no case \"" << currentCaseName() << "\"";
    found->second();
}
} // namespace testsupport
