#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// JUCE's JSON parser recurses once per nesting level and finds an object's members by a linear
// search: a text from a project or from the page could exhaust the stack or cost the square of
// its size. Every such text is measured here first, without recursion, in one pass.
namespace helmdeck::json
{
// Deeper than anything the page writes, shallow enough for any thread's stack.
inline constexpr int maxDepth = 256;
// The member look-ups that parsing objects costs in all (the n-th member of an object searches
// the n - 1 before it): millions, a few milliseconds; a text beyond it is refused whole.
inline constexpr long long maxMemberSearches = 4'000'000;

// Empty when JUCE may parse the text; otherwise why not, for a log line. Strings are skipped as
// JUCE's lenient parser reads them (double- or single-quoted).
juce::String whyOutOfBounds(std::string_view utf8);

// The same, and also when text follows the object or array (JUCE would ignore it).
juce::String whyNotOneValueWithinBounds(std::string_view utf8);

// juce::JSON::parse for a text that is within bounds, a void var (as for malformed text) for
// one that is not.
juce::var parseWithinBounds(const juce::String& text);
juce::Result parseWithinBounds(const juce::String& text, juce::var& result);

// The same, and text after the object or array (which JUCE ignores), such as a second value,
// makes it malformed too.
juce::var parseOneValueWithinBounds(const juce::String& text);
} // namespace helmdeck::json
