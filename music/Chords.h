#pragma once

#include "music/Scales.h"

#include <array>
#include <cstdint>
#include <string_view>

// The chord vocabulary and the chords a scale holds. A chord carries its root, its quality, an
// optional slash bass, its tones in chord-tone order, their spellings and its Roman numeral; its
// exchanged name ("A#m7", always with sharps) and its label ("Bbm7", spelled from the scale) are
// built from those. Every call here fills fixed-capacity values and never touches the heap.
namespace music
{
inline constexpr int numBasicChordTypes = 13; // triads and sevenths: the palette's first row
inline constexpr int numChordTypes = 25;      // with the wider vocabulary (sus2 ... 7#9)
inline constexpr int maxTypeTones = 6;
inline constexpr int maxChordTones = maxTypeTones + 1; // a slash bass outside the chord adds one
inline constexpr int maxListedChords = maxScaleNotes * numBasicChordTypes;

struct ChordType
{
    const char* suffix; // "m7": the name is the root's name and this
    int toneCount;
    std::array<int, maxTypeTones> intervals;   // semitones above the root, chord-tone order
    std::array<int, maxTypeTones> letterSteps; // letters above the root's, so a fifth is 4 and a ninth 1
    const char* numeralSuffix;                 // after the numeral: "7", "ø7", "+maj7"
    bool minorNumeral;                         // the numeral in lower case
    bool extended;                             // beyond the triads and sevenths
};

const ChordType& chordType(int index); // any index outside 0..24 gives the major triad
// The quality whose intervals above the root, reduced to one octave, are exactly the set bits
// of intervalMask (bit i: i semitones), -1 when there is none.
int chordTypeOfIntervals(std::uint16_t intervalMask);
int chordTypeBySuffix(std::string_view suffix); // -1 when no quality has this suffix

struct Chord
{
    int root = 0;
    int type = -1;
    int bass = -1; // a slash chord's bass pitch class, -1 for none
    Spelled rootName;
    Spelled bassName;
    int toneCount = 0;
    std::array<int, maxChordTones> tones{}; // absolute pitch classes: chord-tone order, then an added bass
    std::array<Spelled, maxChordTones> noteNames{};
    std::uint16_t pitchClasses = 0; // bit i: pitch class i sounds
    Text numeral;                   // empty on the symmetric scales and for a chord read outside any

    bool isValid() const { return type >= 0; }
    bool hasBass() const { return bass >= 0; }
    const ChordType& quality() const { return chordType(type); }
    // The chord tone in the bass of an inversion: 0 root, 1 first inversion...
    int toneIndexOf(int pitchClass) const;
};

Text chordName(const Chord& chord);  // "A#m7", "C/E": the name exchanged with the plug-in
Text chordLabel(const Chord& chord); // "Bbm7", "C/E": the name shown

// A chord named from a spelled root, its tones spelled up from it letter by letter.
Chord makeChord(int root, int type, Spelled rootName, std::string_view numeral = {});
// The same with the root's sharp name, as a chord read from its exchanged name.
Chord makeChord(int root, int type);
// The chord over another bass: the bass is added when the chord lacks it. When the chord has a
// numeral and bassDegree names the bass's degree (as degreeName gives it), the numeral names the
// inversion in figured bass ("V43" for G7/D in C) or, for a bass outside a triad or seventh, the
// degree ("IV over V", "V7 over bIII"). A bass on the root gives the plain chord; a slash chord
// given here is taken from its upper chord, without a numeral.
Chord slashChord(const Chord& chord, int bass, Spelled bassName, std::string_view bassDegree);
Chord slashChord(const Chord& chord, int bass);
// A scale note's degree as the page names degrees ("bIII" for Eb in C harmonic minor); empty off
// the seven-note scales and for a note outside the scale.
Text degreeName(const Scale& scale, int pitchClass);
// A chord's numeral on a degree (0-based) of a key, altered against the major scale on the tonic
// ("bVI", "ii°"), as the palette numbers the scale from its root.
Text keyNumeral(int degree, int semitonesAboveTonic, int type);
// The same in a key: a minor key (a diatonic scale read from its sixth degree) against its own
// natural minor, every other key against the major scale on its tonic.
Text keyNumeral(const Scale& key, int degree, int semitonesAboveTonic, int type);
// Reads back an exchanged name ("F#m7b5", "C/E"); false for text that names no chord.
bool parseChordName(std::string_view name, Chord& out);

struct ChordList
{
    int count = 0;
    std::array<Chord, maxListedChords> chords{};

    const Chord* begin() const { return chords.data(); }
    const Chord* end() const { return chords.data() + count; }
    const Chord& operator[](int i) const { return chords[static_cast<std::size_t>(i)]; }
    void clear() { count = 0; }
    void push(const Chord& chord)
    {
        if (count < maxListedChords)
            chords[static_cast<std::size_t>(count++)] = chord;
    }
};

// The palette: on a seven-note scale the triad and the seventh stacked in thirds on every
// degree, with numerals; on a symmetric scale every triad and seventh of the vocabulary that
// fits on one of its notes, roots ascending.
void chordsOfScale(const Scale& scale, ChordList& out);
// A seven-note scale's palette read from one of its degrees (0-based) as the tonic: D minor is F
// Diatonic from its sixth degree. The chords from the tonic on, numbered against the tonic (D
// minor: i ii° III iv v VI VII); a symmetric scale gives its palette as it is.
void chordsInKey(const Scale& scale, int tonicDegree, ChordList& out);
// The chord a scale stacks on one of its notes: every other scale note from it, three (a triad)
// or four (a seventh), named, spelled and numbered as the palette does. In the whole-tone and
// hexatonic scales every other note comes back to the root after three, so their fourth note is
// the root an octave up and the chord keeps its triad's name.
struct DegreeChord
{
    Chord chord;                // invalid when the pitch class is outside the scale
    int noteCount = 0;          // 3 or 4
    std::array<int, 4> stack{}; // semitones above the root in stacking order, each above the one before
};
// noteCount 4 gives the seventh, anything else the triad.
DegreeChord degreeChord(const Scale& scale, int pitchClass, int noteCount);

// The wider vocabulary the scale holds, degree by degree.
void extendedChordsOf(const Scale& scale, ChordList& out);

// The chord as the scale reads it: the palette chord with the same root and notes, else the wider
// chord of that identity (C6 stays C6), else for a triad or seventh a palette chord with the same
// notes on another root, else the same chord spelled from the scale. A slash chord is its upper
// chord read so, over the bass spelled and numbered in the scale.
Chord readInScale(const Scale& scale, const Chord& chord, const ChordList& palette,
                  const ChordList& extended);
Chord readInScale(const Scale& scale, const Chord& chord);
// The chord with every note, its root and its bass named as the scale names them.
Chord respelledIn(const Scale& scale, const Chord& chord);
// The chord of this root, quality and bass (-1: none) as the scale names it.
Chord chordInScale(const Scale& scale, int root, int type, int bass, const ChordList& palette,
                   const ChordList& extended);

// The chord over one scale note, numbered by its inversion or the bass's degree on the seven-note
// scales; a slash chord is taken from its upper chord as the scale reads it.
Chord overScaleNote(const Scale& scale, const Chord& chord, int bass);
// The chord over each scale note but its root, from the note above the root.
void slashChordsOf(const Scale& scale, const Chord& chord, ChordList& out);
} // namespace music
