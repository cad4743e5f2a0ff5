#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A short text of fixed capacity (a note, chord or scale name, a numeral): built and copied
// without the heap, so the audio thread may hold and compare one. Text beyond the capacity is
// cut off; no name of the vocabulary comes near it.
namespace music
{
class Text
{
public:
    static constexpr std::size_t capacity = 31;

    Text() = default;
    Text(std::string_view text) { append(text); }

    Text& append(std::string_view text)
    {
        for (const char c : text)
            if (size < capacity)
                chars[size++] = c;
        chars[size] = '\0';
        return *this;
    }
    Text& append(char c) { return append(std::string_view(&c, 1)); }

    std::string_view view() const { return {chars.data(), size}; }
    const char* c_str() const { return chars.data(); }
    bool empty() const { return size == 0; }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator!=(const Text& a, const Text& b) { return !(a == b); }

private:
    std::array<char, capacity + 1> chars{};
    std::size_t size = 0;
};
} // namespace music
