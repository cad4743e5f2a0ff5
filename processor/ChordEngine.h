#pragma once

#include "harmony/NoteGeneration.h"
#include "processor/EngineOutputs.h"
#include "midi/DawMidiHandOff.h"
#include "midi/MidiOutputConfig.h"
#include "midi/NoteSet.h"
#include "processor/GenerationLog.h"
#include "processor/PublishedSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace helmdeck
{
class MidiPortRouter;
class RealTimeOutbox;

// A pattern that plays the chord outputs' notes one by one at their own samples, rather than the
// whole chord at once (live playing's rhythms, processor/RhythmPlayer). The engine hands it
// each chord output's notes for the current chord and sends what it plays, so that the sounding
// sets follow and every way notes end (endNotes) ends these too.
class ChordOutputPattern
{
public:
    class Notes
    {
    public:
        virtual ~Notes() = default;
        // A note of a chord output at a sample of the block: false when it could not be sent.
        virtual bool on(int output, int note, int velocity, int sample) = 0;
        virtual bool off(int output, int note, int sample) = 0;
    };
    virtual ~ChordOutputPattern() = default;
    // Whether the pattern still plays: false once its chord was replaced, released, stopped,
    // panicked or bypassed. Then nothing else is called.
    virtual void begin(bool playing) = 0;
    // Each chord output by its index in the settings, with its notes ascending.
    virtual void output(int index, const int* notes, int count) = 0;
    virtual void play(Notes& notes) = 0;
};

// A place inside one block: its index (counted by block processing) and a sample in it.
struct BlockPosition
{
    std::uint32_t block = 0;
    int sample = 0;
};

// Which sounding notes end: every output's (those that left the settings too), the DAW track's,
// or the chord outputs' (the scale outputs keep sounding).
enum class NotesAt
{
    everyOutput,
    dawTrack,
    chordOutputs
};

// Why they end. The reason decides whether the note-offs are logged; what else happens around
// them is the caller's (controllers after a panic, the chord forgotten after a Stop).
enum class NoteEnd
{
    outputsChanged,   // a DAW track output left or changed
    emptyChord,       // the current chord has no notes for an output
    panic,            // the page's Panic
    stop,             // the page's Stop of the chord
    bypass,           // the host bypassed the plug-in
    transportStop,    // live playing's release: the host stopped, or a key was let go
    struckAgain,      // live playing strikes a chord anew: its notes sound again
    releaseResources, // the host stopped processing
    destruction       // the plug-in goes
};

// The chord and the scale as note generation sees them, the output settings, and the notes
// generation left sounding on each output. One owner at a time calls the engine, and no lock
// guards it: the owner is whoever holds the processor's door (processor/EngineDoor.h). While
// blocks run that is the audio thread, inside a block, which applies the other threads' commands
// at its start (the page's chords, Panic, Stop, raw MIDI and output settings, a restore) and then
// its own work (the host's scale, Next Chord, live playing, bypass): the calls named ...InBlock,
// whose port messages leave through the outbox. While none run it is the thread that hands a
// command in, or the shell at release and destruction: the calls without the suffix, whose port
// messages keep their order behind what the blocks left in the outbox.
//
// Other threads read only what the owner publishes after every change (savedFields, voicing),
// and build output settings for it (buildOutputSettings). The other reads (soundingNotes,
// outputs) are for tests between blocks.
class ChordEngine
{
public:
    // The current Scale Class choice index, read at every generation.
    using ScaleClassReader = std::function<int()>;

    // Without a reader the class is 1, as with no Scale Class parameter.
    ChordEngine(MidiPortRouter& router, ScaleClassReader scaleClass);

    // Makes the chord current; regenerates (chord outputs only) when its name is new. Struck,
    // the chord outputs' notes end first and it sounds whole, even when it is the same chord.
    void setChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                  const juce::Array<int>& voicing, bool strike = false);
    // Moves every output from the notes it sounds to the ones it should sound now.
    void generate(bool includeScaleOutputs);

    // New output settings, in two halves. Off the audio thread, the caller serialising the calls
    // in the order the engine is to take them: everything the engine needs, built (the JSON, the
    // output keys, the sounding sets). Then, by the owner: taken in by swapping, so that nothing
    // is allocated; `settings` then holds the old ones, to be freed where they were built. A DAW
    // track output that goes or changes ends the track's notes.
    std::unique_ptr<OutputSettings> buildOutputSettings(const juce::String& text);
    // The second part of building, for settings parsed already (OutputSettingsBuilder::parse).
    void completeOutputSettings(OutputSettings& settings) { outputsBuilder.complete(settings); }
    void takeOutputSettings(OutputSettings& settings);
    void takeOutputSettingsInBlock(OutputSettings& settings, BlockPosition at);
    // Both halves at once, for the engine's only user (the engine alone, in tests).
    void setOutputSettings(const juce::String& text);
    // The same for the stored text.
    void parseOutputSettings();
    // Raw MIDI that the page sent to a port: passed on only while no output is configured. The
    // DAW track takes short messages only. Inside a block at `at`, a port's through the outbox.
    void sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length);
    void sendPageMidiInBlock(const juce::String& portId, const ShortMidiMessage& message, BlockPosition at);

    // Ends sounding notes, off the audio thread: each at its destination (the DAW track's at
    // the start of the next block), each set ascending; the sets in the order of their keys
    // (those of outputs that left the settings too), the chord outputs in list order. A note-off
    // is never dropped: the DAW track keeps one that does not fit its queue, and ports are sent
    // to at once (or behind what the outbox still holds).
    void endNotes(NotesAt where, NoteEnd why);
    // The same inside a block at `at`: what goes to a port leaves through the outbox, and a
    // note-off the outbox has no room for keeps its note sounding (the next change ends it).
    void endNotesInBlock(NotesAt where, NoteEnd why, BlockPosition at);

    // The host's bypass. Starting it ends every sounding note at `at` and forgets the last
    // chord; while it lasts, chords and scales still become current but nothing is generated,
    // so nothing new sounds. Ending it sends nothing: the next change plays from the current
    // chord. Inside a block.
    void startBypass(BlockPosition at);
    void endBypass();

    // The page's Panic: every output's sounding notes end (as endNotes orders them), then All Notes Off and
    // All Sound Off go to all 16 channels of every open port, the DAW track included while an output plays
    // there. Every sounding set is cleared and the last generated chord forgotten, so that the next chord
    // sounds whole; until it comes the chord outputs stay silent.
    void panicAll();
    // The page's Stop of the chord: only the chord outputs' notes end, no controllers; the chord
    // is forgotten and its outputs stay silent, scale changes included, until the next chord.
    void panicChord();

    // The same as setChord and generate, for block processing and whatever else runs inside a
    // block (keyboard triggers, beat steps): what they send to the DAW track lands at `at`.
    void setChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask,
                         const juce::Array<int>& voicing, BlockPosition at, bool strike = false);
    // The page's Panic and Stop, applied inside a block at `at`: port messages leave through the
    // outbox. Panic's controllers go to `openPorts` (listed off the audio thread, as listing
    // allocates) and to the DAW track while an output plays there.
    void panicAllInBlock(const juce::StringArray& openPorts, BlockPosition at);
    void panicChordInBlock(BlockPosition at);
    void generateInBlock(bool includeScaleOutputs, BlockPosition at);
    // The audio thread, once per block, owner or not: what generation sent to the DAW track,
    // into the block.
    void deliverDawOutput(BlockMidiWriter& block) { dawOutput.drainInto(block); }
    int numDawEventsWaiting() const { return dawOutput.numWaiting(); }
    // Where sends made inside a block and their log lines go; without one they are delivered
    // at once (tests of the engine alone). Set before the first block; whoever runs the block
    // wakes the outbox at its end.
    void setRealTimeOutbox(RealTimeOutbox* outboxToUse) { outbox = outboxToUse; }
    // Live playing (keyboard triggers, beat steps), inside a block at `at`: makes the chord
    // current and strikes it again even when it is the chord already sounding, note-offs before
    // note-ons, its note-ons at this velocity; and silences the chord outputs (scale outputs keep
    // sounding). Patterned: the chord outputs' notes are left to a pattern (playPatternInBlock)
    // until the chord is replaced or its notes end.
    void strikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                     const juce::Array<int>& voicing, int velocity, BlockPosition at, bool patterned = false);
    // The pattern plays its notes in block `block`. Pattern notes are not logged note by note.
    void playPatternInBlock(ChordOutputPattern& pattern, std::uint32_t block);
    void releaseChord(BlockPosition at);

    // Takes a scale from block processing. True when it differs from the current one.
    bool followScale(int root, const juce::String& className);

    // What a saved state and the page's set-up read of the engine, published together by the
    // engine's owner after every change, so that any other thread reads it without waiting.
    struct SavedFields
    {
        juce::String scaleName;
        int scaleRoot = 0;
        juce::String chordName;
        int chordRoot = 0;
        juce::uint16 chordPitchClasses = 0;
        juce::String outputSettings;
        juce::Array<int> voicing; // the chord outputs' voicing, its first maxPublishedVoicing notes
        int numOutputs = 0;       // configured outputs
    };
    static constexpr int maxPublishedVoicing = 128;
    SavedFields savedFields() const;
    // A restored project's scale and chord, by the owner (the chord without generating: the
    // next chord with a new name sounds).
    void restoreScale(const juce::String& name, int root);
    void restoreChord(const juce::String& name, int root, juce::uint16 pitchClassMask);
    void restoreScaleInBlock(const juce::String& name, int root);
    void restoreChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask);

    // Copies for tests, between blocks.
    std::set<int> soundingNotes(const juce::String& outputKey) const;
    // How many outputs ("<port>:<channel>") have had a sounding set, those that left included.
    int numSoundingSets() const;
    // The voicing the chord outputs play, as the page or a trigger gave it (empty: the pitch
    // classes), as last published.
    juce::Array<int> voicing() const;
    // The same for block processing, into room of its own: how many notes were copied (those
    // beyond capacity are left out).
    int copyVoicing(int* notes, int capacity) const;
    juce::Array<MidiOutputConfig> outputs() const;
    // The chord the chord outputs last generated for (empty: the next chord sounds whole).
    juce::String lastGeneratedChord() const { return lastGeneratedChordName; }

    // The calls' log lines, in call order: where they go (tests read them), and a batch of a
    // call inside a block, handed back by the outbox's thread.
    void setLogSink(OrderedLogWriter::Sink sink) { generationLog.setSink(std::move(sink)); }
    void writeLogBatch(std::uint64_t ticket, GenerationLogBatch&& batch)
    {
        generationLog.write(ticket, std::move(batch));
    }

