/*
 * Turns the current chord and scale into note-on and note-off messages for the configured outputs,
 * and keeps per output the set of notes still sounding, so that a change sends just the
 * difference. Most state changes enter through runHere, or through runInBlock when called inside
 * an audio block; both run an "Owned" method, publish a snapshot of the saved fields, then pass on
 * the log. Messages leave through sendTo or endSetOwned, to the DAW queue, the outbox or the port
 * router. The Owned methods share the scratch vectors, the last generated name and the bypass,
 * silence and pattern flags without locking, so a single owner at a time must run them.
 */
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
// Starting room for the log of a call outside a block; such a batch is made for the call and may
// still grow.
constexpr size_t typicalLogBytes = 8192;
// Sixteen busy outputs log about 13 kB per generation; calls inside a block never grow it.
constexpr size_t inBlockLogBytes = 64 * 1024;

// The channel counts from zero and is added to the status byte, so 0x90 on channel 2 becomes 0x92.
// Clamping to 0..15 keeps a bad channel from spilling into the next status: 16 gives 0x9F, not
// 0xA0.
ShortMidiMessage noteMessage(int status, int channel, int note, int velocity)
{
    return ShortMidiMessage::of(status + juce::jlimit(0, 15, channel), note, velocity);
}

} // namespace

// Reserves the log, the voicing, the scratch note vectors and the published slots up front,
// because the calls made inside a block fill these same buffers.
ChordEngine::ChordEngine(MidiPortRouter& portRouter, ScaleClassReader scaleClass)
    : router(portRouter), scaleClassOf(std::move(scaleClass))
{
    inBlockLog.reserve(inBlockLogBytes);
    // The voicing is copied into this room, so that a chord set inside a block never allocates.
    chordVoicing.ensureStorageAllocated(128);
    for (auto* notes : {&desiredNotes, &offNotes, &onNotes})
        notes->reserve(512);
    // Every slot needs its own voicing room, since publishSaved writes into whichever slot comes
    // next.
    published.fillAll(
        [this](SavedFields& fields)
        {
            fields.scaleName = scaleName;
            fields.voicing.ensureStorageAllocated(maxPublishedVoicing);
        });
}

// Copies the owner's fields into the slot being written and then publishes it, so that savedFields
// and voicing can read a consistent set without touching the live members. It has to run after a
// change, or readers keep seeing the previous values.
void ChordEngine::publishSaved(const Placement& placement)
{
    auto& fields = published.writing();
    // Texts are shared, not copied; what the slot let go of leaves a block through the outbox.
    const auto put = [&](juce::String& to, const juce::String& from)
    {
        // The same character pointer means the same shared text, so an unchanged name costs one
        // comparison and no reference count is touched.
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
    // clearQuick keeps the storage reserved in the constructor, and the loop stops at
    // maxPublishedVoicing, so adding stays within it. A longer voicing is published cut to that
    // length, while chordVoicing keeps all its notes.
    fields.voicing.clearQuick();
    for (int i = 0; i < juce::jmin(maxPublishedVoicing, chordVoicing.size()); ++i)
        fields.voicing.add(chordVoicing.getUnchecked(i));
    published.publish();
}

// Frame for a call outside a block: run the change, publish, write the log, report drops. A
// default Placement tells the Owned methods that there is no block position and that they may send
// directly.
template <typename Body> void ChordEngine::runHere(Body&& body)
{
    GenerationLogBatch log;
    log.reserve(typicalLogBytes);
    // Taken by the owner, so that the batches are written in the order the calls ran.
    const auto ticket = generationLog.takeTicket();
    body(log, Placement{});
    publishSaved(Placement{});
    generationLog.write(ticket, std::move(log));
    reportDawDrops(false);
}

// Counterpart of runHere for the audio thread. It reuses the one reserved log batch instead of
// making a new one, and passes the block position on so that DAW messages land on their sample.
// Calls must not nest, as an inner one would clear the outer one's log.
template <typename Body> void ChordEngine::runInBlock(BlockPosition at, Body&& body)
{
    const auto ticket = generationLog.takeTicket();
    inBlockLog.clear();
    body(inBlockLog, Placement{true, at});
    publishSaved(Placement{true, at});
    handInBlockLog(ticket);
    reportDawDrops(true);
}

// With strike the notes shared with the previous chord sound again; without it they are held.
void ChordEngine::setChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                           const juce::Array<int>& voicing, bool strike)
{
    runHere([&](GenerationLogBatch& log, const Placement& placement)
            { setChordOwned(name, root, pitchClassMask, voicing, strike, log, placement); });
}

