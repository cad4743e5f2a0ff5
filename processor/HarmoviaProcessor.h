#pragma once

#include "midi/MidiOutputConfig.h"
#include "midi/MidiPortSystem.h"
#include "processor/GenerationLog.h"
#include "processor/LockHoldMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// A chord the page offers for stepping with Next Chord.
struct AvailableChord
{
    juce::String name;
    int root = 0;
    juce::uint16 pitchClasses = 0;
};

class HarmoviaProcessor : public juce::AudioProcessor
{
public:
    // One page-defined sketchpad node.
    struct SketchpadNode
    {
        juce::String id;
        juce::String scaleId;
        juce::String scaleLabel;
        juce::String chordName;
        juce::String chordLabel;
        int root = 0;
    };

    static constexpr int maxSketchpadNodes = 10;

    // The system's MIDI ports by default; tests hand in recording ports.
    explicit HarmoviaProcessor(std::shared_ptr<MidiPortSystem> midiPorts = systemMidiPorts());
    ~HarmoviaProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    juce::AudioParameterChoice* getScaleClassParam() const;
    static const juce::StringArray& getScaleRootOptions();
    static const juce::StringArray& getScaleClassOptions();

    // Scale model.
    static int getAbletonScaleIndex(const juce::String& classToken);
    static int parseRootFromScaleName(const juce::String& name);
    static juce::String parseScaleClassFromScaleName(const juce::String& name);
    // Queues the scale announcement notes of a scale name for the host's MIDI output.
    void handleScaleChange(const juce::String& name);

    // Chord state and note generation.
    void setCurrentChord(const juce::String& name, int root, juce::uint16 pitchClassMask,
                         const juce::Array<int>& voicing);
    void generateMidiForAllOutputs(bool includeScaleOutputs);
    void setSketchpadNodes(const juce::String& json);

    // MIDI output settings and routing.
    void parseMidiOutputsSettings();
    void openMidiOutput(const juce::String& identifier);
    void sendMidiToDevice(const juce::String& identifier, const juce::MidiMessage& message);
    // Raw MIDI that the page sent to a port: passed on only while no output is configured.
    void sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length);

    // Notification fields; installed and emptied by the editor, fired by block processing.
    void setNotificationCallbacks(std::function<void(const juce::String&)> chordTriggered,
                                  std::function<void(const juce::String&)> scaleTriggered,
                                  std::function<void(int, const juce::String&)> sketchpadNodeSelected);
    void clearNotificationCallbacks();

    // Fields, in the order the rest of the system knows them.
    juce::AudioProcessorValueTreeState parameters;

    std::function<void(const juce::String&)> onChordTriggered;
    std::function<void(const juce::String&)> onScaleTriggered;
    std::function<void(int, const juce::String&)> onSketchpadNodeSelected;

    std::atomic<double> hostBpm{120.0};

    juce::String scaleName{"major"};
    int currentScaleRoot = 0;

    juce::MidiBuffer pendingHostMidi;
    juce::CriticalSection pendingHostMidiLock;

    std::map<juce::String, std::unique_ptr<MidiOutputPort>> openOutputs;
    juce::CriticalSection outputsLock;
    juce::String midiOutputsSettings;

    juce::String chordName;
    int chordRoot = 0;
    juce::uint16 chordPitchClasses = 0;
    juce::Array<int> chordVoicing;

    juce::Array<MidiOutputConfig> outputConfigs;
    std::map<juce::String, std::set<int>> activeNotes;

    int lastHostScaleRoot = -1;
    int lastHostScaleClass = -1;
    juce::String lastGeneratedChordName;

    juce::String nextChordSettings;
    juce::String tablature;

    juce::Array<AvailableChord> availableChords;
    juce::StringArray availableScales;
    juce::StringArray availablePivotModulations;

    int nextChordIndex = 0;
    bool nextChordWasOn = false;
    bool rndAdjacentWasOn = false;
    bool rndPivotWasOn = false;
    juce::Random random;

    juce::Array<SketchpadNode> sketchpadNodes;
    std::atomic<int> selectedSketchpadNode{0};
    std::atomic<bool> sketchpadSelectedByPage{false};

    // Serialises chord state, note generation, output settings and the sketchpad list across
    // the audio and message threads. Held only for one such call.
    juce::CriticalSection generationLock;
    // Guards the swap of the page-supplied lists and the sketchpad list: writers build a list
    // aside and swap it in under this lock; readers copy one entry under it.
    juce::SpinLock pageListsLock;
    // Guards the three notification fields while one is tested and fired.
    juce::CriticalSection notificationLock;
    // Guards the page's opaque texts (next-chord settings, tablature).
    juce::CriticalSection pageTextsLock;

    // Copies of single entries for the other threads (see pageListsLock).
    bool copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const;
    int getNumSketchpadNodes() const;

    MidiPortSystem& getMidiPorts() { return *midiPorts; }

private:
    void triggerNextChord();

    std::shared_ptr<MidiPortSystem> midiPorts;

    // Note generation and port routing.
public:
    // Switches off every note that generation left sounding; the destructor calls it so that
    // no note hangs on an external synth once the plug-in is gone.
    void sendNoteOffsForSoundingNotes();
    // How long chord, generation, settings and sketchpad calls held generationLock.
    LockHoldMeter generationLockHold;
    // Their log lines, written in call order after generationLock is released.
    OrderedLogWriter generationLog;

private:
    void generateLocked(bool includeScaleOutputs, GenerationLogBatch& log);
    std::set<int>& soundingNotesFor(int configIndex, const MidiOutputConfig& config);
    // Output keys per configuration, so that generation does not build them every time.
    struct OutputKeyCache
    {
        juce::String outputPortId;
        int channel = 0;
        juce::String key;
    };
    std::vector<OutputKeyCache> outputKeys;
    std::vector<int> desiredNotes, offNotes, onNotes; // reused by every generation
    // Serialises port opening, so that outputsLock is not held while the system opens a port.
    juce::CriticalSection portOpeningLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmoviaProcessor)
};
