#pragma once

#include "midi/MidiOutputConfig.h"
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

// The chord and the scale as note generation sees them, the output settings, and the notes
// generation left sounding on each output. Setting the chord, generating, changing the settings
// and switching notes off are serialised by generationLock on whichever thread calls them (the
// audio thread for scale changes and Next Chord, the message thread for the page).
class ChordEngine
{
public:
    // The current Scale Class choice index, read at every generation.
    using ScaleClassReader = std::function<int()>;

    // Without a reader the class is 1, as with no Scale Class parameter.
    ChordEngine(MidiPortRouter& router, ScaleClassReader scaleClass);

    // Makes the chord current; regenerates (chord outputs only) when its name is new.
    void setChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                  const juce::Array<int>& voicing);
    // Moves every output from the notes it sounds to the ones it should sound now.
    void generate(bool includeScaleOutputs);

    // The page's output settings text: stored, then parsed into the configurations.
    void setOutputSettings(const juce::String& text);
    // Parses the stored text; the list always ends up matching the text it was parsed from.
    void parseOutputSettings();
    // Raw MIDI that the page sent to a port: passed on only while no output is configured.
    void sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length);

    // Switches off every note that generation left sounding.
    void switchOffSoundingNotes();

    // Live playing (keyboard triggers, beat steps): makes the chord current and strikes it again
    // even when it is the chord already sounding, note-offs before note-ons, its note-ons at this
    // velocity; and silences the chord outputs (scale outputs keep sounding). Never wait: false,
    // and nothing done, when another thread holds the engine.
    bool tryStrikeChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                        const juce::Array<int>& voicing, int velocity);
    bool tryReleaseChord();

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
    int chordVelocity = 127; // of the chord outputs' note-ons; the page and Next Chord play 127
    juce::Array<MidiOutputConfig> outputConfigs;
    std::map<juce::String, std::set<int>> activeNotes; // by output key "<port>:<channel>"

private:
    void generateLocked(bool includeScaleOutputs, GenerationLogBatch& log);
    void switchOffChordOutputsLocked(GenerationLogBatch& log);
    std::set<int>& soundingNotesFor(int configIndex, const MidiOutputConfig& config);
    int currentScaleClass() const { return scaleClassOf ? scaleClassOf() : 1; }

    MidiPortRouter& router;
    ScaleClassReader scaleClassOf;

    // Output keys per configuration, so that generation does not build them every time.
    struct OutputKeyCache
    {
        juce::String outputPortId;
        int channel = 0;
        juce::String key;
    };
    std::vector<OutputKeyCache> outputKeys;
    std::vector<int> desiredNotes, offNotes, onNotes; // reused by every generation

    JUCE_DECLARE_NON_COPYABLE(ChordEngine)
};
} // namespace helmdeck
