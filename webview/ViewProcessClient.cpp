#include "webview/ViewProcessClient.h"

#include "diagnostics/BridgeLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <linux/close_range.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using viewprotocol::Kind;

// The view program's name inside the bundle.
constexpr const char* programName = "helmdeck-view";
// The fd on which the view process finds its socket.
constexpr int childSocketFd = 3;
// The view process ends with this code when it cannot work here (no GTK, no web view).
constexpr int cannotWorkHere = 3;
// A view that takes longer than this to take what the plug-in sends counts as hung.
constexpr int sendTimeoutMs = 2000;
// How long a closing view gets to end by itself before it is killed.
constexpr int closeGraceMs = 1000;
// A view that keeps dying is given up after this many restarts within a minute.
constexpr int maxRestartsPerMinute = 5;
// What one turn of the message thread takes from the view: a view that sends as fast as it can
// holds the thread no longer than this, and waits in its socket for the rest.
constexpr size_t maxBytesPerTurn = 1u << 20;
constexpr int maxFramesPerTurn = 256;
// Bytes received but not yet handled beyond which nothing more is read (a frame on its way is
// read whole, up to the protocol's limit).
constexpr size_t maxPendingBytes = 1u << 20;
// Past these the view is broken: whole frames waiting (tiny frames sent faster than they can be
// handled), log lines in one second, and a log line's length (longer ones are cut).
constexpr size_t maxQueuedFrames = 4096;
constexpr int maxLogFramesPerSecond = 200;
constexpr size_t maxLogLineBytes = 4096;

// What the view's environment keeps of the host's: what it needs to reach the display and to
// find the user's folders and language, and the project's own variables. Anything else could
// change what code the view runs (a host's toolkit modules, LD_* of the loader, GIO and input
// method modules, the web inspector's) and is dropped.
bool isKeptVariable(const char* entry)
{
    const std::string_view text(entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    const auto name = text.substr(0, equals);
    const auto endsWith = [name](std::string_view end)
    { return name.size() > end.size() && name.substr(name.size() - end.size()) == end; };
    if (name == "DISPLAY" || name == "XAUTHORITY" || name == "HOME" || name == "LANG" || name == "LANGUAGE")
        return true;
    if (name.rfind("LC_", 0) == 0 || name.rfind("HELMDECK_", 0) == 0 || name.rfind("HV_", 0) == 0)
        return true;
    return name.rfind("XDG_", 0) == 0 && (endsWith("_DIR") || endsWith("_DIRS") || endsWith("_HOME"));
}

// Why the view program may not be run, empty when it may: a regular file (not a link), owned by
// root or by this user, that neither the group nor others may change, and executable. Checked on
// the open file, which is the one executed.
std::string whyNotRunnable(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return std::string("it cannot be examined (") + std::strerror(errno) + ")";
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others may change it";
    if ((status.st_mode & S_IXUSR) == 0)
        return "it is not executable";
    return {};
}

void anchorForThisModule() {}

juce::File followLinks(juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();
    return file;
}

// Everything the child does between fork and exec is async-signal-safe: the host may have
// threads holding any lock at the moment of the fork.
[[noreturn]] void becomeView(int socketEnd, pid_t parentPid, int programFd, char* const* argv,
                             char* const* envp)
{
    // Ends with the thread that started it, and so with the host; a host gone already ends it now.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parentPid)
        ::_exit(1);

    // The program's fd must not be where the socket goes.
    if (programFd <= childSocketFd)
    {
        programFd = ::fcntl(programFd, F_DUPFD_CLOEXEC, childSocketFd + 1);
        if (programFd < 0)
            ::_exit(1);
    }
    // dup2 onto the same number would keep close-on-exec.
    if (socketEnd == childSocketFd)
    {
        socketEnd = ::fcntl(socketEnd, F_DUPFD_CLOEXEC, childSocketFd + 1);
        if (socketEnd < 0)
            ::_exit(1);
    }
    if (::dup2(socketEnd, childSocketFd) < 0)
        ::_exit(1);
    // The program's fd is close-on-exec: it stays open until the exec that runs it.
    if (::syscall(SYS_close_range, childSocketFd + 1, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = childSocketFd + 1; fd < 65536; ++fd)
            if (fd != programFd)
                ::close(fd);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof(byDefault));
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr);

    // The file that was checked, not whatever the path names by now.
    ::syscall(SYS_execveat, programFd, "", argv, envp, AT_EMPTY_PATH);
    ::_exit(127);
}
} // namespace

ViewProcessClient::ViewProcessClient(Settings s, Events e) : settings(std::move(s)), events(std::move(e)) {}

