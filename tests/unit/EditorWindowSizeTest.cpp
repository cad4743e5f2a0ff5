/*
 * Checks that EditorWindowSize::constrained limits the width and the height of a requested window
 * size separately.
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
    // The smallest size is 1100 x 700 and the greatest width 3840: 800 x 1000 becomes 1100 x 1000,
    // with its height untouched.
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

} // namespace
