#pragma once

#include <algorithm>

namespace helmdeck
{
// The editor's size in the host, and its limits: it opens at the default where the screen has
// room for it, shrinks far enough to fit a 1366 x 768 laptop screen with the host's own frame
// around it, and grows to a 4K screen.
struct EditorWindowSize
{
    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 1100;
    static constexpr int minimumHeight = 700;
    static constexpr int maximumWidth = 3840;
    static constexpr int maximumHeight = 2160;

    int width = defaultWidth;
    int height = defaultHeight;
    // An editor has had this size: the next one opens at it rather than at one fitting the screen.
    bool kept = false;

    // Within the limits: a host may set a size without asking first, and a reopened editor
    // should not come back at one it would never have been allowed.
    static EditorWindowSize constrained(int width, int height)
    {
        return {std::clamp(width, minimumWidth, maximumWidth),
                std::clamp(height, minimumHeight, maximumHeight)};
    }

    // Room a host takes around the editor for its own frame: the window manager's title bar and
    // borders, and the host's toolbar or menu above the editor (Ardour's, jalv's).
    static constexpr int hostFrameWidth = 40;
    static constexpr int hostFrameHeight = 120;

    // The size a first editor opens at on a screen whose work area (the screen less the
    // desktop's panels) is this large: the default where it fits with the host's frame around
    // it, else what fits, never below the minimum. No work area known (0 or less): the default.
    static EditorWindowSize fitting(int workAreaWidth, int workAreaHeight)
    {
        const auto side = [](int room, int frame, int minimum, int preferred)
        { return room <= 0 ? preferred : std::clamp(room - frame, minimum, preferred); };
        return {side(workAreaWidth, hostFrameWidth, minimumWidth, defaultWidth),
                side(workAreaHeight, hostFrameHeight, minimumHeight, defaultHeight)};
    }

    bool operator==(const EditorWindowSize& other) const
    {
        return width == other.width && height == other.height;
    }
};
} // namespace helmdeck
