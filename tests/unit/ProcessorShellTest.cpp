/*
 * Pins what a newly built processor shows its host: the parameters and their order, the fixed
 * answers, the bus layouts it accepts, the text of its sketchpad parameter and the MIDI a scale
 * change queues. No test shares a processor with another, so state set in one cannot reach the
 * next. The sketchpad tests put nodes into the page state and read them back through the
 * parameter's text. The scale tests call the change handler directly and then take what it queued
 * for the host, with no audio block run in between.
 */
#include "processor/HarmoviaProcessor.h"
#include "processor/SketchpadNodeParameter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProcessorShell, FreshInstanceHasTheDefaults)
{
    HarmoviaProcessor processor;
    const auto& params = processor.getParameters();
    // Has to stop the test on a wrong count, since the loop below indexes six entries.
    ASSERT_EQ(params.size(), 6);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* text;
    };
    // Listed in the processor's own parameter order: entry i is compared with params[i], so moving
    // a parameter fails here even if its id, name and default stay the same.
    const Expected expected[] = {
        {"scaleRoot", "Scale Root", "C"},   {"scaleClass", "Scale Class", "Diatonic"},
        {"nextChord", "Next Chord", "Off"}, {"rndAdjacent", "Rnd Adjacent", "Off"},
        {"rndPivot", "Rnd Pivot", "Off"},   {"sketchpadNode", "Sketchpad Node", "None"}};
    for (int i = 0; i < 6; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getParameterID(), expected[i].id);
        EXPECT_EQ(param->getName(100), expected[i].name);
        EXPECT_EQ(param->getCurrentValueAsText(), expected[i].text) << expected[i].id;
        EXPECT_EQ(param->getVersionHint(), 1);
        EXPECT_TRUE(param->isAutomatable());
        EXPECT_FALSE(param->isMetaParameter());
        // Same object, not just an equal one: the parameter the host reaches by index is the one
        // the tree finds by id.
        EXPECT_EQ(param, processor.parameters.getParameter(expected[i].id));
    }

    EXPECT_EQ(processor.engine.savedFields().scaleName, "major");
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 0);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 120.0);
    EXPECT_EQ(processor.selectedSketchpadNode.load(), 0);
    EXPECT_TRUE(testsupport::takeQueuedHostMidi(processor).empty());
    EXPECT_TRUE(processor.router.openIdentifiers().isEmpty());

    auto* sketchpad =
        dynamic_cast<SketchpadNodeParameter*>(processor.parameters.getParameter("sketchpadNode"));
    ASSERT_NE(sketchpad, nullptr);
    EXPECT_EQ(sketchpad->owner.load(), &processor.pageState); // where its node labels come from
    // Eleven choices, with "None" at index 0, so node n is choice n and neighbouring choices lie
    // 0.1 apart in the normalised value.
    EXPECT_EQ(sketchpad->choices.joinIntoString("|"),
              "None|Node 1|Node 2|Node 3|Node 4|Node 5|Node 6|Node 7|Node 8|Node 9|Node 10");
    EXPECT_EQ(processor.getScaleClassParam(), processor.parameters.getParameter("scaleClass"));
}

TEST(ProcessorShell, FixedAnswers)
{
    HarmoviaProcessor processor;
    EXPECT_EQ(processor.getName(), "Helmdeck-Beta-1.1.5");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor.getNumPrograms(), 1);
    // With a single program, selecting number 3 and renaming number 0 must both leave no trace:
    // the current program stays 0 and its name stays empty. A number past the end, such as 5, also
    // gets an empty name.
    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getProgramName(5), "");
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