void ChordEngine::setChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                  const juce::Array<int>& voicing, BlockPosition at, bool strike)
{
    runInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
               { setChordOwned(name, root, pitchClassMask, voicing, strike, log, placement); });
}

// Stores the chord first, then decides whether to play it. The name alone is compared with the
// last generated one: the same name with another voicing updates the stored chord but sends
// nothing here. Clearing the last generated name is how the branches below force a named chord
// through that comparison.
void ChordEngine::setChordOwned(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                const juce::Array<int>& voicing, bool strike, GenerationLogBatch& log,
                                const Placement& placement)
{
    log << "[A] setCurrentChord: name=" << name << " root=" << root << " mask=";
    log.hex(pitchClassMask) << " voicingSize=" << voicing.size();
    if (!voicing.isEmpty())
        (log << " voicing=").list(voicing);
    log.endLine();

    // A chord set this way plays at full velocity; strikeChord passes its own.
    makeChordCurrentOwned(name, root, pitchClassMask, voicing, 127, placement);
    if (patternPlaysChordOutputs)
    {
        // A chord in place of a pattern: the chord outputs move from what the pattern left
        // sounding to the whole chord.
        patternPlaysChordOutputs = false;
        setLastGeneratedOwned({}, placement);
    }

    if (strike && !bypassed)
    {
        // Struck again: every chord note ends first, so that the notes it shares sound anew.
        log << "[A] setCurrentChord: struck, the chord outputs end first";
        log.endLine();
        // Emptying the sounding sets makes the later delta start from nothing. Going from {60, 64,
        // 67} to {60, 65, 69}, an unstruck change holds 60; a struck one ends all three notes and
        // then starts 60, 65 and 69.
        endNotesOwned(NotesAt::chordOutputs, NoteEnd::struckAgain, log, placement);
        setLastGeneratedOwned({}, placement);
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
        // The argument false leaves the scale outputs as they sound, because a chord change does
        // not alter the scale.
        setLastGeneratedOwned(name, placement);
        generateOwned(false, log, placement);
    }
    else
    {
        log << "[A] setCurrentChord: name unchanged, SKIPPING generateMidiForAllOutputs()";
        log.endLine();
    }
}

// Replaces the chord state without sending anything; the caller decides what then ends or sounds.
void ChordEngine::makeChordCurrentOwned(const juce::String& name, int root, juce::uint16 pitchClassMask,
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
    // A caller may hand in the engine's own voicing. Clearing it first would then erase the notes
    // about to be copied.
    if (&voicing != &chordVoicing)
    {
        chordVoicing.clearQuick();
        chordVoicing.addArray(voicing);
    }
    // The lower limit is 1 because MIDI reads a note-on with velocity 0 as a note-off: 0 becomes
    // 1, and 200 becomes 127.
    chordVelocity = juce::jlimit(1, 127, velocity);
    // A new chord lifts the silence that a panic put on the chord outputs.
    chordOutputsSilenced = false;
}

// An empty name means that nothing counts as generated, so the next named chord is played even if
// it is the current one.
void ChordEngine::setLastGeneratedOwned(const juce::String& name, const Placement& placement)
{
    if (placement.inBlock && outbox != nullptr)
        outbox->retire(std::move(lastGeneratedChordName));
    lastGeneratedChordName = name;
}

// Plays the current state again without changing it. Pass true after a scale change, as the scale
// outputs are skipped otherwise.
void ChordEngine::generate(bool includeScaleOutputs)
{
    runHere([&](GenerationLogBatch& log, const Placement& placement)
            { generateOwned(includeScaleOutputs, log, placement); });
}

void ChordEngine::generateInBlock(bool includeScaleOutputs, BlockPosition at)
{
    runInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
               { generateOwned(includeScaleOutputs, log, placement); });
}

// The ticket taken before the call ran travels with the lines, so they keep their place among
// batches written from elsewhere.
void ChordEngine::handInBlockLog(std::uint64_t ticket)
{
    // The lines leave by the outbox; without one (the engine alone) they are written here.
    if (outbox != nullptr)
    {
        outbox->logGenerationBatch(ticket, inBlockLog.raw().data(), inBlockLog.raw().size());
        return;
    }
    // write takes over the batch it is given, so a copy goes in and inBlockLog keeps its reserved
    // room for the next block.
    GenerationLogBatch copy;
    copy.assignRaw(inBlockLog.raw().data(), inBlockLog.raw().size());
    generationLog.write(ticket, std::move(copy));
}

