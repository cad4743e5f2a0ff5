/*
 * Turns a seven-note scale into the keys it can be read as, and turns keys into labels and tokens
 * and back. keysOf is the centre: it walks the degrees, asks rootCandidates for the tonic's names
 * and has makeKey rotate and respell the scale for each name it tries. keyOf searches that list,
 * and parseKeyToken ends in keyOf, so a token is accepted when it names a key that keysOf lists.
 * No list is kept between calls: it is worked out again each time.
 */
#include "music/Keys.h"
#include "music/PitchClass.h"

#include <cstdlib>

namespace music
{
namespace
{
// By the degree of the family's own scale, as musicians name the modes.
constexpr std::array<std::array<const char*, 7>, 4> modeNames{{
    // acoustic
    {"acoustic", "Mixolydian b6", "Locrian #2", "altered", "melodic minor", "Dorian b2", "Lydian augmented"},
    // diatonic
    {"major", "Dorian", "Phrygian", "Lydian", "Mixolydian", "minor", "Locrian"},
    // harmonic major
    {"harmonic major", "Dorian b5", "Phrygian b4", "Lydian b3", "Mixolydian b2", "Lydian augmented #2",
     "Locrian bb7"},
    // harmonic minor
    {"harmonic minor", "Locrian #6", "Ionian #5", "Dorian #4", "Phrygian dominant", "Lydian #2",
     "Ultralocrian"},
}};

// Signed semitones from the natural letter to the pitch class, folded into -5..6 so the shorter
// way round wins: letter C with pitch class 11 gives 11, which becomes -1 (Cb), while letter B
// with pitch class 0 gives 1 (B#).
int alterFor(int letter, int pitchClass)
{
    const int d = mod12(pitchClass - pitchClassOf({letter, 0}));
    return d > 6 ? d - 12 : d;
}

bool hasDoubleAccidental(const Scale& view)
{
    for (int i = 0; i < view.noteCount; ++i)
        if (std::abs(view.notes[static_cast<std::size_t>(i)].alter) > 1)
            return true;
    return false;
}

// The scale from a degree, spelled one letter a degree from the tonic's name.
Key makeKey(const Scale& scale, int degree, Spelled tonic)
{
    Key key;
    key.scale = scale.index;
    key.tonicDegree = degree;
    Scale& v = key.view;
    // The copy brings what does not depend on the tonic, such as the family and the name. The loop
    // below reads from scale and writes to v, so the rotation does not pick up an entry it has
    // already overwritten.
    v = scale;
    v.mode = degree;
    int flats = 0, sharps = 0;
    for (int i = 0; i < scale.noteCount; ++i)
    {
        // D minor in F Diatonic has degree 5: i = 0 takes degrees[5], D; i = 2 wraps to
        // degrees[0], F; i = 5 takes degrees[3], pitch class 10, on letter B (11), so it is
        // spelled Bb.
        const int pc = scale.degrees[static_cast<std::size_t>((degree + i) % scale.noteCount)];
        const int letter = (tonic.letter + i) % 7;
        v.degrees[static_cast<std::size_t>(i)] = pc;
        v.notes[static_cast<std::size_t>(i)] = {letter, alterFor(letter, pc)};
        flats += v.notes[static_cast<std::size_t>(i)].alter < 0 ? 1 : 0;
        sharps += v.notes[static_cast<std::size_t>(i)].alter > 0 ? 1 : 0;
    }
    // A tie gives false, so a key without accidentals does not prefer flats.
    v.prefersFlats = flats > sharps;
    // The scale itself keeps its label ("C Diatonic", "Gb Diatonic" when spelled with flats); any
    // other degree is named by its mode ("D minor").
    v.label = spelledName(tonic);
    v.label.append(' ').append(degree == 0 ? familyLabel(scale.family) : modeName(scale.family, degree));
    return key;
}

// Guards the rotated keys: makeKey hands out one letter a degree and modeNames has seven columns,
// so both count on seven notes.
bool sevenNotes(const Scale& scale)
{
    return !isSymmetric(scale.family) && scale.noteCount == 7;
}
} // namespace

bool Key::isScaleRoot() const
{
    // Degree 0 is not enough: Gb major in F# Diatonic also stands on degree 0, but under a name
    // the scale itself does not use.
    return tonicDegree == 0 && view.notes[0] == scaleAt(scale).notes[0];
}

const char* modeName(Family family, int degree)
{
    // The family's value is the row number, so the rows of modeNames must keep the order of the
    // Family enumerators. The degree wraps both ways: 7 reads column 0 and -1 reads column 6.
    const int f = static_cast<int>(family);
    if (f < 0 || f >= static_cast<int>(modeNames.size()))
        return "";
    return modeNames[static_cast<std::size_t>(f)][static_cast<std::size_t>(((degree % 7) + 7) % 7)];
}

Key rootKey(int scaleIndex)
{
    // tonicDegree keeps its default 0 and the view is a plain copy, so spelling and label stay the
    // scale's own. No letters are counted here, which is why symmetric scales can use it too.
    const Scale& scale = scaleAt(scaleIndex);
    Key key;
    key.scale = scale.index;
    key.view = scale;
    return key;
}

void keysOf(int scaleIndex, KeyList& out)
{
    out.count = 0;
    const Scale& scale = scaleAt(scaleIndex);
    if (!sevenNotes(scale))
    {
        out.keys[0] = rootKey(scaleIndex);
        out.count = 1;
        return;
    }
    for (int d = 0; d < scale.noteCount; ++d)
    {
        const Spelled own = scale.notes[static_cast<std::size_t>(d)];
        std::array<Spelled, 2> names{};
        const int n = rootCandidates(scale.degrees[static_cast<std::size_t>(d)], names);
        std::array<Key, 2> others{};
        int count = 0;
        for (int i = 0; i < n; ++i)
        {
            // The scale's own name is left out here because it is added separately below, ahead of
            // the others.
            if (names[static_cast<std::size_t>(i)] == own)
                continue;
            // The whole key is spelled out before the name is accepted, since a plain tonic can
            // still force a double accidental further on: G# for Ab Diatonic would end on letter F
            // (5) with pitch class 7, alter 2, and be dropped.
            const Key other = makeKey(scale, d, names[static_cast<std::size_t>(i)]);
            if (!hasDoubleAccidental(other.view))
                others[static_cast<std::size_t>(count++)] = other;
        }
        // A tonic the scale names with a double accidental (Bbb in Db harmonic major) is no
        // key's name while another name of it spells the key without one (A).
        if ((own.alter >= -1 && own.alter <= 1) || count == 0)
            out.keys[static_cast<std::size_t>(out.count++)] =
                d == 0 ? rootKey(scaleIndex) : makeKey(scale, d, own);
        for (int i = 0; i < count && out.count < maxKeysOfScale; ++i)
            out.keys[static_cast<std::size_t>(out.count++)] = others[static_cast<std::size_t>(i)];
    }
}

bool keyOf(int scaleIndex, Spelled tonic, Key& out)
{
    KeyList keys;
    keysOf(scaleIndex, keys);
    // Letter and alteration must both match, so F# and Gb find different keys. Both outcomes write
    // out: a caller that gets false still holds the root key.
    for (const Key& k : keys)
        if (k.tonic() == tonic)
        {
            out = k;
            return true;
        }
    out = rootKey(scaleIndex);
    return false;
}

Text scaleLabelIn(const Key& key)
{
    const Scale& scale = scaleAt(key.scale);
    if (isSymmetric(scale.family))
        return scale.label;
    const int n = key.view.noteCount;
    // Finds where the scale's root landed after the rotation: for D minor, tonicDegree 5 of 7
    // gives index 2, which is F. The outer remainder brings degree 0 back from 7 to index 0.
    Text text = spelledName(key.view.notes[static_cast<std::size_t>((n - key.tonicDegree % n) % n)]);
    return text.append(' ').append(familyLabel(scale.family));
}

Text keyToken(const Key& key)
{
    // Uses the same name string that parseKeyToken compares against, so the two must change
    // together.
    Text text(scaleAt(key.scale).name);
    text.append(':');
    appendSpelled(text, key.tonic());
    return text;
}

bool parseNoteSpelling(std::string_view text, Spelled& out)
{
    if (text.empty() || text.size() > 3 || text[0] < 'A' || text[0] > 'G')
        return false;
    // Letters count from C as 0, so 'A' maps to 5 and 'C' to 0.
    constexpr std::array<int, 7> fromA{5, 6, 0, 1, 2, 3, 4};
    Spelled s{fromA[static_cast<std::size_t>(text[0] - 'A')], 0};
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        // Each accidental must equal the first one: "Bbb" gives alter -2, while "F#b" is refused.
        // out is written only after the whole text has passed.
        if (text[i] != text[1] || (text[i] != '#' && text[i] != 'b'))
            return false;
        s.alter += text[i] == '#' ? 1 : -1;
    }
    out = s;
    return true;
}

bool parseKeyToken(std::string_view token, Key& out)
{
    const auto cut = token.rfind(':');
    if (cut == std::string_view::npos)
        return false;
    const std::string_view scaleText = token.substr(0, cut);
    const int scale = parseScaleName(scaleText);
    Spelled tonic;
    // The scale as the plug-in names it, so one key has one token.
    if (scale < 0 || scaleText != scaleAt(scale).name || !parseNoteSpelling(token.substr(cut + 1), tonic))
        return false;
    // Text that fails the checks above leaves out untouched, but a well-formed token with a tonic
    // the scale does not offer returns false with out set to the root key.
    return keyOf(scale, tonic, out);
}
} // namespace music
