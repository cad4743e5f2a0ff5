#include "midi/ProgressionClock.h"

#include <algorithm>
#include <cmath>

namespace midi
{
namespace
{
// A step shorter than a 64th note is skipped: it could not be heard.
constexpr double shortestStep = 1.0 / 16.0;
// Sample positions are compared with this much slack, so that a beat that falls exactly on a
// block's first sample belongs to that block and not, through rounding, to the one before.
constexpr double sampleSlack = 1e-6;

bool isPlayed(double beats)
{
    return std::isfinite(beats) && beats >= shortestStep;
}

bool isPlausiblePpq(double ppq)
{
    return std::isfinite(ppq) && std::abs(ppq) <= ProgressionClock::maxPlausiblePpq;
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

void ProgressionClock::layOut(const ProgressionSteps& steps)
{
    numSteps = steps.beats != nullptr ? std::clamp(steps.count, 0, maxSteps) : 0;
    loops = steps.loop;
    numPlayed = 0;
    totalBeats = 0.0;
    for (int i = 0; i < numSteps; ++i)
        if (isPlayed(steps.beats[i]))
        {
            playedIndex[static_cast<size_t>(numPlayed)] = i;
            playedStart[static_cast<size_t>(numPlayed)] = totalBeats;
            ++numPlayed;
            totalBeats += steps.beats[i];
        }
}

std::int64_t ProgressionClock::ordinalAt(double ppq) const
{
    double offset = ppq - startPpq;
    if (!(offset >= 0.0))
        return none;
    std::int64_t cycle = 0;
    if (loops)
    {
        cycle = static_cast<std::int64_t>(std::floor(offset / totalBeats));
        offset = std::max(offset - static_cast<double>(cycle) * totalBeats, 0.0);
    }
    else if (offset >= totalBeats)
        return numPlayed; // ended
    // The last played step that starts at or before the offset (the first starts at 0).
    const auto* first = playedStart.data();
    const auto* after = std::upper_bound(first, first + numPlayed, offset);
    return cycle * numPlayed + std::max(after - first - 1, std::ptrdiff_t{0});
}

double ProgressionClock::ordinalStart(std::int64_t ordinal) const
{
    const std::int64_t cycle = ordinal / numPlayed;
    const auto rank = static_cast<size_t>(ordinal % numPlayed);
    return startPpq + static_cast<double>(cycle) * totalBeats + playedStart[rank];
}

std::int64_t ProgressionClock::instanceOf(std::int64_t ordinal) const
{
    if (ordinal < 0)
        return none;
    if (!loops && ordinal >= numPlayed)
        return numSteps; // ended
    const std::int64_t cycle = ordinal / numPlayed;
    return cycle * numSteps + playedIndex[static_cast<size_t>(ordinal % numPlayed)];
}

void ProgressionClock::emit(BlockEvents& out, int sample, std::int64_t instance, double exactSample)
{
    const bool isStep = instance >= 0 && (loops || instance < numSteps);
    const int step = isStep ? static_cast<int>(instance % numSteps) : releaseStep;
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
    out.events[static_cast<size_t>(out.count++)] = {sample, step, isStep ? exactSample : 0.0};
}

ProgressionClock::Refusal ProgressionClock::check(const HostTransport& transport) const
{
    if (!isPlausiblePpq(transport.ppqPosition))
        return Refusal::position;
    if (!(transport.bpm >= minPlausibleBpm && transport.bpm <= maxPlausibleBpm))
        return Refusal::tempo;
    // A bar start that is not a number or lies far from the position is not refused: it is no bar
    // start at all, and the bars come from the time signature (isPlausibleBarStart).
    return Refusal::none;
}

void ProgressionClock::advance(const HostTransport& transport, double sampleRate, int numSamples,
                               const ProgressionSteps& steps, BlockEvents& out)
{
    out.count = 0;
    refusal = Refusal::none;
    if (numSamples <= 0)
        return;
    layOut(steps);

    const bool usable =
        transport.hasPosition && transport.isPlaying && std::isfinite(sampleRate) && sampleRate > 0.0;
    if (!usable)
    {
        emit(out, 0, none);
        reset();
        return;
    }
    // A hostile play head is silence; the start is kept, so a sane block plays what it finds.
    refusal = check(transport);
    if (refusal != Refusal::none)
    {
        emit(out, 0, none);
        hasExtrapolation = false;
        return;
    }

    // Some hosts tell the position only when it jumps (LV2 hosts send it on changes, and JUCE's
    // LV2 wrapper repeats the last one): a position repeated while playing is where the last
    // block ended. That is counted in samples from the position told, and samples are where the
    // steps are placed: far into a song, adding a block's beats to the position each block would
    // drift, and a beat's sample from the difference of two large positions would be rounded.
    const bool repeated = running && hasExtrapolation && transport.ppqPosition == lastReportedPpq;
    if (!repeated)
    {
        anchorPpq = transport.ppqPosition;
        anchorBpm = transport.bpm;
        samplesSinceAnchor = 0;
    }
    else if (transport.bpm != anchorBpm)
    {
        anchorPpq += static_cast<double>(samplesSinceAnchor) * anchorBpm / (60.0 * sampleRate);
        anchorBpm = transport.bpm;
        samplesSinceAnchor = 0;
    }
    lastReportedPpq = transport.ppqPosition;
    hasExtrapolation = true;
    const double samplesPerBeat = sampleRate * 60.0 / transport.bpm;
    const double samplesBefore = static_cast<double>(samplesSinceAnchor);
    samplesSinceAnchor += numSamples;
    const double blockStart = anchorPpq + samplesBefore / samplesPerBeat;
    // The block's sample on which a beat falls: the first at or after it.
    const auto exactOf = [&](double ppq) { return (ppq - anchorPpq) * samplesPerBeat - samplesBefore; };
    const auto sampleOf = [&](double ppq) { return std::ceil(exactOf(ppq) - sampleSlack); };

    if (!running)
    {
        running = true;
        startPpq = firstBarLineFrom(transport);
    }
    if (numPlayed == 0 || !(totalBeats > 0.0))
    {
        emit(out, 0, none);
        return;
    }

    // The step that sounds at the first sample: found from the position, then set right by the
    // samples of its neighbours' beginnings.
    std::int64_t current = ordinalAt(blockStart);
    for (int i = 0; i < 2 && current >= 0 && sampleOf(ordinalStart(current)) > 0.0; ++i)
        current = current > 0 ? current - 1 : none;
    for (int i = 0; i < 2 && (loops || current < numPlayed) && sampleOf(ordinalStart(current + 1)) <= 0.0;
         ++i)
        ++current;
    if (instanceOf(current) != sounding)
        emit(out, 0, instanceOf(current), current >= 0 ? exactOf(ordinalStart(current)) : 0.0);
    if (!loops && current >= numPlayed)
        return; // ended

    // Only the last maxEventsPerBlock beginnings are kept, so the walk starts a few before the
    // one that the block's last sample finds (rounding may put that one off by one): a block
    // costs the same however many steps it holds.
    const std::int64_t last = ordinalAt(blockStart + (numSamples - 1) / samplesPerBeat);
    const std::int64_t first = std::max(current + 1, last - maxEventsPerBlock - 2);
    for (std::int64_t next = first; next <= first + maxEventsPerBlock + 4; ++next)
    {
        const double sample = sampleOf(ordinalStart(next));
        if (!(sample < numSamples))
            break;
        emit(out, static_cast<int>(std::max(sample, 0.0)), instanceOf(next), exactOf(ordinalStart(next)));
        if (!loops && next == numPlayed)
            break; // the end
    }
}
} // namespace midi
