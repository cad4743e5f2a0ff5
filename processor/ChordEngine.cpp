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

// What of the settings plays on the DAW track, in order: a change of it switches the track's
// notes off.
bool sameDawOutputs(const juce::Array<MidiOutputConfig>& before, const juce::Array<MidiOutputConfig>& after)
{
    const auto dawOnly = [](const juce::Array<MidiOutputConfig>& configs)
    {
        juce::Array<MidiOutputConfig> result;
        for (const auto& config : configs)
            if (isDawDestination(config.outputPortId))
                result.add(config);
        return result;
    };
    const auto a = dawOnly(before), b = dawOnly(after);
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].channel != b[i].channel || a[i].octave != b[i].octave)
            return false;
    return true;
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
    if (patternPlaysChordOutputs)
    {
        // A chord in place of a pattern: the chord outputs move from what the pattern left
        // sounding to the whole chord.
        patternPlaysChordOutputs = false;
        setLastGeneratedLocked({}, placement);
    }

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

NoteSet& ChordEngine::soundingNotesFor(int configIndex, const MidiOutputConfig& config)
{
    if (outputKeys.size() <= static_cast<size_t>(configIndex))
        outputKeys.resize(static_cast<size_t>(configIndex) + 1);

    // The settings rarely change between generations: the identifier is then the very text the
    // cache holds (a shared copy), so one pointer comparison finds the set without a map look-up.
    auto& cached = outputKeys[static_cast<size_t>(configIndex)];
    const bool samePort = cached.outputPortId.getCharPointer() == config.outputPortId.getCharPointer() ||
                          cached.outputPortId == config.outputPortId;
    if (cached.sounding == nullptr || !samePort || cached.channel != config.channel)
    {
        // The channel as configured, not clamped: channels 15 and 20 are two outputs.
        cached.outputPortId = config.outputPortId;
        cached.channel = config.channel;
        const auto key = config.outputPortId + ":" + juce::String(config.channel);
        const auto [entry, made] = activeNotes.try_emplace(key);
        if (made)
        {
            const auto place =
                std::lower_bound(soundingSets.begin(), soundingSets.end(), key,
                                 [](const SoundingSet& set, const juce::String& k) { return set.key < k; });
            soundingSets.insert(place, {key, config.outputPortId, juce::jlimit(0, 15, config.channel),
                                        isDawDestination(config.outputPortId), &entry->second});
        }
        cached.sounding = &entry->second;
    }
    return *cached.sounding;
}

void ChordEngine::prepareOutputKeysLocked()
{
    // Made when the settings change, so that generation inside a block finds every key and
    // every sounding set already there and allocates nothing.
    outputKeys.reserve(static_cast<size_t>(outputConfigs.size()));
    for (int index = 0; index < outputConfigs.size(); ++index)
        soundingNotesFor(index, outputConfigs.getReference(index));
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
        if (patternPlaysChordOutputs && !harmony::isScaleOutput(kind))
            continue;

        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
        if (chordOutputsSilenced && !harmony::isScaleOutput(kind))
            desiredNotes.clear();
        log << "[B] config type=" << config.type << " desired=";
        log.list(desiredNotes);
        if (kind == harmony::OutputKind::chordVoicing)
            log << (chordVoicing.isEmpty() ? " (FALLBACK from pitch classes)" : " (from VOICING)");
        log.endLine();

        auto& sounding = soundingNotesFor(index, config);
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

void ChordEngine::setOutputSettings(const juce::String& text)
{
    {
        const juce::ScopedLock lock(generationLock);
        midiOutputsSettings = text;
    }
    parseOutputSettings();
}

void ChordEngine::parseOutputSettings()
{
    // The JSON work runs outside generationLock; only the finished list is swapped in. If the
    // text changed meanwhile (another thread parsing newer settings), parse again, so the list
    // always matches the text it was swapped in for.
    for (;;)
    {
        juce::String text;
        {
            const ScopedMeteredLock lock(generationLock, generationLockHold);
            text = midiOutputsSettings;
        }
        bool cut = false;
        auto configs = ::midi::parseMidiOutputsSettingsText(text, &cut);
        if (cut)
            DiagLog::log("MIDI output settings list more than " + juce::String(::midi::maxOutputs) +
                         " outputs: the rest are left out");
        // What each output plays, read from its type text once, here, so that generation
        // matches no text.
        std::vector<harmony::OutputKind> kinds;
        kinds.reserve(static_cast<size_t>(configs.size()));
        for (const auto& config : configs)
            kinds.push_back(harmony::outputKindForType(config.type));
        {
            const ScopedMeteredLock lock(generationLock, generationLockHold);
            if (midiOutputsSettings != text)
                continue;
            outputConfigs.swapWith(configs);
            outputKinds.swap(kinds);
            // A DAW track output that goes or changes leaves nothing sounding behind it: the
            // track's notes end, and the next chord or scale change plays the new settings.
            if (!sameDawOutputs(configs, outputConfigs))
            {
                GenerationLogBatch unlogged;
                endNotesLocked(NotesAt::dawTrack, NoteEnd::outputsChanged, unlogged, Placement{});
            }
            prepareOutputKeysLocked();
        }
        return; // the old list goes here, after the lock
    }
}

void ChordEngine::sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;

    {
        // While outputs are configured the plug-in plays them itself.
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        if (!outputConfigs.isEmpty())
            return;
        // The page's own messages for the DAW track (its Panic, for one) go into the track's
        // queue like generation's; only short channel messages fit there.
        if (isDawDestination(portId))
        {
            if (length <= 3)
            {
                ShortMidiMessage message;
                std::memcpy(message.bytes, bytes, static_cast<size_t>(length));
                message.size = static_cast<juce::uint8>(length);
                dawOutput.push(message);
            }
            return;
        }
        waitForSendsFromTheAudioThread();
    }
    router.send(portId, ::midi::midiMessageFromRawBytes(bytes, length));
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
    // The chord outputs' notes end, and with them a pattern playing them.
    if (where != NotesAt::dawTrack)
        patternPlaysChordOutputs = false;
    if (where == NotesAt::chordOutputs)
    {
        for (int index = 0; index < outputConfigs.size(); ++index)
        {
            const auto& config = outputConfigs.getReference(index);
            if (!harmony::isScaleOutput(outputKinds[static_cast<size_t>(index)]))
                endSetLocked(config.outputPortId, config.channel, soundingNotesFor(index, config), why, log,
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
                                 const juce::Array<int>& voicing, int velocity, BlockPosition at,
                                 bool patterned)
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
                             patternPlaysChordOutputs = patterned && !bypassed;
                             if (patterned)
                             {
                                 log << "[A] strikeChord: a pattern plays the chord outputs";
                                 log.endLine();
                             }
                             generateLocked(false, log, placement);
                         });
}

