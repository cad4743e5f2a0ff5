#include "processor/ChordEngine.h"

#include "diagnostics/DiagLog.h"
#include "diagnostics/FixedLogLine.h"
#include "harmony/NoteGeneration.h"
#include "midi/DawDestination.h"
#include "midi/MidiOutputSettings.h"
#include "midi/MidiPortRouter.h"
#include "midi/RawMidiMessage.h"
#include "processor/RealTimeOutbox.h"

#include <algorithm>
#include <cstring>

namespace helmdeck
{
namespace
{
constexpr size_t typicalLogBytes = 8192;
// Sixteen busy outputs log about 13 kB per generation; calls inside a block never grow it.
constexpr size_t inBlockLogBytes = 64 * 1024;

ShortMidiMessage noteMessage(int status, int channel, int note, int velocity)
{
    return ShortMidiMessage::of(status + juce::jlimit(0, 15, channel), note, velocity);
}

} // namespace

ChordEngine::ChordEngine(MidiPortRouter& portRouter, ScaleClassReader scaleClass)
    : router(portRouter), scaleClassOf(std::move(scaleClass))
{
    inBlockLog.reserve(inBlockLogBytes);
    // The voicing is copied into this room, so that a chord set inside a block never allocates.
    chordVoicing.ensureStorageAllocated(128);
    for (auto* notes : {&desiredNotes, &offNotes, &onNotes})
        notes->reserve(512);
    published.fillAll(
        [this](SavedFields& fields)
        {
            fields.scaleName = scaleName;
            fields.voicing.ensureStorageAllocated(maxPublishedVoicing);
        });
}

void ChordEngine::publishSaved(const Placement& placement)
{
    auto& fields = published.writing();
    // Texts are shared, not copied; what the slot let go of leaves a block through the outbox.
    const auto put = [&](juce::String& to, const juce::String& from)
    {
        if (to.getCharPointer() == from.getCharPointer())
            return;
        if (placement.inBlock && outbox != nullptr)
            outbox->retire(std::move(to));
        to = from;
    };
    put(fields.scaleName, scaleName);
    put(fields.chordName, chordName);
    put(fields.outputSettings, midiOutputsSettings);
    fields.scaleRoot = currentScaleRoot;
    fields.chordRoot = chordRoot;
    fields.chordPitchClasses = chordPitchClasses;
    fields.numOutputs = outputConfigs.size();
    fields.voicing.clearQuick();
    for (int i = 0; i < juce::jmin(maxPublishedVoicing, chordVoicing.size()); ++i)
        fields.voicing.add(chordVoicing.getUnchecked(i));
    published.publish();
}

template <typename Body> void ChordEngine::runLocked(Body&& body)
{
    GenerationLogBatch log;
    log.reserve(typicalLogBytes);
    std::uint64_t ticket = 0;
    {
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        // Taken under the lock, so that the batches are written in the order the calls ran.
        ticket = generationLog.takeTicket();
        body(log, Placement{});
        publishSaved(Placement{});
    }
    generationLog.write(ticket, std::move(log));
    reportDawDrops(false);
}

template <typename Body> bool ChordEngine::tryRunInBlock(BlockPosition at, Body&& body)
{
    std::uint64_t ticket = 0;
    {
        const ScopedMeteredTryLock lock(generationLock, generationLockHold);
        if (!lock.isLocked())
            return false;
        ticket = generationLog.takeTicket();
        inBlockLog.clear();
        body(inBlockLog, Placement{true, at});
        publishSaved(Placement{true, at});
    }
    handInBlockLog(ticket);
    reportDawDrops(true);
    return true;
}

void ChordEngine::setChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                           const juce::Array<int>& voicing, bool strike)
{
    runLocked([&](GenerationLogBatch& log, const Placement& placement)
              { setChordLocked(name, root, pitchClassMask, voicing, strike, log, placement); });
}

bool ChordEngine::trySetChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                     const juce::Array<int>& voicing, BlockPosition at, bool strike)
{
    return tryRunInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
                         { setChordLocked(name, root, pitchClassMask, voicing, strike, log, placement); });
}

