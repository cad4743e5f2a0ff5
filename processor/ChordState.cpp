/*
 * Turns the current chord and scale into note-on and note-off messages for the configured MIDI
 * outputs, and stores the page's sketchpad list. A chord change or an explicit generate call takes
 * generationLock, draws a log ticket and runs generateLocked, which compares the notes each output
 * should sound with those it already sounds and sends just the difference. The sounding sets
 * persist between calls, so each generation starts from what the previous one left on. Log text is
 * gathered in a local batch under the lock and written after its release.
 */
#include "processor/HarmoviaProcessor.h"

#include "harmony/NoteGeneration.h"

namespace
{
constexpr size_t typicalLogBytes = 8192;

// The channel counts from 0 and is clamped so that it cannot spill into the status bits: 0x90 with
// channel 20 gives 0x9f. The note wraps to seven bits, so 130 becomes 2.
juce::MidiMessage noteMessage(int status, int channel, int note, int velocity)
{
    return juce::MidiMessage(status + juce::jlimit(0, 15, channel), note & 0x7f, velocity);
}

// The caller must have checked that the value is an array, because the pointer from getArray() is
// dereferenced directly.
juce::Array<HarmoviaProcessor::SketchpadNode> parseSketchpadNodes(const juce::var& parsed)
{
    juce::Array<HarmoviaProcessor::SketchpadNode> nodes;
    for (const auto& element : *parsed.getArray())
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            continue;
        HarmoviaProcessor::SketchpadNode node;
        node.id = object->getProperty("id").toString();
        node.scaleId = object->getProperty("scaleId").toString();
        node.scaleLabel = object->getProperty("scaleLabel").toString();
        node.chordName = object->getProperty("chordName").toString();
        node.chordLabel = object->getProperty("chordLabel").toString();
        // A missing property reads as an empty value, giving root 0 here and empty strings above.
        node.root = static_cast<int>(object->getProperty("root"));
        if (node.id.isEmpty())
            continue;
        nodes.add(std::move(node));
        // Only kept nodes count towards the limit; skipped elements don't use it up.
        if (nodes.size() == HarmoviaProcessor::maxSketchpadNodes)
            break;
    }
    return nodes;
}
} // namespace

void HarmoviaProcessor::setCurrentChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                        const juce::Array<int>& voicing)
{
    // Copied before taking the lock; the replaced voicing is freed after releasing it.
    juce::Array<int> newVoicing(voicing);
    GenerationLogBatch log;
    log.reserve(typicalLogBytes);
    std::uint64_t ticket = 0;
    {
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        // Taken under the lock, so ticket order matches the order in which calls changed the
        // state, even though the text is written later.
        ticket = generationLog.takeTicket();

        log << "[A] setCurrentChord: name=" << name << " root=" << root << " mask=";
        log.hex(pitchClassMask) << " voicingSize=" << newVoicing.size();
        if (!newVoicing.isEmpty())
            (log << " voicing=").list(newVoicing);
        log.endLine();

        chordName = name;
        chordRoot = root;
        chordPitchClasses = pitchClassMask;
        chordVoicing.swapWith(newVoicing);

        // Only the name decides. The same name with a new voicing updates the fields above but
        // sends nothing until the next generation.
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

void HarmoviaProcessor::generateMidiForAllOutputs(bool includeScaleOutputs)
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

// The reference points into activeNotes, a std::map, so it stays valid when other outputs add
// their entries. Configurations with equal port and channel share one set.
std::set<int>& HarmoviaProcessor::soundingNotesFor(int configIndex, const MidiOutputConfig& config)
{
    if (outputKeys.size() <= static_cast<size_t>(configIndex))
        outputKeys.resize(static_cast<size_t>(configIndex) + 1);

    auto& cached = outputKeys[static_cast<size_t>(configIndex)];
    // The slot belongs to a list position, so its key is rebuilt when a different port or channel
    // now occupies that position. A built key contains a colon, so an empty one marks a new slot.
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

// The caller must hold generationLock: the configurations, sounding sets and reused note vectors
// are all accessed here without further locking.
void HarmoviaProcessor::generateLocked(bool includeScaleOutputs, GenerationLogBatch& log)
{
    // Shared by all instances, which may generate on different threads at once.
    static std::atomic<int> callCount{0};
    // The incremented value is kept locally, so this call's log lines carry one number even while
    // another instance counts up.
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

    const auto* scaleClassParam = getScaleClassParam();
    const harmony::NoteContext context{currentScaleRoot,
                                       scaleClassParam != nullptr ? scaleClassParam->getIndex() : 1,
                                       chordRoot, chordPitchClasses, chordVoicing};

    for (int index = 0; index < outputConfigs.size(); ++index)
    {
        const auto& config = outputConfigs.getReference(index);
        const auto kind = harmony::outputKindForType(config.type);
        // A skipped scale output keeps its notes sounding, and its set stays as it was.
        if (harmony::isScaleOutput(kind) && !includeScaleOutputs)
            continue;

        harmony::computeDesiredNotes(kind, config.octave, context, desiredNotes);
        log << "[B] config type=" << config.type << " desired=";
        log.list(desiredNotes);
        if (kind == harmony::OutputKind::chordVoicing)
            log << (chordVoicing.isEmpty() ? " (FALLBACK from pitch classes)" : " (from VOICING)");
        log.endLine();

        auto& sounding = soundingNotesFor(index, config);
        // With 60, 64, 67 sounding and 60, 65, 69 desired, 64 and 67 go off, 65 and 69 go on, and
        // 60 is held without a new attack.
        harmony::computeNoteDelta(sounding, desiredNotes, offNotes, onNotes);
        log << "[B2] DELTA ANALYSIS call#" << call << " sounding=";
        log.list(sounding) << " desired=";
        log.list(desiredNotes) << " off=";
        log.list(offNotes) << " on=";
        log.list(onNotes).endLine();

        // Note-offs go out before note-ons, so old notes end before new ones start on this output.
        for (int note : offNotes)
        {
            sendMidiToDevice(config.outputPortId, noteMessage(0x80, config.channel, note, 0));
            log << "[SEND source=headless] OFF note=" << note;
            log.endLine();
        }
        for (int note : onNotes)
        {
            sendMidiToDevice(config.outputPortId, noteMessage(0x90, config.channel, note, 127));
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

void HarmoviaProcessor::setSketchpadNodes(const juce::String& json)
{
    // Parsed aside; the lists are swapped under the locks and the old one is freed after them.
    const auto parsed = juce::JSON::parse(json);
    // Text that fails to parse leaves the present list untouched, while an empty array clears it.
    if (!parsed.isArray())
        return;
    auto nodes = parseSketchpadNodes(parsed);

    const ScopedMeteredLock lock(generationLock, generationLockHold);
    // Taken second and held just for the swap, so a thread spinning on it waits briefly.
    const juce::SpinLock::ScopedLockType swapping(pageListsLock);
    sketchpadNodes.swapWith(nodes);
}
