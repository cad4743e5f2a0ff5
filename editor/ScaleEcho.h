#pragma once

#include <juce_core/juce_core.h>

// Keeps the scale that the host's parameters and the page exchange from echoing back and forth.
// Both sides record what they exchanged here: the editor's tick sends the host's scale to the
// page only when it differs from the last one exchanged, and the page may move the host's
// parameters only once the page has been given the host's scale, and never while it is being
// given it. Message thread only.
struct ScaleEcho
{
    juce::int32 lastScaleRoot = -1;
    juce::int32 lastScaleClass = -1;
    bool initialScaleSynced = false;
    bool pushingScaleToPage = false;

    // The host's scale as the tick reads it. True when it is not the last one exchanged; it then
    // is, and the caller sends it with pushToPage.
    bool hostScaleChanged(int root, int classIndex)
    {
        if (root == lastScaleRoot && classIndex == lastScaleClass)
            return false;
        lastScaleRoot = root;
        lastScaleClass = classIndex;
        return true;
    }

    template <typename Send> void pushToPage(Send&& send)
    {
        pushingScaleToPage = true;
        send();
        pushingScaleToPage = false;
        initialScaleSynced = true;
    }

    bool pageMayMoveHostParameters() const { return initialScaleSynced && !pushingScaleToPage; }

    // What the page chose, so the next tick does not send it back.
    void pageChoseRoot(int root) { lastScaleRoot = root; }
    void pageChoseClass(int classIndex) { lastScaleClass = classIndex; }
};
