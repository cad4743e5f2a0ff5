/*
 * Turns a rhythm and a step into timed note-ons and note-offs, passed one by one to a visitor.
 * Settings are first brought into range, then blocks and strums are played once from the start,
 * while arpeggios and hits are played slot by slot over the part of the grid near the asked
 * window. An Emitter drops events outside that window. Random shifts are computed from seed, slot
 * and note with no stored state, so a step can be played in several windows and still give the
 * same events. expandRhythm collects and sorts a whole step.
 */
#include "music/StepRhythm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace music
{
namespace
{
// Indexed by RhythmKind, so the order must match the enum and numKinds must match the length.
constexpr const char* kindTokens[] = {"block",   "strumUp",   "strumDown", "arpUp",
                                      "arpDown", "arpUpDown", "hits"};
constexpr int numKinds = 7;

// A 32-bit integer hash with a good spread (every input bit moves every output bit); written
// with unsigned multiplies that the page's Math.imul reproduces exactly.
std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

bool isArpeggio(RhythmKind kind)
{
    return kind == RhythmKind::arpUp || kind == RhythmKind::arpDown || kind == RhythmKind::arpUpDown;
}

bool isGrid(RhythmKind kind)
{
    return isArpeggio(kind) || kind == RhythmKind::hits;
}

// The chord note an arpeggio plays in a slot.
int arpeggioNote(RhythmKind kind, std::int64_t slot, int numNotes)
{
    const auto n = static_cast<std::int64_t>(numNotes);
    // A single note is settled here for each arpeggio kind, because the up-down period below would
    // be 2 * 1 - 2 = 0 and the modulo would divide by zero.
    if (kind == RhythmKind::arpUp || numNotes == 1)
        return static_cast<int>(kind == RhythmKind::arpDown ? n - 1 - slot % n : slot % n);
    if (kind == RhythmKind::arpDown)
        return static_cast<int>(n - 1 - slot % n);
    // Both end notes are counted once per round. Four notes give a period of 6, and slots 0 to 5
    // play 0, 1, 2, 3, 2, 1.
    const std::int64_t period = 2 * n - 2;
    const std::int64_t at = slot % period;
    return static_cast<int>(at < n ? at : period - at);
}

class Emitter
{
public:
    Emitter(const RhythmStep& s, double from, double to, RhythmVisitor& v)
        : step(s), fromBeat(from), toBeat(to), visitor(v)
    {
    }

    void on(double beat, double ms, int note, int velocity) { emit({beat, ms, note, true, velocity}); }
    void off(double beat, int note) { emit({beat, 0.0, note, false, 0}); }

    bool startsBeforeEnd(double beat, double ms) const
    {
        // Compared in beats at the step's tempo, so a delay in ms can push a late note past the
        // end. A held step accepts every start.
        return !hasEnd() || RhythmEvent{beat, ms, 0, true, 0}.beatsAt(step.bpm) < step.beats;
    }
    bool hasEnd() const { return step.beats >= 0.0; }

private:
    void emit(const RhythmEvent& event)
    {
        const double t = event.beatsAt(step.bpm);
        // The window is closed at the start and open at the end, so windows that meet, such as [0,
        // 1) and [1, 2), deliver an event on beat 1 once.
        if (t >= fromBeat && t < toBeat)
            visitor.event(event);
    }

    const RhythmStep& step;
    double fromBeat, toBeat;
    RhythmVisitor& visitor;
};

int humanizedVelocity(const StepRhythm& rhythm, int base, std::uint32_t slot, int note)
{
    if (rhythm.velocityHumanize == 0)
        return std::clamp(base, 1, 127);
    const double u = humanizeUnit(rhythm.seed, slot, static_cast<std::uint32_t>(note), 1);
    // Maps u from [0, 1) to a shift either way, rounded to the nearest whole number with halves
    // going up. With an amount of 10, u = 0.25 gives floor(-5 + 0.5) = -5, so 100 becomes 95. The
    // clamp keeps it at 1 or more, because MIDI reads a note-on with velocity 0 as a note-off.
    const double shift = std::floor((2.0 * u - 1.0) * rhythm.velocityHumanize + 0.5);
    return std::clamp(base + static_cast<int>(shift), 1, 127);
}
} // namespace

const char* rhythmKindToken(RhythmKind kind)
{
    const auto index = static_cast<int>(kind);
    return index >= 0 && index < numKinds ? kindTokens[index] : kindTokens[0];
}

bool parseRhythmKind(const char* token, RhythmKind& kind)
{
    if (token == nullptr)
        return false;
    for (int i = 0; i < numKinds; ++i)
        if (std::strcmp(token, kindTokens[i]) == 0)
        {
            kind = static_cast<RhythmKind>(i);
            return true;
        }
    // An unknown token leaves kind as the caller set it.
    return false;
}

StepRhythm StepRhythm::sanitized() const
{
    StepRhythm r = *this;
    if (static_cast<int>(r.kind) >= numKinds)
        r.kind = RhythmKind::block;
    r.strumMs = std::clamp(r.strumMs, 0, maxStrumMs);
    if (r.division != 4 && r.division != 8 && r.division != 16)
        r.division = 8;
    r.swing = std::clamp(r.swing, 0, maxSwing);
    r.velocityHumanize = std::clamp(r.velocityHumanize, 0, maxVelocityHumanize);
    r.timingHumanizeMs = std::clamp(r.timingHumanizeMs, 0, maxTimingHumanizeMs);
    // The seed is masked, not clamped, so only its low 24 bits count: 0x1000001 becomes 1.
    r.seed &= maxSeed;
    return r;
}

bool StepRhythm::operator==(const StepRhythm& o) const
{
    return kind == o.kind && strumMs == o.strumMs && division == o.division && swing == o.swing &&
           velocityHumanize == o.velocityHumanize && timingHumanizeMs == o.timingHumanizeMs && seed == o.seed;
}

std::uint64_t StepRhythm::pack() const
{
    // Fields must be in range before they are shifted, or a large value would spill into the next
    // one. Kind takes bits 0 to 2, division 3 and 4, strum 5 to 14, swing 15 to 20, velocity 21 to
    // 27, timing 28 to 33 and the seed 34 to 57. A default rhythm packs to 8, its division code 1
    // shifted by 3.
    const auto r = sanitized();
    const std::uint64_t divisionCode = r.division == 4 ? 0 : r.division == 8 ? 1 : 2;
    return static_cast<std::uint64_t>(r.kind) | divisionCode << 3 |
           static_cast<std::uint64_t>(r.strumMs) << 5 | static_cast<std::uint64_t>(r.swing) << 15 |
           static_cast<std::uint64_t>(r.velocityHumanize) << 21 |
           static_cast<std::uint64_t>(r.timingHumanizeMs) << 28 | static_cast<std::uint64_t>(r.seed) << 34;
}

StepRhythm StepRhythm::unpack(std::uint64_t word)
{
    StepRhythm r;
    r.kind = static_cast<RhythmKind>(word & 7);
    const auto divisionCode = (word >> 3) & 3;
    r.division = divisionCode == 0 ? 4 : divisionCode == 1 ? 8 : 16;
    r.strumMs = static_cast<int>((word >> 5) & 1023);
    r.swing = static_cast<int>((word >> 15) & 63);
    r.velocityHumanize = static_cast<int>((word >> 21) & 127);
    r.timingHumanizeMs = static_cast<int>((word >> 28) & 63);
    r.seed = static_cast<std::uint32_t>((word >> 34) & maxSeed);
    // The bit fields can hold more than the limits allow, such as kind 7 or a strum of 1023, so
    // the result is brought into range again.
    return r.sanitized();
}

double humanizeUnit(std::uint32_t seed, std::uint32_t slot, std::uint32_t note, std::uint32_t channel)
{
    std::uint32_t x = mix(seed ^ (slot * 0x9e3779b1u));
    x = mix(x ^ (note * 0x85ebca77u + channel * 0xc2b2ae3du));
    // The top 24 bits over 2^24 are exact in a double and stay below 1. All-zero inputs hash to 0,
    // so with seed 0 the lowest note of slot 0 gets no delay.
    return static_cast<double>(x >> 8) / 16777216.0;
}

void forEachRhythmEvent(const StepRhythm& rhythmIn, const RhythmStep& stepIn, double fromBeat, double toBeat,
                        RhythmVisitor& visitor)
{
    const auto rhythm = rhythmIn.sanitized();
    RhythmStep step = stepIn;
    // Written as a negation so that NaN, infinity, zero and negative tempos all fall back to 120
    // before any time is divided by it.
    if (!(std::isfinite(step.bpm) && step.bpm > 0.0))
        step.bpm = 120.0;
    if (!std::isfinite(step.beats))
        step.beats = RhythmStep::heldUntilReleased;
    const int n = step.numNotes;
    if (n <= 0 || step.beats == 0.0 || !(toBeat > fromBeat))
        return;
    Emitter emit(step, fromBeat, toBeat, visitor);
    const double timingMs = rhythm.timingHumanizeMs;

    if (!isGrid(rhythm.kind))
    {
        for (int k = 0; k < n; ++k)
        {
            const int order = rhythm.kind == RhythmKind::strumDown ? n - 1 - k : k;
            // A strum down reverses the order: with four notes and 90 ms, note 3 starts at 0 and
            // note 0 at 90. One note has no spread, and n > 1 also avoids dividing by zero.
            double ms = 0.0;
            if ((rhythm.kind == RhythmKind::strumUp || rhythm.kind == RhythmKind::strumDown) && n > 1)
                ms = static_cast<double>(rhythm.strumMs) * order / (n - 1);
            if (timingMs > 0.0)
                ms += humanizeUnit(rhythm.seed, 0, static_cast<std::uint32_t>(k), 0) * timingMs;
            // Skipping here drops the note-off too, so no off is sent for a note that never
            // started.
            if (!emit.startsBeforeEnd(0.0, ms))
                continue;
            emit.on(0.0, ms, k, humanizedVelocity(rhythm, step.velocity, 0, k));
            if (emit.hasEnd())
                emit.off(step.beats, k);
        }
        return;
    }

    const double slotBeats = 4.0 / rhythm.division;
    const double swingBeats = slotBeats * rhythm.swing / 100.0;
    // Odd slots start late and even ones stay put. Eighths with swing 33 start at 0, 0.665, 1 and
    // 1.665 beats.
    const auto gridAt = [&](std::int64_t slot)
    { return static_cast<double>(slot) * slotBeats + ((slot & 1) != 0 ? swingBeats : 0.0); };
    // A delay stays within a quarter of the shortest slot, so a note-on comes before its note-off.
    const double capMs = slotBeats * (100 - rhythm.swing) / 100.0 * 15000.0 / step.bpm;
    // 15000 / bpm is a quarter of a beat in ms, so the cap is a quarter of the shortest slot:
    // sixteenths with swing 50 at 120 bpm allow 0.125 * 125 = 15.625 ms.
    const double delayMs = std::min(timingMs, capMs);
    // The slots whose events can fall in the window: a slot's events lie between its start and
    // the next one's.
    const double lastBeat = emit.hasEnd() ? std::min(toBeat, step.beats) : toBeat;
    // Starts below the window because a slot's note-off falls on the next slot's start, which
    // swing may push up to half a slot later.
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::floor(fromBeat / slotBeats) - 2.0));
    const auto last = static_cast<std::int64_t>(std::max(0.0, std::floor(lastBeat / slotBeats) + 1.0));
    for (std::int64_t slot = first; slot <= last; ++slot)
    {
        const double start = gridAt(slot);
        if (emit.hasEnd() && start >= step.beats)
            break;
        // The last slot is cut at the step's end. A held step has nothing to cut, so each of its
        // grid notes still gets a note-off at the next slot.
        const double end = emit.hasEnd() ? std::min(gridAt(slot + 1), step.beats) : gridAt(slot + 1);
        const auto slotIndex = static_cast<std::uint32_t>(slot);
        const auto play = [&](int k)
        {
            const double ms =
                delayMs > 0.0
                    ? humanizeUnit(rhythm.seed, slotIndex, static_cast<std::uint32_t>(k), 0) * delayMs
                    : 0.0;
            if (!emit.startsBeforeEnd(start, ms))
                return;
            emit.on(start, ms, k, humanizedVelocity(rhythm, step.velocity, slotIndex, k));
            emit.off(end, k);
        };
        if (rhythm.kind == RhythmKind::hits)
            for (int k = 0; k < n; ++k)
                play(k);
        else
            play(arpeggioNote(rhythm.kind, slot, n));
    }
}