void ChordEngine::setChordLocked(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                 const juce::Array<int>& voicing, bool strike, GenerationLogBatch& log,
                                 const Placement& placement)
{
    log << "[A] setCurrentChord: name=" << name << " root=" << root << " mask=";
    log.hex(pitchClassMask) << " voicingSize=" << voicing.size();
    if (!voicing.isEmpty())
        (log << " voicing=").list(voicing);
    log.endLine();

    makeChordCurrentLocked(name, root, pitchClassMask, voicing, 127, placement);

    if (strike && !bypassed)
    {
        // Struck again: every chord note ends first, so that the notes it shares sound anew.
        log << "[A] setCurrentChord: struck, the chord outputs end first";
        log.endLine();
        endNotesLocked(NotesAt::chordOutputs, NoteEnd::struckAgain, log, placement);
        setLastGeneratedLocked({}, placement);
    }

    if (bypassed)
    {
        // Current, not sounding: after the bypass the next change plays it.
        log << "[A] setCurrentChord: bypassed, nothing generated";
        log.endLine();
    }
    else if (name != lastGeneratedChordName)
    {
        log << "[A] setCurrentChord: name changed, calling generateMidiForAllOutputs(false)";
        log.endLine();
        setLastGeneratedLocked(name, placement);
        generateLocked(false, log, placement);
    }
    else
    {
        log << "[A] setCurrentChord: name unchanged, SKIPPING generateMidiForAllOutputs()";
        log.endLine();
    }
}

void ChordEngine::makeChordCurrentLocked(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                         const juce::Array<int>& voicing, int velocity,
                                         const Placement& placement)
{
    // Inside a block the names that go are handed to the outbox, so that their memory is freed
    // off the audio thread.
    if (placement.inBlock && outbox != nullptr)
        outbox->retire(std::move(chordName));
    chordName = name;
    chordRoot = root;
    chordPitchClasses = pitchClassMask;
    if (&voicing != &chordVoicing)
    {
        chordVoicing.clearQuick();
        chordVoicing.addArray(voicing);
    }
    chordVelocity = juce::jlimit(1, 127, velocity);
    chordOutputsSilenced = false;
}

void ChordEngine::setLastGeneratedLocked(const juce::String& name, const Placement& placement)
{
    if (placement.inBlock && outbox != nullptr)
        outbox->retire(std::move(lastGeneratedChordName));
    lastGeneratedChordName = name;
}

void ChordEngine::generate(bool includeScaleOutputs)
{
    runLocked([&](GenerationLogBatch& log, const Placement& placement)
              { generateLocked(includeScaleOutputs, log, placement); });
}

bool ChordEngine::tryGenerateInBlock(bool includeScaleOutputs, BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
                         { generateLocked(includeScaleOutputs, log, placement); });
}

void ChordEngine::handInBlockLog(std::uint64_t ticket)
{
    // The lines leave by the outbox; without one (the engine alone) they are written here.
    if (outbox != nullptr)
    {
        outbox->logGenerationBatch(ticket, inBlockLog.raw().data(), inBlockLog.raw().size());
        return;
    }
    GenerationLogBatch copy;
    copy.assignRaw(inBlockLog.raw().data(), inBlockLog.raw().size());
    generationLog.write(ticket, std::move(copy));
}

void ChordEngine::reportDawDrops(bool inBlock)
{
    const int dropped = dawOutput.takeDroppedCount();
    if (dropped == 0)
        return;
    diagnostics::FixedLogLine line;
    line << "[F] DAW output queue full: dropped " << dropped << " message(s); no note-off was lost";
    if (inBlock && outbox != nullptr)
        outbox->logLine(line);
    else
        DiagLog::log(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())));
}

bool ChordEngine::sendNote(const MidiOutputConfig& config, const ShortMidiMessage& message,
                           const Placement& placement)
{
    return sendTo(config.outputPortId, message, placement);
}

bool ChordEngine::sendTo(const juce::String& portId, const ShortMidiMessage& message,
                         const Placement& placement)
{
    if (isDawDestination(portId))
        return placement.inBlock ? dawOutput.push(message, placement.at.block, placement.at.sample)
                                 : dawOutput.push(message);
    if (placement.inBlock && outbox != nullptr)
        return outbox->sendToPort(portId, message);
    router.send(portId, message.toMidiMessage());
    return true;
}

