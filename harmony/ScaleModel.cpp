/*
 * Translates a scale between its written forms (display name, token, joined name such as
 * "c_diatonic") and the pair of root and class index. The class index is a position, so the
 * display names here, scaleClassTokens and scalePitchClassTable must keep the same order.
 * buildScaleName joins a name and the two parse functions take it apart. Octatonic, hexatonic and
 * whole-tone names carry a number in place of a root, so the root that went in does not always
 * come back.
 */
#include "harmony/ScaleModel.h"

#include <climits>
#include <cstdlib>

namespace harmony
{
const juce::StringArray& scaleRootDisplayNames()
{
    // The position is the number of semitones above C, and chordName builds its texts from these
    // spellings.
    static const juce::StringArray names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

const juce::StringArray& scaleClassDisplayNames()
{
    static const juce::StringArray names{"Acoustic",  "Diatonic",  "Harmonic Major", "Harmonic Minor",
                                         "Octatonic", "Hexatonic", "Whole Tone"};
    return names;
}

int abletonScaleIndex(const juce::String& classToken)
{
    struct Entry
    {
        const char* token;
        int index;
    };
    // Hexatonic has no row and so ends at -1, like an unknown token.
    static constexpr Entry table[] = {{"diatonic", 0},        {"acoustic", 19},  {"harmonic_minor", 13},
                                      {"harmonic_major", 14}, {"whole_tone", 7}, {"octatonic", 9}};
    for (const auto& entry : table)
        if (classToken == entry.token)
            return entry.index;
    return -1;
}

juce::String scaleClassTokenForDisplayName(const juce::String& displayName)
{
    const int index = scaleClassDisplayNames().indexOf(displayName);
    return index >= 0 ? juce::String(scaleClassTokens[static_cast<size_t>(index)]) : juce::String();
}

int scaleClassIndexFromToken(const juce::String& token)
{
    for (int i = 0; i < numScaleClasses; ++i)
        if (token == scaleClassTokens[static_cast<size_t>(i)])
            return i;
    return -1;
}

int parseRootFromScaleName(const juce::String& name)
{
    if (name.startsWith("octatonic") || name.startsWith("hexatonic") || name.startsWith("whole_tone"))
    {
        // The last underscore, because "whole_tone_2" has one inside the class name. A bare
        // "whole_tone" leaves "tone", which reads as 0 and gives root 0.
        const int lastUnderscore = name.lastIndexOfChar('_');
        if (lastUnderscore < 0)
            return 0;
        // Read the number the way strtol does: blanks and a sign allowed, stop at a non-digit.
        const auto digits = name.substring(lastUnderscore + 1).toStdString();
        const long number = std::strtol(digits.c_str(), nullptr, 10);
        if (number <= 0)
            return 0;
        // Names count from 1 and roots from 0, so "octatonic_2" gives 1. The limit comes before
        // the cast so that a huge number cannot turn negative; the result is not held to 0..11.
        return static_cast<int>(std::min<long>(number, INT_MAX) - 1);
    }

    const int firstUnderscore = name.indexOfChar('_');
    // Covers both a name without an underscore (-1) and one that starts with it (0).
    if (firstUnderscore <= 0)
        return 0;

    const auto token = name.substring(0, firstUnderscore).toLowerCase();
    for (int root = 0; root < numRoots; ++root)
        if (token == rootTokens[static_cast<size_t>(root)])
            return root;

    // Flat spellings, tried after the sharp ones in rootTokens: "Db_diatonic" is lowered to "db"
    // and gives 1.
    struct Alternative
    {
        const char* token;
        int root;
    };
    static constexpr Alternative alternatives[] = {{"db", 1}, {"eb", 3}, {"gb", 6}, {"ab", 8}, {"bb", 10}};
    for (const auto& alternative : alternatives)
        if (token == alternative.token)
            return alternative.root;
    // An unknown root reads as C, so the result alone does not tell the two apart.
    return 0;
}

juce::String parseScaleClassFromScaleName(const juce::String& name)
{
    // Must come before the cut at the first underscore, which would turn "whole_tone_1" into
    // "tone_1". Other names lose only their root: "c_harmonic_minor" gives "harmonic_minor".
    for (const char* symmetric : {"octatonic", "hexatonic", "whole_tone"})
        if (name.startsWith(symmetric))
            return symmetric;

    const int firstUnderscore = name.indexOfChar('_');
    if (firstUnderscore <= 0)
        return name;
    return name.substring(firstUnderscore + 1);
}

juce::String buildScaleName(int root, int classIndex)
{
    if (root < 0 || root >= numRoots || classIndex < 0 || classIndex >= numScaleClasses)
        return {};
    // Classes 4, 5 and 6 repeat their notes every 3, 4 and 2 semitones, so the remainder is enough
    // to name them. Root 5 octatonic becomes "octatonic_3", which parses back to root 2 with the
    // same pitch classes.
    switch (classIndex)
    {
    case 4:
        return "octatonic_" + juce::String(root % 3 + 1);
    case 5:
        return "hexatonic_" + juce::String(root % 4 + 1);
    case 6:
        return "whole_tone_" + juce::String(root % 2 + 1);
    default:
        return juce::String(rootTokens[static_cast<size_t>(root)]) + "_" +
               scaleClassTokens[static_cast<size_t>(classIndex)];
    }
}
} // namespace harmony
