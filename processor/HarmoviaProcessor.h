#pragma once

#include "midi/BlockMidiRoom.h"
#include "midi/MidiPortRouter.h"
#include "processor/ChordEngine.h"
#include "processor/EditorWindowSize.h"
#include "processor/EngineDoor.h"
#include "processor/LivePlaying.h"
#include "processor/RhythmPlayer.h"
#include "processor/OwnScaleLists.h"
#include "processor/PageState.h"
#include "processor/ProcessorEvents.h"
#include "processor/ProcessorParameters.h"
#include "processor/RealTimeOutbox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

using AvailableChord = helmdeck::AvailableChord;

// The plug-in as JUCE sees it: a shell over the rooms that own the state (the chord engine, the
// port router, what the page keeps, the events for the host and the editor). It keeps the
// parameters, the host tempo and the trigger edges, and the few operations that cross rooms.
class HarmoviaProcessor : public juce::AudioProcessor
{
public:
    // The system's MIDI ports by default; tests hand in recording ports.
    explicit HarmoviaProcessor(std::shared_ptr<MidiPortSystem> midiPorts = systemMidiPorts());
    ~HarmoviaProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    // The host's bypass (VST3's bypass parameter, LV2's "enabled" port): the first bypassed block
    // ends every sounding note, on the DAW track within it; the audio and the host's MIDI pass
    // through; nothing new sounds until processBlock runs again, which plays on from the current
    // chord without sounding it again.
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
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

    const helmdeck::ProcessorParameters& getTypedParameters() const { return params; }

