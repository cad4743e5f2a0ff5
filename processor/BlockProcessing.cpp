#include "processor/HarmoviaProcessor.h"

#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"
#include "shared/SharedScaleState.h"

void HarmoviaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The audio passes through untouched; only MIDI is added.
    const juce::ScopedNoDenormals noDenormals;
    recordHostTempo();
    events.deliverHostMidi(midiMessages, buffer.getNumSamples());
    followHostScale();
    playLive(midiMessages, buffer.getNumSamples());
    followTriggers();
    followSketchpadNode();
}

void HarmoviaProcessor::recordHostTempo()
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store(*bpm);
}

void HarmoviaProcessor::followHostScale()
{
    const int root = params.scaleRoot->getIndex();
    const int scaleClass = params.scaleClass->getIndex();
    // An index outside the list reads as empty text (a reference, so nothing is copied).
    const juce::String& className = getScaleClassOptions()[scaleClass];

    // A block that finds the engine busy leaves the check to the next block rather than wait.
    if (!engine.tryFollowScale(root, className))
        return;

    SharedScaleState::getInstance().updateScale(root, scaleClass);
    announceScale(root, juce::isPositiveAndBelow(scaleClass, harmony::numScaleClasses)
                            ? getAbletonScaleIndex(harmony::scaleClassTokens[(size_t)scaleClass])
                            : -1);

    if (root != lastHostScaleRoot || scaleClass != lastHostScaleClass)
    {
        DiagLog::log("[E] processBlock SCALE CHANGE: oldRoot=" + juce::String(lastHostScaleRoot) +
                     " newRoot=" + juce::String(root) + " oldClass=" + juce::String(lastHostScaleClass) +
                     " newClass=" + juce::String(scaleClass) + " -> calling generateMidiForAllOutputs()");
        lastHostScaleRoot = root;
        lastHostScaleClass = scaleClass;
        engine.generate(true);
    }
}

void HarmoviaProcessor::followTriggers()
{
    // Each trigger fires on the first block that sees its parameter on.
    const auto rose = [](const juce::AudioParameterBool& parameter, bool& wasOn)
    {
        const bool on = parameter.get();
        const bool fired = on && !wasOn;
        wasOn = on;
        return fired;
    };
    if (rose(*params.nextChord, nextChordWasOn))
        triggerNextChord();
    if (rose(*params.rndAdjacent, rndAdjacentWasOn))
        triggerRandomScale(helmdeck::PageState::ScaleList::adjacent);
    if (rose(*params.rndPivot, rndPivotWasOn))
        triggerRandomScale(helmdeck::PageState::ScaleList::pivotModulations);
}

void HarmoviaProcessor::followSketchpadNode()
{
    if (!sketchpadSelectedByPage.load())
    {
        const int index = params.sketchpadNode->getIndex();
        if (index != selectedSketchpadNode.load())
        {
            selectedSketchpadNode.store(index);
            SketchpadNode node;
            if (index >= 1 && pageState.copySketchpadNode(index - 1, node))
                events.notifySketchpadNodeSelected(index, node.id);
        }
    }
    sketchpadSelectedByPage.store(false);
}

void HarmoviaProcessor::triggerRandomScale(helmdeck::PageState::ScaleList list)
{
    juce::String name;
    if (!pageState.pickRandomScale(list, random, name))
        return;
    handleScaleChange(name);
    events.notifyScaleTriggered(name);
}

void HarmoviaProcessor::triggerNextChord()
{
    DiagLog::log("[C] triggerNextChord() called");

    AvailableChord chord;
    if (!pageState.copyAvailableChord(nextChordIndex, chord))
    {
        DiagLog::log("[C] triggerNextChord: NO CHORDS AVAILABLE");
        return;
    }
    ++nextChordIndex;

    DiagLog::log("[C] triggerNextChord: chord=" + chord.name + " root=" + juce::String(chord.root) +
                 " bitmask=0x" + juce::String::toHexString((int)chord.pitchClasses));
    DiagLog::log("[C] triggerNextChord -> calling setCurrentChord with EMPTY voicing");

    makeChordCurrent(chord.name, chord.root, chord.pitchClasses, {});
    events.notifyChordTriggered(chord.name);
}
