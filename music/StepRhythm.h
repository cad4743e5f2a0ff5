#pragma once

#include <cstdint>

// How a chord sounds over its step: held as a block, strummed, arpeggiated or struck again on a
// grid, with its velocities and times humanized. A rhythm turns into exact note-on and note-off
// times for a step of a given length at a tempo; the page's built-in sound, its MIDI export and
// the plug-in's outputs all play these same events (the page holds the same rules in
// webapp/src/music/stepRhythm.ts, and both are checked against the same table of times).
//
// The rules, for a chord of n notes numbered from the lowest, a step of L quarter notes:
// - block: every note on at the start, off at the end.
// - strum up (down): note k (n-1-k) starts k/(n-1) of the spread in, all end at the end.
// - arpeggio up, down or up-down: one note per slot of the note value (a quarter, an eighth or a
//   sixteenth), in that order round and round (up-down turns at the top and the bottom without
//   repeating them); each lasts until the next slot starts.
// - hits: the whole chord on every slot, each hit lasting until the next.
// - swing delays every second slot by a share of a slot (percent; 33 is a triplet feel).
// - timing humanize delays each note-on by up to its amount in ms (never early, and on a grid at
//   most a quarter of the shortest slot, so a note never starts after its own end); velocity
//   humanize moves each note-on's velocity by up to its amount either way. Both come from the
//   rhythm's seed, the slot and the note alone, so every player of a step plays the same.
// - a note-on at or after the step's end is dropped with its note-off; note-offs end at the end.
//   A step held until released (a key's chord) has no end and no note-offs: the release ends it.
// Nothing allocates: the audio thread plays these.
namespace music
{
enum class RhythmKind : std::uint8_t
{
    block,
    strumUp,
    strumDown,
    arpUp,
    arpDown,
    arpUpDown,
    hits
};

// The velocity of a step's notes when it has a rhythm, before humanizing: the page's MIDI file
// writes its steps at this velocity, and a rhythm plays the same notes.
inline constexpr int patternVelocity = 100;

const char* rhythmKindToken(RhythmKind kind); // "block", "strumUp", ... as the page writes them
bool parseRhythmKind(const char* token, RhythmKind& kind);

struct StepRhythm
{
    static constexpr int maxStrumMs = 1000;
    static constexpr int maxSwing = 50;
    static constexpr int maxVelocityHumanize = 64;
    static constexpr int maxTimingHumanizeMs = 50;
    static constexpr std::uint32_t maxSeed = 0xffffff; // seeds have 24 bits

    RhythmKind kind = RhythmKind::block;
    int strumMs = 0;          // from the first note to the last
    int division = 8;         // the note value of arpeggios and hits: 4, 8 or 16
    int swing = 0;            // percent of a slot, 0..maxSwing
    int velocityHumanize = 0; // 0..maxVelocityHumanize
    int timingHumanizeMs = 0; // 0..maxTimingHumanizeMs
    std::uint32_t seed = 0;   // 0..maxSeed

    // A block without humanize: the chord sounds as chords always have.
    bool isPlain() const
    {
        return kind == RhythmKind::block && velocityHumanize == 0 && timingHumanizeMs == 0;
    }
    // The same rhythm with every field in range (a division other than 4, 8 or 16 is 8).
    StepRhythm sanitized() const;
    bool operator==(const StepRhythm& other) const;
    bool operator!=(const StepRhythm& other) const { return !(*this == other); }

    // All of it in one word, for handing to the audio thread through one atomic.
    std::uint64_t pack() const;
    static StepRhythm unpack(std::uint64_t word);
};

// What a rhythm plays over: the chord's notes, their velocity before humanizing, the step's
// length in quarter notes (heldUntilReleased for no end) and the tempo.
struct RhythmStep
{
    static constexpr double heldUntilReleased = -1.0;
    int numNotes = 0;
    int velocity = 100;
    double beats = 4.0;
    double bpm = 120.0;
};

// One note-on or note-off: at `beat` quarter notes plus `ms` milliseconds from the step's start
// (the grid part and the part in time, kept apart so a player can put the grid part exactly on
// its host's grid); `note` counts the chord's notes from the lowest.
struct RhythmEvent
{
    double beat = 0.0;
    double ms = 0.0;
    int note = 0;
    bool on = false;
    int velocity = 0; // note-ons only

    double beatsAt(double bpm) const { return beat + ms * bpm / 60000.0; }
    double secondsAt(double bpm) const { return beat * 60.0 / bpm + ms / 1000.0; }
};

class RhythmVisitor
{
public:
    virtual ~RhythmVisitor() = default;
    virtual void event(const RhythmEvent& event) = 0;
};

// Every event whose time lies in [fromBeat, toBeat) (in quarter notes at the step's tempo),
// slot by slot: each note's events in time order, the notes of a slot together. The work is
// bounded by the slots in the window.
void forEachRhythmEvent(const StepRhythm& rhythm, const RhythmStep& step, double fromBeat, double toBeat,
                        RhythmVisitor& visitor);

// The whole of a step with an end, sorted by time (note-offs first at the same time, then by
// note); how many, at most capacity (the earliest kept).
int expandRhythm(const StepRhythm& rhythm, const RhythmStep& step, RhythmEvent* out, int capacity);

// The seeded number in [0, 1) that humanizes slot `slot`, note `note`; channel 0 is timing, 1 is
// velocity. Exact in 32-bit integers, so the page computes the same.
double humanizeUnit(std::uint32_t seed, std::uint32_t slot, std::uint32_t note, std::uint32_t channel);
} // namespace music
