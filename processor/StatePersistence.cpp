#include "processor/HarmoviaProcessor.h"

#include "processor/SketchpadNodeParameter.h"
#include "processor/SavedProgression.h"
#include "processor/StateCodec.h"

void HarmoviaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    helmdeck::SavedState state;
    // What the engine last published: read without waiting for its owner.
    const auto engineFields = engine.savedFields();
    state.scaleName = engineFields.scaleName;
    state.scaleRoot = engineFields.scaleRoot;
    state.paramScaleRoot = params.scaleRoot->getIndex();
    state.paramScaleClass = params.scaleClass->getIndex();
    state.openOutputs = router.openIdentifiers();
    for (const auto& device : router.availableDevices())
        state.devices.push_back({device.identifier, device.name});
    state.outputSettings = engineFields.outputSettings;
    state.chordName = engineFields.chordName;
    state.chordRoot = engineFields.chordRoot;
    state.chordPitchClasses = engineFields.chordPitchClasses;
    state.nextChordSettings = pageState.getNextChordSettings();
    state.tablature = pageState.getTablature();
    state.sketchpadNodesJson = pageState.encodedSketchpadNodes();
    state.sketchpadNodeIndex = params.sketchpadNode->getIndex();
    state.scaleAnnouncementOnDawOutput = isScaleAnnouncementOnDawOutput();
    state.nextChord = static_cast<const juce::AudioProcessorParameter*>(params.nextChord)->getValue();
    state.rndAdjacent = static_cast<const juce::AudioProcessorParameter*>(params.rndAdjacent)->getValue();
    state.rndPivot = static_cast<const juce::AudioProcessorParameter*>(params.rndPivot)->getValue();
    state.key = ownLists.savedKey();
    helmdeck::encodeState(state, destData);
}

void HarmoviaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto state = helmdeck::decodeState(data, sizeInBytes);
    if (!state)
        return;

    ownLists.dropPickedScale();
    // The engine's fields go through its command queue, in this order.
    EngineCommand scale;
    scale.kind = EngineCommand::Kind::restoreScale;
    scale.name = state->scaleName;
    scale.root = state->scaleRoot;
    engineCommands.submit(std::move(scale));
    setScaleAnnouncementOnDawOutput(state->scaleAnnouncementOnDawOutput);
    if (juce::isPositiveAndBelow(state->paramScaleRoot, 12))
        *params.scaleRoot = state->paramScaleRoot;
    if (juce::isPositiveAndBelow(state->paramScaleClass, 7))
        *params.scaleClass = state->paramScaleClass;

    for (const auto& identifier : state->openOutputs)
        if (identifier.isNotEmpty())
            router.open(identifier);

    if (state->outputSettings.isNotEmpty())
        setOutputSettings(
            helmdeck::remapOutputPorts(state->outputSettings, state->devices, router.availableDevices()));

    if (state->chordName.isNotEmpty())
    {
        EngineCommand chord;
        chord.kind = EngineCommand::Kind::restoreChord;
        chord.name = state->chordName;
        chord.root = state->chordRoot;
        chord.pitchClasses = state->chordPitchClasses;
        engineCommands.submit(std::move(chord));
    }

    if (state->nextChordSettings.isNotEmpty())
    {
        pageState.setNextChordSettings(state->nextChordSettings);
        live.setSettingsText(state->nextChordSettings);
    }
    if (state->tablature.isNotEmpty())
    {
        pageState.setTablature(state->tablature);
        auto steps = helmdeck::progressionFromTablature(state->tablature, live.settings().beatsPerChord);
        if (!steps.isEmpty())
            pageState.setAvailableChords(std::move(steps));
    }
    if (state->sketchpadNodesJson.isNotEmpty())
        setSketchpadNodes(state->sketchpadNodesJson);

    if (juce::isPositiveAndBelow(state->sketchpadNodeIndex, 11))
    {
        // Recorded first, so block processing does not take the restore for a new selection.
        selectedSketchpadNode.store(state->sketchpadNodeIndex);
        *params.sketchpadNode = state->sketchpadNodeIndex;
    }

    // Restored as saved (off in older projects), without firing.
    triggerRestores.fetch_add(1, std::memory_order_acq_rel);
    params.nextChord->setValueNotifyingHost(state->nextChord);
    params.rndAdjacent->setValueNotifyingHost(state->rndAdjacent);
    params.rndPivot->setValueNotifyingHost(state->rndPivot);
    triggerRestores.fetch_add(1, std::memory_order_acq_rel);

    // The restored scale's own lists now, not at the next tick: a host that restores and plays
    // at once (LV2 hosts restore on a thread of their own) gets the restored scale's chords, in
    // the saved key (an older project: none, the scale from its root).
    if (!ownLists.setKey(state->key))
        ownLists.setKey({});
}