private:
    // Where one call's messages go: off the audio thread, or inside a block.
    struct Placement
    {
        bool inBlock = false;
        BlockPosition at;
    };
    // The frame of every call: a log ticket, the body with its log batch and placement, what
    // other threads read published, the batch written, dropped DAW messages reported. Inside a
    // block it logs into room made once.
    template <typename Body> void runHere(Body&& body);
    template <typename Body> void runInBlock(BlockPosition at, Body&& body);

    void makeChordCurrentOwned(const juce::String& name, int root, juce::uint16 pitchClassMask,
                               const juce::Array<int>& voicing, int velocity, const Placement& placement);
    void setLastGeneratedOwned(const juce::String& name, const Placement& placement);
    void setChordOwned(const juce::String& name, int root, juce::uint16 pitchClassMask,
                       const juce::Array<int>& voicing, bool strike, GenerationLogBatch& log,
                       const Placement& placement);
    void generateOwned(bool includeScaleOutputs, GenerationLogBatch& log, const Placement& placement);
    bool sendNote(const MidiOutputConfig& config, const ShortMidiMessage& message,
                  const Placement& placement);
    void panicAllOwned(const juce::StringArray& openPorts, GenerationLogBatch& log,
                       const Placement& placement);
    void panicChordOwned(GenerationLogBatch& log, const Placement& placement);
    void sendPageMessageOwned(const juce::String& portId, const ShortMidiMessage& message,
                              const Placement& placement);
    // One message to a port or to the DAW track, where the placement says; false when dropped.
    bool sendTo(const juce::String& portId, const ShortMidiMessage& message, const Placement& placement);
    void sendOffTheAudioThread(const juce::String& portId, const ShortMidiMessage& message);
    void endNotesOwned(NotesAt where, NoteEnd why, GenerationLogBatch& log, const Placement& placement);
    // Every note of one set ends at its destination; the notes whose note-off went out leave it.
    void endSetOwned(const juce::String& portId, int channel, NoteSet& sounding, NoteEnd why,
                     GenerationLogBatch& log, const Placement& placement);
    // The owner, at the end of every change: what other threads read, published.
    void publishSaved(const Placement& placement);
    void handInBlockLog(std::uint64_t ticket);
    void reportDawDrops(bool inBlock);
    NoteSet& soundingNotesFor(int configIndex)
    {
        return *outputKeys[static_cast<size_t>(configIndex)].sounding;
    }
    void takeOutputSettingsOwned(OutputSettings& settings, const Placement& placement);
    int currentScaleClass() const { return scaleClassOf ? scaleClassOf() : 1; }
    int numOutputsPublished() const
    {
        return published.read([](const SavedFields& fields) { return fields.numOutputs; });
    }

    // The owner's state.
    juce::String scaleName{"major"};
    int currentScaleRoot = 0;
    juce::String midiOutputsSettings;
    juce::String chordName;
    int chordRoot = 0;
    juce::uint16 chordPitchClasses = 0;
    juce::Array<int> chordVoicing;
    juce::String lastGeneratedChordName;
    int chordVelocity = 127;           // of the chord outputs' note-ons; the page and Next Chord play 127
    bool chordOutputsSilenced = false; // by a panic, until the next chord is set
    juce::Array<MidiOutputConfig> outputConfigs;

    OrderedLogWriter generationLog;
    MidiPortRouter& router;
    ScaleClassReader scaleClassOf;
    // The handing side's half of the settings (storage of the sounding sets), never the block's.
    OutputSettingsBuilder outputsBuilder;

    bool bypassed = false;                            // by the host: nothing is generated
    bool patternPlaysChordOutputs = false;            // a struck pattern, not generation, plays them
    std::vector<harmony::OutputKind> outputKinds;     // one per configuration, parsed with the settings
    std::vector<OutputKey> outputKeys;                // one per configuration
    std::vector<SoundingSet> soundingSets;            // every set, in key order
    std::vector<int> desiredNotes, offNotes, onNotes; // reused by every generation, room made once

    DawMidiHandOff dawOutput;
    RealTimeOutbox* outbox = nullptr;
    // The log lines of calls inside a block, formatted into room made once.
    GenerationLogBatch inBlockLog;
    PublishedSnapshot<SavedFields> published;

    JUCE_DECLARE_NON_COPYABLE(ChordEngine)
};
} // namespace helmdeck
