#include "processor/HarmoviaProcessor.h"

void HarmoviaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void HarmoviaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    juce::ignoreUnused(data, sizeInBytes);
}
