#pragma once

// Starts this test binary again on one of its tests (DISABLED_ ones included), with the
// environment the caller asks for: the ground under FreshProcess.h and BudgetedChild.h.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
// Environment changes for the child: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The child's pid; the caller reaps it.
inline pid_t startTestInChild(const std::string& fullTestName, const EnvironmentChanges& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        if (changes.count(text.substr(0, text.find('='))) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value.has_value())
            environment.push_back(name + "=" + *value);

    std::vector<std::string> arguments{"/proc/self/exe", "--gtest_filter=" + fullTestName,
                                       "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}
} // namespace testsupport
