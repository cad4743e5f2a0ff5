#pragma once

#include "music/Scales.h"

#include <array>
#include <string_view>

// A key: a seven-note scale with a tonic on any of its degrees (D minor is F Diatonic from D, E
// Phrygian C Diatonic from E), the tonic named with either spelling of an enharmonic key (F# or Gb
// major, D# or Eb minor). The key reads as a scale of its own: its degrees and notes start at the
// tonic, spelled one letter a degree from the tonic's name, so every part of the core that reads a
// scale from its first degree (the palette, numerals, borrowed and secondary chords, what comes
// next) reads the key from its tonic. A symmetric scale has no tonic of this kind: its one key is
// the scale itself. No heap.
namespace music
{
// Seven degrees, each with at most two names.
inline constexpr int maxKeysOfScale = 14;

struct Key
{
    int scale = 0;       // the scale's index among the 57
    int tonicDegree = 0; // the tonic's degree in the scale: 0 is the scale's own root
    // The scale read from the tonic: its index and name are the scale's, its degrees and notes
    // start at the tonic, `mode` is tonicDegree and its label the key's name ("D minor",
    // "Gb Diatonic").
    Scale view;

    Spelled tonic() const { return view.notes[0]; }
    // The scale's own root in its own spelling: the key every scale starts in, never saved.
    bool isScaleRoot() const;
};

struct KeyList
{
    int count = 0;
    std::array<Key, maxKeysOfScale> keys{};

    const Key* begin() const { return keys.data(); }
    const Key* end() const { return keys.data() + count; }
    const Key& operator[](int i) const { return keys[static_cast<std::size_t>(i)]; }
};

// The name of a seven-note family's mode on a degree: "minor", "Dorian", "Phrygian dominant";
// "" for the symmetric families.
const char* modeName(Family family, int degree);

// The scale itself, from its root, as the scale spells it.
Key rootKey(int scaleIndex);
// The scale from the degree that holds the tonic's pitch class, named as the tonic is; false
// (and the root key) when the scale does not hold it, when it is symmetric, or when that name is
// not one the scale offers (see keysOf).
bool keyOf(int scaleIndex, Spelled tonic, Key& out);
// Every key of the scale: degree by degree from the root, each first as the scale spells the
// tonic, then under the tonic's other name when it has one without a double accidental and the
// key then needs none (F# Diatonic: F# major, Gb major, G# Dorian, Ab Dorian...). A tonic the
// scale spells with a double accidental is named otherwise where it can be.
void keysOf(int scaleIndex, KeyList& out);

// The scale's name as the key spells its root: "Gb Diatonic" for Eb minor, "F Diatonic" for D minor.
Text scaleLabelIn(const Key& key);

// How a key is saved and exchanged: the scale's name, ':' and the tonic ("f_diatonic:D",
// "fs_diatonic:Gb").
Text keyToken(const Key& key);
// Reads a token back; false for text that names no key the scale offers.
bool parseKeyToken(std::string_view token, Key& out);
// A tonic as the page writes it: a letter and at most two '#' or 'b' ("Eb", "F#"); false otherwise.
bool parseNoteSpelling(std::string_view text, Spelled& out);
} // namespace music
