#include "processor/HarmoviaProcessor.h"

#include "diagnostics/FixedLogLine.h"
#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"
#include "shared/SharedScaleState.h"

// Everything here runs on the audio thread and must neither allocate nor wait nor touch a file
// or a device: the block owns the engine (claimed at its start, without waiting; a block that
// finds another thread applying commands leaves the engine to the next block), the page's lists
// are the block's own set (taken at its start), log lines and port sends leave through the
// outbox, the editor is told through a queue, and the text this thread lets go of is freed by the
// outbox's thread.
void HarmoviaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The audio passes through untouched and no maths runs on samples (only MIDI is added), so
    // the block leaves the floating-point mode as the host set it.
    const bool ownsEngine = claimEngine();
    if (ownsEngine)
    {
        // Back from a bypass: generation resumes. Then what other threads handed in since the
        // last block, before this block's own work.
        if (engineBypassed)
        {
            engine.endBypass();
            engineBypassed = false;
        }
        engineCommands.drain();
    }
    // The page's newest lists, and the announcement queued before this block, go out in it;
    // what this block queues, in the next.
    pageState.takeHandedLists();
    events.takeRequestedAnnouncements();
    const int announcementsDue = events.numQueuedHostEvents();
    const auto position = readHostPosition();
    recordHostTempo(position);
    if (ownsEngine)
    {
        followHostScale();
        playLive(midiMessages, buffer.getNumSamples(), position);
        followTriggers();
    }
    followSketchpadNode();
    liveOutput.finishBlock(buffer.getNumSamples(), ownsEngine);
    // Our events go in last, so that live playing reads only the host's: the announcement queued
    // by earlier blocks and the page at the start, then the DAW track's notes at their samples.
    if (wrapperType == wrapperType_LV2)
        blockMidiRoom.boundOutput(helmdeck::BlockMidiRoom::lv2OutputMidiBytes);
    const auto room = blockMidiRoom.makeRoom(midiMessages, announcementsDue + engine.numDawEventsWaiting());
    helmdeck::BlockMidiWriter blockMidi(midiMessages, blockIndex, buffer.getNumSamples(), room);
    events.deliverHostMidi(blockMidi, announcementsDue);
    engine.deliverDawOutput(blockMidi);
    logCrowdedBlock(room, blockMidi.refusedCount());
    ++blockIndex;
    releaseEngineCommands();
    // One wake-up for all the block handed over, after it is written: a delivery thread woken
    // earlier would run beside the block, taking the queues' cache lines from it on every item.
    outbox.wakeForWhatWasWritten();
}

void HarmoviaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The audio (as many inputs as outputs, no latency) and the host's MIDI stay as they came;
    // only the note-offs go in. The host's scale still becomes current, silently, so that the
    // end of the bypass plays nothing by itself; triggers, live playing and the queued scale
    // announcements wait for it.
    recordHostTempo(readHostPosition());
    // The page's commands still apply, after the bypass began: chords become current without
    // sounding.
    if (claimEngine())
    {
        if (!engineBypassed)
        {
            engine.startBypass(positionInThisBlock(0));
            engineBypassed = true;
        }
        engineCommands.drain();
        followHostScale();
    }
    helmdeck::BlockMidiWriter blockMidi(midiMessages, blockIndex, buffer.getNumSamples());
    engine.deliverDawOutput(blockMidi);
    ++blockIndex;
    releaseEngineCommands();
    outbox.wakeForWhatWasWritten();
}

bool HarmoviaProcessor::claimEngine()
{
    // Another thread applying commands itself (the blocks looked stopped) keeps the engine, and
    // the commands, for later blocks.
    blockOwnsEngine = engineCommands.beginBlock();
    return blockOwnsEngine;
}

void HarmoviaProcessor::releaseEngineCommands()
{
    if (blockOwnsEngine)
        engineCommands.endBlock();
    blockOwnsEngine = false;
}

HarmoviaProcessor::HostPosition HarmoviaProcessor::readHostPosition()
{
    if (auto* hostPlayHead = getPlayHead())
        return hostPlayHead->getPosition();
    return {};
}

void HarmoviaProcessor::recordHostTempo(const HostPosition& position)
{
    // Written only when it changes: a store on every block would take the cache line from the
    // threads that read it.
    if (position)
        if (const auto bpm = position->getBpm(); bpm && *bpm != hostBpm.load(std::memory_order_relaxed))
            hostBpm.store(*bpm);
}

// Once for each run of crowded blocks: a host that sends dense MIDI on every block is told once.
void HarmoviaProcessor::logCrowdedBlock(const helmdeck::BlockMidiRoom::Room& room, int eventsWaiting)
{
    const bool crowded = eventsWaiting > 0 || room.inputEventsCut > 0;
    if (crowded && !crowdedBlockLogged)
    {
        helmdeck::diagnostics::FixedLogLine line;
        line << "[E] processBlock MIDI OUTPUT FULL: the block's MIDI has no room for all of ours";
        if (room.inputEventsCut > 0)
            line << "; " << room.inputEventsCut
                 << " of the host's events beyond what the output carries were left out for ours";
        line << "; what does not fit goes out in the next blocks (logged once while blocks are full)";
        logFromBlock(line);
    }
    crowdedBlockLogged = crowded;
}

