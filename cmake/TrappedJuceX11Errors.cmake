# JUCE 7.0.5 runs inside a plug-in with no X error handler of its own: an error on its X
# connection goes to the host's handler, and GDK 2's (Ardour's) ends the host, unsaved work and
# all. JUCE's focus-out handling walks up from the focused window with XQueryTree through windows
# that belong to the host and the window manager; a window manager that destroys the frame of a
# hidden plug-in window makes that walk fail (BadWindow, request 15) and the host exits.
#
# The plug-in is therefore built from a copy of JUCE's X11 window code in which the requests that
# can meet a window JUCE does not control run under an error trap of JUCE's own connection
# (webview/X11ErrorTrap.h: errors of other connections still go to the host's handler, and no
# handler of ours stays installed):
#   - the walks up the window tree (findTopLevelWindowOf, isParentWindowOf), behind focus,
#     stacking and modal checks: a window on the way that went away ends the walk, as a window
#     with no parent does;
#   - the reading of a window property (GetXProperty): of windows of other clients (a drag's
#     source, the frame, the root window), with atoms that no window manager made;
#   - the destruction of JUCE's own window and its focus grab: a host that destroyed its window
#     first has taken ours with it, and a window being unmapped refuses the focus;
#   - the paints of JUCE's window (the image sent, and the completions of shared-memory paints
#     read back), which can still be on their way to a window that is gone;
#   - each turn of JUCE's event dispatch, where the errors of what the event handlers asked (focus
#     given to a window being unmapped, a paint of a window that went) come back: the turn ends
#     with a sync, so that they come back inside it.
# Windows that exist behave exactly as before. The copy is made at configure time from the
# installed module; if that module's text differs from the one the blocks were written for,
# configuring stops here.

include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModuleFile.cmake)

