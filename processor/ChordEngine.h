#pragma once

#include "harmony/NoteGeneration.h"
#include "midi/DawMidiHandOff.h"
#include "midi/MidiOutputConfig.h"
#include "midi/NoteSet.h"
#include "processor/GenerationLog.h"
#include "processor/LockHoldMeter.h"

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
// generation left sounding on each output. Setting the chord, generating, changing the settings
// and switching notes off are serialised by generationLock on whichever thread calls them (the
// audio thread for scale changes and Next Chord, the message thread for the page).
//
// Who enters the engine, and from where. The page's chords, Panic and Stop come through the
// processor's command queue (processor/EngineDoor.h): the block applies them while blocks run
// (trySetChordInBlock, tryPanicAllInBlock, tryPanicChordInBlock), the message thread once none
// run (setChord, panicAll, panicChord). The other doors are still to close into it:
//   message thread, writes:  setOutputSettings (the page's outputs, state restore);
//                            sendPageMidi (raw MIDI while no output is configured);
//                            restoreScale / restoreChord (state restore);
//                            endNotes(releaseResources) and endNotes(destruction) (the shell).
//   message thread, reads:   savedFields (getStateInformation, the page's set-up: settings and
//                            chord), soundingNotes / outputs (tests, the page's tick reads none).
//   audio thread (a block):  tryFollowScale, tryGenerateInBlock (host scale), trySetChordInBlock
//                            (Next Chord), tryStrikeChord / tryReleaseChord (live playing),
//                            tryStartBypass / tryEndBypass, deliverDawOutput (lock-free already).
// Every write mutates the fields below under generationLock, so both threads own them in turn;
// the block only tries the lock and leaves work pending when it is busy. The saved fields
// and the sounding sets are the only state the message thread reads back.
//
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

    // The page's output settings text: stored, then parsed into the configurations.
    void setOutputSettings(const juce::String& text);
    // Parses the stored text; the list always ends up matching the text it was parsed from.
    void parseOutputSettings();
    // Raw MIDI that the page sent to a port: passed on only while no output is configured.
    void sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length);

    // Ends sounding notes, off the audio thread: each at its destination (the DAW track's at
    // the start of the next block), each set ascending; the sets in the order of their keys
    // (those of outputs that left the settings too), the chord outputs in list order. A note-off
    // is never dropped: the DAW track keeps one that does not fit its queue, and ports are sent
    // to at once.
    void endNotes(NotesAt where, NoteEnd why);
    // The same inside a block at `at`: what goes to a port leaves through the outbox, and a
    // note-off the outbox has no room for keeps its note sounding (the next change ends it).
    // Never waits: false, and nothing done, when another thread holds the engine.
    bool tryEndNotesInBlock(NotesAt where, NoteEnd why, BlockPosition at);

    // The host's bypass. Starting it ends every sounding note at `at` and forgets the last
    // chord; while it lasts, chords and scales still become current but nothing is generated,
    // so nothing new sounds. Ending it sends nothing: the next change plays from the current
    // chord. Inside a block; false, and nothing done, when another thread holds the engine.
    bool tryStartBypass(BlockPosition at);
    bool tryEndBypass();

    // The page's Panic: every output's sounding notes end (as endNotes orders them), then All Notes Off and
    // All Sound Off go to all 16 channels of every open port, the DAW track included while an output plays
    // there. Every sounding set is cleared and the last generated chord forgotten, so that the next chord
    // sounds whole; until it comes the chord outputs stay silent.
    void panicAll();
    // The page's Stop of the chord: only the chord outputs' notes end, no controllers; the chord
    // is forgotten and its outputs stay silent, scale changes included, until the next chord.
    void panicChord();

    // The same as setChord and generate, for block processing and whatever else runs inside a
    // block (keyboard triggers, beat steps): what they send to the DAW track lands at `at`. They
    // never wait: false, and nothing done, when another thread holds the engine; the caller
    // tries again in a later block.
    bool trySetChordInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask,
                            const juce::Array<int>& voicing, BlockPosition at, bool strike = false);
    // The page's Panic and Stop, applied inside a block at `at`: port messages leave through the
    // outbox. Panic's controllers go to `openPorts` (listed off the audio thread, as listing
    // allocates) and to the DAW track while an output plays there.
    bool tryPanicAllInBlock(const juce::StringArray& openPorts, BlockPosition at);
    bool tryPanicChordInBlock(BlockPosition at);
    bool tryGenerateInBlock(bool includeScaleOutputs, BlockPosition at);
    // The audio thread, once per block: what generation sent to the DAW track, into the block.
    void deliverDawOutput(BlockMidiWriter& block) { dawOutput.drainInto(block); }
    int numDawEventsWaiting() const { return dawOutput.numWaiting(); }
    // Where sends made inside a block and their log lines go; without one they are delivered
    // at once (tests of the engine alone). Set before the first block; whoever runs the block
    // wakes the outbox at its end.
    void setRealTimeOutbox(RealTimeOutbox* outboxToUse) { outbox = outboxToUse; }
    // Live playing (keyboard triggers, beat steps), inside a block at `at`: makes the chord
    // current and strikes it again even when it is the chord already sounding, note-offs before
    // note-ons, its note-ons at this velocity; and silences the chord outputs (scale outputs keep
    // sounding). Never wait: false, and nothing done, when another thread holds the engine.
    // Patterned: the chord outputs' notes are left to a pattern (tryPlayPatternInBlock) until
    // the chord is replaced or its notes end.
    bool tryStrikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                        const juce::Array<int>& voicing, int velocity, BlockPosition at,
                        bool patterned = false);
    // The pattern plays its notes in block `block`. Never waits: false, nothing done, when
    // another thread holds the engine. Pattern notes are not logged note by note.
    bool tryPlayPatternInBlock(ChordOutputPattern& pattern, std::uint32_t block);
    bool tryReleaseChord(BlockPosition at);

    // Takes a scale from block processing. Never waits: when another thread holds the lock the
    // change is left to the next block. True when the scale was taken and differs.
    bool tryFollowScale(int root, const juce::String& className);

    // What a saved state holds of the engine, read and written together.
    struct SavedFields
    {
        juce::String scaleName;
        int scaleRoot = 0;
        juce::String chordName;
        int chordRoot = 0;
        juce::uint16 chordPitchClasses = 0;
        juce::String outputSettings;
    };
    SavedFields savedFields() const;
    void restoreScale(const juce::String& name, int root);
    // Restores the chord without generating: the next chord with a new name sounds.
    void restoreChord(const juce::String& name, int root, juce::uint16 pitchClassMask);

    // Copies for tests and other threads.
    std::set<int> soundingNotes(const juce::String& outputKey) const;
    // The voicing the chord outputs play, as the page or a trigger gave it (empty: the pitch classes).
    juce::Array<int> voicing() const;
    // The same for block processing, into room of its own: never waits (false, nothing copied,
    // when another thread holds the engine); the notes beyond capacity are left out.
    bool tryCopyVoicing(int* notes, int capacity, int& count) const;
    juce::Array<MidiOutputConfig> outputs() const;

    // How long the serialised calls held generationLock, and their log lines in call order.
    LockHoldMeter generationLockHold;
    OrderedLogWriter generationLog;

    // State guarded by generationLock. Public so that the processor can keep the names its
    // callers know; new code uses the calls above.
    mutable juce::CriticalSection generationLock;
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
    // By output key "<port>:<channel>". Entries are never erased: generation keeps pointers to them.
    std::map<juce::String, NoteSet> activeNotes;

