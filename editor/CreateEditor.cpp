#include "editor/HarmoviaEditor.h"

// Defined here, not beside the rest of the processor, so that the processor needs nothing of
// the editor: the editor knows the processor, never the other way round.
juce::AudioProcessorEditor* HarmoviaProcessor::createEditor()
{
    return new HarmoviaEditor(*this);
}
