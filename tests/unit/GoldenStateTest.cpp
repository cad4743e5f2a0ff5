// The saved-state format, pinned by a file that an earlier build saved. Projects in the wild hold
// these bytes: they must restore and save again unchanged, whatever the code behind them becomes.
#include "support/ProcessorHarness.h"
#include "support/RecordingMidiPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace testsupport;

const juce::File goldenFile{juce::String(HELMDECK_TEST_FIXTURES) + "/golden-state.bin"};

// The ports the golden state was saved with: ids and names as the saved device map lists them.
std::shared_ptr<RecordingMidiPorts> goldenPorts()
{
    auto ports = std::make_shared<RecordingMidiPorts>();
    ports->addDevice("seq-128:0", "Synth A");
    ports->addDevice("seq-129:0", "Synth B");
    return ports;
}

juce::MemoryBlock save(HarmoviaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Everything a saved state can hold, set the way the page and the host set it.
void setEverything(HarmoviaProcessor& processor)
{
    for (const char* id : {"seq-128:0", "seq-129:0"})
        processor.openMidiOutput(id);
    setChoice(processor, "scaleRoot", 2);
    setChoice(processor, "scaleClass", 3);
    runBlock(processor);
    processor.setOutputSettings(
        R"([{"type":"chordVoicing","outputPortId":"seq-128:0","channel":1,"octave":12},)"
        R"({"type":"scaleRoot","outputPortId":"seq-129:0","channel":9,"octave":0}])");
    processor.setCurrentChord("Dm7", 2, 0x224 | 0x1, {50, 53, 57, 60});
    processor.setNextChordSettings(R"({"mode":"loop","steps":[1,4,5]})");
    processor.setTablature(R"([["x",5,7,5,6,5]])");
    processor.setSketchpadNodes(
        juce::String::fromUTF8(R"([{"id":"n1","scaleId":"d_harmonic_minor","scaleLabel":"D harmonic minor",)"
                               R"("chordName":"Dm7","chordLabel":"Dm⁷","root":2},)"
                               R"({"id":"n2","scaleId":"c_diatonic","scaleLabel":"C major","chordName":"",)"
                               R"("chordLabel":"","root":0}])"));
    setChoice(processor, "sketchpadNode", 2);
    runBlock(processor);
}

juce::MemoryBlock goldenBytes()
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE(goldenFile.loadFileAsData(bytes)) << goldenFile.getFullPathName();
    return bytes;
}

TEST(GoldenState, TodaysBytesRestoreAndSaveAgainByteForByte)
{
    const auto golden = goldenBytes();
    ASSERT_GT(golden.getSize(), 0u);

    HarmoviaProcessor processor(goldenPorts());
    processor.setStateInformation(golden.getData(), static_cast<int>(golden.getSize()));

    // What the bytes mean, so a round trip that drops everything cannot pass.
    EXPECT_EQ(choiceIndex(processor, "scaleRoot"), 2);
    EXPECT_EQ(choiceIndex(processor, "scaleClass"), 3);
    EXPECT_EQ(choiceIndex(processor, "sketchpadNode"), 2);
    {
        EXPECT_EQ(processor.engine.savedFields().scaleName, "Harmonic Minor");
        EXPECT_EQ(processor.engine.savedFields().scaleRoot, 2);
        EXPECT_EQ(processor.engine.savedFields().chordName, "Dm7");
        EXPECT_EQ(processor.engine.savedFields().chordRoot, 2);
        EXPECT_EQ(processor.engine.savedFields().chordPitchClasses, 0x225);
        ASSERT_EQ(processor.engine.outputs().size(), 2);
        EXPECT_EQ(processor.engine.outputs()[0].outputPortId, "seq-128:0");
        EXPECT_EQ(processor.engine.outputs()[1].channel, 9);
    }
    EXPECT_EQ(processor.getNextChordSettings(), R"({"mode":"loop","steps":[1,4,5]})");
    EXPECT_EQ(processor.getTablature(), R"([["x",5,7,5,6,5]])");
    ASSERT_EQ(processor.getNumSketchpadNodes(), 2);
    HarmoviaProcessor::SketchpadNode node;
    ASSERT_TRUE(processor.copySketchpadNode(0, node));
    EXPECT_EQ(node.chordLabel, juce::String::fromUTF8("Dm⁷"));
    EXPECT_EQ(node.scaleId, "d_harmonic_minor");

    const auto saved = save(processor);
    EXPECT_EQ(saved, golden) << "saved " << saved.getSize() << " bytes, golden " << golden.getSize();
}

TEST(GoldenState, TheSameSessionSavesTheGoldenBytesAfterOneReopen)
{
    // The page's compact settings text is saved as given; a reopened project saves JUCE's
    // layout of it. The golden file is that steady form.
    HarmoviaProcessor first(goldenPorts());
    setEverything(first);
    const auto firstSave = save(first);

    HarmoviaProcessor reopened(goldenPorts());
    reopened.setStateInformation(firstSave.getData(), static_cast<int>(firstSave.getSize()));
    const auto steady = save(reopened);

    // Writing a new golden file is a deliberate act: HELMDECK_WRITE_GOLDEN_STATE=<path>.
    if (const char* out = std::getenv("HELMDECK_WRITE_GOLDEN_STATE"))
    {
        ASSERT_TRUE(
            juce::File(juce::String::fromUTF8(out)).replaceWithData(steady.getData(), steady.getSize()));
    }

    EXPECT_EQ(steady, goldenBytes());
}
} // namespace
