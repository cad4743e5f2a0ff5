#pragma once

#include "music/Chords.h"

#include <array>
#include <optional>
#include <string_view>

// Turns a chord into MIDI notes. Every voicing stays in a band a keyboard or a synth patch plays
// well: the bass from C2 to C4, the voices above it from C3 to C6. "smooth" picks, among the
// chord's voicings in the band, the one that moves the fewest semitones from the previous
// voicing, with a pull back towards the middle of the band so a long chain does not drift.
// A progression step may set its own inversion, octave shift and mode. No call allocates.
namespace music
{
enum class VoicingMode
{
    close,
    open,
    spread,
    smooth
};

inline constexpr std::array<VoicingMode, 4> voicingModes{VoicingMode::close, VoicingMode::open,
                                                         VoicingMode::spread, VoicingMode::smooth};
const char* voicingModeToken(VoicingMode mode); // "close", "open", "spread", "smooth"
std::optional<VoicingMode> parseVoicingMode(std::string_view token);

struct Band
{
    static constexpr int bassLow = 36;
    static constexpr int bassHigh = 60;
    static constexpr int upperLow = 48;
    static constexpr int upperHigh = 84;
};

// MIDI notes, ascending unless a function says otherwise.
struct Voicing
{
    int count = 0;
    std::array<int, maxChordTones> notes{};

    const int* begin() const { return notes.data(); }
    const int* end() const { return notes.data() + count; }
    int operator[](int i) const { return notes[static_cast<std::size_t>(i)]; }
    bool empty() const { return count == 0; }
    void push(int note)
    {
        if (count < maxChordTones)
            notes[static_cast<std::size_t>(count++)] = note;
    }
    friend bool operator==(const Voicing& a, const Voicing& b)
    {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    friend bool operator!=(const Voicing& a, const Voicing& b) { return !(a == b); }
};

// The lowest note the bass (C2..C4), the rest from C3 to C6. An empty voicing is in the band.
bool inBand(const Voicing& notes);

// The root in the octave from C3, the tones stacked above it in chord-tone order; a slash
// chord's bass the nearest note of its pitch class below (the chord lifted an octave rather than
// the bass below C2).
Voicing closeVoicing(const Chord& chord);
// Drop 2: the root alone below, the close voicing's second note an octave up.
Voicing openVoicing(const Chord& chord);
// The root an octave down, the fifth in the middle, the third and the seventh (or sixth) on top.
Voicing spreadVoicing(const Chord& chord);
// Semitones moved from one voicing to the next; a voice of the larger chord may double one of
// the smaller's.
int voiceLeadingCost(const Voicing& from, const Voicing& to);
// The smooth voicing after previous; the close voicing when there is none.
Voicing smoothVoicing(const Chord& chord, const Voicing* previous);
Voicing voice(const Chord& chord, VoicingMode mode, const Voicing* previous = nullptr);

// A progression's voicings: smooth chains each chord from the one before and, since the
// progression loops, voices the first from the last until the first stays where it is.
void loopVoicings(const Chord* chords, int count, VoicingMode mode, Voicing* out);

// "auto": the fixed modes play root position, smooth voice-leads freely.
inline constexpr int autoInversion = -1;

// A progression step's own voicing settings; auto, zero octaves and no mode mean "as the
// progression plays".
struct StepVoicing
{
    int inversion = autoInversion; // the chord tone in the bass, in stacking order: 0 root, 1 first...
    int octave = 0;                // whole octaves up or down; undone as far as the register requires
    std::optional<VoicingMode> mode;

    bool hasOwn() const { return inversion != autoInversion || octave != 0 || mode.has_value(); }
};

// Where an octave shift may take a step: the 88 keys of a piano (A0 to C8), inside MIDI's 0..127
// and what a keyboard or a synth patch plays. The band only places the unshifted chord.
struct Register
{
    static constexpr int low = 21;
    static constexpr int high = 108;
};
bool inRegister(const Voicing& notes);

inline constexpr std::array<int, 5> octaveShifts{-2, -1, 0, 1, 2};

// Root, 1st, 2nd, and 3rd when the chord has a fourth tone; a slash chord keeps its bass.
int inversionCount(const Chord& chord);
// The settings a chord can take, read leniently: an inversion it lacks (any, for a chord without
// inversions), an octave outside -2..2 and no mode are dropped; 0 is root position asked for.
StepVoicing readStepVoicing(const Chord& chord, int inversion, int octave, std::optional<VoicingMode> mode);
// A step's settings taken over by another chord: an inversion the chord lacks becomes its highest.
StepVoicing carryStepVoicing(const Chord& chord, const StepVoicing& from);

// The voicing with the inversion's tone in the bass nearest the given one: fewest semitones
// moved, a span unlike it counting double, then the nearest register. Inversion 0 asks for root
// position; auto, and any inversion of a slash chord, leave the notes as they are.
Voicing invert(const Chord& chord, const Voicing& notes, int inversion);
// Whole octaves up or down, as many as the register allows in that direction.
Voicing shiftOctaves(const Voicing& notes, int octaves);
// Bit k + 2 set when a shift of k octaves (-2..2) keeps the voicing in the register; 0 always set.
unsigned reachableOctaves(const Voicing& notes);
// One step's notes: its mode (or the progression's) from the step before, its inversion, its
// octave. A shifted step is voiced from the step before as if that were shifted back, so a smooth
// loop does not climb or sink by its shift on every round.
Voicing stepNotes(const Chord& chord, const StepVoicing& step, VoicingMode globalMode,
                  const Voicing* previous);

struct Step
{
    Chord chord;
    StepVoicing voicing;
};
// A progression's voicings with each step's own settings; a smooth first step is voiced from the
// last step, since the progression loops.
void stepVoicings(const Step* steps, int count, VoicingMode globalMode, Voicing* out);
} // namespace music