ViewProcessClient::~ViewProcessClient()
{
    *alive = false;
    stop();
}

juce::File ViewProcessClient::programBeside(const juce::File& moduleFile)
{
    return followLinks(moduleFile).getSiblingFile(programName);
}

juce::File ViewProcessClient::programBesideModule()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&anchorForThisModule), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return programBeside(
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(info.dli_fname)));
}

bool ViewProcessClient::start()
{
    if (childPid > 0 || failedForGood)
        return childPid > 0;

    const auto program = settings.program.getFullPathName().toStdString();
    const int programFd =
        program.empty() ? -1 : ::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (programFd < 0 && (program.empty() || errno == ENOENT || errno == ENOTDIR))
    {
        diagLog("The editor's view program is missing: %s", program.empty() ? "(none)" : program.c_str());
        failedForGood = true;
        return false;
    }
    const auto why =
        programFd < 0 ? (errno == ELOOP ? std::string("it is a link")
                                        : std::string("it cannot be opened (") + std::strerror(errno) + ")")
                      : whyNotRunnable(programFd);
    if (!why.empty())
    {
        diagLog("The editor's view program is not run: %s (%s)", program.c_str(), why.c_str());
        if (programFd >= 0)
            ::close(programFd);
        failedForGood = true;
        return false;
    }

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        diagLog("The editor's view could not be started: socketpair failed (%s)", std::strerror(errno));
        ::close(programFd);
        return false;
    }

    // Built before the fork: the child may not allocate.
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (isKeptVariable(*entry))
            environment.push_back(*entry);
    environment.push_back(nullptr);
    std::string argument0 = program;
    char* argv[] = {argument0.data(), nullptr};
    const pid_t parentPid = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0)
        becomeView(ends[1], parentPid, programFd, argv, environment.data());
    ::close(ends[1]);
    ::close(programFd);
    if (pid < 0)
    {
        ::close(ends[0]);
        diagLog("The editor's view could not be started: fork failed (%s)", std::strerror(errno));
        return false;
    }

    socketFd = ends[0];
    ::fcntl(socketFd, F_SETFL, ::fcntl(socketFd, F_GETFL) | O_NONBLOCK);
    childPid = pid;
    exitStatus = -1;
    ending = false;
    reader = std::make_unique<viewprotocol::FrameReader>();
    window = 0;
    embedded = false;
    windowGone = false;
    pageFinished = false;
    documentUri = {};
    generation = 0;

    send(Kind::create, {settings.pageUrl, settings.userAgent, settings.initScript, settings.hostedBaseUrl});
    return childPid > 0;
}

void ViewProcessClient::listen()
{
    if (listening || socketFd < 0)
        return;
    listening = true;
    listeningThread = std::this_thread::get_id();
    const auto token = std::weak_ptr<bool>(alive);
    juce::LinuxEventLoop::registerFdCallback(socketFd,
                                             [this, token](int)
                                             {
                                                 if (auto a = token.lock(); a && *a)
                                                     processIncoming();
                                             });
    // What came before the event loop watched the socket.
    processIncoming();
}

