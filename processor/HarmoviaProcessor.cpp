/*
 * Connects the processor's parts and carries requests from other threads to the chord engine.
 * Chords, Panic, Stop, output settings and short page MIDI each become an EngineCommand handed to
 * engineCommands, which calls applyEngineCommand back, either inside a block or off the audio
 * thread. That method then picks the engine call that suits the place. prepareToPlay and
 * releaseResources switch the queue between waiting for blocks and applying at once, and notes are
 * ended as the engine's owner when the host releases or destroys the plug-in.
 */
#include "processor/HarmoviaProcessor.h"

#include "BuildInfo.h"
#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"
#include "shared/SharedScaleState.h"

#include <cstring>

// Members are built in the order the header declares them, not the order written here. The engine
// comes before params and parameters, so its scale class callback may only run later, once
// createLayout has filled params.scaleClass.
HarmoviaProcessor::HarmoviaProcessor(std::shared_ptr<MidiPortSystem> ports)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      router(std::move(ports)), engine(router, [this] { return params.scaleClass->getIndex(); }),
      outbox({[this](const juce::String& portId, const juce::MidiMessage& message)
              { router.send(portId, message); },
              [](const char* line) { DiagLog::log(juce::String::fromUTF8(line)); },
              [this](std::uint64_t ticket, const char* text, size_t size)
              {
                  // The outbox hands over a bare pointer and size, so the lines are copied into a
                  // batch before it moves on. The size has to take in the final NUL, because
                  // forEachLine steps from one NUL to the next.
                  GenerationLogBatch batch;
                  batch.assignRaw(text, size);
                  engine.writeLogBatch(ticket, std::move(batch));
              }}),
      parameters(*this, nullptr, "PARAMS", params.createLayout()),
      engineCommands([this](EngineCommand& command, bool inBlock)
                     { return applyEngineCommand(command, inBlock); },
                     {1024, 200, {}, [](const juce::String& line) { DiagLog::log(line); }})
{
    // The outbox is declared after the engine, so the engine can only be given it here, when both
    // exist.
    engine.setRealTimeOutbox(&outbox);
    // Made here, so that the audio thread never is the first to need it (it opens a file).
    SharedScaleState::getInstance();

    random.setSeedRandomly();

    const juce::String rule = juce::String::repeatedString("=", 40);
    DiagLog::log(rule);
    DiagLog::log("PLUGIN INSTANCE CREATED - NEW SESSION");
    DiagLog::log(rule);

    params.sketchpadNode->owner.store(&pageState);
}

// Done in the destructor's body because the router, the outbox and the engine are all still alive
// here; they are destroyed after it.
HarmoviaProcessor::~HarmoviaProcessor()
{
    // No note hangs on an external synth once the plug-in is gone. No block runs any more: what
    // was handed in is applied first, and its notes end too.
    engineCommands.runAsOwner(
        [this] { engine.endNotes(helmdeck::NotesAt::everyOutput, helmdeck::NoteEnd::destruction); });
}

const juce::String HarmoviaProcessor::getName() const
{
    return JucePlugin_Name;
}

void HarmoviaProcessor::prepareToPlay(double, int)
{
    // From here on the page's commands wait for the blocks (until they stop for a while).
    engineCommands.setPrepared(true);
}

// The order matters: a waiting chord applied after the notes were ended would start sounding again
// with no block to follow it.
void HarmoviaProcessor::releaseResources()
{
    // No block comes: what waits for one is applied here, and what comes later at once.
    engineCommands.setPrepared(false);
    // The host stops calling blocks: what sounds on the DAW track is ended at the start of the
    // next block it calls, and the next chord plays afresh. No block runs now, so this thread
    // owns the engine.
    engineCommands.runAsOwner(
        [this] { engine.endNotes(helmdeck::NotesAt::dawTrack, helmdeck::NoteEnd::releaseResources); });
}

double HarmoviaProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool HarmoviaProcessor::acceptsMidi() const
{
    return true;
}

bool HarmoviaProcessor::producesMidi() const
{
    return true;
}

// False although MIDI goes in and out, as the plug-in also has stereo audio buses.
bool HarmoviaProcessor::isMidiEffect() const
{
    return false;
}

