#pragma once

#include "music/StepRhythm.h"
#include "processor/ChordEngine.h"

#include <array>
#include <cstdint>

namespace helmdeck
{
// Plays a struck chord's rhythm on the chord outputs, block by block, on the audio thread: each
// output's notes as music::forEachRhythmEvent lays them out from the step's first beat. Times
// are kept on a sample timeline of its own: the grid part of an event at the step's first beat
// plus its beats at the step's tempo (read when the step starts), the part in milliseconds at the
// sample rate; each event sounds on the first sample at or after its time, as the progression
// clock places steps, so a host-synced step's slots fall exactly on the host's grid.
//
// A block is played in order up to each change (playUntil, before a strike or a release at a
// sample), then to its end. What a busy engine left unplayed is played at the start of the next
// block, late rather than lost. Fixed-size: nothing allocates, nothing waits.
class RhythmPlayer : private ChordOutputPattern
{
public:
    struct Start
    {
        music::StepRhythm rhythm;
        int velocity = music::patternVelocity;
        double beats = music::RhythmStep::heldUntilReleased; // the step's length
        double bpm = 120.0;
        double sampleRate = 44100.0;
        int sample = 0;            // the strike's sample in this block
        double originOffset = 0.0; // where the step's first beat lies from the strike, in samples (<= 0)
    };

    // A patterned strike the engine took; what sounded before it has ended. A step found in its
    // middle (a locate) sounds at once the notes its rhythm holds there.
    void start(const Start& what);
    void stop() { playing = false; }
    bool isPlaying() const { return playing; }

    // Plays what falls before this sample of the block (from where it last played).
    void playUntil(ChordEngine& engine, std::uint32_t block, int sample);
    // The block is over: the timeline moves on by its length.
    void endBlock(int numSamples);

    static constexpr int maxNotesPerOutput = 16;
    static constexpr int maxOutputs = 128;
    static constexpr int windowSamples = 256; // played a window at a time, so the events fit
    static constexpr int maxEventsPerWindow = 4096;
    static constexpr std::int64_t maxLagSamples = 16 * windowSamples;

private:
    void begin(bool stillPlaying) override;
    void output(int index, const int* notes, int count) override;
    void play(Notes& notes) override;

    struct Timed
    {
        std::int64_t sample;
        int output;
        int note;
        int velocity;
        bool on;
        int noteIndex; // the chord's note, counted from the lowest
    };
    void collect(std::int64_t from, std::int64_t to, Notes& notes);
    void send(Notes& notes);
    std::int64_t sampleOf(const music::RhythmEvent& event) const;

    bool playing = false;
    bool catchUp = false; // the first play holds what the step held before its strike
    music::StepRhythm rhythm;
    music::RhythmStep step;
    double origin = 0.0; // the step's first beat on the timeline
    double samplesPerBeat = 22050.0;
    double samplesPerMs = 44.1;
    std::int64_t blockStart = 0;  // the timeline at this block's first sample
    std::int64_t playedUntil = 0; // everything before this has been played
    std::int64_t target = 0;

    int numOutputs = 0;
    struct Output
    {
        int index = 0;
        int count = 0;
        std::array<int, maxNotesPerOutput> notes{};
    };
    std::array<Output, maxOutputs> outputs{};
    std::array<Timed, maxEventsPerWindow> events{};
    int numEvents = 0;
    // Outputs with as many notes play the same events on other notes: the first one's, in this
    // window since the last send, are copied for the others.
    struct Laid
    {
        int begin = -1, end = -1;
    };
    std::array<Laid, maxNotesPerOutput + 1> laidOut{};
};
} // namespace helmdeck
