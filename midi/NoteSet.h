#pragma once

#include <bitset>
#include <cstddef>
#include <iterator>
#include <set>

namespace helmdeck
{
// The notes sounding on one output: a set of MIDI note numbers 0..127 held in 128 bits, so that
// switching notes on and off never allocates (generation does it on the audio thread). Iterates
// in ascending order, like the std::set it stands in for, and converts to one.
class NoteSet
{
public:
    NoteSet() = default;
    NoteSet(std::initializer_list<int> notes) { insert(notes.begin(), notes.end()); }

    // Notes outside 0..127 are never sounding: inserting one does nothing.
    bool insert(int note) noexcept
    {
        if (!playable(note) || bits.test(static_cast<size_t>(note)))
            return false;
        bits.set(static_cast<size_t>(note));
        return true;
    }
    template <typename Iterator> void insert(Iterator first, Iterator last) noexcept
    {
        for (; first != last; ++first)
            insert(*first);
    }
    size_t erase(int note) noexcept
    {
        if (!playable(note) || !bits.test(static_cast<size_t>(note)))
            return 0;
        bits.reset(static_cast<size_t>(note));
        return 1;
    }
    size_t count(int note) const noexcept
    {
        return playable(note) && bits.test(static_cast<size_t>(note)) ? 1 : 0;
    }
    void clear() noexcept { bits.reset(); }
    size_t size() const noexcept { return bits.count(); }
    bool empty() const noexcept { return bits.none(); }

    bool operator==(const NoteSet& other) const noexcept { return bits == other.bits; }
    bool operator!=(const NoteSet& other) const noexcept { return bits != other.bits; }
    operator std::set<int>() const { return std::set<int>(begin(), end()); }

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        Iterator(const std::bitset<128>* setBits, int start) noexcept : bits(setBits), note(start) { skip(); }
        int operator*() const noexcept { return note; }
        Iterator& operator++() noexcept
        {
            ++note;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const noexcept { return note == other.note; }
        bool operator!=(const Iterator& other) const noexcept { return note != other.note; }

    private:
        void skip() noexcept
        {
            while (note < 128 && !bits->test(static_cast<size_t>(note)))
                ++note;
        }
        const std::bitset<128>* bits;
        int note;
    };

    Iterator begin() const noexcept { return Iterator(&bits, 0); }
    Iterator end() const noexcept { return Iterator(&bits, 128); }

private:
    static bool playable(int note) noexcept { return note >= 0 && note <= 127; }
    std::bitset<128> bits;
};
} // namespace helmdeck
