#pragma once

#include "music/Text.h"

#include <array>
#include <cstdint>
#include <string_view>

// The 57 scales: seven families, each transposed to every root that gives a new set of pitch
// classes (twelve, or three, four and two for the symmetric families), with the names the
// plug-in and the page exchange ("d_diatonic", "octatonic_2") and the notes spelled as
// musicians write them. Built once when the library loads; every lookup after that is a read.
namespace music
{
enum class Family : std::int8_t
{
    acoustic,
    diatonic,
    harmonicMajor,
    harmonicMinor,
    octatonic,
    hexatonic,
    wholeTone
};

inline constexpr int numFamilies = 7;
inline constexpr int numScales = 57;
inline constexpr int maxScaleNotes = 8;

// A spelled note: a letter (0 = C ... 6 = B) and an alteration in semitones (-1 flat, 1 sharp).
struct Spelled
{
    int letter = 0;
    int alter = 0;

    friend bool operator==(Spelled a, Spelled b) { return a.letter == b.letter && a.alter == b.alter; }
};

int pitchClassOf(Spelled note);
// "F#", "Bbb", "C".
Text spelledName(Spelled note);
void appendSpelled(Text& text, Spelled note);
// The name a pitch class takes outside any scale: sharps, or flats when preferFlats ("A#", "Bb").
Spelled spellOutside(int pitchClass, bool preferFlats);
// The root names a pitch class takes without a double accidental, the sharp first.
int rootCandidates(int pitchClass, std::array<Spelled, 2>& out);

struct Scale
{
    int index = 0; // position among the 57: family by family, roots ascending
    Family family = Family::diatonic;
    int root = 0; // the lowest root of the transposition for the symmetric families
    int noteCount = 0;
    std::array<int, maxScaleNotes> degrees{};   // absolute pitch classes in scale order from the root
    std::array<Spelled, maxScaleNotes> notes{}; // the degrees spelled
    std::uint16_t mask = 0;                     // bit i: pitch class i is in the scale
    bool prefersFlats = false;                  // more flats than sharps: outside notes take flats
    // The degree of the family's own scale the first degree stands on: 0 for the 57 scales, the
    // tonic's degree for a scale read as a key from another of its notes (music/Keys.h).
    int mode = 0;
    const char* name = ""; // "c_diatonic", "octatonic_2"
    Text label;            // "Bb Diatonic", "Octatonic 2"

    bool holds(int pitchClass) const { return (mask >> (((pitchClass % 12) + 12) % 12)) & 1u; }
    bool holdsAll(std::uint16_t pitchClasses) const { return (pitchClasses & ~mask & 0xfff) == 0; }
    // The degree (0-based) of a pitch class, -1 when it is outside the scale.
    int degreeOf(int pitchClass) const;
};

bool isSymmetric(Family family);
int transpositionsOf(Family family);
const char* familyToken(Family family); // "harmonic_minor", as the Scale Class tokens
const char* familyLabel(Family family); // "Harmonic Minor"
// A root's token in the names of the seven-note scales ("cs" for C#); "" outside 0..11.
const char* rootToken(int pitchClass);

// The scale at position 0..56; any other index gives C Diatonic, the plug-in's default.
const Scale& scaleAt(int index);
// The scale of a Scale Root (0..11) and a Scale Class (0..6); -1 when either is out of range.
// A symmetric family's root is reduced to its transposition.
int scaleIndexOf(int root, int familyIndex);
// The scale a name names, as the page reads it (flat root tokens and any case accepted);
// -1 for text that names none of the 57.
int parseScaleName(std::string_view name);

// The spelling of a pitch class in the scale, or with the scale's leaning when outside it.
Spelled spellingIn(const Scale& scale, int pitchClass);
} // namespace music
