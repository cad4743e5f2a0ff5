// The processor's names that callers already know, each handed to the room that owns it.
#include "processor/HarmoviaProcessor.h"

#include "harmony/ScaleModel.h"

const juce::StringArray& HarmoviaProcessor::getScaleClassOptions()
{
    return harmony::scaleClassDisplayNames();
}

void HarmoviaProcessor::openMidiOutput(const juce::String& identifier)
{
    router.open(identifier);
}

void HarmoviaProcessor::setNotificationCallbacks(helmdeck::ProcessorEvents::NameHandler chordTriggered,
                                                 helmdeck::ProcessorEvents::NameHandler scaleTriggered,
                                                 helmdeck::ProcessorEvents::NodeHandler nodeSelected)
{
    events.setNotificationCallbacks(std::move(chordTriggered), std::move(scaleTriggered),
                                    std::move(nodeSelected));
}

void HarmoviaProcessor::clearNotificationCallbacks()
{
    events.clearNotificationCallbacks();
}

bool HarmoviaProcessor::copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const
{
    return pageState.copySketchpadNode(zeroBasedIndex, node);
}

void HarmoviaProcessor::setAvailableChords(juce::Array<AvailableChord> chords)
{
    pageState.setAvailableChords(std::move(chords));
    ownLists.comparePageLists(helmdeck::OwnScaleLists::PageList::chords);
}

void HarmoviaProcessor::setAvailableScales(juce::StringArray scales)
{
    pageState.setAvailableScales(std::move(scales));
    ownLists.comparePageLists(helmdeck::OwnScaleLists::PageList::neighbours);
}

void HarmoviaProcessor::setAvailablePivotModulations(juce::StringArray modulations)
{
    pageState.setAvailablePivotModulations(std::move(modulations));
}

juce::String HarmoviaProcessor::getNextChordSettings() const
{
    return pageState.getNextChordSettings();
}

juce::String HarmoviaProcessor::getTablature() const
{
    return pageState.getTablature();
}

void HarmoviaProcessor::setNextChordSettings(const juce::String& text)
{
    pageState.setNextChordSettings(text);
    live.setSettingsText(text);
}

void HarmoviaProcessor::setTablature(const juce::String& text)
{
    pageState.setTablature(text);
}
