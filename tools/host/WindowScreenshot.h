#pragma once

#include <juce_core/juce_core.h>

namespace host
{
struct WindowScreenshot
{
    bool saved = false;
    int width = 0;
    int height = 0;
    juce::String error;
};

// Saves what the X server shows of a window, the plug-in's embedded windows included, as PNG.
// Uses a connection of its own, so the toolkit's connections are left alone.
WindowScreenshot saveWindowScreenshot(unsigned long window, const juce::File& file);

// Whether the X server shows the window, at this size, now (the window manager may not have
// mapped or resized it yet: on a loaded machine that takes seconds).
bool windowIsOnScreenAtSize(unsigned long window, int width, int height);
} // namespace host