void ChordEngine::waitForSendsFromTheAudioThread()
{
    // A port hears the audio thread's sends (through the outbox) and this thread's (at once) in
    // the order generation made them: the outbox's are out before this thread sends.
    if (outbox != nullptr && !outbox->isDelivered())
        outbox->waitUntilDelivered();
}

void ChordEngine::generateLocked(bool includeScaleOutputs, GenerationLogBatch& log,
                                 const Placement& placement)
{
    // Shared by all instances, which may generate on different threads at once.
    static std::atomic<int> callCount{0};
    const int call = ++callCount;

    if (!placement.inBlock)
        waitForSendsFromTheAudioThread();

    log << "[B] generateMidiForAllOutputs() ENTER call #" << call << " scale=" << scaleName
        << " scaleRoot=" << currentScaleRoot << " chord=" << chordName << " chordRoot=" << chordRoot
        << " voicingSize=" << chordVoicing.size() << " mask=";
    log.hex(chordPitchClasses).endLine();

    if (bypassed)
    {
        log << "[B] generateMidiForAllOutputs: BYPASSED - returning";
        log.endLine();
        return;
    }
    if (outputConfigs.isEmpty())
    {
        log << "[B] generateMidiForAllOutputs: NO CONFIGS - returning";
        log.endLine();
        return;
    }

    const harmony::NoteContext context{currentScaleRoot, currentScaleClass(), chordRoot, chordPitchClasses,
                                       chordVoicing};

    for (int index = 0; index < outputConfigs.size(); ++index)
    {
        const auto& config = outputConfigs.getReference(index);
        const auto kind = outputKinds[static_cast<size_t>(index)];
        if (harmony::isScaleOutput(kind) && !includeScaleOutputs)
            continue;

        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
        if (chordOutputsSilenced && !harmony::isScaleOutput(kind))
            desiredNotes.clear();
        log << "[B] config type=" << config.type << " desired=";
        log.list(desiredNotes);
        if (kind == harmony::OutputKind::chordVoicing)
            log << (chordVoicing.isEmpty() ? " (FALLBACK from pitch classes)" : " (from VOICING)");
        log.endLine();

        auto& sounding = soundingNotesFor(index);
        harmony::computeNoteDelta(sounding, desiredNotes, offNotes, onNotes);
        log << "[B2] DELTA ANALYSIS call#" << call << " sounding=";
        log.list(sounding) << " desired=";
        log.list(desiredNotes) << " off=";
        log.list(offNotes) << " on=";
        log.list(onNotes).endLine();

        // The sounding set follows what was sent: a note-on that could not be queued is not
        // sounding, a note-off that could not be is still sounding (the next change ends it).
        if (desiredNotes.empty())
        {
            offNotes.clear();
            endSetLocked(config.outputPortId, config.channel, sounding, NoteEnd::emptyChord, log, placement);
        }
        for (int note : offNotes)
        {
            if (sendNote(config, noteMessage(0x80, config.channel, note, 0), placement))
                sounding.erase(note);
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
        for (int note : onNotes)
        {
            if (sendNote(config,
                         noteMessage(0x90, config.channel, note,
                                     harmony::isScaleOutput(kind) ? 127 : chordVelocity),
                         placement))
                sounding.insert(note);
            log << "[SEND source=headless] ON note=" << note;
            log.endLine();
        }

        log << "[B2] FINAL activeNotes=";
        log.list(sounding).endLine();
    }

    log << "[B] generateMidiForAllOutputs() EXIT";
    log.endLine();
}

std::unique_ptr<OutputSettings> ChordEngine::buildOutputSettings(const juce::String& text)
{
    auto settings = OutputSettingsBuilder::parse(text);
    outputsBuilder.complete(*settings);
    return settings;
}

void ChordEngine::takeOutputSettings(OutputSettings& settings)
{
    runLocked([&](GenerationLogBatch&, const Placement& placement)
              { takeOutputSettingsLocked(settings, placement); });
}

bool ChordEngine::tryTakeOutputSettingsInBlock(OutputSettings& settings, BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch&, const Placement& placement)
                         { takeOutputSettingsLocked(settings, placement); });
}

