#pragma once

#include <algorithm>

namespace helmdeck
{
// The editor's size in the host, and its limits: it opens at the default, shrinks far enough to
// fit a 1366 x 768 laptop screen with the host's own frame around it, and grows to a 4K screen.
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

    // Within the limits: a host may set a size without asking first, and a reopened editor
    // should not come back at one it would never have been allowed.
    static EditorWindowSize constrained(int width, int height)
    {
        return {std::clamp(width, minimumWidth, maximumWidth),
                std::clamp(height, minimumHeight, maximumHeight)};
    }

    bool operator==(const EditorWindowSize& other) const
    {
        return width == other.width && height == other.height;
    }
};
} // namespace helmdeck