TEST(ProcessorShell, OnlyStereoInAndStereoOutIsSupported)
{
    HarmoviaProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool supported;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},         {Set::stereo(), Set::mono(), false},
        {Set::mono(), Set::stereo(), false},          {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::disabled(), false},      {Set::create5point1(), Set::stereo(), false},
        {Set::stereo(), Set::create5point1(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
    // A layout with no output bus at all, unlike the cases above, where a disabled bus still has
    // an entry in the list.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add(Set::stereo());
    EXPECT_FALSE(processor.isBusesLayoutSupported(noOutput));
}

class SketchpadText : public ::testing::Test
{
protected:
    // Replaces the whole node list with nodes 1 to count. Only the last one takes the given
    // labels; the earlier ones get "Scale 1", "Scale 2" and so on, with an empty chord label.
    void setNodes(int count, const juce::String& lastScaleLabel, const juce::String& lastChordLabel)
    {
        juce::Array<HarmoviaProcessor::SketchpadNode> nodes;
        for (int i = 1; i <= count; ++i)
        {
            HarmoviaProcessor::SketchpadNode node;
            node.id = "n" + juce::String(i);
            node.scaleLabel = i == count ? lastScaleLabel : "Scale " + juce::String(i);
            node.chordLabel = i == count ? lastChordLabel : juce::String();
            nodes.add(node);
        }
        processor.pageState.setSketchpadNodeList(std::move(nodes));
    }

    // The value is normalised, as a host passes it, and need not lie within 0 to 1. A length of 0
    // means no limit.
    juce::String text(float value, int length) { return parameter().getText(value, length); }
    SketchpadNodeParameter& parameter()
    {
        return *dynamic_cast<SketchpadNodeParameter*>(processor.parameters.getParameter("sketchpadNode"));
    }

    HarmoviaProcessor processor;
};

TEST_F(SketchpadText, ChoiceTextsWithoutNodes)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The expected texts fit scaling by 10, adding a half and cutting toward zero: 0.14 gives 1.9,
    // so node 1, and 0.15 gives 2.0, so node 2. Values outside the range are not clamped: 1.2
    // gives 12.5, so 12, and -0.5 gives -4.5, so -4. Choice 0 reads "None"; a number without a
    // choice still gets a "Node" text.
    const Case cases[] = {{0.0f, "None"},    {0.04f, "None"},   {0.1f, "Node 1"},  {0.14f, "Node 1"},
                          {0.15f, "Node 2"}, {1.0f, "Node 10"}, {1.2f, "Node 12"}, {-0.5f, "Node -4"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(c.value, 0), c.text) << c.value;
}

TEST_F(SketchpadText, NodeLabelsReplaceTheChoiceTexts)
{
    setNodes(10, "D Dorian", "");
    // The number is the node's place in the list counted from 1, not its id "n10". An empty chord
    // label adds no trailing space.
    EXPECT_EQ(text(1.0f, 0), "10: D Dorian");
    EXPECT_EQ(text(0.1f, 0), "1: Scale 1");
    EXPECT_EQ(text(0.0f, 0), "None");

    setNodes(10, "D Dorian", "Am7");
    EXPECT_EQ(text(1.0f, 0), "10: D Dorian Am7");
    // The limit counts the whole text, number included: the six characters are "10: D" and the
    // space after it.
    EXPECT_EQ(text(1.0f, 6), "10: D ");
    EXPECT_EQ(text(1.0f, 100), "10: D Dorian Am7");

    // The shorter list replaces the ten nodes, so choice 3 has no label left from before.
    setNodes(2, "E Phrygian", "");
    EXPECT_EQ(text(0.2f, 0), "2: E Phrygian");
    EXPECT_EQ(text(0.3f, 3), "Node 3"); // no node there: the choice text, never shortened
}

TEST(ProcessorScaleChange, QueuesTheAnnouncementNotes)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 3>> events;
    };
    // Events are compared in queue order, and a name may yield one or two. Where the name starts
    // with a root, the 0x90 note is its pitch class, whatever the letter's case: c is 0, Bb is 10,
    // a is 9. "octatonic_13" queues a 0x91 note alone, so a 0x90 note cannot be assumed.
    const Case cases[] = {
        {"c_diatonic", {{0x90, 0, 127}, {0x91, 0, 127}}},
        {"Bb_Harmonic_Minor", {{0x90, 10, 127}}},
        {"a_acoustic", {{0x90, 9, 127}, {0x91, 19, 127}}},
        {"whole_tone", {{0x90, 0, 127}, {0x91, 7, 127}}},
        {"octatonic_13", {{0x91, 9, 127}}},
        {"hexatonic_4", {{0x90, 3, 127}}},
        {"major", {{0x90, 0, 127}}},
    };
    for (const auto& c : cases)
    {
        // A new processor for each name, so the queue holds the notes of this one change.
        HarmoviaProcessor processor;
        processor.handleScaleChange(c.name);
        std::vector<std::array<int, 3>> queued;
        for (const auto& event : testsupport::takeQueuedHostMidi(processor))
        {
            EXPECT_EQ(event.sample, 0);
            ASSERT_EQ(event.bytes.size(), 3u);
            queued.push_back({event.bytes[0], event.bytes[1], event.bytes[2]});
        }
        EXPECT_EQ(queued, c.events) << c.name;
    }
}

TEST(ProcessorShell, TheTypedParametersAreTheTreesParametersByTheirIds)
{
    HarmoviaProcessor processor;
    const auto& typed = processor.getTypedParameters();
    const std::pair<const char*, juce::RangedAudioParameter*> expected[] = {
        {"scaleRoot", typed.scaleRoot}, {"scaleClass", typed.scaleClass},
        {"nextChord", typed.nextChord}, {"rndAdjacent", typed.rndAdjacent},
        {"rndPivot", typed.rndPivot},   {"sketchpadNode", typed.sketchpadNode},
    };
    for (const auto& [id, parameter] : expected)
    {
        // Needed before the comparison: the tree returns null for an id it does not know, and two
        // nulls would compare equal.
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_EQ(parameter, processor.parameters.getParameter(id)) << id;
    }
}
} // namespace