set(_helmdeck_window_walks [==[
::Window XWindowSystem::findTopLevelWindowOf (::Window w) const
{
    if (w == 0)
        return 0;

    Window* windowList = nullptr;
    uint32 windowListSize = 0;
    Window parent, root;

    XWindowSystemUtilities::ScopedXLock xLock;
    const auto result = X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &windowList, &windowListSize);
    const auto deleter = makeXFreePtr (windowList);

    if (result == 0)
        return 0;

    if (parent == root)
        return w;

    return findTopLevelWindowOf (parent);
}

bool XWindowSystem::isParentWindowOf (::Window windowH, ::Window possibleChild) const
{
    if (windowH == 0 || possibleChild == 0)
        return false;

    if (possibleChild == windowH)
        return true;

    Window* windowList = nullptr;
    uint32 windowListSize = 0;
    Window parent, root;

    XWindowSystemUtilities::ScopedXLock xLock;
    const auto result = X11Symbols::getInstance()->xQueryTree (display, possibleChild, &root, &parent, &windowList, &windowListSize);
    const auto deleter = makeXFreePtr (windowList);

    if (result == 0 || parent == root)
        return false;

    return isParentWindowOf (windowH, parent);
}
]==])
set(_helmdeck_trapped_window_walks [==[
::Window XWindowSystem::findTopLevelWindowOf (::Window w) const
{
    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): the windows above ours are the host's and the
    // window manager's and can go at any moment; one that went ends the walk.
    const helmdeck::x11::ErrorTrap trap (display, false);
    XWindowSystemUtilities::ScopedXLock xLock;

    for (int depth = 0; w != 0 && depth < 256; ++depth)
    {
        Window* windowList = nullptr;
        uint32 windowListSize = 0;
        Window parent = 0, root = 0;

        const auto result = X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &windowList, &windowListSize);
        const auto deleter = makeXFreePtr (windowList);

        if (result == 0)
            return 0;

        if (parent == root)
            return w;

        w = parent;
    }

    return 0;
}

bool XWindowSystem::isParentWindowOf (::Window windowH, ::Window possibleChild) const
{
    if (windowH == 0 || possibleChild == 0)
        return false;

    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): as in findTopLevelWindowOf.
    const helmdeck::x11::ErrorTrap trap (display, false);
    XWindowSystemUtilities::ScopedXLock xLock;

    for (int depth = 0; depth < 256; ++depth)
    {
        if (possibleChild == windowH)
            return true;

        Window* windowList = nullptr;
        uint32 windowListSize = 0;
        Window parent = 0, root = 0;

        const auto result = X11Symbols::getInstance()->xQueryTree (display, possibleChild, &root, &parent, &windowList, &windowListSize);
        const auto deleter = makeXFreePtr (windowList);

        if (result == 0 || parent == root || parent == 0)
            return false;

        possibleChild = parent;
    }

    return false;
}
]==])
set(_helmdeck_window_destruction [==[
    deleteIconPixmaps (windowH);
    dragAndDropStateMap.erase (peer);

    XWindowSystemUtilities::ScopedXLock xLock;

    peer->clearWindowAssociation();

    X11Symbols::getInstance()->xDestroyWindow (display, windowH);

    // Wait for it to complete and then remove any events for this
    // window from the event queue.
    X11Symbols::getInstance()->xSync (display, false);
]==])
set(_helmdeck_trapped_window_destruction [==[
    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): the host may have destroyed its window, and
    // ours with it, already.
    const helmdeck::x11::ErrorTrap trap (display);

    deleteIconPixmaps (windowH);
    dragAndDropStateMap.erase (peer);

    XWindowSystemUtilities::ScopedXLock xLock;

    peer->clearWindowAssociation();

    X11Symbols::getInstance()->xDestroyWindow (display, windowH);

    // Wait for it to complete and then remove any events for this
    // window from the event queue.
    X11Symbols::getInstance()->xSync (display, false);
]==])
set(_helmdeck_event_dispatch [==[
    // Setup input event handler
    LinuxEventLoop::registerFdCallback (X11Symbols::getInstance()->xConnectionNumber (display),
                                        [this] (int)
                                        {
                                            do
                                            {
                                                XEvent evt;

                                                {
                                                    XWindowSystemUtilities::ScopedXLock xLock;

                                                    if (! X11Symbols::getInstance()->xPending (display))
                                                        return;

                                                    X11Symbols::getInstance()->xNextEvent (display, &evt);
                                                }

                                                if (evt.type == SelectionRequest && evt.xany.window == juce_messageWindowHandle)
                                                {
                                                    ClipboardHelpers::handleSelection (evt.xselectionrequest);
                                                }
                                                else if (evt.xany.window != juce_messageWindowHandle)
                                                {
                                                    windowMessageReceive (evt);
                                                }

                                            } while (display != nullptr);
                                        });
]==])
set(_helmdeck_trapped_event_dispatch [==[
    // Setup input event handler
    LinuxEventLoop::registerFdCallback (X11Symbols::getInstance()->xConnectionNumber (display),
                                        [this] (int)
                                        {
                                            // Helmdeck (cmake/TrappedJuceX11Errors.cmake): the
                                            // errors of what this turn asked come back inside it.
                                            const helmdeck::x11::ErrorTrap trap (display, false);

                                            do
                                            {
                                                XEvent evt;

                                                {
                                                    XWindowSystemUtilities::ScopedXLock xLock;

                                                    if (! X11Symbols::getInstance()->xPending (display))
                                                    {
                                                        // Events the sync brings are this turn's.
                                                        X11Symbols::getInstance()->xSync (display, False);

                                                        if (! X11Symbols::getInstance()->xPending (display))
                                                            return;
                                                    }

                                                    X11Symbols::getInstance()->xNextEvent (display, &evt);
                                                }

                                                if (evt.type == SelectionRequest && evt.xany.window == juce_messageWindowHandle)
                                                {
                                                    ClipboardHelpers::handleSelection (evt.xselectionrequest);
                                                }
                                                else if (evt.xany.window != juce_messageWindowHandle)
                                                {
                                                    windowMessageReceive (evt);
                                                }

                                            } while (display != nullptr);
                                        });
]==])
set(_helmdeck_focus_grab [==[
bool XWindowSystem::grabFocus (::Window windowH) const
{
    jassert (windowH != 0);

    XWindowAttributes atts;
    XWindowSystemUtilities::ScopedXLock xLock;
]==])
set(_helmdeck_trapped_focus_grab [==[
bool XWindowSystem::grabFocus (::Window windowH) const
{
    jassert (windowH != 0);

    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): our window may be gone with the host's, or
    // unmapped on the way to the focus request.
    const helmdeck::x11::ErrorTrap trap (display);
    XWindowAttributes atts;
    XWindowSystemUtilities::ScopedXLock xLock;
]==])
set(_helmdeck_property_read [==[
                                                    long offset, long length, bool shouldDelete, Atom requestedType)
{
    success = (X11Symbols::getInstance()->xGetWindowProperty (display, window, atom, offset, length,
]==])
set(_helmdeck_trapped_property_read [==[
                                                    long offset, long length, bool shouldDelete, Atom requestedType)
{
    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): properties are read from windows of other
    // clients (a drag's source, the frame, the root) and of atoms no window manager made.
    const helmdeck::x11::ErrorTrap trap (display, false);
    success = (X11Symbols::getInstance()->xGetWindowProperty (display, window, atom, offset, length,
]==])
set(_helmdeck_blit [==[
    jassert (windowH != 0);

    auto* xbitmap = static_cast<XBitmapImage*> (image.getPixelData());
]==])
set(_helmdeck_trapped_blit [==[
    jassert (windowH != 0);

    // Helmdeck (cmake/TrappedJuceX11Errors.cmake): a paint can still be on its way to a window
    // that the host's took with it.
    const helmdeck::x11::ErrorTrap trap (display);
    auto* xbitmap = static_cast<XBitmapImage*> (image.getPixelData());
]==])
set(_helmdeck_pending_paints [==[
    if (getNumPaintsPendingForWindow (windowH) > 0)
    {
        XWindowSystemUtilities::ScopedXLock xLock;
]==])
set(_helmdeck_trapped_pending_paints [==[
    if (getNumPaintsPendingForWindow (windowH) > 0)
    {
        // Helmdeck (cmake/TrappedJuceX11Errors.cmake): reading the events reads the errors too.
        const helmdeck::x11::ErrorTrap trap (display, false);
        XWindowSystemUtilities::ScopedXLock xLock;
]==])

helmdeck_patch_juce_module_file(
    MODULE juce_gui_basics
    ENTRY juce_gui_basics.cpp
    FILE native/x11/juce_linux_XWindowSystem.cpp
    BLOCKS _helmdeck_property_read _helmdeck_trapped_property_read
           _helmdeck_window_walks _helmdeck_trapped_window_walks
           _helmdeck_window_destruction _helmdeck_trapped_window_destruction
           _helmdeck_focus_grab _helmdeck_trapped_focus_grab
           _helmdeck_blit _helmdeck_trapped_blit
           _helmdeck_pending_paints _helmdeck_trapped_pending_paints
           _helmdeck_event_dispatch _helmdeck_trapped_event_dispatch
    HEADER webview/X11ErrorTrap.h
    SCRIPT cmake/TrappedJuceX11Errors.cmake
    WHAT "the X11 property read, the window tree walks, the window destruction, the focus grab, the paints and the event dispatch")
