/*
 * Offers "None" and the numbered nodes as choices, and gives a text for each value: the selected
 * node's own labels when the owner's page state can supply them, otherwise the plain choice name.
 */
#include "processor/SketchpadNodeParameter.h"

#include "processor/PageState.h"

namespace
{
juce::StringArray sketchpadChoices()
{
    juce::StringArray choices{"None"};
    for (int n = 1; n <= helmdeck::PageState::maxSketchpadNodes; ++n)
        choices.add("Node " + juce::String(n));
    return choices;
}
} // namespace

SketchpadNodeParameter::SketchpadNodeParameter()
    : juce::AudioParameterChoice(juce::ParameterID{"sketchpadNode", 1}, "Sketchpad Node", sketchpadChoices(),
                                 0)
{
}

SketchpadNodeParameter::~SketchpadNodeParameter() = default;

juce::String SketchpadNodeParameter::getText(float normalisedValue, int maximumStringLength) const
{
    // Maps 0..1 to the nearest choice: with 11 choices, 0.34 gives 3.9, cut to 3, and 0.36 gives
    // 4.1, cut to 4.
    const int index = static_cast<int>(static_cast<float>(choices.size() - 1) * normalisedValue + 0.5f);
    if (index == 0)
        return "None";

    if (const auto* pageState = owner.load())
    {
        helmdeck::SketchpadNode node;
        if (index >= 1 && pageState->copySketchpadNode(index - 1, node))
        {
            auto text = juce::String(index) + ": " + node.scaleLabel;
            if (node.chordLabel.isNotEmpty())
                text << " " << node.chordLabel;
            // A limit below 1 counts as no limit.
            if (maximumStringLength >= 1 && maximumStringLength < text.length())
                return text.substring(0, maximumStringLength);
            return text;
        }
    }

    if (index >= 1 && index < choices.size())
        return choices[index];
    // Reached only by a value outside 0..1, such as 1.2, whose index 12 is past a list of 11.
    return "Node " + juce::String(index);
}