// Runs after the messages of a call are queued, so that the count covers them. Inside a block the
// line goes through the outbox; the juce::String is built only on the other path.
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

// The result says whether the message was accepted. Callers change the sounding set only on true,
// which keeps the set in step with what was really sent.
bool ChordEngine::sendNote(const MidiOutputConfig& config, const ShortMidiMessage& message,
                           const Placement& placement)
{
    return sendTo(config.outputPortId, message, placement);
}

// Chooses the route. The DAW track has its own queue, with the sample position when inside a
// block; a port message from a block goes to the outbox; anything else is sent directly. Without
// an outbox, a call inside a block takes the direct route too.
bool ChordEngine::sendTo(const juce::String& portId, const ShortMidiMessage& message,
                         const Placement& placement)
{
    if (isDawDestination(portId))
        return placement.inBlock ? dawOutput.push(message, placement.at.block, placement.at.sample)
                                 : dawOutput.push(message);
    if (placement.inBlock && outbox != nullptr)
        return outbox->sendToPort(portId, message);
    sendOffTheAudioThread(portId, message);
    // The direct route reports no failure, so the message counts as sent.
    return true;
}

void ChordEngine::sendOffTheAudioThread(const juce::String& portId, const ShortMidiMessage& message)
{
    // A port hears the messages in the order they were made: while the outbox still holds some
    // from the blocks, this one goes in behind them; else at once. The owner alone sends to
    // ports, so nothing can slip in between.
    if (outbox != nullptr && !outbox->allSendsDelivered())
        outbox->sendBehindTheBlocks(portId, message);
    else
        router.send(portId, message.toMidiMessage());
}

// For each output that takes part, works out the notes it should play, compares them with its
// sounding set, sends the endings before the starts, and updates the set as messages are accepted.
// Repeating it with nothing changed therefore sends nothing, unless an earlier message was
// refused, which is then tried again.
void ChordEngine::generateOwned(bool includeScaleOutputs, GenerationLogBatch& log, const Placement& placement)
{
    // Shared by all instances, which may generate on different threads at once.
    static std::atomic<int> callCount{0};
    const int call = ++callCount;

    log << "[B] generateMidiForAllOutputs() ENTER call #" << call << " scale=" << scaleName
        << " scaleRoot=" << currentScaleRoot << " chord=" << chordName << " chordRoot=" << chordRoot
        << " voicingSize=" << chordVoicing.size() << " mask=";
    log.hex(chordPitchClasses).endLine();

    // Returning here leaves the sounding sets untouched; startBypass has already ended the notes.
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

    // The configs and the kinds are parallel arrays, matched by index, and are replaced together
    // in takeOutputSettingsOwned.
    for (int index = 0; index < outputConfigs.size(); ++index)
    {
        const auto& config = outputConfigs.getReference(index);
        const auto kind = outputKinds[static_cast<size_t>(index)];
        if (harmony::isScaleOutput(kind) && !includeScaleOutputs)
            continue;
        // While a pattern plays, playPatternInBlock alone starts and ends the notes of the chord
        // outputs. Generating them here as well would sound the whole chord over it.
        if (patternPlaysChordOutputs && !harmony::isScaleOutput(kind))
            continue;

        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
        // After a panic the wanted set is empty, so a chord output stays quiet even when a scale
        // change generates every output.
        if (chordOutputsSilenced && !harmony::isScaleOutput(kind))
            desiredNotes.clear();
        log << "[B] config type=" << config.type << " desired=";
        log.list(desiredNotes);
        if (kind == harmony::OutputKind::chordVoicing)
            log << (chordVoicing.isEmpty() ? " (FALLBACK from pitch classes)" : " (from VOICING)");
        log.endLine();

        auto& sounding = soundingNotesFor(index);
        // With {60, 64, 67} sounding and {60, 65, 69} wanted, 64 and 67 end, 65 and 69 start, and
        // 60 is held without a message.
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
            // endSetOwned gathers the ended notes in this same vector, so it is emptied first. It
            // comes back empty, and the loop below does not send the endings a second time.
            offNotes.clear();
            endSetOwned(config.outputPortId, config.channel, sounding, NoteEnd::emptyChord, log, placement);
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
            // Scale outputs play at a fixed 127; the chord's velocity applies to the chord outputs
            // alone.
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

// Does the parsing and the building apart from the taking, so that this work can be finished
// before a block receives the result. complete runs on the parsed settings, and the object belongs
// to the caller.
std::unique_ptr<OutputSettings> ChordEngine::buildOutputSettings(const juce::String& text)
{
    auto settings = OutputSettingsBuilder::parse(text);
    outputsBuilder.complete(*settings);
    return settings;
}

void ChordEngine::takeOutputSettings(OutputSettings& settings)
{
    runHere([&](GenerationLogBatch&, const Placement& placement)
            { takeOutputSettingsOwned(settings, placement); });
}

// Afterwards the caller's object holds the previous settings. It should be released off the audio
// thread, as that is where their memory is freed.
void ChordEngine::takeOutputSettingsInBlock(OutputSettings& settings, BlockPosition at)
{
    runInBlock(at, [&](GenerationLogBatch&, const Placement& placement)
               { takeOutputSettingsOwned(settings, placement); });
}

// Everything is exchanged by swapping, so nothing is copied and the old contents go back in the
// same object. The text, configs, kinds, keys and sets must move together, because the code looks
// them up by a common output index.
void ChordEngine::takeOutputSettingsOwned(OutputSettings& settings, const Placement& placement)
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
        // endSetOwned writes no lines for outputsChanged, so this batch stays empty and just fills
        // the parameter.
        GenerationLogBatch unlogged;
        endNotesOwned(NotesAt::dawTrack, NoteEnd::outputsChanged, unlogged, placement);
    }
}

