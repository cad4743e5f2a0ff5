// The processor's names that callers already know, each handed to the room that owns it.
#include "processor/HarmoviaProcessor.h"

#include "harmony/ScaleModel.h"

// Returned by reference, so the list isn't copied on its way through.
const juce::StringArray& HarmoviaProcessor::getScaleRootOptions()
{
    return harmony::scaleRootDisplayNames();
}

const juce::StringArray& HarmoviaProcessor::getScaleClassOptions()
{
    return harmony::scaleClassDisplayNames();
}

int HarmoviaProcessor::parseRootFromScaleName(const juce::String& name)
{
    return harmony::parseRootFromScaleName(name);
}

juce::String HarmoviaProcessor::parseScaleClassFromScaleName(const juce::String& name)
{
    return harmony::parseScaleClassFromScaleName(name);
}

// Hands the chord to the engine unchecked and starts no generation itself; that is the separate
// call below.
void HarmoviaProcessor::setCurrentChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                        const juce::Array<int>& voicing)
{
    engine.setChord(name, root, pitchClassMask, voicing);
}

void HarmoviaProcessor::generateMidiForAllOutputs(bool includeScaleOutputs)
{
    engine.generate(includeScaleOutputs);
}

// The identifier passed here is the same key that sendMidiToDevice gives the router.
void HarmoviaProcessor::openMidiOutput(const juce::String& identifier)
{
    router.open(identifier);
}

// Doesn't open the port first; the router alone decides what happens to the message.
void HarmoviaProcessor::sendMidiToDevice(const juce::String& identifier, const juce::MidiMessage& message)
{
    router.send(identifier, message);
}

// The handlers arrive by value and are moved on, so captured state isn't copied again. Installing
// them also discards the notifications still queued.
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

// The result comes back through `node`, and the return value is page state's own answer, passed on
// as it is. Indices count from zero.
bool HarmoviaProcessor::copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const
{
    return pageState.copySketchpadNode(zeroBasedIndex, node);
}

int HarmoviaProcessor::getNumSketchpadNodes() const
{
    return pageState.getNumSketchpadNodes();
}

// The list is stored before the comparison, which is told only which list changed and not given
// its contents. By then `chords` has been moved from and must not be read.
void HarmoviaProcessor::setAvailableChords(juce::Array<AvailableChord> chords)
{
    pageState.setAvailableChords(std::move(chords));
    ownLists.comparePageLists(helmdeck::OwnScaleLists::PageList::chords);
}

// Same order as for the chords: store, then compare. The scales are compared under the kind
// `neighbours`.
void HarmoviaProcessor::setAvailableScales(juce::StringArray scales)
{
    pageState.setAvailableScales(std::move(scales));
    ownLists.comparePageLists(helmdeck::OwnScaleLists::PageList::neighbours);
}

// Unlike the chords and scales, storing this list triggers no comparison.
void HarmoviaProcessor::setAvailablePivotModulations(juce::StringArray modulations)
{
    pageState.setAvailablePivotModulations(std::move(modulations));
}

void HarmoviaProcessor::setSketchpadNodeList(juce::Array<SketchpadNode> nodes)
{
    pageState.setSketchpadNodeList(std::move(nodes));
}

juce::String HarmoviaProcessor::getNextChordSettings() const
{
    return pageState.getNextChordSettings();
}

juce::String HarmoviaProcessor::getTablature() const
{
    return pageState.getTablature();
}

// The text goes to two holders, page state and `live`. getNextChordSettings reads back only the
// first, so a change that bypasses this method would leave the two different.
void HarmoviaProcessor::setNextChordSettings(const juce::String& text)
{
    pageState.setNextChordSettings(text);
    live.setSettingsText(text);
}

// Kept in page state alone; `live` isn't told, unlike with the chord settings.
void HarmoviaProcessor::setTablature(const juce::String& text)
{
    pageState.setTablature(text);
}
