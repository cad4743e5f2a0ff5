/*
 * Checks the chord that the theory core builds on a scale note: music::degreeChord() stacks every
 * other note of the scale, and harmony::chordNameText() turns the result into text. Scales are
 * addressed by root and class through scaleOf(), which the tables, the sweep over the scales and
 * the allocation test share. The first table fixes root C and spells out the names degree by
 * degree; the second moves the root and also compares the pitch-class mask and the interval stack.
 */
#include "harmony/ChordNames.h"
#include "harmony/ScaleModel.h"
#include "music/Chords.h"

#include <gtest/gtest.h>

#include <vector>

// The chords the keyboard's trigger keys play: the theory core's chord on each scale degree,
// named for the page by harmony::chordNameText.
namespace
{
// scaleIndexOf() gives -1 for a class outside 0 to 6 and nothing is checked here, so pass valid
// roots and classes.
const music::Scale& scaleOf(int root, int scaleClass)
{
    return music::scaleAt(music::scaleIndexOf(root, scaleClass));
}

juce::String nameOf(const music::DegreeChord& degree)
{
    return harmony::chordNameText(degree.chord);
}

struct FamilyChords
{
    int scaleClass;
    int noteCount;
    // The chord on each degree of the family's scale on C, degree by degree upwards.
    std::vector<const char*> names;
};

void PrintTo(const FamilyChords& c, std::ostream* os)
{
    *os << "class " << c.scaleClass << ", " << c.noteCount << " notes";
}

class ChordsOnDegrees : public ::testing::TestWithParam<FamilyChords>
{
};

// Worked on C diatonic, degree index 1: from D every other note is F, A and C, so 3 notes are
// named Dm and 4 notes Dm7.
TEST_P(ChordsOnDegrees, StackEveryOtherScaleNoteFromEachDegree)
{
    const auto& c = GetParam();
    const auto& scale = scaleOf(0, c.scaleClass);
    // The classes differ in size, with 8 notes in class 4 and 6 in classes 5 and 6. A row of the
    // wrong length must stop here, before names is indexed.
    ASSERT_EQ(static_cast<size_t>(scale.noteCount), c.names.size());
    for (int degree = 0; degree < scale.noteCount; ++degree)
    {
        const int pitchClass = scale.degrees[static_cast<size_t>(degree)];
        const auto chord = music::degreeChord(scale, pitchClass, c.noteCount);
        ASSERT_TRUE(chord.chord.isValid()) << "class " << c.scaleClass << " degree " << degree;
        EXPECT_EQ(nameOf(chord), juce::String(c.names[static_cast<size_t>(degree)]))
            << "class " << c.scaleClass << " degree " << degree;
        EXPECT_EQ(chord.chord.root, pitchClass);
        EXPECT_EQ(chord.noteCount, c.noteCount);
    }
}

// Classes 5 and 6 have the same names for 3 and 4 notes: in a six-note scale the fourth note
// stacked is the root again, as in C, E, G#, C.
INSTANTIATE_TEST_SUITE_P(
    Families, ChordsOnDegrees,
    ::testing::Values(
        FamilyChords{1, 3, {"C", "Dm", "Em", "F", "G", "Am", "Bdim"}},
        FamilyChords{1, 4, {"Cmaj7", "Dm7", "Em7", "Fmaj7", "G7", "Am7", "Bm7b5"}},
        FamilyChords{0, 3, {"C", "D", "Edim", "F#dim", "Gm", "Am", "A#aug"}},
        FamilyChords{0, 4, {"C7", "D7", "Em7b5", "F#m7b5", "GmMaj7", "Am7", "A#maj7#5"}},
        FamilyChords{2, 3, {"C", "Ddim", "Em", "Fm", "G", "G#aug", "Bdim"}},
        FamilyChords{2, 4, {"Cmaj7", "Dm7b5", "Em7", "FmMaj7", "G7", "G#maj7#5", "Bdim7"}},
        FamilyChords{3, 3, {"Cm", "Ddim", "D#aug", "Fm", "G", "G#", "Bdim"}},
        FamilyChords{3, 4, {"CmMaj7", "Dm7b5", "D#maj7#5", "Fm7", "G7", "G#maj7", "Bdim7"}},
        FamilyChords{4, 3, {"Cdim", "C#dim", "D#dim", "Edim", "F#dim", "Gdim", "Adim", "A#dim"}},
        FamilyChords{4, 4, {"Cdim7", "C#dim7", "D#dim7", "Edim7", "F#dim7", "Gdim7", "Adim7", "A#dim7"}},
        FamilyChords{5, 3, {"Caug", "C#aug", "Eaug", "Faug", "G#aug", "Aaug"}},
        FamilyChords{5, 4, {"Caug", "C#aug", "Eaug", "Faug", "G#aug", "Aaug"}},
        FamilyChords{6, 3, {"Caug", "Daug", "Eaug", "F#aug", "G#aug", "A#aug"}},
        FamilyChords{6, 4, {"Caug", "Daug", "Eaug", "F#aug", "G#aug", "A#aug"}}));

struct TransposedCase
{
    int scaleRoot;
    int scaleClass;
    int pitchClass;
    int noteCount;
    const char* name;
    // One bit per pitch class, wrapped at 12: G# is 8, and the stack 0, 3, 6, 9 reaches 8, 11, 14
    // and 17, which are bits 8, 11, 2 and 5.
    juce::uint16 pitchClasses;
    // Semitones above the root, not wrapped, so a doubled root reads 12. For a triad the last
    // entry is a filler that the test does not compare.
    std::array<int, 4> stack;
};

class TransposedChords : public ::testing::TestWithParam<TransposedCase>
{
};

TEST_P(TransposedChords, FollowTheScaleRoot)
{
    const auto& c = GetParam();
    const auto chord = music::degreeChord(scaleOf(c.scaleRoot, c.scaleClass), c.pitchClass, c.noteCount);
    ASSERT_TRUE(chord.chord.isValid());
    EXPECT_EQ(nameOf(chord), juce::String(c.name));
    EXPECT_EQ(chord.chord.pitchClasses, c.pitchClasses);
    for (int k = 0; k < c.noteCount; ++k)
        EXPECT_EQ(chord.stack[static_cast<size_t>(k)], c.stack[static_cast<size_t>(k)]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TransposedChords,
    ::testing::Values(
        // A harmonic minor: the leading-tone seventh and the dominant seventh.
        TransposedCase{9, 3, 8, 4, "G#dim7", (1 << 8) | (1 << 11) | (1 << 2) | (1 << 5), {0, 3, 6, 9}},
        TransposedCase{9, 3, 4, 4, "E7", (1 << 4) | (1 << 8) | (1 << 11) | (1 << 2), {0, 4, 7, 10}},
        // D diatonic, the third degree as a triad.
        TransposedCase{2, 1, 6, 3, "F#m", (1 << 6) | (1 << 9) | (1 << 1), {0, 3, 7, 0}},
        // The second octatonic scale (from C#) on D.
        TransposedCase{1, 4, 2, 4, "Ddim7", (1 << 2) | (1 << 5) | (1 << 8) | (1 << 11), {0, 3, 6, 9}},
        // Whole tone and hexatonic sevenths double the root an octave up.
        TransposedCase{1, 6, 3, 4, "D#aug", (1 << 3) | (1 << 7) | (1 << 11), {0, 4, 8, 12}},
        TransposedCase{3, 5, 7, 4, "Gaug", (1 << 7) | (1 << 11) | (1 << 3), {0, 4, 8, 12}}));

TEST(ChordsOnDegrees, EveryChordOfEveryScaleLiesInItsScale)
{
    for (int scaleClass = 0; scaleClass < harmony::numScaleClasses; ++scaleClass)
        for (int root = 0; root < harmony::numRoots; ++root)
        {
            const auto scaleMask = harmony::scalePitchClassMask(root, scaleClass);
            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
                for (const int noteCount : {3, 4})
                {
                    const auto chord = music::degreeChord(scaleOf(root, scaleClass), pitchClass, noteCount);
                    const bool inScale = (scaleMask >> pitchClass) & 1;
                    // Checked in both directions: a note of the scale must give a chord, and a
                    // note outside it must give none.
                    ASSERT_EQ(chord.chord.isValid(), inScale)
                        << scaleClass << "/" << root << "/" << pitchClass;
                    if (!inScale)
                        continue;
                    EXPECT_EQ(chord.chord.pitchClasses & ~scaleMask, 0)
                        << scaleClass << "/" << root << "/" << pitchClass;
                    EXPECT_TRUE(nameOf(chord).startsWith(harmony::scaleRootDisplayNames()[pitchClass]));
                }
        }
}

// Input out of range is answered by a value to test for: an invalid chord, index -1 or an empty
// mask. Roots run from 0 to 11, so 12 is already outside.
TEST(ChordsOnDegrees, NoChordOffTheScaleOrForABadClass)
{
    EXPECT_FALSE(music::degreeChord(scaleOf(0, 1), 1, 3).chord.isValid()); // C# is not in C diatonic
    EXPECT_FALSE(music::degreeChord(scaleOf(0, 6), 1, 4).chord.isValid()); // nor in whole tone 1
    EXPECT_EQ(music::scaleIndexOf(0, 7), -1);
    EXPECT_EQ(music::scaleIndexOf(0, -1), -1);
    EXPECT_EQ(harmony::scalePitchClassMask(0, 7), 0);
    EXPECT_EQ(harmony::scalePitchClassMask(12, 1), 0);
    EXPECT_EQ(music::degreeChord(scaleOf(0, 1), 0, 5).noteCount, 3); // an odd size is a triad
}

TEST(ChordNames, AreTheCoresExchangedNames)
{
    EXPECT_EQ(harmony::chordNameText(music::makeChord(6, music::chordTypeBySuffix("m7b5"))),
              juce::String("F#m7b5"));
    EXPECT_EQ(harmony::chordNameText(music::makeChord(10, music::chordTypeBySuffix("7#5"))),
              juce::String("A#7#5"));
    EXPECT_EQ(harmony::chordNameText(music::makeChord(2, music::chordTypeBySuffix("sus2"))),
              juce::String("Dsus2"));
    // C over E and a default-made chord both give empty text, so callers must be ready for an
    // empty name.
    EXPECT_EQ(harmony::chordNameText(music::slashChord(music::makeChord(0, 0), 4)), juce::String());
    EXPECT_EQ(harmony::chordNameText(music::Chord{}), juce::String());
}
} // namespace

#include "support/AllocationCounter.h"

namespace
{
TEST(ChordsOnDegrees, BuildAndNameWithoutAllocatingOnceTheNamesExist)
{
    (void)harmony::chordNameText(
        music::makeChord(0, 0)); // what the processor does once, off the audio thread
    // Counting starts after the warm-up call, which may allocate for the names. Inside the loop a
    // juce::String copy shares its reference-counted text and needs no memory of its own.
    allocation_counter::ScopedThreadCount allocations;
    int named = 0;
    for (int scaleClass = 0; scaleClass < harmony::numScaleClasses; ++scaleClass)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const auto chord = music::degreeChord(scaleOf(5, scaleClass), pitchClass, 4);
            const juce::String copy = nameOf(chord);
            named += chord.chord.isValid() && copy.isNotEmpty();
        }
    EXPECT_EQ(allocations.count(), 0u);
    // One name per note of each class's scale, 48 of the 84 pitch classes tried. Without this sum
    // the zero above could also come from a loop that built no chord.
    EXPECT_EQ(named, 7 + 7 + 7 + 7 + 8 + 6 + 6);
}
} // namespace
