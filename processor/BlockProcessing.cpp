#include "processor/HarmoviaProcessor.h"

#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "shared/SharedScaleState.h"

namespace
{
bool isOn(const juce::AudioParameterBool* parameter)
{
    return parameter->get();
}
} // namespace

void HarmoviaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The audio passes through untouched; only MIDI is added.
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store(*bpm);

    {
        const juce::ScopedLock lock(pendingHostMidiLock);
        // A zero-sample block (hosts send them to flush parameters) has nowhere to put events:
        // they stay queued for the next block instead of being lost.
        if (numSamples != 0 && !pendingHostMidi.isEmpty())
        {
            for (const auto metadata : pendingHostMidi)
            {
                if (metadata.samplePosition < 0)
                    continue;
                if (numSamples > 0 && metadata.samplePosition >= numSamples)
                    break;
                midiMessages.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
            }
            pendingHostMidi.clear();
        }
    }

    const int root = scaleRootParam != nullptr ? scaleRootParam->getIndex() : 0;
    const int scaleClass = scaleClassParam != nullptr ? scaleClassParam->getIndex() : 1;
    const auto& classNames = getScaleClassOptions();
    // An index outside the list reads as empty text (a reference, so nothing is copied).
    const juce::String& className = classNames[scaleClass];

    bool scaleChanged = false;
    {
        // The scale fields are shared with state restore and with generation on the message
        // thread. A block that finds them busy leaves the check to the next block rather than wait.
        const juce::ScopedTryLock lock(generationLock);
        if (lock.isLocked() && (root != currentScaleRoot || className != scaleName))
        {
            currentScaleRoot = root;
            scaleName = className;
            scaleChanged = true;
        }
    }

    if (scaleChanged)
    {
        SharedScaleState::getInstance().updateScale(root, scaleClass);

        const int abletonIndex = juce::isPositiveAndBelow(scaleClass, harmony::numScaleClasses)
                                     ? getAbletonScaleIndex(harmony::scaleClassTokens[(size_t)scaleClass])
                                     : -1;
        {
            const juce::ScopedLock lock(pendingHostMidiLock);
            pendingHostMidi.addEvent(juce::MidiMessage(0x90, root & 0x7F, 0x7F), 0);
            if (abletonIndex >= 0)
                pendingHostMidi.addEvent(juce::MidiMessage(0x91, abletonIndex, 0x7F), 0);
        }

        if (root != lastHostScaleRoot || scaleClass != lastHostScaleClass)
        {
            DiagLog::log("[E] processBlock SCALE CHANGE: oldRoot=" + juce::String(lastHostScaleRoot) +
                         " newRoot=" + juce::String(root) + " oldClass=" + juce::String(lastHostScaleClass) +
                         " newClass=" + juce::String(scaleClass) + " -> calling generateMidiForAllOutputs()");
            lastHostScaleRoot = root;
            lastHostScaleClass = scaleClass;
            generateMidiForAllOutputs(true);
        }
    }

    if (nextChordParam != nullptr)
    {
        const bool on = isOn(nextChordParam);
        if (on && !nextChordWasOn)
            triggerNextChord();
        nextChordWasOn = on;
    }

    if (rndAdjacentParam != nullptr)
    {
        const bool on = isOn(rndAdjacentParam);
        if (on && !rndAdjacentWasOn)
            triggerRandomScale(availableScales);
        rndAdjacentWasOn = on;
    }

    if (rndPivotParam != nullptr)
    {
        const bool on = isOn(rndPivotParam);
        if (on && !rndPivotWasOn)
            triggerRandomScale(availablePivotModulations);
        rndPivotWasOn = on;
    }

    if (sketchpadNodeParam != nullptr && !sketchpadSelectedByPage.load())
    {
        const int index = sketchpadNodeParam->getIndex();
        if (index != selectedSketchpadNode.load())
        {
            selectedSketchpadNode.store(index);
            SketchpadNode node;
            if (index >= 1 && copySketchpadNode(index - 1, node))
                notifySketchpadNodeSelected(index, node.id);
        }
    }

    sketchpadSelectedByPage.store(false);
}

void HarmoviaProcessor::triggerRandomScale(const juce::StringArray& list)
{
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        if (list.isEmpty())
            return;
        name = list[random.nextInt(list.size())];
    }
    handleScaleChange(name);
    notifyScaleTriggered(name);
}

void HarmoviaProcessor::triggerNextChord()
{
    DiagLog::log("[C] triggerNextChord() called");

    AvailableChord chord;
    bool found = false;
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        if (!availableChords.isEmpty())
        {
            chord = availableChords.getReference(nextChordIndex % availableChords.size());
            ++nextChordIndex;
            found = true;
        }
    }
    if (!found)
    {
        DiagLog::log("[C] triggerNextChord: NO CHORDS AVAILABLE");
        return;
    }

    DiagLog::log("[C] triggerNextChord: chord=" + chord.name + " root=" + juce::String(chord.root) +
                 " bitmask=0x" + juce::String::toHexString((int)chord.pitchClasses));
    DiagLog::log("[C] triggerNextChord -> calling setCurrentChord with EMPTY voicing");

    setCurrentChord(chord.name, chord.root, chord.pitchClasses, {});
    SharedScaleState::getInstance().updateChord(chord.root, chord.pitchClasses, chord.name);
    notifyChordTriggered(chord.name);
}

void HarmoviaProcessor::notifyChordTriggered(const juce::String& name)
{
    const juce::ScopedLock lock(notificationLock);
    if (onChordTriggered)
        onChordTriggered(name);
}

void HarmoviaProcessor::notifyScaleTriggered(const juce::String& name)
{
    const juce::ScopedLock lock(notificationLock);
    if (onScaleTriggered)
        onScaleTriggered(name);
}

void HarmoviaProcessor::notifySketchpadNodeSelected(int index, const juce::String& id)
{
    const juce::ScopedLock lock(notificationLock);
    if (onSketchpadNodeSelected)
        onSketchpadNodeSelected(index, id);
}
