/*
 * Pins down the byte format of the view protocol and the text checks that go with it. A frame is a
 * 32-bit length, low byte first, then a body made of one kind byte and fields that each carry a
 * length of the same form. Good streams come from encode, while bad ones are put together by hand
 * with le32, field and frame; both are fed to a FrameReader. The remaining tests are tables of
 * input and answer for numbers, UTF-8 and JSON nesting.
 */
#include "webview/ViewProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace viewprotocol;

// Low byte first whatever the machine's own order: 5 gives the bytes 05 00 00 00.
std::string le32(std::uint32_t n)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((n >> (8 * i)) & 0xff);
    return s;
}

std::string field(const std::string& text)
{
    return le32(static_cast<std::uint32_t>(text.size())) + text;
}

std::string frame(const std::string& body)
{
    return le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(ViewProtocol, MessagesSurviveAnySplitOfTheStream)
{
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "a".
    const std::string binary("a\0b\xff", 4);
    // Covers a kind without fields, an empty field, a field with arbitrary bytes and one far
    // larger than the rest.
    std::string stream = encode(Kind::pageMessage, {"chordChanged", "{\"root\":0}"}) +
                         encode(Kind::windowDestroyed, {}) + encode(Kind::evaluated, {"7", "", binary}) +
                         encode(Kind::log, {std::string(100000, 'x')});
    // One byte at a time, the worst a socket can do.
    FrameReader reader;
    std::vector<Message> got;
    for (const char c : stream)
    {
        reader.append(&c, 1);
        Message m;
        while (reader.next(m) == FrameReader::Result::message)
            got.push_back(m);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, Kind::pageMessage);
    EXPECT_EQ(got[0].fields, (std::vector<std::string>{"chordChanged", "{\"root\":0}"}));
    EXPECT_EQ(got[1].kind, Kind::windowDestroyed);
    EXPECT_TRUE(got[1].fields.empty());
    EXPECT_EQ(got[2].fields[2], binary);
    EXPECT_EQ(got[3].fields[0].size(), 100000u);
    Message none;
    EXPECT_EQ(reader.next(none), FrameReader::Result::needMore);
}

TEST(ViewProtocol, EncodingRefusesFieldsThatDoNotFitTheKind)
{
    // An empty string is how encode refuses. It cannot be mistaken for a frame, since even a kind
    // without fields has its length and kind byte.
    EXPECT_TRUE(encode(Kind::log, {}).empty());
    EXPECT_TRUE(encode(Kind::create, {"url"}).empty());
    EXPECT_TRUE(encode(Kind::windowDestroyed, {"x"}).empty());
    EXPECT_FALSE(encode(Kind::create, {"u", "a", "s", "b"}).empty());
}

TEST(ViewProtocol, ABrokenStreamStaysBroken)
{
    struct Case
    {
        const char* what;
        // A std::string, because the bytes contain zeros that would end a plain C string.
        std::string bytes;
    };
    // The frame lengths are right in the cases with a bad field, so more input could not repair
    // them. In "a field short of its length" the body has 1 + 4 + 3 = 8 bytes, but the field
    // claims 5 where 3 are left.
    const Case cases[] = {
        {"zero length", le32(0)},
        {"length over the limit", le32(maxFrameBytes + 1)},
        {"unknown kind", frame(std::string(1, '\x09'))},
        {"a field short of its length",
         frame(std::string(1, static_cast<char>(Kind::log)) + le32(5) + "abc")},
        {"a missing field", frame(std::string(1, static_cast<char>(Kind::pageMessage)) + field("type"))},
        {"bytes after the last field",
         frame(std::string(1, static_cast<char>(Kind::log)) + field("a") + "z")},
        {"a field length cut short", frame(std::string(1, static_cast<char>(Kind::log)) + "\x01\x00")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FrameReader reader;
        const auto good = encode(Kind::log, {"before"});
        const auto after = encode(Kind::log, {"after"});
        // The good frame in front must still be delivered, and the one behind must not be: the
        // reader does not search for the next good frame.
        const auto all = good + c.bytes + after;
        reader.append(all.data(), all.size());
        Message m;
        ASSERT_EQ(reader.next(m), FrameReader::Result::message);
        EXPECT_EQ(m.fields[0], "before");
        EXPECT_EQ(reader.next(m), FrameReader::Result::broken);
        EXPECT_FALSE(reader.problem().empty());
        // Nothing that follows is believed.
        reader.append(after.data(), after.size());
        EXPECT_EQ(reader.next(m), FrameReader::Result::broken);
    }
}

TEST(ViewProtocol, NumbersAreStrictDecimalText)
{
    struct Case
    {
        const char* text;
        bool ok;
        long long value;
    };
    // The last entry is all digits but larger than a long long can hold, so it is refused rather
    // than clamped.
    const Case cases[] = {{"0", true, 0},    {"1440", true, 1440},
                          {"-5", true, -5},  {"4194305", true, 4194305},
                          {"", false, 0},    {"-", false, 0},
                          {"12a", false, 0}, {" 1", false, 0},
                          {"+1", false, 0},  {"99999999999999999999", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a parser that reports success without writing the value is
        // noticed.
        long long value = -1;
        EXPECT_EQ(parseNumber(c.text, value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ViewProtocol, Utf8Check)
{
    struct Case
    {
        std::string text;
        bool ok;
    };
    // The second text has sequences of two, three and four bytes: U+00E9, U+2028 and U+1F3B9. The
    // surrogate is U+D800, and the one above the limit is U+110000, the first value past it. A
    // zero byte is valid.
    const Case cases[] = {
        {"plain", true},
        {"\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\xb9", true},
        {"\xc3", false},             // cut short
        {"\xc0\xaf", false},         // overlong "/"
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xff", false},
        {std::string("nul\0inside", 10), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.ok) << c.text;
}

TEST(ViewProtocol, NestingDepthIgnoresBracketsInsideStrings)
{
    EXPECT_EQ(jsonNestingDepth("\"plain text\""), 0);
    // The answer is the largest number of brackets open at once, with braces counted too: list,
    // object, list makes 3.
    EXPECT_EQ(jsonNestingDepth("[1,{\"a\":[2]}]"), 3);
    // The escaped quote does not end the second string, so the brackets after it are still text.
    EXPECT_EQ(jsonNestingDepth("[\"[[[[\", \"\\\"[[\"]"), 1);
    EXPECT_EQ(jsonNestingDepth("[][][]"), 1);
    EXPECT_EQ(jsonNestingDepth(std::string(41000, '[')), 41000);
    // Closing brackets with nothing open do not take the count below 0. If they did, it would go
    // to -3, the last bracket would bring it to -2, and the answer would not be 1.
    EXPECT_EQ(jsonNestingDepth("]]]["), 1);
}
} // namespace
