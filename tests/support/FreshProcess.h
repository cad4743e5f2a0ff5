#pragma once

// Runs one test of this binary again in a fresh process, for behaviour that depends on a
// process's first call (log files opened once, process-wide singletons) or on its environment.
// The child tests are named DISABLED_* so they only run when asked for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
// Environment changes for the child: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

inline int runTestInFreshProcess(const std::string& fullTestName, const EnvironmentChanges& changes = {})
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (changes.count(name) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value.has_value())
            environment.push_back(name + "=" + *value);
    environment.push_back("HELMDECK_FRESH_PROCESS=1");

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
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace testsupport