// The replaced settings are freed when this returns, so it belongs outside a block.
void ChordEngine::setOutputSettings(const juce::String& text)
{
    auto settings = buildOutputSettings(text);
    takeOutputSettings(*settings);
}

// Rebuilds the outputs from the text already held. A copy is passed because taking the settings
// swaps that very member.
void ChordEngine::parseOutputSettings()
{
    setOutputSettings(juce::String(midiOutputsSettings));
}

// Up to three bytes travel as a short message through the owner's path, which can also reach the
// DAW track. Null or empty input is ignored.
void ChordEngine::sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;
    if (length <= 3)
    {
        ShortMidiMessage message;
        // Copies just the bytes given and records their number in size, so a two-byte program
        // change is not sent as three.
        std::memcpy(message.bytes, bytes, static_cast<size_t>(length));
        message.size = static_cast<juce::uint8>(length);
        runHere([&](GenerationLogBatch&, const Placement& placement)
                { sendPageMessageOwned(portId, message, placement); });
        return;
    }
    // Longer messages (system exclusive) go to ports only, from here.
    if (numOutputsPublished() == 0 && !isDawDestination(portId))
        router.send(portId, ::midi::midiMessageFromRawBytes(bytes, length));
}

void ChordEngine::sendPageMidiInBlock(const juce::String& portId, const ShortMidiMessage& message,
                                      BlockPosition at)
{
    runInBlock(at, [&](GenerationLogBatch&, const Placement& placement)
               { sendPageMessageOwned(portId, message, placement); });
}

void ChordEngine::sendPageMessageOwned(const juce::String& portId, const ShortMidiMessage& message,
                                       const Placement& placement)
{
    // While outputs are configured the plug-in plays them itself. The page's own messages for
    // the DAW track (its Panic, for one) go into the track's queue like generation's.
    if (!outputConfigs.isEmpty())
        return;
    sendTo(portId, message, placement);
}

// Ends notes without changing the chord or the last generated name. Setting the same chord again
// is therefore skipped unless something else clears that name.
void ChordEngine::endNotes(NotesAt where, NoteEnd why)
{
    runHere([&](GenerationLogBatch& log, const Placement& placement)
            { endNotesOwned(where, why, log, placement); });
}

void ChordEngine::endNotesInBlock(NotesAt where, NoteEnd why, BlockPosition at)
{
    runInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
               { endNotesOwned(where, why, log, placement); });
}

// The notes end and the last generated name is forgotten, so that after the bypass a chord of the
// same name is not taken for unchanged. Later generation returns early once the flag is set.
void ChordEngine::startBypass(BlockPosition at)
{
    runInBlock(at,
               [&](GenerationLogBatch& log, const Placement& placement)
               {
                   log << "[A] bypass: on, every sounding note ends";
                   log.endLine();
                   endNotesOwned(NotesAt::everyOutput, NoteEnd::bypass, log, placement);
                   setLastGeneratedOwned({}, placement);
                   bypassed = true;
               });
}

