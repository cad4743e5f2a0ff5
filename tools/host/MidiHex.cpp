/*
 * Turns typed hex text into bytes in one pass, skipping separators between pairs and giving up on
 * the whole text at the first thing that is neither.
 */
#include "MidiHex.h"

namespace host
{
namespace
{
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == ':';
}
} // namespace

std::optional<std::vector<std::uint8_t>> parseHexBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    size_t i = 0;
    while (i < text.size())
    {
        if (isSeparator(text[i]))
        {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        // Both digits must be adjacent: "9 0" fails because the space counts as a bad low digit.
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    // Text made of separators alone gets this far without a byte.
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}
} // namespace host
