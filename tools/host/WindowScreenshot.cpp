/*
 * Asks the X server directly about a window, either to test its visibility and size or to copy its
 * pixels into a PNG. Each call opens its own display connection and closes it on every path after
 * a successful open. The screenshot is taken in full and the connection closed before the file is
 * touched, so a failed capture leaves an existing file as it was.
 */
#include "WindowScreenshot.h"

#include <juce_graphics/juce_graphics.h>

// Xlib after JUCE: its macros (None, Bool, Status) would break JUCE's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host
{
namespace
{
// Position of the mask's lowest set bit, for example 8 for 0xff00, and 0 for an empty mask.
int lowestBit(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales a colour field of any width to 0..255. With mask 0xf800 the field's maximum is 31, so 31
// becomes 255 and 16 becomes 16 * 255 / 31 = 131. An empty mask would make that maximum zero,
// hence the early return.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> lowestBit(mask);
    const unsigned long maximum = mask >> lowestBit(mask);
    return static_cast<juce::uint8>(value * 255ul / maximum);
}
} // namespace

bool windowIsOnScreenAtSize(unsigned long window, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    // A zero result means the attributes were not filled in, so it is tested before they are read.
    const bool shown = XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0 &&
                       attributes.map_state == IsViewable && attributes.width == width &&
                       attributes.height == height;
    XCloseDisplay(display);
    return shown;
}

WindowScreenshot saveWindowScreenshot(unsigned long window, const juce::File& file)
{
    WindowScreenshot result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        result.error = "cannot open the X display";
        return result;
    }

    // Only a viewable window can be read; anything else would be an X error.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0 ||
        attributes.map_state != IsViewable)
    {
        XCloseDisplay(display);
        result.error = "the window is not on screen";
        return result;
    }

    XImage* image =
        XGetImage(display, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        XCloseDisplay(display);
        result.error = "the X server gave no image";
        return result;
    }

    juce::Image picture(juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.setPixelAt(x, y,
                               juce::Colour(channel(pixel, image->red_mask),
                                            channel(pixel, image->green_mask),
                                            channel(pixel, image->blue_mask)));
        }
    // The pixels and the colour masks live in the image, so it is released after the loop has
    // finished with them.
    XDestroyImage(image);
    XCloseDisplay(display);

    // A JUCE file stream opens an existing file at its end, so without the delete the PNG would be
    // appended to the old contents.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(picture, out))
    {
        result.error = "cannot write the file";
        return result;
    }
    // Set last: the size is filled in for a saved picture, and the earlier returns carry an error
    // instead.
    result.saved = true;
    result.width = attributes.width;
    result.height = attributes.height;
    return result;
}
} // namespace host
