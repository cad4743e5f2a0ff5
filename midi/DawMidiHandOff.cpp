#include "midi/DawMidiHandOff.h"

namespace helmdeck
{
DawMidiHandOff::DawMidiHandOff(int capacity) : queue(capacity) {}

bool DawMidiHandOff::push(const ShortMidiMessage& message, std::uint32_t block, int sample) noexcept
{
    // Kept note-offs come out only once the queue is empty; queuing more now would put it ahead
    // of them.
    if (numKept.load() == 0 && queue.push({message, block, sample}))
        return true;
    if (message.isNoteOff())
    {
        keepNoteOff(message);
        return true;
    }
    dropped.fetch_add(1);
    return false;
}

void DawMidiHandOff::keepNoteOff(const ShortMidiMessage& message) noexcept
{
    const int bit = message.channel() * 128 + message.note();
    const auto mask = std::uint64_t{1} << (bit % 64);
    if ((keptNoteOffs[static_cast<size_t>(bit / 64)].fetch_or(mask) & mask) == 0)
        numKept.fetch_add(1);
}

void DawMidiHandOff::drainInto(BlockMidiWriter& writer) noexcept
{
    while (auto* event = queue.front())
    {
        if (!writer.add(event->message, event->block, event->sample))
            return; // no room in this block: the rest waits, and the kept note-offs behind it
        Event taken;
        queue.pop(taken);
    }
    if (numKept.load() > 0)
        drainKeptNoteOffs(writer);
}

void DawMidiHandOff::drainKeptNoteOffs(BlockMidiWriter& writer) noexcept
{
    for (int word = 0; word < numKeptWords; ++word)
    {
        auto bits = keptNoteOffs[static_cast<size_t>(word)].exchange(0);
        while (bits != 0)
        {
            const int bitInWord = __builtin_ctzll(bits);
            const int bit = word * 64 + bitInWord;
            const auto off = ShortMidiMessage::of(0x80 | (bit / 128), bit % 128, 0);
            if (!writer.add(off, nextBlock, 0))
            {
                // Put back what is left for the next block (still counted).
                keptNoteOffs[static_cast<size_t>(word)].fetch_or(bits);
                return;
            }
            bits &= bits - 1;
            numKept.fetch_sub(1);
        }
    }
}

bool DawMidiHandOff::isEmpty() const noexcept
{
    return queue.isEmpty() && numKept.load() == 0;
}
} // namespace helmdeck
