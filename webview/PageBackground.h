#pragma once

// The web app's background (its --bg), shown from the moment the editor is on screen: the editor
// paints it, and the view's window and web view show it until the page paints, so that opening
// goes from this colour straight to the page, never through black or white.
namespace webview
{
struct Rgb
{
    unsigned char red, green, blue;
};
inline constexpr Rgb pageBackground{0x0e, 0x11, 0x16};
} // namespace webview