void ViewProcessClient::unlisten()
{
    if (listening && socketFd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(socketFd);
    listening = false;
}

void ViewProcessClient::processIncoming()
{
    if (socketFd < 0 || ending)
        return;
    // A turn reads and handles what its budget allows; the rest waits in the socket (the event
    // loop calls again while there is more) or in the reader (a turn is posted for it).
    bool closed = false;
    size_t bytesThisTurn = 0;
    char chunk[65536];
    while (bytesThisTurn < maxBytesPerTurn &&
           (reader->pendingBytes() < maxPendingBytes || reader->wholeFramesPending() == 0))
    {
        const auto got = ::recv(socketFd, chunk, sizeof(chunk), 0);
        if (got > 0)
        {
            reader->append(chunk, static_cast<size_t>(got));
            bytesThisTurn += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closed = true;
        break;
    }
    if (reader->wholeFramesPending() > maxQueuedFrames)
    {
        ended("it sent more than " + juce::String(static_cast<int>(maxQueuedFrames)) +
              " messages faster than they could be handled");
        return;
    }

    viewprotocol::Message message;
    for (int frames = 0;; ++frames)
    {
        if (frames == maxFramesPerTurn)
        {
            continueNextTurn();
            return;
        }
        const auto result = reader->next(message);
        if (result == viewprotocol::FrameReader::Result::broken)
        {
            ended("it sent what is not a message (" + juce::String(reader->problem()) + ")");
            return;
        }
        if (result == viewprotocol::FrameReader::Result::needMore)
            break;
        handle(message);
        if (ending || socketFd < 0)
            return;
    }
    if (closed)
        ended("its process ended");
}

void ViewProcessClient::continueNextTurn()
{
    if (turnPosted)
        return;
    turnPosted = true;
    const auto token = std::weak_ptr<bool>(alive);
    juce::MessageManager::callAsync(
        [this, token]
        {
            if (auto a = token.lock(); a && *a)
            {
                turnPosted = false;
                processIncoming();
            }
        });
}

bool ViewProcessClient::send(Kind kind, const std::vector<std::string>& fields)
{
    if (socketFd < 0 || ending)
        return false;
    const auto frame = viewprotocol::encode(kind, fields);
    if (frame.empty())
    {
        diagLog("A message for the editor's view was too large and was not sent");
        return false;
    }
    size_t at = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(sendTimeoutMs);
    while (at < frame.size())
    {
        const auto sent = ::send(socketFd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            at += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
            {
                ended("it stopped taking messages");
                return false;
            }
            pollfd p{socketFd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(deadline - now));
            continue;
        }
        ended("its socket failed");
        return false;
    }
    return true;
}

void ViewProcessClient::handle(const viewprotocol::Message& m)
{
    auto text = [](const std::string& s)
    { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); };
    switch (m.kind)
    {
    case Kind::log:
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now - logSecondStart >= 1000)
        {
            logSecondStart = now;
            logFramesThisSecond = 0;
        }
        if (++logFramesThisSecond > maxLogFramesPerSecond)
        {
            ended("it sent more than " + juce::String(maxLogFramesPerSecond) + " log lines in a second");
            return;
        }
        const auto& line = m.field(0);
        if (line.size() > maxLogLineBytes)
            diagLog("%.*s... (%zu bytes cut)", static_cast<int>(maxLogLineBytes), line.c_str(),
                    line.size() - maxLogLineBytes);
        else
            diagLog("%s", line.c_str());
        break;
    }
    case Kind::window:
    {
        long long id = 0;
        if (!viewprotocol::parseNumber(m.field(0), id) || id <= 0)
        {
            ended("it named no window");
            return;
        }
        window = static_cast<unsigned long>(id);
        if (parent != 0)
            embedNow();
        break;
    }
    case Kind::pageMessage:
    {
        // The view checked the message; this checks that what came over the socket can be
        // handed on: text, and a payload our JSON parser can take without running out of stack.
        const auto& type = m.field(0);
        const auto& data = m.field(1);
        if (!viewprotocol::isValidUtf8(type) || !viewprotocol::isValidUtf8(data))
        {
            diagLog("Dropped a page message that is not UTF-8 text");
            break;
        }
        if (viewprotocol::jsonNestingDepth(data) > viewprotocol::maxJsonNesting)
        {
            diagLog("Dropped a page message nested too deep: %s", type.c_str());
            break;
        }
        if (events.pageMessage)
            events.pageMessage(text(type), text(data));
        break;
    }
    case Kind::loadChanged:
    {
        const auto& event = m.field(0);
        if (event == "started")
            pageFinished = false;
        else if (event == "committed")
        {
            documentUri = text(m.field(1));
            ++generation;
        }
        else if (event == "finished")
            pageFinished = true;
        break;
    }
    case Kind::evaluated:
    {
        long long id = 0;
        if (!viewprotocol::parseNumber(m.field(0), id))
            break;
        const auto found = pendingEvaluations.find(static_cast<juce::uint32>(id));
        if (found == pendingEvaluations.end())
            break;
        auto completion = std::move(found->second);
        pendingEvaluations.erase(found);
        juce::var value;
        juce::String error = text(m.field(1));
        const auto& json = m.field(2);
        if (error.isEmpty() && !json.empty())
        {
            if (viewprotocol::jsonNestingDepth(json) > viewprotocol::maxJsonNesting)
                error = "the result is nested too deep to be read";
            else
                value = juce::JSON::fromString(text(json));
        }
        if (completion)
            completion(value, error);
        break;
    }
    case Kind::webProcessTerminated:
        ended("its web process " + text(m.field(0)));
        break;
    case Kind::windowDestroyed:
        // The host's window went first and took ours with it; the editor goes next.
        windowGone = true;
        window = 0;
        embedded = false;
        break;
    case Kind::failed:
        failedForGood = true;
        break;
    default:
        ended("it sent a message meant for it");
        break;
    }
}

void ViewProcessClient::evaluate(const juce::String& script)
{
    send(Kind::evaluate, {"0", script.toStdString()});
}

