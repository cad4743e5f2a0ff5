#include "midi/ProgressionClock.h"

#include <cmath>

namespace midi
{
namespace
{
// A step shorter than a 64th note is skipped: it could not be heard, and it bounds the number
// of step beginnings in one block.
constexpr double shortestStep = 1.0 / 16.0;
// Sample positions are compared with this much slack, so that a beat that falls exactly on a
// block's first sample belongs to that block and not, through rounding, to the one before.
constexpr double sampleSlack = 1e-6;

bool isPlayed(const ProgressionSteps& steps, int index)
{
    const double beats = steps.beats[index];
    return std::isfinite(beats) && beats >= shortestStep;
}

double totalBeats(const ProgressionSteps& steps)
{
    double total = 0.0;
    for (int i = 0; i < steps.count; ++i)
        if (isPlayed(steps, i))
            total += steps.beats[i];
    return total;
}

// The host's last bar start is one bar line of the grid only when it lies within a bar of the
// position. Ardour 7.3 reports the bar after the position (4 at position 0): counting back from
// it finds the bar line at or before the position. Farther away or not a number, it is not a bar
// start at all, and the bars are counted from the time signature alone.
bool isPlausibleBarStart(const HostTransport& transport, double barLength)
{
    return transport.hasBarStart && std::isfinite(transport.ppqOfLastBarStart) &&
           std::abs(transport.ppqPosition - transport.ppqOfLastBarStart) <= barLength * (1.0 + 1e-9);
}

double firstBarLineFrom(const HostTransport& transport)
{
    const int numerator = transport.timeSigNumerator > 0 ? transport.timeSigNumerator : 4;
    const int denominator = transport.timeSigDenominator > 0 ? transport.timeSigDenominator : 4;
    const double barLength = numerator * 4.0 / denominator;
    const bool fromHost = isPlausibleBarStart(transport, barLength);
    const double origin = fromHost ? transport.ppqOfLastBarStart : 0.0;
    const double bars = std::ceil((transport.ppqPosition - origin) / barLength - 1e-9);
    // Without the host's bar lines a progression never starts before the song does.
    return origin + (fromHost ? bars : std::max(bars, 0.0)) * barLength;
}
} // namespace

void ProgressionClock::reset()
{
    running = false;
    hasExtrapolation = false;
    sounding = none;
    soundingIndex = -1;
}

std::int64_t ProgressionClock::instanceAt(double ppq, const ProgressionSteps& steps, double total) const
{
    double offset = ppq - startPpq;
    if (offset < 0.0)
        return none;
    std::int64_t cycle = 0;
    if (steps.loop)
    {
        cycle = static_cast<std::int64_t>(std::floor(offset / total));
        offset = std::max(offset - static_cast<double>(cycle) * total, 0.0);
    }
    else if (offset >= total)
        return steps.count; // ended
    double stepStart = 0.0;
    int last = -1;
    for (int i = 0; i < steps.count; ++i)
    {
        if (!isPlayed(steps, i))
            continue;
        if (stepStart > offset)
            break;
        last = i;
        stepStart += steps.beats[i];
    }
    if (last < 0)
        return none;
    return cycle * steps.count + last;
}

double ProgressionClock::instanceStart(std::int64_t instance, const ProgressionSteps& steps,
                                       double total) const
{
    const std::int64_t cycle = instance / steps.count;
    const int index = static_cast<int>(instance % steps.count);
    double start = startPpq + static_cast<double>(cycle) * total;
    for (int i = 0; i < index; ++i)
        if (isPlayed(steps, i))
            start += steps.beats[i];
    return start;
}

void ProgressionClock::emit(BlockEvents& out, int sample, std::int64_t instance,
                            const ProgressionSteps& steps)
{
    const bool isStep = instance >= 0 && (steps.loop || instance < steps.count);
    const int step = isStep ? static_cast<int>(instance % steps.count) : releaseStep;
    sounding = instance;
    if (!isStep && soundingIndex < 0)
        return; // nothing sounds, so there is nothing to release
    soundingIndex = isStep ? step : -1;
    if (out.count == maxEventsPerBlock)
    {
        for (int i = 1; i < out.count; ++i)
            out.events[static_cast<size_t>(i - 1)] = out.events[static_cast<size_t>(i)];
        --out.count;
    }
    out.events[static_cast<size_t>(out.count++)] = {sample, step};
}

void ProgressionClock::advance(const HostTransport& transport, double sampleRate, int numSamples,
                               const ProgressionSteps& steps, BlockEvents& out)
{
    out.count = 0;
    if (numSamples <= 0)
        return;

    const bool usable = transport.hasPosition && transport.isPlaying &&
                        std::isfinite(transport.ppqPosition) && std::isfinite(transport.bpm) &&
                        transport.bpm > 0.0 && sampleRate > 0.0;
    if (!usable)
    {
        emit(out, 0, none, steps);
        reset();
        return;
    }

    // Some hosts tell the position only when it jumps (LV2 hosts send it on changes, and JUCE's
    // LV2 wrapper repeats the last one): a position repeated while playing is where the last
    // block ended.
    double blockStart = transport.ppqPosition;
    if (running && hasExtrapolation && transport.ppqPosition == lastReportedPpq)
        blockStart = extrapolatedPpq;
    lastReportedPpq = transport.ppqPosition;
    const double samplesPerBeat = sampleRate * 60.0 / transport.bpm;
    extrapolatedPpq = blockStart + numSamples / samplesPerBeat;
    hasExtrapolation = true;

    const double total = steps.beats != nullptr && steps.count > 0 ? totalBeats(steps) : 0.0;
    if (!running)
    {
        running = true;
        startPpq = firstBarLineFrom(transport);
    }
    if (total <= 0.0)
    {
        emit(out, 0, none, steps);
        return;
    }

    std::int64_t current = instanceAt(blockStart + sampleSlack / samplesPerBeat, steps, total);
    if (current != sounding)
        emit(out, 0, current, steps);

    const bool ended = !steps.loop && current >= steps.count;
    for (std::int64_t next = current + 1; !ended; ++next)
    {
        const int index = static_cast<int>(next % steps.count);
        const bool isEnd = !steps.loop && next == steps.count;
        if (!isEnd && !isPlayed(steps, index))
            continue;
        const double offset = (instanceStart(next, steps, total) - blockStart) * samplesPerBeat;
        const double sample = std::ceil(offset - sampleSlack);
        if (sample >= numSamples)
            break;
        emit(out, static_cast<int>(std::max(sample, 0.0)), next, steps);
        if (isEnd)
            break;
    }
}
} // namespace midi
