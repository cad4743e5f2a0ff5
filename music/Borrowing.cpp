/*
 * Fills two fixed-size lists of chords from outside a seven-note scale. Borrowed triads come from
 * stacking thirds on the rotations of the major scale and keeping what the scale lacks; secondary
 * dominants come from the major and minor triads of the scale's own palette. Both calls reset
 * their list first and leave it empty for a symmetric scale or another note count. Roots are
 * spelled by counting letters from a known note, so a chord's name agrees with its numeral.
 */
#include "music/Borrowing.h"
#include "music/PitchClass.h"

namespace music
{
namespace
{
constexpr std::array<int, 7> majorScale{0, 2, 4, 5, 7, 9, 11};
// Ionian 0 ... Locrian 6, as rotations of the major scale.
constexpr std::array<const char*, 7> modeNames{"Ionian",     "Dorian",  "Phrygian", "Lydian",
                                               "Mixolydian", "Aeolian", "Locrian"};
// Indices into modeNames. The order decides which mode gets the credit for a shared triad: Bb
// major over C lies in Aeolian, Dorian and Mixolydian, and is listed as Aeolian.
constexpr std::array<int, numParallelModes> lendingOrder{5, 1, 4, 2, 3, 6, 0};

int typeOfTriad(int third, int fifth)
{
    // The differences may be negative when the stack passes the octave: on the sixth step of
    // Ionian, 0 - 9 gives 3 and 4 - 9 gives 7, a minor triad.
    return chordTypeOfIntervals(static_cast<std::uint16_t>(1u | (1u << mod12(third)) | (1u << mod12(fifth))));
}

const Chord* triadOn(const ChordList& palette, int root)
{
    // The palette holds triads and sevenths on the same root, so the tone count tells them apart.
    // The pointer is into the palette and lasts no longer than it.
    for (const Chord& c : palette)
        if (c.root == root && c.toneCount == 3)
            return &c;
    return nullptr;
}
} // namespace

Spelled spellLettersAbove(const Scale& scale, Spelled from, int letters, int pitchClass)
{
    const int letter = (from.letter + letters) % 7;
    // The letter B for pitch class 10 gives mod12(-1) = 11, then -1: Bb.
    int alter = mod12(pitchClass - pitchClassOf({letter, 0}));
    alter = alter > 6 ? alter - 12 : alter;
    if (alter < -1 || alter > 1)
        return spellingIn(scale, pitchClass);
    return {letter, alter};
}

void borrowedChords(const Scale& scale, BorrowedList& out)
{
    out.count = 0;
    if (isSymmetric(scale.family) || scale.noteCount != 7)
        return;
    const int tonic = scale.degrees[0];
    for (const int mode : lendingOrder)
    {
        std::array<int, 7> steps{};
        for (int i = 0; i < 7; ++i)
            steps[static_cast<std::size_t>(i)] = mod12(majorScale[static_cast<std::size_t>((mode + i) % 7)] -
                                                       majorScale[static_cast<std::size_t>(mode)]);
        for (int i = 0; i < 7; ++i)
        {
            const int above = steps[static_cast<std::size_t>(i)];
            const int type = typeOfTriad(steps[static_cast<std::size_t>((i + 2) % 7)] - above,
                                         steps[static_cast<std::size_t>((i + 4) % 7)] - above);
            const int root = mod12(tonic + above);
            // This first chord serves for its pitch classes; the one stored is rebuilt below with
            // its spelling and numeral.
            Chord chord = makeChord(root, type);
            if (type < 0 || scale.holdsAll(chord.pitchClasses))
                continue;
            bool seen = false;
            for (const auto& b : out)
                seen = seen || (b.chord.root == root && b.chord.type == type);
            if (seen)
                continue;
            // For Aeolian over C major, i = 5 and above = 8 give the letter A lowered once, Ab,
            // numbered bVI.
            chord = makeChord(root, type, spellLettersAbove(scale, scale.notes[0], i, root),
                              keyNumeral(scale, i, above, type).view());
            out.chords[static_cast<std::size_t>(out.count++)] = {chord,
                                                                 modeNames[static_cast<std::size_t>(mode)]};
        }
    }
}

void secondaryDominants(const Scale& scale, SecondaryList& out)
{
    out.count = 0;
    if (isSymmetric(scale.family) || scale.noteCount != 7)
        return;
    ChordList palette;
    chordsOfScale(scale, palette);
    static constexpr std::array<const char*, 3> functions{"V/", "V7/", "vii\u00b0/"};
    const std::array<int, 3> types{chordTypeBySuffix(""), chordTypeBySuffix("7"), chordTypeBySuffix("dim")};
    for (int d = 1; d < 7; ++d)
    {
        const Chord* target = triadOn(palette, scale.degrees[static_cast<std::size_t>(d)]);
        if (target == nullptr || (target->type != types[0] && target->type != chordTypeBySuffix("m")))
            continue;
        // The dominant a fifth above the target, the leading-tone chord a semitone below it.
        for (int kind = 0; kind < 3; ++kind)
        {
            // For D minor in C the roots are 9, 9 and 1, spelled A, A and C#.
            const int root = mod12(target->root + (kind == 2 ? 11 : 7));
            const Spelled name = spellLettersAbove(scale, target->rootName, kind == 2 ? 6 : 4, root);
            Text function(functions[static_cast<std::size_t>(kind)]);
            function.append(target->numeral.view());
            out.chords[static_cast<std::size_t>(out.count++)] = {
                makeChord(root, types[static_cast<std::size_t>(kind)], name, function.view()), *target, kind};
        }
    }
}
} // namespace music
