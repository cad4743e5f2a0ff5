#pragma once

#include "diagnostics/FixedLogLine.h"
#include "midi/KeyboardTriggers.h"
#include "midi/PerformanceSettings.h"
#include "midi/ProgressionClock.h"
#include "music/StepRhythm.h"
#include "music/Voicings.h"
#include "processor/PageState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace helmdeck
{
// A chord that live playing strikes: what it is and the notes its voicing outputs play.
struct LiveChord
{
    juce::String name;
    int root = 0;
    juce::uint16 pitchClasses = 0;
    std::array<int, AvailableChord::maxVoicingNotes> notes{};
    int numNotes = 0;
    int velocity = 127;
    // How it sounds over time: plain, the whole chord at once. A step's rhythm plays over the
    // step's length from its first beat (originOffset samples from the strike, for a step found
    // in its middle); a key's from the key, until it is let go.
    music::StepRhythm rhythm;
    double beats = music::RhythmStep::heldUntilReleased;
    double originOffset = 0.0;
    double bpm = 120.0;
    double sampleRate = 44100.0;
};

// Where live playing sends its chords: the processor, which makes them current on every output.
// Called on the audio thread, by a block that owns the engine; no call may wait.
class LiveChordSink
{
public:
    virtual ~LiveChordSink() = default;
    // Makes the chord current and strikes it at this sample of the block: note-offs, then
    // note-ons, also for notes it shares with the chord before, so a repeated chord sounds again.
    virtual void strikeChord(const LiveChord& chord, int sample) = 0;
    // Silences the chord outputs at this sample.
    virtual void releaseChord(int sample) = 0;
    // Takes a chord name live playing lets go of, so that its memory, should this be its last
    // reference (a step of a list the page has since replaced), is freed off the audio thread.
    virtual void retire(juce::String&& name) { juce::ignoreUnused(name); }
    // A line for the processor's log, written from the audio thread without waiting.
    virtual void logLine(const diagnostics::FixedLogLine& line) { juce::ignoreUnused(line); }
    // The notes the chord outputs last played, whoever gave them (a key, a step, the page's Next
    // Chord), so a smooth key voice-leads from them. Left empty when unknown: live playing then
    // leads from the last chord it voiced itself.
    virtual void lastVoicing(music::Voicing& out) { out = {}; }
};

// The page's voicing mode, from its next-chord settings ("voicing"); smooth, as the page starts,
// when there is none or it is unknown.
music::VoicingMode voicingModeOfSettings(const juce::String& nextChordSettingsJson);

// Playing Helmdeck live, inside block processing: the keys of a MIDI keyboard in the trigger zone
// play the chords of their scale degrees, and the page's progression steps on the host's beats.
// Owns the trigger keys, the progression clock and the settings; everything it does on the audio
// thread is fixed-size and allocation-free, and it never waits.
class LivePlaying
{
public:
    static constexpr int maxSteps = 256; // steps of a progression stepped in time with the host

    LivePlaying();

    // The page's next-chord settings text, on any thread but the audio thread (from the page and
    // from a restored project).
    void setSettingsText(const juce::String& nextChordSettingsJson);
    midi::PerformanceSettings settings() const;
    music::VoicingMode voicingMode() const
    {
        return static_cast<music::VoicingMode>(voicingModeIndex.load());
    }
    // The rhythm of the chords the keys play, from the settings' "keyRhythm".
    music::StepRhythm keyRhythm() const { return music::StepRhythm::unpack(packedKeyRhythm.load()); }

    struct Block
    {
        midi::HostTransport transport;
        double sampleRate = 44100.0;
        int numSamples = 0;
        int scaleRoot = 0;
        int scaleClass = 1;
    };

    // One block: takes the trigger keys out of the block's MIDI (everything else stays, in
    // order), and strikes and releases chords through the sink at their samples.
    void process(juce::MidiBuffer& midi, const Block& block, const PageState& page, LiveChordSink& sink);

    // The progression step that sounds, -1 when none does.
    int playingStep() const { return playingStepIndex.load(); }

private:
    enum class Source
    {
        none,
        keyboard,
        progression
    };

    struct Action
    {
        bool isStrike = false;
        LiveChord chord;
        Source source = Source::none;
        int step = -1;
    };

    void filterInput(juce::MidiBuffer& midi, const midi::PerformanceSettings& current, const Block& block);
    void keyChange(const midi::KeyboardTriggers::Result& result, int sample,
                   const midi::PerformanceSettings& settings, const Block& block);
    void stepChange(const midi::ProgressionClock::Event& event, const PageState& page, const Block& block);
    void runActions(LiveChordSink& sink);
    void remember(const LiveChord& chord);
    void queueAction(const Action& action, int sample);
    void logRefusedPlayHead(const midi::HostTransport& transport, LiveChordSink& sink);

    std::atomic<std::uint32_t> packedSettings{midi::PerformanceSettings{}.pack()};
    midi::PerformanceSettings lastSettings;
    std::uint32_t lastPackedSettings = 0;
    bool settingsUnpacked = false;
    std::atomic<int> voicingModeIndex{static_cast<int>(music::VoicingMode::smooth)};
    std::atomic<std::uint64_t> packedKeyRhythm{music::StepRhythm{}.pack()};
    // The last chord's notes, that a smooth key's chord leads from: the outputs' when the sink
    // knows them, else the last key or step this voiced.
    music::Voicing lastVoiced;

    midi::KeyboardTriggers triggers;
    midi::ProgressionClock clock;
    std::array<double, maxSteps> stepBeats{};
    midi::ProgressionClock::BlockEvents clockEvents;
    bool playHeadRefusalLogged = false; // a hostile play head is logged once, not on every block

    // What this block does, in sample order.
    struct TimedAction
    {
        Action action;
        int sample = 0;
    };
    static constexpr int maxActionsPerBlock = 64;
    std::array<TimedAction, maxActionsPerBlock> actions;
    int numActions = 0;

    Source sounding = Source::none; // who struck the chord that sounds
    std::atomic<int> playingStepIndex{-1};

    juce::MidiBuffer keptInput; // room made once, for the messages that pass through
    static constexpr int inputRoomBytes = 65536;

    JUCE_DECLARE_NON_COPYABLE(LivePlaying)
};
} // namespace helmdeck