bool ChordEngine::tryPlayPatternInBlock(ChordOutputPattern& pattern, std::uint32_t block)
{
    {
        const ScopedMeteredTryLock lock(generationLock, generationLockHold);
        if (!lock.isLocked())
            return false;
        const bool playing = patternPlaysChordOutputs && !bypassed && !chordOutputsSilenced;
        pattern.begin(playing);
        if (!playing)
            return true;

        const harmony::NoteContext context{currentScaleRoot, currentScaleClass(), chordRoot,
                                           chordPitchClasses, chordVoicing};
        for (int index = 0; index < outputConfigs.size(); ++index)
        {
            const auto& config = outputConfigs.getReference(index);
            const auto kind = outputKinds[static_cast<size_t>(index)];
            if (harmony::isScaleOutput(kind))
                continue;
            harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
            std::sort(desiredNotes.begin(), desiredNotes.end());
            desiredNotes.erase(std::unique(desiredNotes.begin(), desiredNotes.end()), desiredNotes.end());
            // A note the output no longer plays for this chord (its settings moved) ends now.
            auto& sounding = soundingNotesFor(index, config);
            offNotes.clear();
            for (const int note : sounding)
                if (!std::binary_search(desiredNotes.begin(), desiredNotes.end(), note) &&
                    sendNote(config, noteMessage(0x80, config.channel, note, 0), Placement{true, {block, 0}}))
                    offNotes.push_back(note);
            for (const int note : offNotes)
                sounding.erase(note);
            offNotes.clear();
            pattern.output(index, desiredNotes.data(), static_cast<int>(desiredNotes.size()));
        }

        struct Sender : ChordOutputPattern::Notes
        {
            ChordEngine& engine;
            std::uint32_t block;
            Sender(ChordEngine& e, std::uint32_t b) : engine(e), block(b) {}
            bool on(int output, int note, int velocity, int sample) override
            {
                if (output < 0 || output >= engine.outputConfigs.size())
                    return false;
                const auto& config = engine.outputConfigs.getReference(output);
                auto& sounding = engine.soundingNotesFor(output, config);
                if (sounding.count(note) != 0)
                    return true;
                if (!engine.sendNote(config,
                                     noteMessage(0x90, config.channel, note, juce::jlimit(1, 127, velocity)),
                                     Placement{true, {block, sample}}))
                    return false;
                sounding.insert(note);
                return true;
            }
            bool off(int output, int note, int sample) override
            {
                if (output < 0 || output >= engine.outputConfigs.size())
                    return false;
                const auto& config = engine.outputConfigs.getReference(output);
                auto& sounding = engine.soundingNotesFor(output, config);
                if (sounding.count(note) == 0)
                    return true;
                if (!engine.sendNote(config, noteMessage(0x80, config.channel, note, 0),
                                     Placement{true, {block, sample}}))
                    return false;
                sounding.erase(note);
                return true;
            }
        } sender{*this, block};
        pattern.play(sender);
    }
    reportDawDrops(true);
    return true;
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
    return true;
}

ChordEngine::SavedFields ChordEngine::savedFields() const
{
    const juce::ScopedLock lock(generationLock);
    return {scaleName, currentScaleRoot, chordName, chordRoot, chordPitchClasses, midiOutputsSettings};
}

void ChordEngine::restoreScale(const juce::String& name, int root)
{
    const juce::ScopedLock lock(generationLock);
    scaleName = name;
    currentScaleRoot = root;
}

void ChordEngine::restoreChord(const juce::String& name, int root, juce::uint16 pitchClassMask)
{
    const juce::ScopedLock lock(generationLock);
    chordName = name;
    chordRoot = root;
    chordPitchClasses = pitchClassMask;
}

juce::Array<int> ChordEngine::voicing() const
{
    const juce::ScopedLock lock(generationLock);
    return chordVoicing;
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
    const auto found = activeNotes.find(outputKey);
    return found == activeNotes.end() ? std::set<int>{} : std::set<int>(found->second);
}

juce::Array<MidiOutputConfig> ChordEngine::outputs() const
{
    const juce::ScopedLock lock(generationLock);
    return outputConfigs;
}
} // namespace helmdeck