    // A chord became current, from the page or from Next Chord: the engine takes it (and
    // regenerates when its name is new, or when it is struck: its chord outputs then end first
    // and it sounds whole, the same chord too) and the shared block publishes it. From the page it
    // goes through the engine's command queue: applied at the start of the next block while
    // blocks run, at once while none do. Inside a block (Next Chord, and whatever else runs
    // there), by a block that owns the engine.
    void makeChordCurrent(const juce::String& name, int root, juce::uint16 pitchClassMask,
                          const juce::Array<int>& voicing, bool strike = false);
    void makeChordCurrentInBlock(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                 const juce::Array<int>& voicing, helmdeck::BlockPosition at,
                                 bool strike = false);
    // New output settings (the page's, a restored project's): built here, then handed to the
    // engine through the same queue, so that taking them in allocates nothing.
    void setOutputSettings(const juce::String& text);
    // Raw MIDI from the page, passed on while no output is configured: short messages through
    // the same queue (the block sends them, a port's through the outbox); longer ones (system
    // exclusive, for ports only) from here, as no block carries them.
    void sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length);
    // A progression step the page plays with its rhythm: while blocks run it sounds over its
    // beats as the rhythm says (a plain rhythm or no blocks: the chord as above).
    void makeChordCurrent(const juce::String& name, int root, juce::uint16 pitchClassMask,
                          const juce::Array<int>& voicing, bool strike, const music::StepRhythm& rhythm,
                          double beats);
    // The page's Panic (every output) and Stop (the chord outputs), through the same queue.
    void panicFromPage();
    void stopChordFromPage();
    // From a timer of the message thread (the editor's tick): frees what blocks applied, hands in
    // commands a full queue kept waiting, and applies the queue here once blocks have stopped.
    void serviceEngineCommands() { engineCommands.service(); }
    // Where sample s of the block being processed is, for calls made inside processBlock.
    helmdeck::BlockPosition positionInThisBlock(int sample) const { return {blockIndex, sample}; }

    // Whether the scale announcement goes out on the plug-in's MIDI output (saved; on by default).
    void setScaleAnnouncementOnDawOutput(bool on) { events.setScaleAnnouncementOn(on); }
    bool isScaleAnnouncementOnDawOutput() const { return events.isScaleAnnouncementOn(); }
    // Queues a scale's announcement notes for the host's MIDI output, from the page's scale
    // name ("d_diatonic", "octatonic_2", ...); the next block sends them.
    void handleScaleChange(const juce::String& name);
    // Replaces the sketchpad nodes from the page's JSON; anything but an array changes nothing.
    void setSketchpadNodes(const juce::String& json);

    // The rooms, for the editor, the page's set-up, the benchmarks and the tests (which read the
    // engine between blocks through them). Each keeps its own threading rules.
    helmdeck::ChordEngine& chordEngine() { return engine; }
    const helmdeck::ChordEngine& chordEngine() const { return engine; }
    helmdeck::MidiPortRouter& portRouter() { return router; }
    helmdeck::PageState& pageRoom() { return pageState; }
    const helmdeck::PageState& pageRoom() const { return pageState; }
    helmdeck::ProcessorEvents& processorEvents() { return events; }
    const helmdeck::LivePlaying& livePlaying() const { return live; }
    helmdeck::RealTimeOutbox& realTimeOutbox() { return outbox; }
    helmdeck::OwnScaleLists& ownScaleLists() { return ownLists; }
    juce::AudioProcessorValueTreeState& parameterTree() { return parameters; }

    // The size the musician last left the editor at, so a reopened editor comes back at it. In
    // memory only: the saved state stays as it is. Message thread only.
    const helmdeck::EditorWindowSize& getEditorWindowSize() const { return editorWindowSize; }
    void setEditorWindowSize(const helmdeck::EditorWindowSize& size) { editorWindowSize = size; }

    // The host tempo the blocks last read from the play head (a test without a host sets it).
    double getHostBpm() const { return hostBpm.load(); }
    void setHostBpm(double bpm) { hostBpm.store(bpm); }
    // The Sketchpad Node index last acted on, and whether the page chose it: block processing
    // leaves a node the page chose alone instead of reporting it back.
    int getSelectedSketchpadNode() const { return selectedSketchpadNode.load(); }
    void setSelectedSketchpadNode(int index) { selectedSketchpadNode.store(index); }
    bool isSketchpadSelectedByPage() const { return sketchpadSelectedByPage.load(); }
    void setSketchpadSelectedByPage(bool byPage) { sketchpadSelectedByPage.store(byPage); }

    // ---- Names the rest of the system knows, bound to the room that owns each of them ----
    using SketchpadNode = helmdeck::SketchpadNode;
    static constexpr int maxSketchpadNodes = helmdeck::PageState::maxSketchpadNodes;

    juce::AudioParameterChoice* getScaleClassParam() const { return params.scaleClass; }

    void openMidiOutput(const juce::String& identifier);
    MidiPortSystem& getMidiPorts() { return router.portSystem(); }

    void setNotificationCallbacks(helmdeck::ProcessorEvents::NameHandler chordTriggered,
                                  helmdeck::ProcessorEvents::NameHandler scaleTriggered,
                                  helmdeck::ProcessorEvents::NodeHandler sketchpadNodeSelected);
    void clearNotificationCallbacks();

    bool copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const;
    void setAvailableChords(juce::Array<AvailableChord> chords);
    void setAvailableScales(juce::StringArray scales);
    void setAvailablePivotModulations(juce::StringArray modulations);
    juce::String getNextChordSettings() const;
    juce::String getTablature() const;
    void setNextChordSettings(const juce::String& text);
    void setTablature(const juce::String& text);