void ChordEngine::takeOutputSettingsLocked(OutputSettings& settings, const Placement& placement)
{
    midiOutputsSettings.swapWith(settings.text);
    outputConfigs.swapWith(settings.configs);
    outputKinds.swap(settings.kinds);
    outputKeys.swap(settings.keys);
    soundingSets.swap(settings.sets);
    // A DAW track output that goes or changes leaves nothing sounding behind it: the track's
    // notes end, and the next chord or scale change plays the new settings.
    if (settings.dawOutputsChanged)
    {
        GenerationLogBatch unlogged;
        endNotesLocked(NotesAt::dawTrack, NoteEnd::outputsChanged, unlogged, placement);
    }
}

void ChordEngine::setOutputSettings(const juce::String& text)
{
    auto settings = buildOutputSettings(text);
    takeOutputSettings(*settings);
}

void ChordEngine::parseOutputSettings()
{
    juce::String text;
    {
        const juce::ScopedLock lock(generationLock);
        text = midiOutputsSettings;
    }
    setOutputSettings(text);
}

void ChordEngine::sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;
    if (length <= 3)
    {
        ShortMidiMessage message;
        std::memcpy(message.bytes, bytes, static_cast<size_t>(length));
        message.size = static_cast<juce::uint8>(length);
        runLocked([&](GenerationLogBatch&, const Placement& placement)
                  { sendPageMessageLocked(portId, message, placement); });
        return;
    }
    // Longer messages (system exclusive) go to ports only, from here.
    if (numOutputsPublished() == 0 && !isDawDestination(portId))
        router.send(portId, ::midi::midiMessageFromRawBytes(bytes, length));
}

bool ChordEngine::trySendPageMidiInBlock(const juce::String& portId, const ShortMidiMessage& message,
                                         BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch&, const Placement& placement)
                         { sendPageMessageLocked(portId, message, placement); });
}

void ChordEngine::sendPageMessageLocked(const juce::String& portId, const ShortMidiMessage& message,
                                        const Placement& placement)
{
    // While outputs are configured the plug-in plays them itself. The page's own messages for
    // the DAW track (its Panic, for one) go into the track's queue like generation's.
    if (!outputConfigs.isEmpty())
        return;
    if (!placement.inBlock && !isDawDestination(portId))
        waitForSendsFromTheAudioThread();
    sendTo(portId, message, placement);
}

void ChordEngine::endNotes(NotesAt where, NoteEnd why)
{
    runLocked([&](GenerationLogBatch& log, const Placement& placement)
              { endNotesLocked(where, why, log, placement); });
}

bool ChordEngine::tryEndNotesInBlock(NotesAt where, NoteEnd why, BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
                         { endNotesLocked(where, why, log, placement); });
}

bool ChordEngine::tryStartBypass(BlockPosition at)
{
    return tryRunInBlock(at,
                         [&](GenerationLogBatch& log, const Placement& placement)
                         {
                             log << "[A] bypass: on, every sounding note ends";
                             log.endLine();
                             endNotesLocked(NotesAt::everyOutput, NoteEnd::bypass, log, placement);
                             setLastGeneratedLocked({}, placement);
                             bypassed = true;
                         });
}

bool ChordEngine::tryEndBypass()
{
    return tryRunInBlock({},
                         [&](GenerationLogBatch& log, const Placement&)
                         {
                             log << "[A] bypass: off";
                             log.endLine();
                             bypassed = false;
                         });
}

