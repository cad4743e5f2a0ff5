/*
 * Builds the parameter layout and, in the same step, records a typed pointer to each parameter.
 * The layout takes ownership, so the pointers are null until createLayout has run and must not be
 * used after the tree made from it is gone.
 */
#include "processor/ProcessorParameters.h"

#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"

namespace helmdeck
{
namespace
{
template <typename Parameter, typename... Args>
Parameter* add(juce::AudioProcessorValueTreeState::ParameterLayout& layout, Args&&... args)
{
    auto parameter = std::make_unique<Parameter>(std::forward<Args>(args)...);
    // Read before the move, which leaves the unique_ptr empty; the parameter itself stays where it
    // is, so the pointer remains valid in the layout's keeping.
    auto* kept = parameter.get();
    layout.add(std::move(parameter));
    return kept;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ProcessorParameters::createLayout()
{
    using Choice = juce::AudioParameterChoice;
    using Bool = juce::AudioParameterBool;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    scaleRoot = add<Choice>(layout, juce::ParameterID{"scaleRoot", 1}, "Scale Root",
                            harmony::scaleRootDisplayNames(), 0);
    // Default 1 matches the paramScaleClass that decodeState falls back to when a state lacks it.
    scaleClass = add<Choice>(layout, juce::ParameterID{"scaleClass", 1}, "Scale Class",
                             harmony::scaleClassDisplayNames(), 1);
    nextChord = add<Bool>(layout, juce::ParameterID{"nextChord", 1}, "Next Chord", false);
    rndAdjacent = add<Bool>(layout, juce::ParameterID{"rndAdjacent", 1}, "Rnd Adjacent", false);
    rndPivot = add<Bool>(layout, juce::ParameterID{"rndPivot", 1}, "Rnd Pivot", false);
    sketchpadNode = add<SketchpadNodeParameter>(layout);
    return layout;
}
} // namespace helmdeck
