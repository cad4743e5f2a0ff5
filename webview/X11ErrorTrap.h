#pragma once

// Xlib's error handler is process-wide, and inside a host it is the host's: GDK 2's ends the
// process on any error of any connection. A trap catches the errors of one connection while it
// lives, on the thread that made it, and hands every other error to the handler it found; the
// found handler is back in place once the last trap has ended, so nothing of ours stays
// installed. Included by the plug-in's own X code and by its copy of JUCE's X11 window code
// (cmake/TrappedJuceX11Errors.cmake), so it names no Xlib type.
struct _XDisplay;

namespace helmdeck::x11
{
class ErrorTrap
{
public:
    // With syncAtEnd, the trap ends with XSync, so that the errors of every request made under
    // it come back under it.
    explicit ErrorTrap(_XDisplay* display, bool syncAtEnd = true);
    ~ErrorTrap();

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The errors the trap caught so far (those of requests whose replies or a sync came back).
    int errors() const { return caught; }

    // Every error caught by any trap of the process, for tests.
    static int caughtInProcess();

private:
    friend struct ErrorTrapAccess;
    _XDisplay* display;
    bool syncAtEnd;
    int caught = 0;
    ErrorTrap* outer;
};
} // namespace helmdeck::x11