void HarmoviaProcessor::logFromBlock(const helmdeck::diagnostics::FixedLogLine& line)
{
    outbox.logLine(line);
}

void HarmoviaProcessor::followHostScale()
{
    const int root = params.scaleRoot->getIndex();
    const int scaleClass = params.scaleClass->getIndex();
    // An index outside the list reads as empty text (a reference, so nothing is copied).
    const juce::String& className = getScaleClassOptions()[scaleClass];

    if (!engine.followScale(root, className))
        return;

    SharedScaleState::getInstance().updateScale(root, scaleClass);
    announceScale(root, harmony::abletonScaleIndexOfClass(scaleClass));

    if (root != lastHostScaleRoot || scaleClass != lastHostScaleClass)
    {
        helmdeck::diagnostics::FixedLogLine line;
        line << "[E] processBlock SCALE CHANGE: oldRoot=" << lastHostScaleRoot << " newRoot=" << root
             << " oldClass=" << lastHostScaleClass << " newClass=" << scaleClass
             << " -> calling generateMidiForAllOutputs()";
        logFromBlock(line);
        lastHostScaleRoot = root;
        lastHostScaleClass = scaleClass;
        engine.generateInBlock(true, positionInThisBlock(0));
    }
}

void HarmoviaProcessor::followTriggers()
{
    // A restored project sets the triggers as they were saved: the edge memory takes those values
    // and nothing fires. While a restore is under way every block adopts, and once more after it.
    if (const auto restores = triggerRestores.load(std::memory_order_acquire);
        restores != triggerRestoresSeen)
    {
        nextChordWasOn = params.nextChord->get();
        rndAdjacentWasOn = params.rndAdjacent->get();
        rndPivotWasOn = params.rndPivot->get();
        if ((restores & 1u) == 0)
            triggerRestoresSeen = restores;
        return;
    }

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
    // The block after the page's choice leaves it alone; the flag is written only then, not on
    // every block.
    if (sketchpadSelectedByPage.load(std::memory_order_relaxed))
    {
        sketchpadSelectedByPage.store(false);
        return;
    }
    const int index = params.sketchpadNode->getIndex();
    if (index == selectedSketchpadNode.load(std::memory_order_relaxed))
        return;
    selectedSketchpadNode.store(index);
    SketchpadNode node;
    if (index >= 1 && pageState.copySketchpadNodeInBlock(index - 1, node))
        events.notifySketchpadNodeSelected(index, node.id);
    for (auto* text : {&node.id, &node.scaleId, &node.scaleLabel, &node.chordName, &node.chordLabel})
        outbox.retire(std::move(*text));
}

void HarmoviaProcessor::triggerRandomScale(helmdeck::PageState::ScaleList list)
{
    juce::String name;
    helmdeck::PageState::Announcement notes;
    if (!pageState.pickRandomScale(list, random, name, notes))
        return;
    announceScale(notes.root, notes.abletonScaleIndex);
    ownLists.scalePicked(name);
    events.notifyScaleTriggered(name);
    outbox.retire(std::move(name));
}

void HarmoviaProcessor::triggerNextChord()
{
    logFromBlock(helmdeck::diagnostics::FixedLogLine() << "[C] triggerNextChord() called");

    AvailableChord chord;
    if (!pageState.copyAvailableChord(nextChordIndex, chord))
    {
        logFromBlock(helmdeck::diagnostics::FixedLogLine() << "[C] triggerNextChord: NO CHORDS AVAILABLE");
        return;
    }
    ++nextChordIndex;

    helmdeck::diagnostics::FixedLogLine line;
    line << "[C] triggerNextChord: chord=" << chord.name << " root=" << chord.root << " bitmask=0x";
    line.hex(chord.pitchClasses);
    logFromBlock(line);
    if (chord.voicingSize == 0)
        logFromBlock(helmdeck::diagnostics::FixedLogLine()
                     << "[C] triggerNextChord -> calling setCurrentChord with EMPTY voicing");
    else
        logFromBlock(helmdeck::diagnostics::FixedLogLine()
                     << "[C] triggerNextChord -> calling setCurrentChord with its voicing");

    playNextChord(chord);
    outbox.retire(std::move(chord.name));
}

void HarmoviaProcessor::playNextChord(const AvailableChord& chord)
{
    // A step with a rhythm plays it over its length, as in time with the host.
    if (!chord.rhythm.isPlain() && chord.beats > 0.0)
        liveOutput.strikeStep(chord.name, chord.root, chord.pitchClasses, ownLists.voicingOf(chord),
                              chord.rhythm, chord.beats, 0);
    else
        makeChordCurrentInBlock(chord.name, chord.root, chord.pitchClasses, ownLists.voicingOf(chord),
                                positionInThisBlock(0));
    ownLists.chordPlayed(chord.root, chord.pitchClasses);
    events.notifyChordTriggered(chord.name);
}
