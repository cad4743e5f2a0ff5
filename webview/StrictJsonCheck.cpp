#include "webview/StrictJsonCheck.h"

namespace webview
{
namespace
{
// Deep enough for any settings the page writes, shallow enough that a crafted text cannot
// exhaust the message thread's stack.
constexpr int maxDepth = 256;

class Checker
{
public:
    explicit Checker(std::string_view text) : s(text) {}

    bool wholeTextIsOneValue()
    {
        skipWhitespace();
        if (!value(0))
            return false;
        skipWhitespace();
        return pos == s.size();
    }

private:
    std::string_view s;
    size_t pos = 0;

    bool atEnd() const { return pos >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[pos]; }

    void skipWhitespace()
    {
        while (!atEnd() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }

    bool literal(std::string_view word)
    {
        if (s.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool digits()
    {
        if (!isDigit(peek()))
            return false;
        while (isDigit(peek()))
            ++pos;
        return true;
    }

    bool number()
    {
        if (peek() == '-')
            ++pos;
        if (peek() == '0')
            ++pos;
        else if (!digits())
            return false;
        if (peek() == '.')
        {
            ++pos;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E')
        {
            ++pos;
            if (peek() == '+' || peek() == '-')
                ++pos;
            if (!digits())
                return false;
        }
        return true;
    }

    bool string()
    {
        ++pos; // opening quote
        while (!atEnd())
        {
            const auto c = static_cast<unsigned char>(s[pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (atEnd())
                return false;
            const char e = s[pos++];
            if (e == 'u')
            {
                for (int i = 0; i < 4; ++i)
                    if (atEnd() || !isHex(s[pos++]))
                        return false;
            }
            else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
            {
                return false;
            }
        }
        return false;
    }

    bool array(int depth)
    {
        ++pos; // [
        skipWhitespace();
        if (peek() == ']')
        {
            ++pos;
            return true;
        }
        for (;;)
        {
            skipWhitespace();
            if (!value(depth + 1))
                return false;
            skipWhitespace();
            if (peek() == ']')
            {
                ++pos;
                return true;
            }
            if (peek() != ',')
                return false;
            ++pos;
        }
    }

    bool object(int depth)
    {
        ++pos; // {
        skipWhitespace();
        if (peek() == '}')
        {
            ++pos;
            return true;
        }
        for (;;)
        {
            skipWhitespace();
            if (peek() != '"' || !string())
                return false;
            skipWhitespace();
            if (peek() != ':')
                return false;
            ++pos;
            skipWhitespace();
            if (!value(depth + 1))
                return false;
            skipWhitespace();
            if (peek() == '}')
            {
                ++pos;
                return true;
            }
            if (peek() != ',')
                return false;
            ++pos;
        }
    }

    bool value(int depth)
    {
        if (depth > maxDepth)
            return false;
        switch (peek())
        {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }
};
} // namespace

bool isExactlyOneJsonValue(std::string_view utf8)
{
    return Checker(utf8).wholeTextIsOneValue();
}
} // namespace webview
