/*
 * Checks the two ways an editor size is worked out, each as a table of inputs and expected
 * results: constrained limits a requested size, and fitting picks a first size from the screen's
 * work area.
 */
#include "processor/EditorWindowSize.h"

#include <gtest/gtest.h>

namespace
{
using helmdeck::EditorWindowSize;

TEST(EditorWindowSize, ASizeIsKeptWithinTheLimitsOnEachSideOnItsOwn)
{
    struct Case
    {
        int width, height;
        EditorWindowSize expected;
    };
    // Width stays within 1100 to 3840 and height is at least 700. One side never scales the other:
    // 800 x 1000 becomes 1100 x 1000.
    for (const auto& c :
         {Case{1440, 900, {1440, 900}}, Case{1100, 700, {1100, 700}}, Case{1099, 699, {1100, 700}},
          Case{800, 1000, {1100, 1000}}, Case{1300, 0, {1300, 700}}, Case{-5, -5, {1100, 700}},
          Case{3840, 2160, {3840, 2160}}, Case{9000, 900, {3840, 900}}})
    {
        const auto size = EditorWindowSize::constrained(c.width, c.height);
        EXPECT_EQ(size.width, c.expected.width) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.expected.height) << c.width << " x " << c.height;
    }
}

TEST(EditorWindowSize, AFirstEditorFitsTheScreenWithTheHostsFrameAroundIt)
{
    struct Case
    {
        const char* screen;
        int workWidth, workHeight;
        EditorWindowSize expected;
    };
    // Fitting leaves 40 across and 120 down for the frame, caps at 1440 x 900, then applies the
    // minimum: 1366 x 738 leaves 1326 x 618, and 618 rises to 700. A side of zero or less counts
    // as unknown and takes its default.
    for (const auto& c : {
             Case{"1920 x 1080 with a panel", 1920, 1050, {1440, 900}},
             Case{"exactly room for the default", 1440 + 40, 900 + 120, {1440, 900}},
             Case{"1680 x 1050", 1680, 1050, {1440, 900}},
             Case{"1440 x 900", 1440, 870, {1400, 750}},
             Case{"1366 x 768 with a panel", 1366, 738, {1326, 700}},
             Case{"1280 x 720", 1280, 720, {1240, 700}},
             Case{"1024 x 600", 1024, 600, {1100, 700}},
             Case{"no work area known", 0, 0, {1440, 900}},
             Case{"a work area known on one side", 1300, -1, {1260, 900}},
         })
    {
        const auto size = EditorWindowSize::fitting(c.workWidth, c.workHeight);
        EXPECT_EQ(size.width, c.expected.width) << c.screen;
        EXPECT_EQ(size.height, c.expected.height) << c.screen;
    }
}
} // namespace
