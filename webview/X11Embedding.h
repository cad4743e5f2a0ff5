#pragma once

// Puts the view process's window into the editor's native window. The plug-in has an X
// connection of its own for this and no GTK: whatever toolkit the host has loaded stays
// untouched. Each batch of requests runs under an error trap of that connection (X11ErrorTrap.h):
// a window that went away is a refusal, never the host's end.
class X11Embedding
{
public:
    X11Embedding();
    ~X11Embedding();

    X11Embedding(const X11Embedding&) = delete;
    X11Embedding& operator=(const X11Embedding&) = delete;

    // False when there is no X display to talk to.
    bool isConnected() const { return display != nullptr; }

    // Reparents the child to (0, 0) of the parent, maps it and gives it the size. False when
    // the server refused any of it (a window that is gone, say).
    bool embed(unsigned long child, unsigned long parent, int width, int height);

    // Moves the child to (0, 0) with the size (at least 1 x 1).
    bool resize(unsigned long child, int width, int height);

    // Says in the window's size hints how small and how large it may be, keeping the hints it
    // has. Hosts that embed a plug-in window through suil (Ardour's and jalv's LV2) take the
    // hints' minimum as the smallest size, and without one the size the window opened at.
    bool setSizeLimits(unsigned long window, int minWidth, int minHeight, int maxWidth, int maxHeight);

    // The window's parent, or 0 when it has none or is gone.
    unsigned long parentOf(unsigned long window);

private:
    void* display = nullptr;
};