private:
    // Where one call's messages go: off the audio thread, or inside a block.
    struct Placement
    {
        bool inBlock = false;
        BlockPosition at;
    };
    // The frame of every serialised call: the lock, a log ticket taken under it, the body with
    // its log batch and placement, the batch written after the lock, dropped DAW messages
    // reported. Off the audio thread the call waits for the lock; inside a block it does not
    // (false, body not run) and logs into room made once.
    template <typename Body> void runLocked(Body&& body);
    template <typename Body> bool tryRunInBlock(BlockPosition at, Body&& body);

    void makeChordCurrentLocked(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                const juce::Array<int>& voicing, int velocity, const Placement& placement);
    void setLastGeneratedLocked(const juce::String& name, const Placement& placement);
    void setChordLocked(const juce::String& name, int root, juce::uint16 pitchClassMask,
                        const juce::Array<int>& voicing, bool strike, GenerationLogBatch& log,
                        const Placement& placement);
    void generateLocked(bool includeScaleOutputs, GenerationLogBatch& log, const Placement& placement);
    bool sendNote(const MidiOutputConfig& config, const ShortMidiMessage& message,
                  const Placement& placement);
    void panicAllLocked(const juce::StringArray& openPorts, GenerationLogBatch& log,
                        const Placement& placement);
    void panicChordLocked(GenerationLogBatch& log, const Placement& placement);
    // One message to a port or to the DAW track, where the placement says; false when dropped.
    bool sendTo(const juce::String& portId, const ShortMidiMessage& message, const Placement& placement);
    void endNotesLocked(NotesAt where, NoteEnd why, GenerationLogBatch& log, const Placement& placement);
    // Every note of one set ends at its destination; the notes whose note-off went out leave it.
    void endSetLocked(const juce::String& portId, int channel, NoteSet& sounding, NoteEnd why,
                      GenerationLogBatch& log, const Placement& placement);
    void waitForSendsFromTheAudioThread();
    void handInBlockLog(std::uint64_t ticket);
    void reportDawDrops(bool inBlock);
    NoteSet& soundingNotesFor(int configIndex, const MidiOutputConfig& config);
    void prepareOutputKeysLocked();
    int currentScaleClass() const { return scaleClassOf ? scaleClassOf() : 1; }

    MidiPortRouter& router;
    ScaleClassReader scaleClassOf;

    // Guarded by generationLock.
    bool bypassed = false;                        // by the host: nothing is generated
    bool patternPlaysChordOutputs = false;        // a struck pattern, not generation, plays them
    std::vector<harmony::OutputKind> outputKinds; // one per configuration, parsed with the settings

    // Each configuration's sounding set, found once, so that generation neither builds keys nor
    // looks them up every time.
    struct OutputKeyCache
    {
        juce::String outputPortId;
        int channel = 0;
        NoteSet* sounding = nullptr; // into activeNotes
    };
    std::vector<OutputKeyCache> outputKeys;
    // Every sounding set with its destination, in key order, so that ending notes inside a
    // block parses no key.
    struct SoundingSet
    {
        juce::String key;
        juce::String portId;
        int channel = 0;
        bool onDawTrack = false;
        NoteSet* notes = nullptr; // into activeNotes
    };
    std::vector<SoundingSet> soundingSets;
    std::vector<int> desiredNotes, offNotes, onNotes; // reused by every generation, room made once

    DawMidiHandOff dawOutput;
    RealTimeOutbox* outbox = nullptr;
    // The log lines of calls inside a block, formatted into room made once.
    GenerationLogBatch inBlockLog;

    JUCE_DECLARE_NON_COPYABLE(ChordEngine)
};
} // namespace helmdeck