// Only clears the flag. No message is sent, so the default position serves; sound returns with the
// next chord or generation.
void ChordEngine::endBypass()
{
    runInBlock({},
               [&](GenerationLogBatch& log, const Placement&)
               {
                   log << "[A] bypass: off";
                   log.endLine();
                   bypassed = false;
               });
}

// Ends the notes of one scope: the chord outputs, the DAW track or everything. The chord scope
// goes through the current configs, since the kind of an output is known there; the other two go
// through the sets themselves.
void ChordEngine::endNotesOwned(NotesAt where, NoteEnd why, GenerationLogBatch& log,
                                const Placement& placement)
{
    // The chord outputs' notes end, and with them a pattern playing them.
    if (where != NotesAt::dawTrack)
        patternPlaysChordOutputs = false;
    if (where == NotesAt::chordOutputs)
    {
        for (int index = 0; index < outputConfigs.size(); ++index)
        {
            const auto& config = outputConfigs.getReference(index);
            if (!harmony::isScaleOutput(outputKinds[static_cast<size_t>(index)]))
                endSetOwned(config.outputPortId, config.channel, soundingNotesFor(index), why, log,
                            placement);
        }
        return;
    }
    // Outputs that left the settings keep their sets; their notes end too.
    for (auto& set : soundingSets)
        if (!set.notes->empty() && (where == NotesAt::everyOutput || set.onDawTrack))
            endSetOwned(set.portId, set.channel, *set.notes, why, log, placement);
}

// Sends a note-off for each sounding note and removes the accepted ones. A refused note-off leaves
// its note in the set, so a later ending or change tries again.
void ChordEngine::endSetOwned(const juce::String& portId, int channel, NoteSet& sounding, NoteEnd why,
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
        // Stays true for a direct send, which gives no result to check.
        bool sent = true;
        if (toDawTrack)
            sent = placement.inBlock ? dawOutput.push(off, placement.at.block, placement.at.sample)
                                     : dawOutput.push(off); // a note-off is never dropped there
        else if (placement.inBlock && outbox != nullptr)
            sent = outbox->sendToPort(portId, off);
        else
            sendOffTheAudioThread(portId, off);
        if (sent)
            offNotes.push_back(note);
        if (logged)
        {
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
    }
    // The notes are removed in a second pass because the set must not change while the loop above
    // walks it.
    for (int note : offNotes)
        sounding.erase(note);
    offNotes.clear();
}

// Plays a chord anew at its own velocity whatever sounded before, so unlike setChord it does not
// compare names. With patterned set, the chord outputs are left to playPatternInBlock.
void ChordEngine::strikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                              const juce::Array<int>& voicing, int velocity, BlockPosition at, bool patterned)
{
    runInBlock(at,
               [&](GenerationLogBatch& log, const Placement& placement)
               {
                   log << "[A] strikeChord: name=" << name << " root=" << root << " velocity=" << velocity;
                   log.endLine();
                   makeChordCurrentOwned(name, root, pitchClassMask, voicing, velocity, placement);
                   // Struck again: every chord note ends first, so that the notes it
                   // shares sound anew.
                   endNotesOwned(NotesAt::chordOutputs, NoteEnd::struckAgain, log, placement);
                   setLastGeneratedOwned(name, placement);
                   // Must come after endNotesOwned, which clears this flag for the chord outputs.
                   patternPlaysChordOutputs = patterned && !bypassed;
                   if (patterned)
                   {
                       log << "[A] strikeChord: a pattern plays the chord outputs";
                       log.endLine();
                   }
                   // With a pattern this starts no notes: the chord outputs are skipped because of
                   // the flag and the scale outputs because of false.
                   generateOwned(false, log, placement);
               });
}

