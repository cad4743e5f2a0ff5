#include "processor/RhythmPlayer.h"

#include <algorithm>
#include <cmath>

namespace helmdeck
{
namespace
{
// As the progression clock: a time that falls exactly on a sample belongs to that sample.
constexpr double sampleSlack = 1e-6;
// How far back a step found in its middle looks for the notes it holds: two slots of the
// longest note value and more.
constexpr double catchUpBeats = 8.0;

template <typename Function> struct Visit : music::RhythmVisitor
{
    Function function;
    explicit Visit(Function f) : function(f) {}
    void event(const music::RhythmEvent& e) override { function(e); }
};
template <typename Function> Visit<Function> visitWith(Function f)
{
    return Visit<Function>(f);
}
} // namespace

void RhythmPlayer::start(const Start& what)
{
    rhythm = what.rhythm.sanitized();
    // Within the tempi the progression clock takes and the rates hosts run at: a block's work is
    // bounded by the slots in it, so a tempo of a billion would be a billion slots.
    const double bpm = std::isfinite(what.bpm) ? std::clamp(what.bpm, 1.0, 1000.0) : 120.0;
    const double rate = std::isfinite(what.sampleRate) && what.sampleRate > 0.0
                            ? std::clamp(what.sampleRate, 8000.0, 768000.0)
                            : 44100.0;
    step = {0, std::clamp(what.velocity, 1, 127), std::isfinite(what.beats) ? what.beats : -1.0, bpm};
    samplesPerBeat = rate * 60.0 / bpm;
    samplesPerMs = rate / 1000.0;
    const auto strike = blockStart + std::max(what.sample, 0);
    const double offset = std::isfinite(what.originOffset) ? std::min(what.originOffset, 0.0) : 0.0;
    origin = static_cast<double>(strike) + offset;
    playedUntil = strike;
    catchUp = offset <= -1.0;
    playing = true;
}

void RhythmPlayer::playUntil(ChordEngine& engine, std::uint32_t block, int sample)
{
    if (!playing)
        return;
    target = blockStart + std::max(sample, 0);
    if (target <= playedUntil)
        return;
    engine.playPatternInBlock(*this, block);
}

void RhythmPlayer::endBlock(int numSamples)
{
    blockStart += std::max(numSamples, 0);
}

void RhythmPlayer::begin(bool stillPlaying)
{
    playing = stillPlaying;
    numOutputs = 0;
}

void RhythmPlayer::output(int index, const int* notes, int count)
{
    if (numOutputs == maxOutputs)
        return;
    auto& out = outputs[static_cast<size_t>(numOutputs++)];
    out.index = index;
    out.count = std::clamp(count, 0, maxNotesPerOutput);
    std::copy(notes, notes + out.count, out.notes.begin());
}

std::int64_t RhythmPlayer::sampleOf(const music::RhythmEvent& event) const
{
    return static_cast<std::int64_t>(
        std::ceil(origin + event.beat * samplesPerBeat + event.ms * samplesPerMs - sampleSlack));
}

void RhythmPlayer::play(Notes& notes)
{
    numEvents = 0;
    // Far behind (the engine was busy for many blocks): what is older than this is skipped, and
    // the notes the rhythm holds where it takes up again sound from there, so a block's work
    // stays bounded and no note is left sounding.
    if (target - playedUntil > maxLagSamples)
    {
        playedUntil = target - maxLagSamples;
        catchUp = true;
    }
    if (catchUp)
    {
        // The step began before its strike (or the play fell far behind): each note its rhythm
        // holds there starts there.
        catchUp = false;
        const double now = (static_cast<double>(playedUntil) - origin) / samplesPerBeat;
        for (int o = 0; o < numOutputs; ++o)
        {
            const auto& out = outputs[static_cast<size_t>(o)];
            std::array<int, maxNotesPerOutput> held{};
            held.fill(-1);
            auto visit = visitWith(
                [&](const music::RhythmEvent& e)
                {
                    // A note that ends on the strike's own sample is not held past it.
                    const auto at = sampleOf(e);
                    if (at < playedUntil || (!e.on && at == playedUntil))
                        held[static_cast<size_t>(e.note)] = e.on ? e.velocity : -1;
                });
            step.numNotes = out.count;
            music::forEachRhythmEvent(rhythm, step, std::max(0.0, now - catchUpBeats),
                                      now + 1.0 / samplesPerBeat, visit);
            // What it holds starts; any other note of the output that still sounds (its end
            // skipped, below) ends.
            for (int k = 0; k < out.count; ++k)
                if (numEvents < maxEventsPerWindow)
                    events[static_cast<size_t>(numEvents++)] = {playedUntil,
                                                                out.index,
                                                                out.notes[static_cast<size_t>(k)],
                                                                std::max(held[static_cast<size_t>(k)], 0),
                                                                held[static_cast<size_t>(k)] >= 0,
                                                                k};
        }
    }
    for (std::int64_t from = playedUntil; from < target; from += windowSamples)
    {
        collect(from, std::min<std::int64_t>(target, from + windowSamples), notes);
        send(notes);
    }
    send(notes);
    playedUntil = target;
}

void RhythmPlayer::collect(std::int64_t from, std::int64_t to, Notes& notes)
{
    // The window in beats, a sample wider each side; each event is then placed by its sample.
    const double fromBeat = (static_cast<double>(from) - 1.0 - origin) / samplesPerBeat;
    const double toBeat = (static_cast<double>(to) + 1.0 - origin) / samplesPerBeat;
    laidOut.fill({});
    for (int o = 0; o < numOutputs; ++o)
    {
        const auto& out = outputs[static_cast<size_t>(o)];
        auto& laid = laidOut[static_cast<size_t>(out.count)];
        if (laid.begin >= 0 && numEvents + (laid.end - laid.begin) <= maxEventsPerWindow)
        {
            for (int i = laid.begin; i < laid.end; ++i)
            {
                auto e = events[static_cast<size_t>(i)];
                e.output = out.index;
                e.note = out.notes[static_cast<size_t>(e.noteIndex)];
                events[static_cast<size_t>(numEvents++)] = e;
            }
            continue;
        }
        const int begin = numEvents;
        bool flushed = false;
        auto visit = visitWith(
            [&](const music::RhythmEvent& e)
            {
                const auto at = sampleOf(e);
                if (at < from || at >= to)
                    return;
                if (numEvents == maxEventsPerWindow)
                {
                    send(notes); // out of room: what is there goes first, nothing is lost
                    laidOut.fill({});
                    flushed = true;
                }
                events[static_cast<size_t>(numEvents++)] = {
                    at, out.index, out.notes[static_cast<size_t>(e.note)], e.velocity, e.on, e.note};
            });
        step.numNotes = out.count;
        music::forEachRhythmEvent(rhythm, step, fromBeat, toBeat, visit);
        if (!flushed)
            laid = {begin, numEvents};
    }
}

void RhythmPlayer::send(Notes& notes)
{
    // In time order across the outputs (the DAW track's events never go back within a block), a
    // note's end before a note that starts on the same sample.
    std::sort(events.begin(), events.begin() + numEvents,
              [](const Timed& a, const Timed& b)
              {
                  if (a.sample != b.sample)
                      return a.sample < b.sample;
                  if (a.on != b.on)
                      return !a.on;
                  if (a.output != b.output)
                      return a.output < b.output;
                  return a.note < b.note;
              });
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& e = events[static_cast<size_t>(i)];
        const int sample = static_cast<int>(std::max<std::int64_t>(0, e.sample - blockStart));
        if (e.on)
            notes.on(e.output, e.note, e.velocity, sample);
        else
            notes.off(e.output, e.note, sample);
    }
    numEvents = 0;
}
} // namespace helmdeck
