#include "midi/BlockMidiRoom.h"

#include <cstring>

namespace helmdeck
{
BlockMidiRoom::Room BlockMidiRoom::makeRoom(juce::MidiBuffer& block, int ourEventsWaiting) noexcept
{
    Room room;
    // A buffer whose storage is not ours yet takes it; ours takes the buffer's old storage.
    if (block.data.getRawDataPointer() != ours && spare.data.getRawDataPointer() == ours &&
        block.data.size() <= storageBytes)
    {
        spare.data.clearQuick();
        spare.data.addArray(block.data.getRawDataPointer(), block.data.size());
        block.swapWith(spare);
    }
    const int capacity = block.data.getRawDataPointer() == ours ? storageBytes : wrapperReserveBytes;
    room.bufferBytes = juce::jmax(0, capacity - block.data.size());
    if (outputLimit <= 0)
        return room;

    // The input that fits the port beside our share; what follows is cut.
    const int share = juce::jmin(ourShareOfOutputBytes, juce::jmax(0, ourEventsWaiting) * lv2EventBytes(3));
    const int inputLimit = juce::jmax(0, outputLimit - share);
    int used = 0;
    int keptBytes = 0;
    for (const auto event : block)
    {
        const int cost = lv2EventBytes(event.numBytes);
        if (room.inputEventsCut > 0 || used + cost > inputLimit)
        {
            ++room.inputEventsCut;
            continue;
        }
        used += cost;
        keptBytes = static_cast<int>(event.data + event.numBytes - block.data.getRawDataPointer());
    }
    if (room.inputEventsCut > 0)
    {
        // Not removeRange(): JUCE's arrays give storage back after a removal, and take it again
        // (allocating) on the next block. The kept bytes take less room in the buffer than in
        // the port, so they fit the scratch.
        std::memcpy(scratch.data(), block.data.getRawDataPointer(), static_cast<size_t>(keptBytes));
        block.data.clearQuick();
        block.data.addArray(scratch.data(), keptBytes);
        room.bufferBytes = juce::jmax(0, capacity - block.data.size());
    }
    room.outputBytes = juce::jmax(0, outputLimit - used);
    return room;
}
} // namespace helmdeck