// Runs the pattern for one block: tells it whether it plays, gives it the current notes of each
// chord output, then lets it start and end notes through the Sender. It does not use runInBlock,
// so it writes no generation log and publishes nothing, and reports dropped DAW messages itself.
void ChordEngine::playPatternInBlock(ChordOutputPattern& pattern, std::uint32_t block)
{
    const bool playing = patternPlaysChordOutputs && !bypassed && !chordOutputsSilenced;
    // The pattern is told even when it must not play, so that it learns of the stop before the
    // early return.
    pattern.begin(playing);
    if (!playing)
        return;

    const harmony::NoteContext context{currentScaleRoot, currentScaleClass(), chordRoot, chordPitchClasses,
                                       chordVoicing};
    for (int index = 0; index < outputConfigs.size(); ++index)
    {
        const auto& config = outputConfigs.getReference(index);
        const auto kind = outputKinds[static_cast<size_t>(index)];
        if (harmony::isScaleOutput(kind))
            continue;
        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
        // Sorted and without repeats, as the binary search below needs: {67, 60, 60, 64} becomes
        // {60, 64, 67}.
        std::sort(desiredNotes.begin(), desiredNotes.end());
        desiredNotes.erase(std::unique(desiredNotes.begin(), desiredNotes.end()), desiredNotes.end());
        // A note the output no longer plays for this chord (its settings moved) ends now.
        auto& sounding = soundingNotesFor(index);
        offNotes.clear();
        // These endings go out at sample 0, ahead of what the pattern plays in this block. One
        // that is refused stays in the set and is tried again in the next block that plays.
        for (const int note : sounding)
            if (!std::binary_search(desiredNotes.begin(), desiredNotes.end(), note) &&
                sendNote(config, noteMessage(0x80, config.channel, note, 0), Placement{true, {block, 0}}))
                offNotes.push_back(note);
        for (const int note : offNotes)
            sounding.erase(note);
        offNotes.clear();
        // The pointer refers to a scratch vector that the next output overwrites, so it is good
        // only until then.
        pattern.output(index, desiredNotes.data(), static_cast<int>(desiredNotes.size()));
    }

    // Gives the pattern a way to play notes while the engine keeps the sounding sets right, so
    // that a panic, a bypass or a release can end whatever the pattern left on. The output numbers
    // are the config indexes passed to pattern.output.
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
            auto& sounding = engine.soundingNotesFor(output);
            // A note already sounding counts as started. No second note-on is sent, so one
            // note-off is enough to end it.
            if (sounding.count(note) != 0)
                return true;
            // On refusal the set is unchanged and the pattern gets false, so it can tell that the
            // note did not start.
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
            auto& sounding = engine.soundingNotesFor(output);
            // A note that is not sounding, perhaps ended by a change in between, counts as ended
            // and needs no message.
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
    reportDawDrops(true);
}

// Ends the chord outputs' notes, and a pattern playing them, while the scale outputs go on.
void ChordEngine::releaseChord(BlockPosition at)
{
    runInBlock(at,
               [&](GenerationLogBatch& log, const Placement& placement)
               {
                   log << "[A] releaseChord: name=" << chordName;
                   log.endLine();
                   endNotesOwned(NotesAt::chordOutputs, NoteEnd::transportStop, log, placement);
                   // The chord stays current, silent; choosing it again on the page
                   // sounds it.
                   setLastGeneratedOwned({}, placement);
               });
}

// Asks the router for the open ports itself. The in-block version is given the list, so the router
// is not queried on the audio thread.
void ChordEngine::panicAll()
{
    runHere([this](GenerationLogBatch& log, const Placement& placement)
            { panicAllOwned(router.openIdentifiers(), log, placement); });
}

void ChordEngine::panicAllInBlock(const juce::StringArray& openPorts, BlockPosition at)
{
    runInBlock(at, [&](GenerationLogBatch& log, const Placement& placement)
               { panicAllOwned(openPorts, log, placement); });
}

