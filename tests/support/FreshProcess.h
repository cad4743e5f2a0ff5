#pragma once

// Runs one test of this binary again in a fresh process, for behaviour that depends on a
// process's first call (log files opened once, process-wide singletons) or on its environment.
// The child tests are named DISABLED_* so they only run when asked for.

#include "support/TestChild.h"

#include <string>

#include <sys/wait.h>

namespace testsupport
{
inline int runTestInFreshProcess(const std::string& fullTestName, EnvironmentChanges changes = {})
{
    changes["HELMDECK_FRESH_PROCESS"] = "1";
    const pid_t child = startTestInChild(fullTestName, changes);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace testsupport
