#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cstring>

namespace helmdeck::diagnostics
{
// One log line formatted into a fixed buffer, so that the audio thread can build it without
// allocating. A line longer than the buffer is cut at its end.
class FixedLogLine
{
public:
    static constexpr size_t capacity = 1024;

    FixedLogLine& operator<<(const char* piece) noexcept
    {
        append(piece, std::strlen(piece));
        return *this;
    }
    // A juce::String holds UTF-8 already: no conversion, no copy.
    FixedLogLine& operator<<(const juce::String& piece) noexcept { return *this << piece.toRawUTF8(); }
    FixedLogLine& operator<<(int number) noexcept
    {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof(digits), number);
        append(digits, static_cast<size_t>(result.ptr - digits));
        return *this;
    }
    // The shortest text that reads back as the same number ("nan", "inf" as they are).
    FixedLogLine& operator<<(double number) noexcept
    {
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof(digits), number);
        append(digits, static_cast<size_t>(result.ptr - digits));
        return *this;
    }
    // Lower-case hexadecimal without leading zeros and without a prefix.
    FixedLogLine& hex(unsigned number) noexcept
    {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof(digits), number, 16);
        append(digits, static_cast<size_t>(result.ptr - digits));
        return *this;
    }

    const char* data() const noexcept { return text; }
    size_t size() const noexcept { return length; }

private:
    void append(const char* piece, size_t pieceLength) noexcept
    {
        const size_t fits = std::min(pieceLength, capacity - 1 - length);
        std::memcpy(text + length, piece, fits);
        length += fits;
        text[length] = '\0';
    }

    char text[capacity]{};
    size_t length = 0;
};
} // namespace helmdeck::diagnostics
