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
//   taken to have played on from where the last block ended.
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
    };
    static constexpr int releaseStep = -1;
    static constexpr int maxEventsPerBlock = 32;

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
    // The step sounding after the last block, or -1.
    int soundingStep() const { return soundingIndex; }

private:
    // Step instances count the steps played since the start (a loop goes on counting), so that
    // a one-step loop still strikes its step again; none: before the start; ended: after the
    // last step without loop.
    static constexpr std::int64_t none = -1;
    static constexpr std::int64_t restrike = -2;

    std::int64_t instanceAt(double ppq, const ProgressionSteps& steps, double total) const;
    double instanceStart(std::int64_t instance, const ProgressionSteps& steps, double total) const;
    void emit(BlockEvents& out, int sample, std::int64_t instance, const ProgressionSteps& steps);

    bool running = false;
    double startPpq = 0.0;
    double lastReportedPpq = 0.0;
    double extrapolatedPpq = 0.0; // where the last block ended
    bool hasExtrapolation = false;
    std::int64_t sounding = none;
    int soundingIndex = -1;
};
} // namespace midi
