#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The scale vocabulary shared by the processor, the page bridge and the shared block:
// roots 0..11 (C = 0), seven scale classes, their pitch classes, tokens, scale names and
// Ableton Live scale indices. Plain data and pure functions.
namespace harmony
{
inline constexpr int numRoots = 12;
inline constexpr int numScaleClasses = 7;

struct PitchClassList
{
    int count;
    std::array<int, 8> pitchClasses;

    const int* begin() const { return pitchClasses.data(); }
    const int* end() const { return pitchClasses.data() + count; }
};

// Indexed by class number, in the order of the Scale Class choices.
inline constexpr std::array<PitchClassList, numScaleClasses> scalePitchClassTable{{
    {7, {0, 2, 4, 6, 7, 9, 10}},    // acoustic
    {7, {0, 2, 4, 5, 7, 9, 11}},    // diatonic
    {7, {0, 2, 4, 5, 7, 8, 11}},    // harmonic major
    {7, {0, 2, 3, 5, 7, 8, 11}},    // harmonic minor
    {8, {0, 1, 3, 4, 6, 7, 9, 10}}, // octatonic
    {6, {0, 1, 4, 5, 8, 9}},        // hexatonic
    {6, {0, 2, 4, 6, 8, 10}},       // whole tone
}};

inline constexpr std::array<const char*, numRoots> rootTokens{"c",  "cs", "d",  "ds", "e",  "f",
                                                              "fs", "g",  "gs", "a",  "as", "b"};
inline constexpr std::array<const char*, numScaleClasses> scaleClassTokens{
    "acoustic", "diatonic", "harmonic_major", "harmonic_minor", "octatonic", "hexatonic", "whole_tone"};

// The display names of the Scale Root and Scale Class choices, built once on first use.
const juce::StringArray& scaleRootDisplayNames();
const juce::StringArray& scaleClassDisplayNames();

// Ableton Live's scale index for a class token (exact, case-sensitive), -1 when it has none.
int abletonScaleIndex(const juce::String& classToken);

// The token of a Scale Class display name ("Harmonic Minor" -> "harmonic_minor"), empty when
// the text is not one of the seven.
juce::String scaleClassTokenForDisplayName(const juce::String& displayName);

// Class number of a token, -1 when the token is none of the seven.
int scaleClassIndexFromToken(const juce::String& token);

int parseRootFromScaleName(const juce::String& name);
juce::String parseScaleClassFromScaleName(const juce::String& name);

// "c_diatonic", "octatonic_2", ...; empty text for a root outside 0..11 or a class outside 0..6.
juce::String buildScaleName(int root, int classIndex);
} // namespace harmony
