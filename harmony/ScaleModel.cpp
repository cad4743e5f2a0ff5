/*
 * Translates between scale names, class tokens, display names and the theory core's root and class
 * pairs. The class index joins the lookups: display names and tokens both come from casting it to
 * music::Family, so a position found in one list is valid for the other. Parsing accepts loose
 * text and falls back to root 0, while building a name or a mask yields empty text or 0 when
 * music::scaleIndexOf finds no scale.
 */
#include "harmony/ScaleModel.h"

#include "music/Scales.h"

#include <climits>
#include <cstdlib>

namespace harmony
{
namespace
{
// Does no range check of its own; callers keep the index within 0..numScaleClasses - 1.
const char* classToken(int classIndex)
{
    return music::familyToken(static_cast<music::Family>(classIndex));
}
} // namespace

const juce::StringArray& scaleRootDisplayNames()
{
    // The roots as named outside any scale, with sharps: "C", "C#" ...
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (int root = 0; root < numRoots; ++root)
            result.add(music::spelledName(music::spellOutside(root, false)).c_str());
        return result;
    }();
    return names;
}

const juce::StringArray& scaleClassDisplayNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (int k = 0; k < numScaleClasses; ++k)
            result.add(music::familyLabel(static_cast<music::Family>(k)));
        return result;
    }();
    return names;
}

int abletonScaleIndex(const juce::String& classToken)
{
    return abletonScaleIndexOfClass(scaleClassIndexFromToken(classToken));
}

juce::String scaleClassTokenForDisplayName(const juce::String& displayName)
{
    const int index = scaleClassDisplayNames().indexOf(displayName);
    return index >= 0 ? juce::String(classToken(index)) : juce::String();
}

int scaleClassIndexFromToken(const juce::String& token)
{
    for (int i = 0; i < numScaleClasses; ++i)
        if (token == classToken(i))
            return i;
    return -1;
}

// Unreadable text gives 0, the same as C, so a caller cannot tell the two apart.
int parseRootFromScaleName(const juce::String& name)
{
    if (name.startsWith("octatonic") || name.startsWith("hexatonic") || name.startsWith("whole_tone"))
    {
        const int lastUnderscore = name.lastIndexOfChar('_');
        if (lastUnderscore < 0)
            return 0;
        // Read the number the way strtol does: blanks and a sign allowed, stop at a non-digit.
        const auto digits = name.substring(lastUnderscore + 1).toStdString();
        // A bare "whole_tone" also gets here: its last part, "tone", reads as 0 and gives root 0.
        const long number = std::strtol(digits.c_str(), nullptr, 10);
        if (number <= 0)
            return 0;
        // The number counts from 1, so "octatonic_2" gives 1. Capping before the cast keeps a huge
        // number from wrapping; the result is not limited to 0..11.
        return static_cast<int>(std::min<long>(number, INT_MAX) - 1);
    }

    const int firstUnderscore = name.indexOfChar('_');
    if (firstUnderscore <= 0)
        return 0;

    const auto token = name.substring(0, firstUnderscore).toLowerCase();
    for (int root = 0; root < numRoots; ++root)
        if (token == music::rootToken(root))
            return root;

    struct Alternative
    {
        const char* token;
        int root;
    };
    // Flat spellings, tried once no music::rootToken matched. The token is already lower case, so
    // "Db_diatonic" gives 1.
    static constexpr Alternative alternatives[] = {{"db", 1}, {"eb", 3}, {"gb", 6}, {"ab", 8}, {"bb", 10}};
    for (const auto& alternative : alternatives)
        if (token == alternative.token)
            return alternative.root;
    return 0;
}

juce::String parseScaleClassFromScaleName(const juce::String& name)
{
    // Tested before the split because "whole_tone" holds an underscore itself: "whole_tone_1"
    // would otherwise give "tone_1".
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
    const int index = music::scaleIndexOf(root, classIndex);
    return index >= 0 ? juce::String(music::scaleAt(index).name) : juce::String();
}

juce::uint16 scalePitchClassMask(int scaleRoot, int scaleClass)
{
    const int index = music::scaleIndexOf(scaleRoot, scaleClass);
    return index >= 0 ? music::scaleAt(index).mask : 0;
}
} // namespace harmony
