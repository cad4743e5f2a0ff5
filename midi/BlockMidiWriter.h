#pragma once

#include "midi/ShortMidiMessage.h"

#include <cstdint>

namespace helmdeck
{
// Adds our events to one block's MIDI buffer without making it grow: JUCE's VST3 wrapper reserves
// hostReserveBytes for every block, and the events that would go beyond it wait for the next
// block, so that adding them never allocates on the audio thread. (JUCE's arrays do not tell
// their capacity, so the reserve is the wrapper's known figure.) Positions never go backwards
// within a block, so a later call cannot put a note-off before the note-on it ends.
class BlockMidiWriter
{
public:
    static constexpr int hostReserveBytes = 2048;
    // The block index of events made off the audio thread: they go at the start of a block.
    static constexpr std::uint32_t offTheAudioThread = 0xffffffffu;

    BlockMidiWriter(juce::MidiBuffer& hostBuffer, std::uint32_t thisBlock, int numSamples) noexcept
        : buffer(hostBuffer), block(thisBlock), lastSample(numSamples > 0 ? numSamples - 1 : 0),
          room(numSamples <= 0 ? 0 : juce::jmax(0, hostReserveBytes - hostBuffer.data.size()))
    {
    }

    std::uint32_t blockIndex() const noexcept { return block; }

    // Where an event made for (eventBlock, sample) goes: its own sample when it was made in this
    // block, else the start of the block; never before an event this writer already added.
    int positionFor(std::uint32_t eventBlock, int sample) const noexcept
    {
        const int wanted = eventBlock == block ? juce::jlimit(0, lastSample, sample) : 0;
        return juce::jmax(wanted, earliest);
    }

    // False, and nothing added, when the event does not fit.
    bool add(const ShortMidiMessage& message, std::uint32_t eventBlock, int sample) noexcept
    {
        const int bytesNeeded = static_cast<int>(sizeof(std::int32_t) + sizeof(std::uint16_t)) + message.size;
        if (bytesNeeded > room)
            return false;
        const int position = positionFor(eventBlock, sample);
        buffer.addEvent(message.bytes, message.size, position);
        room -= bytesNeeded;
        earliest = position;
        return true;
    }

private:
    juce::MidiBuffer& buffer;
    std::uint32_t block;
    int lastSample;
    int room;
    int earliest = 0;
};
} // namespace helmdeck
