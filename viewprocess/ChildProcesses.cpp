#include "viewprocess/ChildProcesses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

#include <glib.h>

namespace viewchildren
{
namespace
{
// The parent and the state of a process, from /proc/<pid>/stat; false when it is gone.
bool readStat(pid_t pid, pid_t& parent, char& state)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char text[1024];
    const size_t got = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[got] = '\0';
    // The name may hold anything, spaces and parentheses included: the fields follow the last ')'.
    const char* close = std::strrchr(text, ')');
    if (close == nullptr || close[1] == '\0' || close[2] == '\0')
        return false;
    state = close[2];
    parent = static_cast<pid_t>(std::atoi(close + 3));
    return true;
}

// How long a process asked to end (SIGTERM) has before it is killed.
constexpr gint64 killAfterTermMs = 150;

gint64 nowMs()
{
    return g_get_monotonic_time() / 1000;
}
} // namespace

std::vector<pid_t> running()
{
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return found;
    while (const dirent* entry = ::readdir(proc))
    {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != '\0')
            continue;
        pid_t parent = 0;
        char state = 0;
        // A zombie has ended: whoever reaps it (GLib's child watch, or init after us) is free to.
        if (readStat(static_cast<pid_t>(pid), parent, state) && parent == self && state != 'Z' &&
            state != 'X')
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

int waitForAll(int timeoutMilliseconds)
{
    const gint64 deadline = nowMs() + timeoutMilliseconds;
    int signal = 0;
    std::vector<pid_t> signalled;
    for (;;)
    {
        // Bounded: a source that is always ready would keep the loop turning.
        for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i)
        {
        }
        const auto left = running();
        if (left.empty())
            return static_cast<int>(signalled.size());
        // First asked to end, then, a little later, made to.
        const gint64 now = nowMs();
        const int wanted = now >= deadline + killAfterTermMs ? SIGKILL : now >= deadline ? SIGTERM : 0;
        if (wanted != 0 && wanted != signal)
        {
            signal = wanted;
            for (const pid_t pid : left)
            {
                ::kill(pid, signal);
                if (std::find(signalled.begin(), signalled.end(), pid) == signalled.end())
                    signalled.push_back(pid);
            }
        }
        if (signal == SIGKILL && now >= deadline + killAfterTermMs + 250)
            return static_cast<int>(signalled.size());
        g_usleep(2000);
    }
}
} // namespace viewchildren