int expandRhythm(const StepRhythm& rhythm, const RhythmStep& step, RhythmEvent* out, int capacity)
{
    struct Collect : RhythmVisitor
    {
        RhythmEvent* events = nullptr;
        int capacity = 0;
        int count = 0;
        double bpm = 120.0;
        void event(const RhythmEvent& e) override
        {
            if (count < capacity)
                events[count++] = e;
        }
    } collect;
    collect.events = out;
    collect.capacity = std::max(capacity, 0);
    // A held step has no last event to collect, so it gives 0, as does a null buffer.
    if (out == nullptr || step.beats < 0.0)
        return 0;
    // The same fallback tempo as in forEachRhythmEvent, so the sort compares the times the events
    // were chosen by.
    collect.bpm = std::isfinite(step.bpm) && step.bpm > 0.0 ? step.bpm : 120.0;
    // Everything up to the end, note-offs at the end included.
    forEachRhythmEvent(rhythm, step, 0.0, std::nextafter(step.beats, 1e300), collect);
    const double bpm = collect.bpm;
    std::sort(out, out + collect.count,
              [bpm](const RhythmEvent& a, const RhythmEvent& b)
              {
                  const double ta = a.beatsAt(bpm), tb = b.beatsAt(bpm);
                  if (ta != tb)
                      return ta < tb;
                  // Offs go first so that a note struck again on the next slot is released before
                  // it restarts, not cut off by its earlier note-off.
                  if (a.on != b.on)
                      return !a.on;
                  return a.note < b.note;
              });
    return collect.count;
}
} // namespace music
