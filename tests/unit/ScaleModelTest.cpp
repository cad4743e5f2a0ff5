/*
 * Checks the conversion between a scale's root and class numbers and its text name, in both
 * directions, and the tables indexed by class. Two parameterized suites pin single names: one
 * parses a name into root, token and scale index, the other builds a name from two numbers. The
 * plain tests then sweep the full range of roots and classes, building each name, parsing it back
 * and comparing pitch-class masks. Class order is the shared contract: display names, tokens,
 * indices and the music::Family enum must all agree on it.
 */
#include "harmony/ScaleModel.h"
#include "music/Scales.h"
#include "processor/HarmoviaProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParseCase
{
    const char* name;
    int root;
    const char* token;
    // -1 when the token has no index, either because it is unknown or because its class has none,
    // as with hexatonic.
    int abletonIndex;
};

class ScaleNameParsing : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ScaleNameParsing, GivesRootTokenAndAbletonIndex)
{
    const auto& c = GetParam();
    EXPECT_EQ(harmony::parseRootFromScaleName(c.name), c.root) << c.name;
    EXPECT_EQ(harmony::parseScaleClassFromScaleName(c.name), juce::String(c.token)) << c.name;
    EXPECT_EQ(harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(c.name)), c.abletonIndex)
        << c.name;
}

// Roots match in any letter case, but tokens keep theirs and the index lookup is case-sensitive,
// so Harmonic_Minor gives -1 where harmonic_minor gives 13. For numbered names the root is the
// number minus one, held at 0 from below: octatonic_3 gives 2, octatonic_-1 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Names, ScaleNameParsing,
    ::testing::Values(
        ParseCase{"c_diatonic", 0, "diatonic", 0}, ParseCase{"Bb_Harmonic_Minor", 10, "Harmonic_Minor", -1},
        ParseCase{"bb_harmonic_minor", 10, "harmonic_minor", 13}, ParseCase{"c#_diatonic", 0, "diatonic", 0},
        ParseCase{"fs_harmonic_minor", 6, "harmonic_minor", 13}, ParseCase{"db_acoustic", 1, "acoustic", 19},
        ParseCase{"as_harmonic_major", 10, "harmonic_major", 14}, ParseCase{"whole_tone", 0, "whole_tone", 7},
        ParseCase{"whole_tone_2", 1, "whole_tone", 7}, ParseCase{"octatonic", 0, "octatonic", 9},
        ParseCase{"octatonic_3", 2, "octatonic", 9}, ParseCase{"octatonic_0", 0, "octatonic", 9},
        ParseCase{"octatonic_-1", 0, "octatonic", 9}, ParseCase{"octatonic_13", 12, "octatonic", 9},
        ParseCase{"octatonic_ 7x", 6, "octatonic", 9},
        ParseCase{"octatonic_99999999999999999999", 2147483646, "octatonic", 9},
        ParseCase{"hexatonic_4", 3, "hexatonic", -1}, ParseCase{"major", 0, "major", -1},
        ParseCase{"_diatonic", 0, "_diatonic", -1}, ParseCase{"", 0, "", -1},
        ParseCase{"zz_diatonic", 0, "diatonic", 0}));

struct BuildCase
{
    int root;
    int classIndex;
    const char* name;
};

class ScaleNameBuilding : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(ScaleNameBuilding, BuildsTheNameThePageUses)
{
    const auto& c = GetParam();
    EXPECT_EQ(harmony::buildScaleName(c.root, c.classIndex), juce::String(c.name));
}

// Symmetric scales are numbered by their distinct transposition, root modulo the count plus one:
// hexatonic at root 6 is 6 % 4 + 1 = 3. A root outside 0 to 11 or a class outside 0 to 6 gives an
// empty name.
INSTANTIATE_TEST_SUITE_P(Names, ScaleNameBuilding,
                         ::testing::Values(BuildCase{6, 5, "hexatonic_3"}, BuildCase{7, 4, "octatonic_2"},
                                           BuildCase{3, 6, "whole_tone_2"},
                                           BuildCase{6, 3, "fs_harmonic_minor"},
                                           BuildCase{0, 1, "c_diatonic"}, BuildCase{10, 0, "as_acoustic"},
                                           BuildCase{11, 2, "b_harmonic_major"},
                                           BuildCase{4, 4, "octatonic_2"}, BuildCase{-1, 1, ""},
                                           BuildCase{12, 1, ""}, BuildCase{0, 7, ""}, BuildCase{0, -1, ""}));

TEST(ScaleModel, EveryBuiltNameParsesBackToTheSamePitchClasses)
{
    for (int root = 0; root < harmony::numRoots; ++root)
        for (int cls = 0; cls < harmony::numScaleClasses; ++cls)
        {
            const auto name = harmony::buildScaleName(root, cls);
            const int parsedRoot = harmony::parseRootFromScaleName(name);
            EXPECT_EQ(harmony::scaleClassIndexFromToken(harmony::parseScaleClassFromScaleName(name)), cls)
                << name;

            // Masks are compared, not roots, because a symmetric name folds several roots into
            // one: octatonic at root 7 becomes octatonic_2, which parses to root 1 with the same
            // notes.
            EXPECT_EQ(harmony::scalePitchClassMask(parsedRoot, cls), harmony::scalePitchClassMask(root, cls))
                << name;
        }
}

TEST(ScaleModel, TablesStayAligned)
{
    const auto& display = harmony::scaleClassDisplayNames();
    ASSERT_EQ(display.size(), harmony::numScaleClasses);
    // Both arrays are indexed by class and need an entry for each, or the loop reads past their
    // end.
    const int expectedIndices[] = {19, 0, 14, 13, 9, -1, 7};
    const int distinctTranspositions[] = {12, 12, 12, 12, 3, 4, 2};
    for (int cls = 0; cls < harmony::numScaleClasses; ++cls)
    {
        const auto token = harmony::scaleClassTokenForDisplayName(display[cls]);
        EXPECT_EQ(token, juce::String(music::familyToken(static_cast<music::Family>(cls))));
        EXPECT_EQ(harmony::abletonScaleIndex(token), expectedIndices[cls]) << token;
        EXPECT_EQ(harmony::abletonScaleIndexOfClass(cls), expectedIndices[cls]) << token;

        // Equal masks collapse in the set, so its size is the number of different transpositions.
        std::set<juce::uint16> transpositions;
        for (int root = 0; root < 12; ++root)
            transpositions.insert(harmony::scalePitchClassMask(root, cls));
        EXPECT_EQ(static_cast<int>(transpositions.size()), distinctTranspositions[cls]) << token;
    }
    EXPECT_EQ(harmony::scaleRootDisplayNames().joinIntoString(","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ(display.joinIntoString(","),
              "Acoustic,Diatonic,Harmonic Major,Harmonic Minor,Octatonic,Hexatonic,Whole Tone");
    // A display name is not a token: the capital alone makes the lookup fail.
    EXPECT_EQ(harmony::scaleClassIndexFromToken("Diatonic"), -1);
    EXPECT_EQ(harmony::abletonScaleIndexOfClass(-1), -1);
    EXPECT_EQ(harmony::abletonScaleIndexOfClass(7), -1);
}
} // namespace
