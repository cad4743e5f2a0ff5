/*
 * Scans JSON text for nesting depth and member look-up cost before handing it to
 * juce::JSON::parse. The public functions differ in whether text after the first value is refused
 * and in how failure is reported; all share one scan, which returns the reason for refusal or
 * empty text.
 */
#include "json/JsonBounds.h"

#include <array>

namespace helmdeck::json
{
namespace
{
// Judges bounds, not syntax: mismatched or unclosed brackets pass here and are left to JUCE's
// parser.
juce::String measure(std::string_view utf8, bool oneValueOnly)
{
    // JUCE parses one object or array and ignores whatever follows it.
    bool valueEnded = false;
    // Members counted per open object; brackets and braces inside strings do not count.
    std::array<long long, maxDepth + 1> members{};
    // Open levels count from 1, so slot 0 of the arrays stays unused and level maxDepth still has
    // a slot.
    int depth = 0;
    long long searches = 0;
    char quote = 0; // inside a string: its quote (JUCE also reads single-quoted strings)
    bool escaped = false;
    std::array<bool, maxDepth + 1> isObject{};
    for (const char c : utf8)
    {
        if (valueEnded && oneValueOnly && quote == 0 && !(c == ' ' || c == '\t' || c == '\n' || c == '\r'))
            return "with text after its value";
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c)
        {
        case '"':
        case '\'':
            quote = c;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return "nested deeper than " + juce::String(maxDepth);
            // Siblings at the same depth reuse this slot, so the count must restart with each
            // bracket.
            members[(size_t)depth] = 0;
            isObject[(size_t)depth] = c == '{';
            break;
        case ']':
        case '}':
            if (depth > 0 && --depth == 0)
                valueEnded = true;
            break;
        case ':':
            // Outside strings a colon follows an object's key.
            if (depth > 0 && isObject[(size_t)depth])
            {
                // Adds the count before raising it: three members cost 0 + 1 + 2 = 3. The sum runs
                // over all objects; a single object reaches 3,997,378 with 2828 members and passes
                // the limit with one more.
                searches += members[(size_t)depth]++;
                if (searches > maxMemberSearches)
                    return "objects with too many members";
            }
            break;
        default:
            break;
        }
    }
    return {};
}

juce::Result parse(const juce::String& text, juce::var& result, bool oneValueOnly)
{
    const auto* utf8 = text.toRawUTF8();
    const auto why = measure(std::string_view(utf8, text.getNumBytesAsUTF8()), oneValueOnly);
    if (why.isNotEmpty())
    {
        // Clears whatever the caller's variable held, so a refused text cannot leave an older
        // value behind.
        result = juce::var();
        return juce::Result::fail("JSON text " + why);
    }
    return juce::JSON::parse(text, result);
}
} // namespace

juce::String whyOutOfBounds(std::string_view utf8)
{
    return measure(utf8, false);
}

juce::String whyNotOneValueWithinBounds(std::string_view utf8)
{
    return measure(utf8, true);
}

juce::Result parseWithinBounds(const juce::String& text, juce::var& result)
{
    return parse(text, result, false);
}

juce::var parseOneValueWithinBounds(const juce::String& text)
{
    juce::var result;
    // The Result is dropped on purpose: on failure the fresh local is still void, which is what
    // the caller sees.
    parse(text, result, true);
    return result;
}

juce::var parseWithinBounds(const juce::String& text)
{
    juce::var result;
    parseWithinBounds(text, result);
    return result;
}
} // namespace helmdeck::json