void ViewProcessClient::evaluate(const juce::String& script, EvaluationCompletion completion)
{
    if (socketFd < 0 || ending)
        return;
    const auto id = nextEvaluationId++;
    if (nextEvaluationId == 0)
        nextEvaluationId = 1;
    pendingEvaluations[id] = std::move(completion);
    if (!send(Kind::evaluate, {std::to_string(id), script.toStdString()}))
        pendingEvaluations.erase(id);
}

void ViewProcessClient::embedInto(unsigned long parentWindow, int w, int h)
{
    parent = parentWindow;
    width = w;
    height = h;
    if (window != 0 && !embedded)
        embedNow();
}

void ViewProcessClient::embedNow()
{
    // The view is told either way: it shows its window where it is rather than wait.
    if (embedding.embed(window, parent, width, height))
        diagLog("WebView reparented: child=0x%lx parent=0x%lx", window, parent);
    else
        diagLog("addWebViewToX11Window: the view's window could not be reparented into 0x%lx", parent);
    embedded = true;
    send(Kind::embedded, {std::to_string(width), std::to_string(height)});
}

void ViewProcessClient::resize(int w, int h)
{
    // Hosts confirm a size by setting it again; the view has it already.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    if (window != 0 && embedded)
        embedding.resize(window, w, h);
    ++resizes;
    send(Kind::resize, {std::to_string(w), std::to_string(h)});
}

void ViewProcessClient::ended(const juce::String& reason)
{
    if (ending || childPid <= 0)
        return;
    ending = true;
    pendingEvaluations.clear();
    // Not from inside the fd's own callback: the wrapper would re-register its whole set of fds
    // with the host's run loop while the host iterates it.
    const auto token = std::weak_ptr<bool>(alive);
    juce::MessageManager::callAsync(
        [this, token, reason]
        {
            if (auto a = token.lock(); a && *a)
                restartAfterEnd(reason);
        });
}

void ViewProcessClient::restartAfterEnd(juce::String reason)
{
    const bool wasListening = listening;
    endProcess(200);
    if (exitStatus == cannotWorkHere)
        failedForGood = true;

    const auto now = juce::Time::getMillisecondCounter();
    recentRestarts.erase(std::remove_if(recentRestarts.begin(), recentRestarts.end(),
                                        [now](juce::uint32 t) { return now - t > 60000; }),
                         recentRestarts.end());
    const bool restarting = !failedForGood && static_cast<int>(recentRestarts.size()) < maxRestartsPerMinute;
    if (failedForGood)
        diagLog("The editor's view stopped: %s", reason.toRawUTF8());
    else if (restarting)
        diagLog("The editor's view stopped: %s; starting it again", reason.toRawUTF8());
    else
        diagLog("The editor's view stopped: %s; it stopped too often and is not started again",
                reason.toRawUTF8());

    // A view that went down with the host's window (it can, instead of saying that the window
    // went) has nowhere to come back to: the editor goes next.
    if (restarting && parent != 0 && embedding.isConnected() && embedding.parentOf(parent) == 0)
    {
        diagLog("The editor's view stopped: %s; the host's window is gone, so it is not started again",
                reason.toRawUTF8());
        windowGone = true;
        window = 0;
        embedded = false;
        if (events.stopped)
            events.stopped(reason, false);
        return;
    }

    givenUp = !restarting;
    if (events.stopped)
        events.stopped(reason, restarting);
    if (!restarting)
        return;

    recentRestarts.push_back(now);
    ++restarts;
    if (start() && wasListening)
        listen();
}

void ViewProcessClient::endProcess(int graceMilliseconds)
{
    unlisten();
    if (socketFd >= 0)
        ::close(socketFd); // end of file for the view: it ends by itself
    socketFd = -1;
    reader.reset();
    pendingEvaluations.clear();
    window = 0;
    embedded = false;

    if (childPid > 0)
    {
        int status = 0;
        bool reaped = false;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + graceMilliseconds;
        for (;;)
        {
            const pid_t got = ::waitpid(childPid, &status, WNOHANG);
            // ECHILD: a host that ignores SIGCHLD, or reaps every child itself, got there first.
            if (got == childPid || (got < 0 && errno != EINTR))
            {
                reaped = got == childPid;
                break;
            }
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            {
                ::kill(childPid, SIGKILL);
                while (::waitpid(childPid, &status, 0) < 0 && errno == EINTR)
                {
                }
                reaped = true;
                break;
            }
            ::usleep(500);
        }
        exitStatus = reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    childPid = -1;
}

void ViewProcessClient::stop()
{
    ending = true;
    endProcess(closeGraceMs);
}