bool HarmoviaProcessor::hasEditor() const
{
    return true;
}

// One program is reported although there are none to choose from, since some hosts cope badly with
// zero. The program calls below do nothing or return a fixed value.
int HarmoviaProcessor::getNumPrograms()
{
    return 1;
}

int HarmoviaProcessor::getCurrentProgram()
{
    return 0;
}

void HarmoviaProcessor::setCurrentProgram(int) {}

const juce::String HarmoviaProcessor::getProgramName(int)
{
    return {};
}

void HarmoviaProcessor::changeProgramName(int, const juce::String&) {}

// Both main buses must be stereo: mono in with stereo out passes the first check and fails the
// second.
bool HarmoviaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // An absent or disabled bus is the empty set, which is not stereo.
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

// An empty rhythm of 0.0 beats makes applyEngineCommand take the plain path, as that asks for more
// than zero beats before it plays a rhythm.
void HarmoviaProcessor::makeChordCurrent(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                         const juce::Array<int>& voicing, bool strike)
{
    makeChordCurrent(name, root, pitchClassMask, voicing, strike, {}, 0.0);
}

void HarmoviaProcessor::makeChordCurrent(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                         const juce::Array<int>& voicing, bool strike,
                                         const music::StepRhythm& rhythm, double beats)
{
    EngineCommand command;
    command.kind = EngineCommand::Kind::chord;
    command.name = name;
    command.root = root;
    command.pitchClasses = pitchClassMask;
    command.voicing = voicing;
    command.strike = strike;
    command.rhythm = rhythm;
    command.beats = beats;
    engineCommands.submit(std::move(command));
    // Called as soon as the command is handed in, so the lists may know the chord before a block
    // has applied it to the engine.
    ownLists.chordMadeCurrent(root, pitchClassMask);
}

void HarmoviaProcessor::panicFromPage()
{
    EngineCommand command;
    command.kind = EngineCommand::Kind::panicAll;
    // Only the path inside a block reads this list; off the audio thread engine.panicAll() is
    // called without it.
    command.openPorts = router.openIdentifiers();
    engineCommands.submit(std::move(command));
}

void HarmoviaProcessor::setOutputSettings(const juce::String& text)
{
    // The JSON work here; the keys, built against the settings handed in before, in their order.
    auto settings = helmdeck::OutputSettingsBuilder::parse(text);
    // Parsing needs no earlier settings and stays outside this callback. Completing does need
    // them, so it happens inside, where the command takes its place in the queue; otherwise
    // dawOutputsChanged could be measured against settings the engine takes in another order.
    engineCommands.submitBuilt(
        [&]
        {
            engine.completeOutputSettings(*settings);
            EngineCommand command;
            command.kind = EngineCommand::Kind::outputSettings;
            command.outputs = std::move(settings);
            return command;
        });
}

void HarmoviaProcessor::sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;
    // The three bytes of a note-on such as 90 3C 64 go through the queue. A longer message is sent
    // at once, so it can overtake short ones still waiting for a block.
    if (length > 3)
    {
        engine.sendPageMidi(portId, bytes, length); // reads nothing but what the engine published
        return;
    }
    EngineCommand command;
    command.kind = EngineCommand::Kind::pageMidi;
    // The command has no field for a port, so name carries the identifier; for the other kinds
    // that use it, name is a chord's or a scale's.
    command.name = portId;
    std::memcpy(command.midi.bytes, bytes, static_cast<size_t>(length));
    command.midi.size = static_cast<juce::uint8>(length);
    engineCommands.submit(std::move(command));
}

void HarmoviaProcessor::stopChordFromPage()
{
    EngineCommand command;
    command.kind = EngineCommand::Kind::stopChord;
    engineCommands.submit(std::move(command));
}

