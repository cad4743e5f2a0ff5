// The least a JUCE plug-in can do with a block, as a VST3 of its own: the baseline the wrapper
// bench sets the plug-in beside, through the same wrappers.
#include "EmptyProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmptyProcessor();
}
