#include "webview/PageBackground.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
// The editor and the view show this colour until the page paints: it has to be the page's own.
TEST(PageBackground, IsTheWebAppsBackground)
{
    const juce::File style(juce::String(HELMDECK_TEST_SOURCE_DIR) + "/webapp/src/style.css");
    ASSERT_TRUE(style.existsAsFile()) << style.getFullPathName();
    const auto text = style.loadFileAsString();
    const auto value =
        text.fromFirstOccurrenceOf("--bg:", false, false).upToFirstOccurrenceOf(";", false, false).trim();
    ASSERT_TRUE(value.startsWith("#") && value.length() == 7) << value;
    const auto rgb = value.substring(1).getHexValue32();
    EXPECT_EQ((rgb >> 16) & 0xff, webview::pageBackground.red);
    EXPECT_EQ((rgb >> 8) & 0xff, webview::pageBackground.green);
    EXPECT_EQ(rgb & 0xff, webview::pageBackground.blue);
    // The root's background is that variable, so the page shows it before anything else draws.
    EXPECT_TRUE(text.contains("background: var(--bg);"));
}
} // namespace
