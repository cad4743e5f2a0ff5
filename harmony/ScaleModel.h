#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The scale vocabulary of the processor, the page bridge and the shared block as JUCE texts:
// roots 0..11 (C = 0), the seven scale classes in the order of the Scale Class choices, their
// tokens, scale names and Ableton Live scale indices. The scales themselves are the theory
// core's (music/Scales.h); this reads the page's names leniently and names the choices.
namespace harmony
{
inline constexpr int numRoots = 12;
inline constexpr int numScaleClasses = 7;

// The display names of the Scale Root and Scale Class choices, built once on first use.
const juce::StringArray& scaleRootDisplayNames();
const juce::StringArray& scaleClassDisplayNames();

// Ableton Live's scale index of a Scale Class (0..6), -1 when it has none or is out of range.
constexpr int abletonScaleIndexOfClass(int classIndex)
{
    constexpr std::array<int, numScaleClasses> indices{19, 0, 14, 13, 9, -1, 7};
    return classIndex >= 0 && classIndex < numScaleClasses ? indices[static_cast<size_t>(classIndex)] : -1;
}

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

// Bit i set when pitch class i is in the scale of this root and class; 0 for either out of range.
juce::uint16 scalePitchClassMask(int scaleRoot, int scaleClass);
} // namespace harmony