// Ends the known notes one by one, then sends the two controllers on all channels to reach notes
// the engine does not know of.
void ChordEngine::panicAllOwned(const juce::StringArray& openPorts, GenerationLogBatch& log,
                                const Placement& placement)
{
    log << "[A] panic: scope=all";
    log.endLine();

    endNotesOwned(NotesAt::everyOutput, NoteEnd::panic, log, placement);
    bool dawTrackPlays = false;
    for (const auto& config : outputConfigs)
        dawTrackPlays = dawTrackPlays || isDawDestination(config.outputPortId);

    // The DAW track counts as an open port while an output plays there (null: no text made for
    // its name inside a block).
    const auto controllersTo = [&](const juce::String* portId)
    {
        // Sixteen channels with two controllers each make 32 messages per destination, with status
        // bytes 0xB0 to 0xBF.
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

    setLastGeneratedOwned({}, placement);
    // Holds until a chord is made current again, so that a scale change after the panic does not
    // bring the chord back.
    chordOutputsSilenced = true;
}

void ChordEngine::panicChord()
{
    runHere([this](GenerationLogBatch& log, const Placement& placement) { panicChordOwned(log, placement); });
}

void ChordEngine::panicChordInBlock(BlockPosition at)
{
    runInBlock(at,
               [&](GenerationLogBatch& log, const Placement& placement) { panicChordOwned(log, placement); });
}

// Sends note-offs for the chord outputs alone. All Notes Off would also cut scale outputs that
// share a channel with them.
void ChordEngine::panicChordOwned(GenerationLogBatch& log, const Placement& placement)
{
    log << "[A] panic: scope=chord";
    log.endLine();
    endNotesOwned(NotesAt::chordOutputs, NoteEnd::stop, log, placement);
    setLastGeneratedOwned({}, placement);
    chordOutputsSilenced = true;
}

// Takes over a scale and tells whether it changed, so the caller knows when to generate; nothing
// is sent here. It retires the old name and publishes as in-block work, and is meant for the owner
// inside a block.
bool ChordEngine::followScale(int root, const juce::String& className)
{
    // Usually the very text taken last time: no need to compare the characters.
    if (root == currentScaleRoot &&
        (className.getCharPointer() == scaleName.getCharPointer() || className == scaleName))
        return false;
    if (outbox != nullptr)
        outbox->retire(std::move(scaleName));
    currentScaleRoot = root;
    scaleName = className;
    publishSaved(Placement{true, {}});
    return true;
}

// Returns a copy of the last published snapshot, so it can lag behind a change still in progress
// but does not mix old and new fields.
ChordEngine::SavedFields ChordEngine::savedFields() const
{
    return published.read([](const SavedFields& fields) { return fields; });
}

// Sets and publishes the scale without playing it; the scale outputs follow at the next generation
// that includes them.
void ChordEngine::restoreScale(const juce::String& name, int root)
{
    runHere(
        [&](GenerationLogBatch&, const Placement&)
        {
            scaleName = name;
            currentScaleRoot = root;
        });
}

void ChordEngine::restoreScaleInBlock(const juce::String& name, int root)
{
    runInBlock({},
               [&](GenerationLogBatch&, const Placement&)
               {
                   if (outbox != nullptr)
                       outbox->retire(std::move(scaleName));
                   scaleName = name;
                   currentScaleRoot = root;
               });
}

// Restores the name, root and pitch classes only. The voicing, the velocity and the last generated
// name stay as they were, and nothing is sent.
void ChordEngine::restoreChord(const juce::String& name, int root, juce::uint16 pitchClassMask)
{
    runHere(
        [&](GenerationLogBatch&, const Placement&)
        {
            chordName = name;
            chordRoot = root;
            chordPitchClasses = pitchClassMask;
        });
}

void ChordEngine::restoreChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask)
{
    runInBlock({},
               [&](GenerationLogBatch&, const Placement&)
               {
                   if (outbox != nullptr)
                       outbox->retire(std::move(chordName));
                   chordName = name;
                   chordRoot = root;
                   chordPitchClasses = pitchClassMask;
               });
}

// Reads the published copy, which holds at most maxPublishedVoicing notes.
juce::Array<int> ChordEngine::voicing() const
{
    return published.read([](const SavedFields& fields) { return fields.voicing; });
}

// Reads the live voicing, not the snapshot, so it belongs to the owner. A capacity of 4 with five
// notes held copies the first four and returns 4.
int ChordEngine::copyVoicing(int* notes, int capacity) const
{
    const int count = juce::jmin(capacity, chordVoicing.size());
    for (int i = 0; i < count; ++i)
        notes[i] = chordVoicing.getUnchecked(i);
    return count;
}

// Copies the live set found under the key; an unknown key gives an empty set.
std::set<int> ChordEngine::soundingNotes(const juce::String& outputKey) const
{
    for (const auto& set : soundingSets)
        if (set.key == outputKey)
            return std::set<int>(*set.notes);
    return {};
}

// Can exceed the number of outputs, because outputs that left the settings keep their sets.
int ChordEngine::numSoundingSets() const
{
    return static_cast<int>(soundingSets.size());
}

juce::Array<MidiOutputConfig> ChordEngine::outputs() const
{
    return outputConfigs;
}
} // namespace helmdeck
