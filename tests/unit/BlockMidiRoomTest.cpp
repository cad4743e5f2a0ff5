#include "midi/BlockMidiRoom.h"
#include "midi/BlockMidiWriter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using helmdeck::BlockMidiRoom;

// A host buffer as JUCE's VST3 wrapper keeps it (2048 bytes reserved once), refilled every
// block with this many three-byte events; then as many of ours as the room takes.
struct DenseCase
{
    int hostEvents;
    bool lv2; // the output port bounds the block
    int oursWaiting;
    int expectedHostEventsKept;
    int expectedOursAdded;
};

void PrintTo(const DenseCase& c, std::ostream* os)
{
    *os << c.hostEvents << " host events, " << (c.lv2 ? "LV2" : "VST3") << ", " << c.oursWaiting
        << " of ours";
}

class DenseBlocks : public ::testing::TestWithParam<DenseCase>
{
};

TEST_P(DenseBlocks, OurEventsFitBesideTheHostsWithoutAllocating)
{
    const auto& c = GetParam();
    BlockMidiRoom room;
    if (c.lv2)
        room.boundOutput(BlockMidiRoom::lv2OutputMidiBytes);
    juce::MidiBuffer host;
    host.ensureSize(2048);
    const auto fill = [&]
    {
        host.clear();
        for (int i = 0; i < c.hostEvents; ++i)
            host.addEvent(juce::MidiMessage::aftertouchChange(16, 100, 1), i);
    };
    fill(); // the first block may take the buffer's storage for ours; later ones allocate nothing
    room.makeRoom(host, 0);
    for (int block = 0; block < 3; ++block)
    {
        fill();
        allocation_counter::ScopedThreadCount allocations;
        const auto made = room.makeRoom(host, c.oursWaiting);
        helmdeck::BlockMidiWriter writer(host, 1, 4096, made);
        int added = 0;
        for (int i = 0; i < c.oursWaiting; ++i)
            added += writer.add(helmdeck::ShortMidiMessage::of(0x92, 60, 127), 1, 0) ? 1 : 0;
        EXPECT_EQ(allocations.count(), 0u) << "block " << block;
        EXPECT_EQ(host.getNumEvents() - added, c.expectedHostEventsKept) << "block " << block;
        EXPECT_EQ(made.inputEventsCut, c.hostEvents - c.expectedHostEventsKept);
        EXPECT_EQ(added, c.expectedOursAdded) << "block " << block;
        EXPECT_EQ(writer.refusedCount(), c.oursWaiting - c.expectedOursAdded);
    }
}

// The LV2 port carries 339 three-byte events (24 bytes each of 8144); our share is 128 of them.
INSTANTIATE_TEST_SUITE_P(HostInputAndOurs, DenseBlocks,
                         ::testing::Values(DenseCase{0, false, 10, 0, 10}, DenseCase{227, false, 10, 227, 10},
                                           DenseCase{1000, false, 10, 1000, 10},
                                           DenseCase{7000, false, 300, 7000, 281},
                                           DenseCase{100, true, 10, 100, 10}, DenseCase{339, true, 0, 339, 0},
                                           DenseCase{1000, true, 3, 336, 3},
                                           DenseCase{1000, true, 500, 211, 128}));
} // namespace