// Both switches must handle a new kind: the first serves callers off the audio thread, the second
// a running block, whose engine calls are the InBlock variants.
bool HarmoviaProcessor::applyEngineCommand(EngineCommand& command, bool inBlock)
{
    using Kind = EngineCommand::Kind;
    if (!inBlock)
    {
        // Off the audio thread, as the engine's owner (the door claimed it).
        switch (command.kind)
        {
        // The rhythm and beats are left out here, as a rhythm needs blocks to play over; the chord
        // is made current in the plain way.
        case Kind::chord:
            makeChordCurrentHere(command.name, command.root, command.pitchClasses, command.voicing,
                                 command.strike);
            break;
        case Kind::panicAll:
            engine.panicAll();
            break;
        case Kind::stopChord:
            engine.panicChord();
            break;
        // The outputs pointer must be set for this kind. The command keeps owning the payload, so
        // the settings the engine lets go of travel back inside it.
        case Kind::outputSettings:
            engine.takeOutputSettings(*command.outputs);
            break;
        case Kind::restoreScale:
            engine.restoreScale(command.name, command.root);
            break;
        case Kind::restoreChord:
            engine.restoreChord(command.name, command.root, command.pitchClasses);
            break;
        case Kind::pageMidi:
            engine.sendPageMidi(command.name, command.midi.bytes, command.midi.size);
            break;
        case Kind::none:
            break;
        }
        return true;
    }
    // Commands from the queue land on the block's first sample, whenever they were submitted.
    const auto at = positionInThisBlock(0);
    switch (command.kind)
    {
    case Kind::chord:
        // Both conditions are needed: a rhythm over 4.0 beats goes to strikeStep, but the same
        // rhythm with 0.0 beats has no length to fill and is played as a plain chord. strikeStep
        // takes no strike flag, since it strikes in any case.
        if (!command.rhythm.isPlain() && command.beats > 0.0)
            liveOutput.strikeStep(command.name, command.root, command.pitchClasses, command.voicing,
                                  command.rhythm, command.beats, 0);
        else
            makeChordCurrentInBlock(command.name, command.root, command.pitchClasses, command.voicing, at,
                                    command.strike);
        break;
    case Kind::panicAll:
        engine.panicAllInBlock(command.openPorts, at);
        break;
    case Kind::stopChord:
        engine.panicChordInBlock(at);
        break;
    case Kind::outputSettings:
        engine.takeOutputSettingsInBlock(*command.outputs, at);
        break;
    case Kind::restoreScale:
        engine.restoreScaleInBlock(command.name, command.root);
        break;
    case Kind::restoreChord:
        engine.restoreChordInBlock(command.name, command.root, command.pitchClasses);
        break;
    case Kind::pageMidi:
        engine.sendPageMidiInBlock(command.name, command.midi, at);
        break;
    case Kind::none:
        break;
    }
    return true;
}

// The engine has the chord before the shared block publishes it. A restoreChord command goes to
// engine.restoreChord instead, without this updateChord call.
void HarmoviaProcessor::makeChordCurrentHere(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                             const juce::Array<int>& voicing, bool strike)
{
    engine.setChord(name, root, pitchClassMask, voicing, strike);
    SharedScaleState::getInstance().updateChord(root, pitchClassMask, name);
}

// The same two steps at a given sample of the block. Here updateChord runs on the audio thread, so
// its cost counts against the block's time.
void HarmoviaProcessor::makeChordCurrentInBlock(const juce::String& name, int root,
                                                juce::uint16 pitchClassMask, const juce::Array<int>& voicing,
                                                helmdeck::BlockPosition at, bool strike)
{
    engine.setChordInBlock(name, root, pitchClassMask, voicing, at, strike);
    SharedScaleState::getInstance().updateChord(root, pitchClassMask, name);
}

// The way in for block processing; the page's scale changes go through requestScaleAnnouncement
// below.
void HarmoviaProcessor::announceScale(int root, int abletonScaleIndex)
{
    events.queueScaleAnnouncement(root, abletonScaleIndex);
}

// Root and scale class are each parsed from the whole name, and the class is then turned into the
// index the announcement uses.
void HarmoviaProcessor::handleScaleChange(const juce::String& name)
{
    events.requestScaleAnnouncement(harmony::parseRootFromScaleName(name),
                                    harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(name)));
}

// The text is parsed in full before pageState is touched, so a failed parse leaves the old list
// whole.
void HarmoviaProcessor::setSketchpadNodes(const juce::String& json)
{
    if (auto nodes = helmdeck::PageState::parseSketchpadNodes(json))
        pageState.setSketchpadNodeList(std::move(*nodes));
}

// Called by the plug-in wrapper to make an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper owns the instance and deletes it.
    return new HarmoviaProcessor();
}
