#pragma once

#include "midi/BlockMidiWriter.h"
#include "midi/FixedCapacityQueue.h"
#include "midi/ShortMidiMessage.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace helmdeck
{
// The notes generation sends to the DAW track, on their way into the plug-in's MIDI output.
// Whoever generates writes (the message thread and the audio thread, never at once: generation
// is serialised by one lock); only the audio thread reads, into the block's MIDI buffer. Fixed
// capacity, no allocation and no lock at either end.
//
// On overflow a note-off is never lost: it is kept aside (one bit per channel and note) and comes
// out after everything queued before it. While kept note-offs wait, nothing else is queued ahead
// of them, and any other message is dropped and counted (the writer does not record a dropped
// note-on as sounding, so nothing hangs).
class DawMidiHandOff
{
public:
    // A chord change on 16 outputs is a few hundred events; this holds many of them.
    static constexpr int defaultCapacity = 4096;
    // The block index of events made off the audio thread: they start the next block.
    static constexpr std::uint32_t nextBlock = BlockMidiWriter::offTheAudioThread;

    explicit DawMidiHandOff(int capacity = defaultCapacity);

    // Writing end. False when the message was dropped (never for a note-off).
    bool push(const ShortMidiMessage& message, std::uint32_t block = nextBlock, int sample = 0) noexcept;

    // Reading end (the audio thread): adds what fits to the block, oldest first; the rest stays
    // queued, in order, for the next call.
    void drainInto(BlockMidiWriter& writer) noexcept;

    bool isEmpty() const noexcept;
    // Messages waiting for a block, kept note-offs included.
    int numWaiting() const noexcept { return queue.size() + numKept.load(); }
    // Messages dropped since the last call.
    int takeDroppedCount() noexcept { return dropped.exchange(0); }

private:
    struct Event
    {
        ShortMidiMessage message;
        std::uint32_t block = nextBlock;
        int sample = 0;
    };

    void keepNoteOff(const ShortMidiMessage& message) noexcept;
    void drainKeptNoteOffs(BlockMidiWriter& writer) noexcept;

    FixedCapacityQueue<Event> queue;
    static constexpr int numKeptWords = 16 * 128 / 64;
    std::array<std::atomic<std::uint64_t>, numKeptWords> keptNoteOffs{};
    // Kept note-offs not yet in a block. Lowered only once a note-off is in the block, so that
    // the writer never queues anything ahead of one still waiting.
    std::atomic<int> numKept{0};
    std::atomic<int> dropped{0};
};
} // namespace helmdeck
