#include "processor/HarmoviaProcessor.h"

// The lists the page supplies are read by block processing on the audio thread. Writers build
// the whole new list first; the swap under pageListsLock exchanges two pointers, so the audio
// thread never waits longer than that and never sees a list half built. The old list is
// destroyed after the lock is released.

void HarmoviaProcessor::setAvailableChords(juce::Array<AvailableChord> chords)
{
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        availableChords.swapWith(chords);
    }
}

void HarmoviaProcessor::setAvailableScales(juce::StringArray scales)
{
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        availableScales.swapWith(scales);
    }
}

void HarmoviaProcessor::setAvailablePivotModulations(juce::StringArray modulations)
{
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        availablePivotModulations.swapWith(modulations);
    }
}

void HarmoviaProcessor::setSketchpadNodeList(juce::Array<SketchpadNode> nodes)
{
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        sketchpadNodes.swapWith(nodes);
    }
}

juce::String HarmoviaProcessor::getNextChordSettings() const
{
    const juce::ScopedLock lock(pageTextsLock);
    return nextChordSettings;
}

juce::String HarmoviaProcessor::getTablature() const
{
    const juce::ScopedLock lock(pageTextsLock);
    return tablature;
}

void HarmoviaProcessor::setNextChordSettings(const juce::String& text)
{
    const juce::ScopedLock lock(pageTextsLock);
    nextChordSettings = text;
}

void HarmoviaProcessor::setTablature(const juce::String& text)
{
    const juce::ScopedLock lock(pageTextsLock);
    tablature = text;
}