private:
    // The rooms that own the state (see the calls above).
    helmdeck::MidiPortRouter router;
    helmdeck::ChordEngine engine;
    helmdeck::PageState pageState;
    helmdeck::ProcessorEvents events;
    // Chords from the keys of a MIDI keyboard, and the progression in time with the host.
    helmdeck::LivePlaying live;
    // What block processing hands to a thread of its own: port sends and log lines.
    helmdeck::RealTimeOutbox outbox;
    helmdeck::EditorWindowSize editorWindowSize;
    helmdeck::ProcessorParameters params; // filled while parameters is built, so declared first
    juce::AudioProcessorValueTreeState parameters;

    // The processor's own state: the host tempo for the editor and what block processing
    // remembers between blocks (all of it touched on the audio thread only, unless atomic).
    std::atomic<double> hostBpm{120.0};
    std::atomic<int> selectedSketchpadNode{0};
    std::atomic<bool> sketchpadSelectedByPage{false};

    static const juce::StringArray& getScaleClassOptions();

    int lastHostScaleRoot = -1;
    int lastHostScaleClass = -1;
    int nextChordIndex = 0;
    bool nextChordWasOn = false;
    bool rndAdjacentWasOn = false;
    bool rndPivotWasOn = false;
    // Counted up when a state restore starts and again when it ends (odd: under way); the blocks
    // remember the count they last adopted the triggers' values at.
    std::atomic<unsigned> triggerRestores{0};
    unsigned triggerRestoresSeen = 0;
    juce::Random random;

    // Block processing, step by step.
    void announceScale(int root, int abletonScaleIndex);
    bool claimEngine();
    void releaseEngineCommands();
    // The host's position, read once for each block.
    using HostPosition = juce::Optional<juce::AudioPlayHead::PositionInfo>;
    HostPosition readHostPosition();
    void recordHostTempo(const HostPosition& position);
    void logFromBlock(const helmdeck::diagnostics::FixedLogLine& line);
    void followHostScale();
    void followTriggers();
    void followSketchpadNode();
    void triggerNextChord();
    void triggerRandomScale(helmdeck::PageState::ScaleList list);
    void playNextChord(const AvailableChord& chord);

    // Counts blocks, so that events made inside one land in it.
    std::uint32_t blockIndex = 0;
    // What other threads hand the engine, in order (see processor/EngineDoor.h). Chords carry
    // their texts and voicing, Panic the ports open when it was pressed (listing them allocates).
    struct EngineCommand
    {
        enum class Kind
        {
            none,
            chord,
            panicAll,
            stopChord,
            outputSettings,
            restoreScale,
            restoreChord,
            pageMidi
        };
        Kind kind = Kind::none;
        juce::String name;
        int root = 0;
        juce::uint16 pitchClasses = 0;
        juce::Array<int> voicing;
        bool strike = false;
        juce::StringArray openPorts;
        helmdeck::ShortMidiMessage midi;
        // Built on the handing side; back from the engine, the settings it let go of.
        std::unique_ptr<helmdeck::OutputSettings> outputs;
        music::StepRhythm rhythm; // a page step's, with its length
        double beats = 0.0;
    };
    bool applyEngineCommand(EngineCommand& command, bool inBlock);
    void makeChordCurrentHere(const juce::String& name, int root, juce::uint16 pitchClassMask,
                              const juce::Array<int>& voicing, bool strike);
    helmdeck::EngineDoor<EngineCommand> engineCommands;
    // Whether this block owns the engine (audio thread only): one that finds another thread
    // applying commands (the blocks had stopped for a while) leaves the engine alone, and what
    // it would have done to it (the host's scale, the triggers' edges, live playing) to the
    // next block.
    bool blockOwnsEngine = false;
    // Whether the engine took the host's bypass (audio thread only).
    bool engineBypassed = false;
    // Room for the host's MIDI and ours in each block, and whether a crowded block was logged.
    helmdeck::BlockMidiRoom blockMidiRoom;
    bool crowdedBlockLogged = false;
    void logCrowdedBlock(const helmdeck::BlockMidiRoom::Room& room, int eventsWaiting);
    void playLive(juce::MidiBuffer& midiMessages, int numSamples, const HostPosition& position);

    // What live playing strikes becomes the current chord like any other.
    class LiveOutput : public helmdeck::LiveChordSink
    {
    public:
        explicit LiveOutput(HarmoviaProcessor& owner);
        void strikeChord(const helmdeck::LiveChord& chord, int sample) override;
        void releaseChord(int sample) override;
        void retire(juce::String&& name) override;
        void logLine(const helmdeck::diagnostics::FixedLogLine& line) override;
        void lastVoicing(music::Voicing& out) override;
        // The block's changes are through (live playing's, then Next Chord's and the other
        // triggers', which land at its start): a rhythm plays on to the block's end.
        void finishBlock(int numSamples, bool ownsEngine);
        // A chord of the page or Next Chord that is a step with a rhythm: struck at this sample,
        // its rhythm over its beats at the host's tempo.
        void strikeStep(const juce::String& name, int root, juce::uint16 pitchClasses,
                        const juce::Array<int>& voicing, const music::StepRhythm& stepRhythm, double beats,
                        int sample);

    private:
        HarmoviaProcessor& processor;
        juce::Array<int> voicing;      // room made once
        helmdeck::RhythmPlayer rhythm; // a struck chord's rhythm, on the chord outputs
    };
    LiveOutput liveOutput{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmoviaProcessor)

    // The plug-in's own lists for its scale; last, so it starts once everything it reads exists
    // and stops before any of it goes.
    helmdeck::OwnScaleLists ownLists{*this};
};
