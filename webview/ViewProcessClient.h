#pragma once

#include "webview/X11Embedding.h"
#include "webview/ViewProtocol.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// The plug-in's side of the editor's view process: starts the program, talks to it over a
// socket whose fd JUCE's event loop watches (so page messages arrive as they are sent), embeds
// its window into the editor's native window, notices when it or its web process dies and
// starts it again. Message thread only; listen() must be called on the host's own message
// thread (the first paint), never on a thread of the plug-in's.
class ViewProcessClient
{
public:
    struct Settings
    {
        juce::File program;
        std::string pageUrl;
        std::string userAgent;
        std::string initScript;
        std::string hostedBaseUrl;
    };

    struct Events
    {
        // One page message, as the view process checked it.
        std::function<void(const juce::String& type, const juce::String& data)> pageMessage;
        // The view stopped; when `restarting`, a new one is on its way and its page starts
        // from nothing.
        std::function<void(const juce::String& reason, bool restarting)> stopped;
    };

    using EvaluationCompletion = std::function<void(const juce::var& value, const juce::String& error)>;

    ViewProcessClient(Settings settings, Events events);
    ~ViewProcessClient();

    ViewProcessClient(const ViewProcessClient&) = delete;
    ViewProcessClient& operator=(const ViewProcessClient&) = delete;

    // "helmdeck-view" beside the loaded module that holds this code (links followed).
    static juce::File programBesideModule();
    static juce::File programBeside(const juce::File& moduleFile);

    // Starts the view process and asks it for the page; false (and logged) when it cannot.
    bool start();
    // Ends the view process and reaps it. Safe to call at any time, twice included.
    void stop();

    // Lets JUCE's event loop deliver what the view sends. Until then it waits in the socket.
    void listen();
    bool isListening() const { return listening; }
    // True on the thread that called listen(): the one thread the client may be used from once
    // it listens (a plug-in's own message thread can run timers before the host's takes over).
    bool isOnListeningThread() const { return listening && std::this_thread::get_id() == listeningThread; }

    // Reads and handles what has arrived, as the event loop's callback does.
    void processIncoming();

    bool isRunning() const { return childPid > 0; }
    // A view is there that can show the page in the editor: running, able to work here, and its
    // window not taken away with the host's.
    bool loaded() const { return isRunning() && !failedForGood && !windowGone; }
    pid_t processId() const { return childPid; }
    // False once the view said it cannot work here; it is then not started again.
    bool canWork() const { return !failedForGood; }
    int restartCount() const { return restarts; }
    // True once the view stopped too often and is not started again.
    bool hasGivenUp() const { return givenUp; }

    void evaluate(const juce::String& script);
    void evaluate(const juce::String& script, EvaluationCompletion completion);

    // Embeds the view's window into the parent at this size, now or as soon as the window is
    // there; a restarted view is embedded into the same parent again.
    void embedInto(unsigned long parentWindow, int width, int height);
    void resize(int width, int height);
    // How many resizes have gone to the view, and the size it has now been given.
    int resizesSent() const { return resizes; }
    int viewWidth() const { return width; }
    int viewHeight() const { return height; }
    bool hasX11Display() const { return embedding.isConnected(); }

    unsigned long windowId() const { return window; }
    unsigned long parentWindow() const { return parent; }
    bool isWindowEmbedded() const { return embedded; }
    bool isWindowDestroyed() const { return windowGone; }

    // What the view's page is doing, as it last said.
    bool isPageLoaded() const { return pageFinished; }
    juce::String currentDocumentUri() const { return documentUri; }
    juce::uint64 documentGeneration() const { return generation; }

    // The process's exit status once reaped (-1 before, or when another reaper got it first).
    int lastExitStatus() const { return exitStatus; }

private:
    void handle(const viewprotocol::Message& message);
    bool send(viewprotocol::Kind kind, const std::vector<std::string>& fields);
    void ended(const juce::String& reason);
    void endProcess(int graceMilliseconds);
    void restartAfterEnd(juce::String reason);
    void embedNow();
    void unlisten();
    void continueNextTurn();

    Settings settings;
    Events events;
    X11Embedding embedding;

    int socketFd = -1;
    pid_t childPid = -1;
    int exitStatus = -1;
    bool listening = false;
    std::thread::id listeningThread;
    bool ending = false;
    bool failedForGood = false;
    bool givenUp = false;
    std::unique_ptr<viewprotocol::FrameReader> reader;
    bool turnPosted = false;
    juce::uint32 logSecondStart = 0;
    int logFramesThisSecond = 0;

    unsigned long window = 0;
    unsigned long parent = 0;
    int width = 0, height = 0;
    int resizes = 0;
    bool embedded = false;
    bool windowGone = false;

    bool pageFinished = false;
    juce::String documentUri;
    juce::uint64 generation = 0;

    juce::uint32 nextEvaluationId = 1;
    std::map<juce::uint32, EvaluationCompletion> pendingEvaluations;

    int restarts = 0;
    std::vector<juce::uint32> recentRestarts;

    // Work posted to the message thread checks this before touching the client.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
