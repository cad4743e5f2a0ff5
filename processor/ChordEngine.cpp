#include "processor/ChordEngine.h"

#include "diagnostics/DiagLog.h"
#include "harmony/NoteGeneration.h"
#include "midi/MidiOutputSettings.h"
#include "midi/MidiPortRouter.h"
#include "midi/RawMidiMessage.h"

namespace helmdeck
{
namespace
{
constexpr size_t typicalLogBytes = 8192;

juce::MidiMessage noteMessage(int status, int channel, int note, int velocity)
{
    return juce::MidiMessage(status + juce::jlimit(0, 15, channel), note & 0x7f, velocity);
}
} // namespace

ChordEngine::ChordEngine(MidiPortRouter& portRouter, ScaleClassReader scaleClass)
    : router(portRouter), scaleClassOf(std::move(scaleClass))
{
    chordVoicing.ensureStorageAllocated(16);
}

void ChordEngine::setChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                           const juce::Array<int>& voicing)
{
    // Copied before taking the lock; the replaced voicing is freed after releasing it.
    juce::Array<int> newVoicing(voicing);
    GenerationLogBatch log;
    log.reserve(typicalLogBytes);
    std::uint64_t ticket = 0;
    {
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        ticket = generationLog.takeTicket();

        log << "[A] setCurrentChord: name=" << name << " root=" << root << " mask=";
        log.hex(pitchClassMask) << " voicingSize=" << newVoicing.size();
        if (!newVoicing.isEmpty())
            (log << " voicing=").list(newVoicing);
        log.endLine();

        chordName = name;
        chordRoot = root;
        chordPitchClasses = pitchClassMask;
        // Copied into room that only grows, so that live playing can set a voicing without allocating.
        chordVoicing.clearQuick();
        chordVoicing.addArray(newVoicing);
        chordVelocity = 127;

        if (name != lastGeneratedChordName)
        {
            log << "[A] setCurrentChord: name changed, calling generateMidiForAllOutputs(false)";
            log.endLine();
            lastGeneratedChordName = name;
            generateLocked(false, log);
        }
        else
        {
            log << "[A] setCurrentChord: name unchanged, SKIPPING generateMidiForAllOutputs()";
            log.endLine();
        }
    }
    generationLog.write(ticket, std::move(log));
}

void ChordEngine::generate(bool includeScaleOutputs)
{
    GenerationLogBatch log;
    log.reserve(typicalLogBytes);
    std::uint64_t ticket = 0;
    {
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        ticket = generationLog.takeTicket();
        generateLocked(includeScaleOutputs, log);
    }
    generationLog.write(ticket, std::move(log));
}

std::set<int>& ChordEngine::soundingNotesFor(int configIndex, const MidiOutputConfig& config)
{
    if (outputKeys.size() <= static_cast<size_t>(configIndex))
        outputKeys.resize(static_cast<size_t>(configIndex) + 1);

    auto& cached = outputKeys[static_cast<size_t>(configIndex)];
    if (cached.key.isEmpty() || cached.outputPortId != config.outputPortId ||
        cached.channel != config.channel)
    {
        // The channel as configured, not clamped: channels 15 and 20 are two outputs.
        cached.outputPortId = config.outputPortId;
        cached.channel = config.channel;
        cached.key = config.outputPortId + ":" + juce::String(config.channel);
    }

    const auto found = activeNotes.find(cached.key);
    if (found != activeNotes.end())
        return found->second;
    return activeNotes[cached.key];
}

