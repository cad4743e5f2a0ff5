#pragma once

#include <cstddef>
#include <string_view>

namespace webview
{
// True when the text is exactly one complete JSON value (RFC 8259) in valid UTF-8, with nothing
// around it but JSON whitespace, nested at most 256 containers deep. Texts from a project file
// are put into page scripts as script expressions; anything a lenient parser would let through
// after the value could run as script.
bool isExactlyOneJsonValue(std::string_view utf8);

// True when brackets and braces outside strings (double- or single-quoted, as JUCE's lenient
// parser reads them) nest deeper than maxDepth. Says nothing about whether the text is JSON:
// it keeps texts away from a parser that recurses.
bool nestsDeeperThan(std::string_view text, size_t maxDepth);
} // namespace webview
