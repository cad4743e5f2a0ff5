#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// What the plug-in and its view process say to each other over their socket. A frame is a
// 32-bit little-endian length and that many bytes: one kind byte, then the kind's fields, each
// a 32-bit little-endian length and its bytes. Numbers travel as decimal text. Nothing here
// depends on JUCE, GTK or WebKit: both sides use it as it is.
namespace viewprotocol
{
enum class Kind : std::uint8_t
{
    // From the plug-in to the view.
    create = 1,   // page URL, user agent, init script, hosted web app base URL
    evaluate = 2, // request id (0: no result wanted), script
    embedded = 3, // width, height: the plug-in has reparented the window; show it
    resize = 4,   // width, height

    // From the view to the plug-in.
    window = 64,               // X11 window id of the view's top-level, realized but not shown
    log = 65,                  // one line for the bridge log
    pageMessage = 66,          // type, data: one page message, already checked
    loadChanged = 67,          // "started", "committed" or "finished", document address
    evaluated = 68,            // request id, error text (empty: none), the value as JSON ("" for undefined)
    webProcessTerminated = 69, // reason
    windowDestroyed = 70,      // the host's window went and took the view's window with it
    failed = 71,               // the view cannot work here (no GTK, no web view); it ends
};

// How many fields each kind carries; a frame with another count is broken.
inline int fieldCount(Kind kind)
{
    switch (kind)
    {
    case Kind::create:
        return 4;
    case Kind::evaluate:
    case Kind::embedded:
    case Kind::resize:
    case Kind::pageMessage:
    case Kind::loadChanged:
        return 2;
    case Kind::evaluated:
        return 3;
    case Kind::window:
    case Kind::log:
    case Kind::webProcessTerminated:
    case Kind::failed:
        return 1;
    case Kind::windowDestroyed:
        return 0;
    }
    return -1;
}

// Large enough for any script or page message (the page's settings texts included), small
// enough that a broken length cannot make either side allocate without bound.
inline constexpr std::uint32_t maxFrameBytes = 64u << 20;

struct Message
{
    Kind kind{};
    std::vector<std::string> fields;

    const std::string& field(size_t i) const { return fields[i]; }
};

namespace detail
{
inline void appendLength(std::string& out, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xffu);
}

inline std::uint32_t readLength(const char* p)
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return n;
}
} // namespace detail

// The whole frame for a message; empty when the fields do not fit the kind or the size limit.
inline std::string encode(Kind kind, const std::vector<std::string>& fields)
{
    if (fieldCount(kind) != static_cast<int>(fields.size()))
        return {};
    std::string body;
    body += static_cast<char>(kind);
    for (const auto& f : fields)
    {
        if (f.size() > maxFrameBytes)
            return {};
        detail::appendLength(body, static_cast<std::uint32_t>(f.size()));
        body += f;
    }
    if (body.size() > maxFrameBytes)
        return {};
    std::string frame;
    frame.reserve(body.size() + 4);
    detail::appendLength(frame, static_cast<std::uint32_t>(body.size()));
    frame += body;
    return frame;
}

// Collects bytes as they come from the socket and hands out whole messages. A frame that breaks
// the format makes the reader broken for good: the peer is not to be trusted any further.
class FrameReader
{
public:
    enum class Result
    {
        message,  // `out` holds the next message
        needMore, // no whole frame yet
        broken    // the stream is not ours; `problem()` says why
    };

    void append(const char* data, size_t size)
    {
        if (!broken)
            buffer.append(data, size);
    }

    Result next(Message& out)
    {
        if (broken)
            return Result::broken;
        compact();
        if (buffer.size() - start < 4)
            return Result::needMore;
        const auto length = detail::readLength(buffer.data() + start);
        if (length == 0 || length > maxFrameBytes)
            return fail("frame length " + std::to_string(length));
        if (buffer.size() - start - 4 < length)
            return Result::needMore;

        std::string_view body(buffer.data() + start + 4, length);
        const auto kind = static_cast<Kind>(static_cast<unsigned char>(body[0]));
        const int expected = fieldCount(kind);
        if (expected < 0)
            return fail("unknown kind " + std::to_string(static_cast<int>(body[0])));

        Message message;
        message.kind = kind;
        size_t at = 1;
        for (int i = 0; i < expected; ++i)
        {
            if (body.size() - at < 4)
                return fail("truncated field");
            const auto size = detail::readLength(body.data() + at);
            at += 4;
            if (body.size() - at < size)
                return fail("field longer than its frame");
            message.fields.emplace_back(body.substr(at, size));
            at += size;
        }
        if (at != body.size())
            return fail("bytes after the last field");

        start += 4 + length;
        out = std::move(message);
        return Result::message;
    }

    const std::string& problem() const { return why; }

    // Bytes received and not yet handed out as messages.
    size_t pendingBytes() const { return buffer.size() - start; }
    // Whole frames among them (their lengths as they say; a broken one ends the count).
    size_t wholeFramesPending() const
    {
        size_t count = 0;
        for (size_t at = start; buffer.size() - at >= 4; ++count)
        {
            const auto length = detail::readLength(buffer.data() + at);
            if (length == 0 || length > maxFrameBytes || buffer.size() - at - 4 < length)
                break;
            at += 4 + length;
        }
        return count;
    }

private:
    Result fail(std::string reason)
    {
        broken = true;
        why = std::move(reason);
        buffer.clear();
        start = 0;
        return Result::broken;
    }

    // What was handed out goes once it is most of the buffer or more than 64 KiB, so that a
    // stream of small frames costs no more than its own bytes, and no erase runs per frame.
    void compact()
    {
        if (start > 0 && (start >= buffer.size() / 2 || start >= 65536))
        {
            buffer.erase(0, start);
            start = 0;
        }
    }

    std::string buffer;
    size_t start = 0;
    bool broken = false;
    std::string why;
};

// A decimal number sent as a field: digits only, optional leading '-', no overflow.
inline bool parseNumber(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    long long result = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -result : result;
    return true;
}

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
inline bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, cp = c & 0x1fu;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, cp = c & 0x0fu;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, cp = c & 0x07u;
        else
            return false;
        if (text.size() - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// The deepest nesting of brackets and braces outside JSON strings. The plug-in's JSON parser
// recurses once per level, so a payload is bounded before it is parsed.
inline int jsonNestingDepth(std::string_view text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > deepest)
                deepest = depth;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

// The same bound the saved-text check uses.
inline constexpr int maxJsonNesting = 256;
} // namespace viewprotocol
