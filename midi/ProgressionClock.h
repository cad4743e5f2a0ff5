#pragma once

#include <array>
#include <cstdint>

// Steps a progression on the host's beat grid. Given where the host's play head is at a block's
// first sample, its tempo and the block's length, it says at which sample of the block each
// progression step begins. Beats are quarter notes, the unit of the host's tempo and position.
//
// - The progression starts on the first bar line at or after the position where the host
//   started playing; step k begins when the steps before it have lasted their beats. Bar lines
//   are counted from the host's last bar start when it is within a bar of the position (one
//   after the position counts back to the bar line at or before it), else from the time
//   signature.
// - Each step begins on the first sample at or after its beat.
// - The step always follows the position, so a jump of the play head (a locate, the host's loop)
//   starts the step found there at the block's first sample; a position before the start is
//   silence, one after the last step without loop ends the progression.
// - Transport stopped, or no position: the chord is released; the next start finds a new bar.
// - A host that repeats the position it gave before, as hosts that report only changes do, is
//   taken to have played on from where the last block ended; that is counted in samples from
//   the position it last told, so the position does not drift or stall as it grows.
// - A play head that is not finite or not plausible (a tempo beyond maxPlausibleBpm, a position
//   or bar start beyond maxPlausiblePpq, where a double no longer tells samples apart) is
//   refused: its blocks are silence, and the step found at the position plays again once the
//   play head is sane.
// - A block does at most a fixed amount of work whatever its length and the steps' lengths.
// Pure, fixed-size and allocation-free: it runs on the audio thread.
namespace midi
{
struct HostTransport
{
    bool hasPosition = false; // the host reported a position in quarter notes
    bool isPlaying = false;
    double ppqPosition = 0.0; // at the block's first sample
    bool hasBarStart = false;
    double ppqOfLastBarStart = 0.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double bpm = 120.0;
};

struct ProgressionSteps
{
    const double* beats = nullptr; // each step's length in quarter notes; 0 or less: skipped
    int count = 0;
    bool loop = false;
};

class ProgressionClock
{
public:
    struct Event
    {
        int sample;
        int step; // 0..count-1, or releaseStep: the chord ends here
        // Where the step's first beat lies, in samples from the block's first sample, before
        // rounding up to `sample`: negative for a step that began before the block (found after a
        // locate), so that what the step plays over its length stays on the host's grid.
        double exactSample = 0.0;
    };
    static constexpr int releaseStep = -1;
    static constexpr int maxEventsPerBlock = 32;
    // Steps beyond this many are not played.
    static constexpr int maxSteps = 256;
    // Hosts offer tempi up to about 1000 bpm; a thousand quarter notes a minute is the bound.
    static constexpr double minPlausibleBpm = 1.0;
    static constexpr double maxPlausibleBpm = 1000.0;
    // A billion quarter notes (years of playing at any tempo): a double there still resolves a
    // hundredth of a sample at 1000 bpm and 384 kHz.
    static constexpr double maxPlausiblePpq = 1e9;

    // Why the last block's play head was refused.
    enum class Refusal
    {
        none,
        position,
        tempo,
    };

    struct BlockEvents
    {
        std::array<Event, maxEventsPerBlock> events{};
        int count = 0;
    };

    // One block. Events come in sample order; a block holding more step beginnings than
    // maxEventsPerBlock keeps the last ones, so the step that ends the block is always right.
    void advance(const HostTransport& transport, double sampleRate, int numSamples,
                 const ProgressionSteps& steps, BlockEvents& out);

    // Forget the start: the next playing block looks for a bar line again. Releases nothing.
    void reset();
    // The next block starts its step afresh at its first sample (the list of steps changed).
    void restrikeNextBlock() { sounding = restrike; }

    bool isRunning() const { return running; }
    // What the last block refused, none when its play head was sane or not playing.
    Refusal lastRefusal() const { return refusal; }
    // The step sounding after the last block, or -1.
    int soundingStep() const { return soundingIndex; }

private:
    // Step instances count the steps played since the start (a loop goes on counting), so that
    // a one-step loop still strikes its step again; none: before the start; ended: after the
    // last step without loop.
    static constexpr std::int64_t none = -1;
    static constexpr std::int64_t restrike = -2;

    // Played steps are counted by ordinal: the k-th played step since the start, across rounds.
    // For steps without loop, the ordinal after the last played step is the end.
    void layOut(const ProgressionSteps& steps);
    std::int64_t ordinalAt(double ppq) const;
    double ordinalStart(std::int64_t ordinal) const;
    std::int64_t instanceOf(std::int64_t ordinal) const;
    void emit(BlockEvents& out, int sample, std::int64_t instance, double exactSample = 0.0);
    Refusal check(const HostTransport& transport) const;

    // This block's steps: how many, which are played, where each played one starts in a round.
    int numSteps = 0;
    int numPlayed = 0;
    bool loops = false;
    double totalBeats = 0.0;
    std::array<int, maxSteps> playedIndex{};
    std::array<double, maxSteps> playedStart{};

    bool running = false;
    double startPpq = 0.0;
    double lastReportedPpq = 0.0;
    // Where a host that repeats its position is: the position it told, samples played since at
    // the tempo then.
    double anchorPpq = 0.0;
    double anchorBpm = 0.0;
    std::int64_t samplesSinceAnchor = 0;
    bool hasExtrapolation = false;
    std::int64_t sounding = none;
    int soundingIndex = -1;
    Refusal refusal = Refusal::none;
};
} // namespace midi