void ChordEngine::endNotesLocked(NotesAt where, NoteEnd why, GenerationLogBatch& log,
                                 const Placement& placement)
{
    if (!placement.inBlock && where != NotesAt::dawTrack)
        waitForSendsFromTheAudioThread();
    if (where == NotesAt::chordOutputs)
    {
        for (int index = 0; index < outputConfigs.size(); ++index)
        {
            const auto& config = outputConfigs.getReference(index);
            if (!harmony::isScaleOutput(outputKinds[static_cast<size_t>(index)]))
                endSetLocked(config.outputPortId, config.channel, soundingNotesFor(index), why, log,
                             placement);
        }
        return;
    }
    // Outputs that left the settings keep their sets; their notes end too.
    for (auto& set : soundingSets)
        if (!set.notes->empty() && (where == NotesAt::everyOutput || set.onDawTrack))
            endSetLocked(set.portId, set.channel, *set.notes, why, log, placement);
}

void ChordEngine::endSetLocked(const juce::String& portId, int channel, NoteSet& sounding, NoteEnd why,
                               GenerationLogBatch& log, const Placement& placement)
{
    // The page's, live playing's and generation's endings are logged note by note; the host's
    // and the settings' are not (they end everything at once, and often nothing sounds).
    const bool logged =
        why != NoteEnd::outputsChanged && why != NoteEnd::releaseResources && why != NoteEnd::destruction;
    const bool toDawTrack = isDawDestination(portId);
    for (int note : sounding)
    {
        const auto off = noteMessage(0x80, channel, note, 0);
        bool sent = true;
        if (toDawTrack)
            sent = placement.inBlock ? dawOutput.push(off, placement.at.block, placement.at.sample)
                                     : dawOutput.push(off); // a note-off is never dropped there
        else if (placement.inBlock && outbox != nullptr)
            sent = outbox->sendToPort(portId, off);
        else
            router.send(portId, off.toMidiMessage());
        if (sent)
            offNotes.push_back(note);
        if (logged)
        {
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
    }
    for (int note : offNotes)
        sounding.erase(note);
    offNotes.clear();
}

bool ChordEngine::tryStrikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                 const juce::Array<int>& voicing, int velocity, BlockPosition at)
{
    return tryRunInBlock(at,
                         [&](GenerationLogBatch& log, const Placement& placement)
                         {
                             log << "[A] strikeChord: name=" << name << " root=" << root
                                 << " velocity=" << velocity;
                             log.endLine();
                             makeChordCurrentLocked(name, root, pitchClassMask, voicing, velocity, placement);
                             // Struck again: every chord note ends first, so that the notes it
                             // shares sound anew.
                             endNotesLocked(NotesAt::chordOutputs, NoteEnd::struckAgain, log, placement);
                             setLastGeneratedLocked(name, placement);
                             generateLocked(false, log, placement);
                         });
}

bool ChordEngine::tryReleaseChord(BlockPosition at)
{
    return tryRunInBlock(at,
                         [&](GenerationLogBatch& log, const Placement& placement)
                         {
                             log << "[A] releaseChord: name=" << chordName;
                             log.endLine();
                             endNotesLocked(NotesAt::chordOutputs, NoteEnd::transportStop, log, placement);
                             // The chord stays current, silent; choosing it again on the page
                             // sounds it.
                             setLastGeneratedLocked({}, placement);
                         });
}

void ChordEngine::panicAll()
{
    runLocked(
        [this](GenerationLogBatch& log, const Placement& placement)
        {
            waitForSendsFromTheAudioThread();
            panicAllLocked(router.openIdentifiers(), log, placement);
        });
}

bool ChordEngine::tryPanicAllInBlock(const juce::StringArray& openPorts, BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
                         { panicAllLocked(openPorts, log, placement); });
}

void ChordEngine::panicAllLocked(const juce::StringArray& openPorts, GenerationLogBatch& log,
                                 const Placement& placement)
{
    log << "[A] panic: scope=all";
    log.endLine();

    endNotesLocked(NotesAt::everyOutput, NoteEnd::panic, log, placement);
    bool dawTrackPlays = false;
    for (const auto& config : outputConfigs)
        dawTrackPlays = dawTrackPlays || isDawDestination(config.outputPortId);

    // The DAW track counts as an open port while an output plays there (null: no text made for
    // its name inside a block).
    const auto controllersTo = [&](const juce::String* portId)
    {
        for (int c = 0; c < 16; ++c)
            for (const int controller : {123, 120}) // All Notes Off, All Sound Off
            {
                const auto message = ShortMidiMessage::of(0xB0 + c, controller, 0);
                if (portId != nullptr)
                    sendTo(*portId, message, placement);
                else if (placement.inBlock)
                    dawOutput.push(message, placement.at.block, placement.at.sample);
                else
                    dawOutput.push(message);
            }
    };
    for (const auto& id : openPorts)
        controllersTo(&id);
    if (dawTrackPlays)
        controllersTo(nullptr);

    setLastGeneratedLocked({}, placement);
    chordOutputsSilenced = true;
}

