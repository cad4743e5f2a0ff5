#include "webview/StrictJsonCheck.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace webview
{
namespace
{
// Deep enough for any settings the page writes, shallow enough that whoever parses the text
// after us (JUCE's parser recurses) cannot exhaust the message thread's stack.
constexpr std::size_t maxDepth = 256;

using Json = nlohmann::json;

// Validates without building anything, and stops at the first container nested too deep.
// nlohmann's parser is iterative, so the text's depth costs it no stack.
class DepthCappedValidation final : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool open() { return ++depth <= maxDepth; }
    bool close()
    {
        --depth;
        return true;
    }

    std::size_t depth = 0;
};

bool startsWithByteOrderMark(std::string_view text)
{
    return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}
} // namespace

bool isExactlyOneJsonValue(std::string_view utf8)
{
    // nlohmann skips a leading byte order mark; we allow nothing but JSON whitespace around the value.
    if (startsWithByteOrderMark(utf8))
        return false;
    DepthCappedValidation validation;
    // Strict: the value must end the text. Comments are not JSON.
    return Json::sax_parse(utf8.begin(), utf8.end(), &validation, Json::input_format_t::json, true, false);
}

bool nestsDeeperThan(std::string_view text, size_t maxDepth)
{
    size_t depth = 0;
    char quote = 0; // the quote of the string we are in, 0 outside strings
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }
    return false;
}
} // namespace webview
