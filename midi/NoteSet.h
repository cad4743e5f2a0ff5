#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>

namespace helmdeck
{
// The notes sounding on one output: a set of MIDI note numbers 0..127 held in two 64-bit words,
// so that switching notes on and off never allocates (generation does it on the audio thread).
// Iterates in ascending order, like the std::set it stands in for, and converts to one. Iteration
// jumps from set bit to set bit: an edge block walks every output's set several times.
class NoteSet
{
public:
    NoteSet() = default;
    NoteSet(std::initializer_list<int> notes) { insert(notes.begin(), notes.end()); }

    // Notes outside 0..127 are never sounding: inserting one does nothing.
    bool insert(int note) noexcept
    {
        if (!playable(note) || test(note))
            return false;
        words[note >> 6] |= bit(note);
        return true;
    }
    template <typename Iterator> void insert(Iterator first, Iterator last) noexcept
    {
        for (; first != last; ++first)
            insert(*first);
    }
    size_t erase(int note) noexcept
    {
        if (!playable(note) || !test(note))
            return 0;
        words[note >> 6] &= ~bit(note);
        return 1;
    }
    size_t count(int note) const noexcept { return playable(note) && test(note) ? 1 : 0; }
    void clear() noexcept { words[0] = words[1] = 0; }
    size_t size() const noexcept
    {
        return static_cast<size_t>(__builtin_popcountll(words[0]) + __builtin_popcountll(words[1]));
    }
    bool empty() const noexcept { return (words[0] | words[1]) == 0; }

    bool operator==(const NoteSet& other) const noexcept
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const NoteSet& other) const noexcept { return !(*this == other); }
    operator std::set<int>() const { return std::set<int>(begin(), end()); }

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        Iterator(const NoteSet* set, int start) noexcept : notes(set), note(notes->firstFrom(start)) {}
        int operator*() const noexcept { return note; }
        Iterator& operator++() noexcept
        {
            note = notes->firstFrom(note + 1);
            return *this;
        }
        bool operator==(const Iterator& other) const noexcept { return note == other.note; }
        bool operator!=(const Iterator& other) const noexcept { return note != other.note; }

    private:
        const NoteSet* notes;
        int note;
    };

    Iterator begin() const noexcept { return Iterator(this, 0); }
    Iterator end() const noexcept { return Iterator(this, 128); }

private:
    static bool playable(int note) noexcept { return note >= 0 && note <= 127; }
    static std::uint64_t bit(int note) noexcept { return std::uint64_t{1} << (note & 63); }
    bool test(int note) const noexcept { return (words[note >> 6] & bit(note)) != 0; }

    // The lowest note at or above `from` in the set, 128 when there is none.
    int firstFrom(int from) const noexcept
    {
        for (int word = from >> 6; word < 2; ++word)
        {
            // Bits below `from` masked off in its own word; later words are taken whole.
            const std::uint64_t left =
                word == (from >> 6) ? words[word] & (~std::uint64_t{0} << (from & 63)) : words[word];
            if (left != 0)
                return word * 64 + __builtin_ctzll(left);
        }
        return 128;
    }

    std::uint64_t words[2] = {0, 0};
};
} // namespace helmdeck