void ChordEngine::generateLocked(bool includeScaleOutputs, GenerationLogBatch& log)
{
    // Shared by all instances, which may generate on different threads at once.
    static std::atomic<int> callCount{0};
    const int call = ++callCount;

    log << "[B] generateMidiForAllOutputs() ENTER call #" << call << " scale=" << scaleName
        << " scaleRoot=" << currentScaleRoot << " chord=" << chordName << " chordRoot=" << chordRoot
        << " voicingSize=" << chordVoicing.size() << " mask=";
    log.hex(chordPitchClasses).endLine();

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
        const auto kind = harmony::outputKindForType(config.type);
        if (harmony::isScaleOutput(kind) && !includeScaleOutputs)
            continue;

        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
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

        for (int note : offNotes)
        {
            router.send(config.outputPortId, noteMessage(0x80, config.channel, note, 0));
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
        for (int note : onNotes)
        {
            router.send(config.outputPortId, noteMessage(0x90, config.channel, note,
                                                         harmony::isScaleOutput(kind) ? 127 : chordVelocity));
            log << "[SEND source=headless] ON note=" << note;
            log.endLine();
        }

        // The sounding set becomes the desired set, touching only the notes that changed.
        for (int note : offNotes)
            sounding.erase(note);
        sounding.insert(onNotes.begin(), onNotes.end());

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
        auto configs = midi::parseMidiOutputsSettingsText(text, &cut);
        if (cut)
            DiagLog::log("MIDI output settings list more than " + juce::String(midi::maxOutputs) +
                         " outputs: the rest are left out");
        {
            const ScopedMeteredLock lock(generationLock, generationLockHold);
            if (midiOutputsSettings != text)
                continue;
            outputConfigs.swapWith(configs);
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
    }
    router.send(portId, midi::midiMessageFromRawBytes(bytes, length));
}

void ChordEngine::switchOffSoundingNotes()
{
    const juce::ScopedLock lock(generationLock);
    for (auto& [key, notes] : activeNotes)
    {
        // The key is the port identifier, ":" and the channel as configured; identifiers may
        // themselves hold colons, the channel never does.
        const int colon = key.lastIndexOfChar(':');
        if (colon < 0)
            continue;
        const auto portId = key.substring(0, colon);
        const int channel = juce::jlimit(0, 15, key.substring(colon + 1).getIntValue());
        for (int note : notes)
            router.send(portId, juce::MidiMessage(0x80 + channel, note & 0x7f, 0));
        notes.clear();
    }
}

bool ChordEngine::tryStrikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                 const juce::Array<int>& voicing, int velocity)
{
    GenerationLogBatch log;
    std::uint64_t ticket = 0;
    {
        const juce::ScopedTryLock lock(generationLock);
        if (!lock.isLocked())
            return false;
        ticket = generationLog.takeTicket();
        log << "[A] strikeChord: name=" << name << " root=" << root << " velocity=" << velocity;
        log.endLine();
        chordName = name;
        chordRoot = root;
        chordPitchClasses = pitchClassMask;
        chordVoicing.clearQuick();
        chordVoicing.addArray(voicing);
        chordVelocity = juce::jlimit(1, 127, velocity);
        // Struck again: every chord note ends first, so that the notes it shares sound anew.
        switchOffChordOutputsLocked(log);
        lastGeneratedChordName = name;
        generateLocked(false, log);
    }
    generationLog.write(ticket, std::move(log));
    return true;
}

bool ChordEngine::tryReleaseChord()
{
    GenerationLogBatch log;
    std::uint64_t ticket = 0;
    {
        const juce::ScopedTryLock lock(generationLock);
        if (!lock.isLocked())
            return false;
        ticket = generationLog.takeTicket();
        log << "[A] releaseChord: name=" << chordName;
        log.endLine();
        switchOffChordOutputsLocked(log);
        // The chord stays current, silent; choosing it again on the page sounds it.
        lastGeneratedChordName = juce::String();
    }
    generationLog.write(ticket, std::move(log));
    return true;
}

void ChordEngine::switchOffChordOutputsLocked(GenerationLogBatch& log)
{
    for (int index = 0; index < outputConfigs.size(); ++index)
    {
        const auto& config = outputConfigs.getReference(index);
        if (harmony::isScaleOutput(harmony::outputKindForType(config.type)))
            continue;
        auto& sounding = soundingNotesFor(index, config);
        for (int note : sounding)
        {
            router.send(config.outputPortId, noteMessage(0x80, config.channel, note, 0));
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
        sounding.clear();
    }
}

bool ChordEngine::tryFollowScale(int root, const juce::String& className)
{
    const juce::ScopedTryLock lock(generationLock);
    if (!lock.isLocked() || (root == currentScaleRoot && className == scaleName))
        return false;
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

std::set<int> ChordEngine::soundingNotes(const juce::String& outputKey) const
{
    const juce::ScopedLock lock(generationLock);
    const auto found = activeNotes.find(outputKey);
    return found == activeNotes.end() ? std::set<int>{} : found->second;
}

juce::Array<MidiOutputConfig> ChordEngine::outputs() const
{
    const juce::ScopedLock lock(generationLock);
    return outputConfigs;
}
} // namespace helmdeck
