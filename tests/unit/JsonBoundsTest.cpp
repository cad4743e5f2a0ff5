/*
 * Tests the limits that JSON text must keep before JUCE parses it. The first test measures text
 * alone: whyOutOfBounds gives an empty string for text within the limits and a reason otherwise.
 * The second goes through the parsing functions, where text out of bounds, broken text and, for
 * the single-value form, trailing text must all end in a void value.
 */
#include "json/JsonBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using helmdeck::json::maxDepth;
using helmdeck::json::parseWithinBounds;
using helmdeck::json::whyOutOfBounds;

// Writes all openers, then all closers: nested(2) gives "[[]]". With an object opener the
// innermost value is missing, which is enough for measuring depth but is not valid JSON.
std::string nested(int depth, const std::string& open = "[", const std::string& close = "]")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// An object of n members "k0" .. "k(n-1)".
std::string wideObject(int n)
{
    std::string text = "{";
    for (int i = 0; i < n; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}";
}

TEST(JsonBounds, NestingAndMemberSearchesAreMeasuredOutsideStrings)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool within;
    };
    // Four members in each of 50,000 objects make 200,000 in total, as many as in the single wide
    // object that is refused below. This one must pass, so members count per object and not over
    // the whole text.
    std::string manySmallObjects = "[";
    for (int i = 0; i < 50'000; ++i)
        manySmallObjects +=
            std::string(i > 0 ? "," : "") + R"({"id":"n","scaleId":"s","root":0,"chordName":"C"})";
    manySmallObjects += "]";

    // Several cases guard the tracking of strings: if the double quote inside single quotes were
    // taken for an opening quote, the deep nesting after it would be missed.
    const Case cases[] = {
        {"the deepest nesting allowed", nested(maxDepth), true},
        {"one level more", nested(maxDepth + 1), false},
        {"41,000 levels", nested(41'000), false},
        {"deep objects", nested(maxDepth + 1, R"({"a":)", "}"), false},
        {"brackets inside a string", "[\"" + std::string(100'000, '[') + "\"]", true},
        {"a double quote inside a single-quoted string", "['\"'," + nested(maxDepth + 1) + "]", false},
        {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1'000, '{') + "\"]", true},
        {"unbalanced closers do not go below zero", "]]]]" + nested(maxDepth), true},
        {"an object of 2,000 members", wideObject(2'000), true},
        {"an object of 200,000 members", wideObject(200'000), false},
        {"colons in arrays and strings are no members", "[\"a:b\"," + std::string(50, '1') + "]", true},
        {"50,000 small objects", manySmallObjects, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whyOutOfBounds(c.text).isEmpty(), c.within) << c.what;
}

TEST(JsonBounds, ParsingWithinBoundsIsJucesParsingAndOutOfBoundsIsAFailure)
{
    juce::var value;
    ASSERT_TRUE(parseWithinBounds(R"({"a":[1,2,{"b":"c"}]})", value).wasOk());
    EXPECT_EQ(juce::JSON::toString(value, true), R"({"a": [1, 2, {"b": "c"}]})");

    const auto refused = parseWithinBounds(juce::String(nested(41'000)), value);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.getErrorMessage().contains("nested deeper than 256")) << refused.getErrorMessage();
    // The variable still held the object parsed above, so this shows that a refusal clears it.
    EXPECT_TRUE(value.isVoid());
    EXPECT_TRUE(parseWithinBounds(juce::String(wideObject(200'000))).isVoid());
    // Within the limits but incomplete: a parse error gives void too, so this form does not tell
    // the two failures apart.
    EXPECT_TRUE(parseWithinBounds("[1,").isVoid());

    // JUCE ignores what follows the value; a page payload must not have anything there.
    EXPECT_EQ(juce::JSON::toString(parseWithinBounds("[1] [2]"), true), "[1]");
    // Whitespace around the value is allowed, and a bracket inside a string must not be taken for
    // the end of the value.
    for (const char* oneValue : {"[1]", " {\"a\":\"]x\"} \r\n"})
        EXPECT_FALSE(helmdeck::json::parseOneValueWithinBounds(oneValue).isVoid()) << oneValue;
    for (const char* more : {"[1] [2]", "{}{}", "[1]x", "[1],"})
        EXPECT_TRUE(helmdeck::json::parseOneValueWithinBounds(more).isVoid()) << more;
}
} // namespace