void ChordEngine::panicChord()
{
    runLocked(
        [this](GenerationLogBatch& log, const Placement& placement)
        {
            waitForSendsFromTheAudioThread();
            panicChordLocked(log, placement);
        });
}

bool ChordEngine::tryPanicChordInBlock(BlockPosition at)
{
    return tryRunInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
                         { panicChordLocked(log, placement); });
}

void ChordEngine::panicChordLocked(GenerationLogBatch& log, const Placement& placement)
{
    log << "[A] panic: scope=chord";
    log.endLine();
    endNotesLocked(NotesAt::chordOutputs, NoteEnd::stop, log, placement);
    setLastGeneratedLocked({}, placement);
    chordOutputsSilenced = true;
}

bool ChordEngine::tryFollowScale(int root, const juce::String& className)
{
    const juce::ScopedTryLock lock(generationLock);
    if (!lock.isLocked() || (root == currentScaleRoot && className == scaleName))
        return false;
    if (outbox != nullptr)
        outbox->retire(std::move(scaleName));
    currentScaleRoot = root;
    scaleName = className;
    publishSaved(Placement{true, {}});
    return true;
}

ChordEngine::SavedFields ChordEngine::savedFields() const
{
    return published.read([](const SavedFields& fields) { return fields; });
}

void ChordEngine::restoreScale(const juce::String& name, int root)
{
    runLocked(
        [&](GenerationLogBatch&, const Placement&)
        {
            scaleName = name;
            currentScaleRoot = root;
        });
}

bool ChordEngine::tryRestoreScaleInBlock(const juce::String& name, int root)
{
    return tryRunInBlock({},
                         [&](GenerationLogBatch&, const Placement&)
                         {
                             if (outbox != nullptr)
                                 outbox->retire(std::move(scaleName));
                             scaleName = name;
                             currentScaleRoot = root;
                         });
}

void ChordEngine::restoreChord(const juce::String& name, int root, juce::uint16 pitchClassMask)
{
    runLocked(
        [&](GenerationLogBatch&, const Placement&)
        {
            chordName = name;
            chordRoot = root;
            chordPitchClasses = pitchClassMask;
        });
}

bool ChordEngine::tryRestoreChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask)
{
    return tryRunInBlock({},
                         [&](GenerationLogBatch&, const Placement&)
                         {
                             if (outbox != nullptr)
                                 outbox->retire(std::move(chordName));
                             chordName = name;
                             chordRoot = root;
                             chordPitchClasses = pitchClassMask;
                         });
}

juce::Array<int> ChordEngine::voicing() const
{
    return published.read([](const SavedFields& fields) { return fields.voicing; });
}

bool ChordEngine::tryCopyVoicing(int* notes, int capacity, int& count) const
{
    const juce::ScopedTryLock lock(generationLock);
    if (!lock.isLocked())
        return false;
    count = juce::jmin(capacity, chordVoicing.size());
    for (int i = 0; i < count; ++i)
        notes[i] = chordVoicing.getUnchecked(i);
    return true;
}

std::set<int> ChordEngine::soundingNotes(const juce::String& outputKey) const
{
    const juce::ScopedLock lock(generationLock);
    for (const auto& set : soundingSets)
        if (set.key == outputKey)
            return std::set<int>(*set.notes);
    return {};
}

int ChordEngine::numSoundingSets() const
{
    const juce::ScopedLock lock(generationLock);
    return static_cast<int>(soundingSets.size());
}

juce::Array<MidiOutputConfig> ChordEngine::outputs() const
{
    const juce::ScopedLock lock(generationLock);
    return outputConfigs;
}
} // namespace helmdeck
