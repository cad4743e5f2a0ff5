#pragma once

#include "midi/BlockMidiRoom.h"
#include "midi/ShortMidiMessage.h"

#include <cstdint>

namespace helmdeck
{
// Adds our events to one block's MIDI buffer without making it grow, within the room that
// BlockMidiRoom found (the buffer's free storage, and what the plug-in's output can still carry):
// the events that would go beyond it wait for the next block, so that adding them never
// allocates on the audio thread. Positions never go backwards within a block, so a later call
// cannot put a note-off before the note-on it ends.
class BlockMidiWriter
{
public:
    static constexpr int hostReserveBytes = BlockMidiRoom::wrapperReserveBytes;
    // The block index of events made off the audio thread: they go at the start of a block.
    static constexpr std::uint32_t offTheAudioThread = 0xffffffffu;

    // Room as JUCE's VST3 wrapper reserves it, for a buffer whose storage is not known.
    BlockMidiWriter(juce::MidiBuffer& hostBuffer, std::uint32_t thisBlock, int numSamples) noexcept
        : BlockMidiWriter(hostBuffer, thisBlock, numSamples,
                          {juce::jmax(0, hostReserveBytes - hostBuffer.data.size()), -1, 0})
    {
    }
    BlockMidiWriter(juce::MidiBuffer& hostBuffer, std::uint32_t thisBlock, int numSamples,
                    const BlockMidiRoom::Room& blockRoom) noexcept
        : buffer(hostBuffer), block(thisBlock), lastSample(numSamples > 0 ? numSamples - 1 : 0),
          room(numSamples <= 0 ? 0 : blockRoom.bufferBytes),
          outputRoom(numSamples <= 0 ? 0 : blockRoom.outputBytes)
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

    // False, and nothing added, when the event does not fit (counted in refusedCount()).
    bool add(const ShortMidiMessage& message, std::uint32_t eventBlock, int sample) noexcept
    {
        const int bytesNeeded = static_cast<int>(sizeof(std::int32_t) + sizeof(std::uint16_t)) + message.size;
        const int outputNeeded = BlockMidiRoom::lv2EventBytes(message.size);
        if (bytesNeeded > room || (outputRoom >= 0 && outputNeeded > outputRoom))
        {
            ++refused;
            return false;
        }
        const int position = positionFor(eventBlock, sample);
        buffer.addEvent(message.bytes, message.size, position);
        room -= bytesNeeded;
        if (outputRoom >= 0)
            outputRoom -= outputNeeded;
        earliest = position;
        return true;
    }

    // Events that found no room in this block (and wait for the next).
    int refusedCount() const noexcept { return refused; }

private:
    juce::MidiBuffer& buffer;
    std::uint32_t block;
    int lastSample;
    int room;
    int outputRoom; // -1: not bounded
    int earliest = 0;
    int refused = 0;
};
} // namespace helmdeck
