// A chord becomes current in one place, whether the page picked it or Next Chord stepped to it:
// the engine plays it and the shared block publishes it.
#include "support/PrivateSharedBlock.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace testsupport;

struct Path
{
    const char* name;
    juce::Array<int> expectedVoicing;
    void (*makeCurrent)(HarmoviaProcessor&);
};

class ChordBecameCurrent : public ::testing::TestWithParam<Path>
{
};

TEST_P(ChordBecameCurrent, PlaysTheChordAndPublishesItInTheSharedBlock)
{
    PrivateSharedBlock sharedBlock;
    ASSERT_TRUE(sharedBlock.mapped());
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    rig.configure(R"([{"type":"current_chord_root","outputPortId":"A","channel":0,"octave":48}])");

    runBlock(*rig.processor); // the first block takes the host's scale and plays the empty chord's root
    rig.ports->clearEvents();

    GetParam().makeCurrent(*rig.processor);

    EXPECT_EQ(rig.ports->messagesTo("A"), (std::vector<Bytes>{{0x80, 48, 0}, {0x90, 50, 127}}));
    const auto& record = sharedBlock.record();
    EXPECT_EQ(record.chordRoot, 2);
    EXPECT_EQ(record.chordPitchClasses, 0x224);
    EXPECT_STREQ(record.chordName, "Dm");
    EXPECT_EQ(rig.processor->engine.voicing(), GetParam().expectedVoicing);
}

INSTANTIATE_TEST_SUITE_P(
    FromEitherSide, ChordBecameCurrent,
    ::testing::Values(Path{"page", juce::Array<int>{50, 53, 57},
                           [](HarmoviaProcessor& processor) {
                               processor.makeChordCurrent("Dm", 2, 0x224, juce::Array<int>{50, 53, 57});
                           }},
                      Path{"nextChord",
                           {},
                           [](HarmoviaProcessor& processor)
                           {
                               processor.setAvailableChords({progressionStep("Dm", 2, 0x224)});
                               setBool(processor, "nextChord", true);
                               runBlock(processor);
                           }}),
    [](const auto& path) { return std::string(path.param.name); });
} // namespace
