#pragma once

#include "viewprocess/ViewConnection.h"
#include "viewprocess/WebView.h"

#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

// The web view of one editor, in the view process: built on the plug-in's "create", shown in a
// top-level window that the plug-in reparents into the host's window, and the page's messages
// relayed to the plug-in as they are posted.
class ViewSession
{
public:
    explicit ViewSession(ViewConnection& connection);
    ~ViewSession();

    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;

    void handle(const viewprotocol::Message& message);

    // The view cannot work here (no web view could be built); the process ends.
    bool hasFailed() const;

    // Script world of the relay; the page's own world never sees it.
    static constexpr const char* relayWorld = "helmdeck-relay";
    static constexpr const char* relayHandler = "helmdeckRelay";

    struct Native;

private:
    ViewConnection& connection;
    std::unique_ptr<Native> native;
};
