/*
 * Starts a child program with posix_spawn and gathers its stdout and stderr through two pipes into
 * strings. runProcess covers the simple case of start, wait and collect; a test that must react to
 * a running program holds a BackgroundProcess, waits for output as often as needed, then calls
 * finish for the result. No thread reads in the background: output moves only while one of the
 * waits is polling. A descriptor or pid of -1 marks what is already closed or reaped.
 */
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Runs the tools that integration tests drive: no shell in between (arguments are passed as
// they are), stdout and stderr captured apart, and a time limit after which the child is killed.
namespace test_support
{
struct ProcessResult
{
    int exitCode = -1; // the exit status, or 128 + signal when the child was killed
    std::string out;
    std::string err;
    bool timedOut = false;
};

// A child process whose output is read while it runs.
class BackgroundProcess
{
public:
    explicit BackgroundProcess(const std::vector<std::string>& arguments)
    {
        int outPipe[2];
        int errPipe[2];
        // Close-on-exec keeps the original descriptors out of spawned programs. The dup2 copies
        // made below lack the flag, so they survive as the child's stdout and stderr.
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        std::vector<char*> argv;
        // posix_spawn takes non-const pointers but leaves the strings alone; they stay valid
        // because arguments outlives the call.
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        // The first argument must be a path: posix_spawn does not search PATH.
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent then closes its write ends. If it kept them, its reads would never reach end
        // of file and finish would run to its time limit.
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        outFd = outPipe[0];
        errFd = errPipe[0];
        if (spawned != 0)
        {
            pid = -1;
            throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
        }
    }

    ~BackgroundProcess()
    {
        // A child not yet reaped is killed and waited for, so a test that leaves early keeps
        // neither a process nor a zombie.
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            reap();
        }
        closeFd(outFd);
        closeFd(errFd);
    }

    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Reads output until the condition holds for stdout or the time is up; true when it held.
    bool waitUntil(const std::function<bool(const std::string& out)>& condition, int timeoutMilliseconds)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        // The condition is tested before any read, so text captured earlier counts even with a
        // timeout of 0.
        while (!condition(out))
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !readSome(static_cast<int>(left)))
                return condition(out);
        }
        return true;
    }

    bool waitForText(const std::string& text, int timeoutMilliseconds)
    {
        return waitUntil([&](const std::string& sofar) { return sofar.find(text) != std::string::npos; },
                         timeoutMilliseconds);
    }

    // Waits for the child to end by itself; kills it when the time is up.
    ProcessResult finish(int timeoutMilliseconds)
    {
        ProcessResult result;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        // The loop follows the pipes, not the child's exit. Both are drained together, so a child
        // that fills stderr cannot block while stdout is awaited.
        while (outFd >= 0 || errFd >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
            {
                // Output read before the limit is still returned.
                result.timedOut = true;
                ::kill(pid, SIGKILL);
                break;
            }
            readSome(static_cast<int>(left));
        }
        result.exitCode = reap();
        result.out = out;
        result.err = err;
        return result;
    }

    const std::string& stdoutSoFar() const { return out; }

private:
    // Reads whatever is ready within the time; false when both pipes are closed.
    bool readSome(int timeoutMilliseconds)
    {
        std::vector<pollfd> fds;
        if (outFd >= 0)
            fds.push_back({outFd, POLLIN, 0});
        if (errFd >= 0)
            fds.push_back({errFd, POLLIN, 0});
        if (fds.empty())
            return false;
        // A timeout or an interrupted poll does not mean the output has ended; the callers check
        // their own deadline and call again.
        if (::poll(fds.data(), fds.size(), timeoutMilliseconds) <= 0)
            return true;
        // A hang-up also leads to a read, since bytes may remain in the pipe before end of file.
        for (const auto& entry : fds)
            if (entry.revents != 0)
            {
                char buffer[4096];
                const auto count = ::read(entry.fd, buffer, sizeof(buffer));
                auto& fd = entry.fd == outFd ? outFd : errFd;
                auto& text = entry.fd == outFd ? out : err;
                if (count > 0)
                    text.append(buffer, static_cast<size_t>(count));
                else
                    closeFd(fd);
            }
        return true;
    }

    int reap()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        // The system may reuse a reaped pid, so forgetting it stops the destructor from killing a
        // stranger.
        pid = -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        // SIGKILL is signal 9, so a child killed at the time limit gives 137.
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return -1;
    }

    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    std::string out;
    std::string err;
};

inline ProcessResult runProcess(const std::vector<std::string>& arguments, int timeoutMilliseconds = 60'000)
{
    BackgroundProcess process(arguments);
    return process.finish(timeoutMilliseconds);
}

// A final newline adds no empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives no lines.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}
} // namespace test_support
