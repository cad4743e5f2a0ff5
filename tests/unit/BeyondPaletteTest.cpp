// Borrowed chords, secondary dominants and what comes next, as musicians name them in a few keys;
// the fixture checks the page gives the same on all 57 scales.
#include "music/NextChord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace music;

// Copies the characters, so the result may outlive a temporary Text such as the one chordLabel
// returns, and can be joined with + and printed by a failing expectation.
std::string str(const Text& t)
{
    return std::string(t.view());
}

const Scale& scaleNamed(const char* name)
{
    return scaleAt(parseScaleName(name));
}

TEST(BorrowedChords, ComeFromTheParallelModesOfTheKey)
{
    struct Case
    {
        const char* scale;
        const char* label;
        const char* numeral;
        const char* mode;
    };
    // Several parallel modes can hold the same chord, yet one mode is expected: Fm lies in both C
    // Aeolian and C Phrygian and is named as Aeolian. Labels follow the key's spelling, so the
    // flat sixth of Eb is Cb, not B.
    const Case cases[] = {
        {"c_diatonic", "Eb", "bIII", "Aeolian"},       {"c_diatonic", "Fm", "iv", "Aeolian"},
        {"c_diatonic", "Ab", "bVI", "Aeolian"},        {"c_diatonic", "Bb", "bVII", "Aeolian"},
        {"c_diatonic", "Ddim", "ii\u00b0", "Aeolian"}, {"c_diatonic", "Db", "bII", "Phrygian"},
        {"c_diatonic", "D", "II", "Lydian"},           {"eb_diatonic", "Cb", "bVI", "Aeolian"},
        {"eb_diatonic", "Abm", "iv", "Aeolian"},       {"a_harmonic_minor", "A", "I", "Mixolydian"},
        {"a_harmonic_minor", "G", "bVII", "Aeolian"},  {"a_harmonic_minor", "Bm", "ii", "Dorian"},
        {"f_acoustic", "Fm", "i", "Aeolian"},
    };
    for (const Case& c : cases)
    {
        BorrowedList list;
        borrowedChords(scaleNamed(c.scale), list);
        // Stays empty when the label is not in the list, so a missing chord fails the comparison
        // below just as a wrong numeral or mode does.
        std::string found;
        for (const auto& b : list)
            if (str(chordLabel(b.chord)) == c.label)
                found = str(b.chord.numeral) + " " + b.mode;
        EXPECT_EQ(found, std::string(c.numeral) + " " + c.mode) << c.scale << " " << c.label;
    }
}

TEST(BorrowedChords, AreNeverTheScalesOwnAndEachComesOnce)
{
    for (int i = 0; i < numScales; ++i)
    {
        const Scale& scale = scaleAt(i);
        BorrowedList list;
        borrowedChords(scale, list);
        // Checks both directions: a symmetric scale must get no borrowed chords, and any other
        // scale must get at least one.
        EXPECT_EQ(list.count == 0, isSymmetric(scale.family)) << scale.name;
        for (int a = 0; a < list.count; ++a)
        {
            // A borrowed chord may share notes with the scale but needs at least one pitch class
            // outside it.
            EXPECT_FALSE(scale.holdsAll(list[a].chord.pitchClasses)) << scale.name;
            for (int b = 0; b < a; ++b)
                EXPECT_NE(chordName(list[a].chord), chordName(list[b].chord)) << scale.name;
        }
    }
}

TEST(SecondaryDominants, LeadIntoEveryMajorOrMinorDegree)
{
    struct Case
    {
        const char* scale;
        const char* function;
        const char* label;
        const char* target;
    };
    // The label is the dominant of the target, not of the key: in C, V7/ii is A7 because A is the
    // fifth of D. Spelling follows the target too, so V/iii in F sharp is E#, a fifth above A#,
    // and not F.
    const Case cases[] = {
        {"c_diatonic", "V7/ii", "A7", "Dm"},           {"c_diatonic", "V/V", "D", "G"},
        {"c_diatonic", "vii\u00b0/vi", "G#dim", "Am"}, {"c_diatonic", "V7/IV", "C7", "F"},
        {"bb_diatonic", "V7/vi", "D7", "Gm"},          {"fs_diatonic", "V/iii", "E#", "A#m"},
        {"c_harmonic_minor", "V/bVI", "Eb", "Ab"},     {"c_harmonic_minor", "V7/iv", "C7", "Fm"},
    };
    for (const Case& c : cases)
    {
        SecondaryList list;
        secondaryDominants(scaleNamed(c.scale), list);
        std::string found;
        for (const auto& s : list)
            if (str(s.chord.numeral) == c.function)
                found = str(chordLabel(s.chord)) + " -> " + str(chordLabel(s.target));
        EXPECT_EQ(found, std::string(c.label) + " -> " + c.target) << c.scale << " " << c.function;
    }
    // The diminished ii° and the augmented bIII+ of harmonic minor are no targets.
    SecondaryList minor;
    secondaryDominants(scaleNamed("c_harmonic_minor"), minor);
    // Three targets with three chords each: V, V7 and the leading-tone diminished. The tonic is no
    // target although it is minor, and neither is the diminished chord on the seventh degree.
    EXPECT_EQ(minor.count, 3 * 3); // iv, V, bVI
    SecondaryList whole;
    secondaryDominants(scaleNamed("whole_tone_1"), whole);
    // A whole-tone scale builds only augmented triads, so it has no major or minor degree to lead
    // into.
    EXPECT_EQ(whole.count, 0);
}

TEST(NextChord, RanksByFunctionThenVoiceLeading)
{
    struct Case
    {
        const char* scale;
        const char* current;
        int rank;
        const char* label;
        const char* reason;
    };
    // The current chord is given as chordName spells it, while the expected label follows the key.
    // So Bb goes in as A# and is read as bVII, and the answer to G# comes out as Bb.
    const Case cases[] = {
        {"c_diatonic", "G", 0, "C", "V -> I: authentic cadence"},
        {"c_diatonic", "G", 1, "Am", "V -> vi: deceptive"},
        {"c_diatonic", "Dm", 0, "G", "ii -> V: predominant to dominant"},
        {"c_diatonic", "F", 1, "Fm", "IV -> iv: borrowed colour"},
        {"c_diatonic", "Bdim", 0, "C", "vii\u00b0 -> I: leading tone resolves"},
        {"c_diatonic", "A#", 0, "C", "bVII -> I: backdoor cadence"},
        {"c_diatonic", "G#", 0, "Bb", "bVI -> bVII: Aeolian cadence"},
        {"c_diatonic", "A7", 0, "Dm", "V7/ii -> ii: resolves"},
        {"c_diatonic", "E", 0, "Am", "V/vi -> vi: resolves"},
        {"c_diatonic", "F#", 0, "C", "bV -> I: home"},
        {"c_harmonic_minor", "G7", 0, "Cm", "V7 -> i: authentic cadence"},
        {"c_harmonic_minor", "Fm", 0, "G", "iv -> V: predominant to dominant"},
    };
    for (const Case& c : cases)
    {
        const Scale& scale = scaleNamed(c.scale);
        // As the page offers it: from the borrowed or the secondary row, else read in the scale.
        Chord current;
        // Stops the test on a name that does not parse, as the steps below would otherwise work on
        // an unset chord.
        ASSERT_TRUE(parseChordName(c.current, current)) << c.current;
        current = readInScale(scale, current);
        BorrowedList borrowed;
        borrowedChords(scale, borrowed);
        for (const auto& b : borrowed)
            if (chordName(b.chord) == Text(c.current))
                current = b.chord;
        // Runs after the borrowed list, so a chord found in both ends up as the secondary
        // dominant. D in C major is such a chord: II from Lydian and also V/V.
        SecondaryList secondaries;
        secondaryDominants(scale, secondaries);
        for (const auto& sd : secondaries)
            if (chordName(sd.chord) == Text(c.current))
                current = sd.chord;
        SuggestionList list;
        suggestNext(scale, current, closeVoicing(current), list);
        // Guards the index below: rank 1 needs at least two suggestions.
        ASSERT_GT(list.count, c.rank) << c.scale << " " << c.current;
        const Suggestion& s = list[c.rank];
        const Text to = s.chord.numeral.empty() ? chordLabel(s.chord) : s.chord.numeral;
        // Joins label, numerals and reason into one text, so a single comparison covers them all.
        // For G in C at rank 0 that is "C V -> I: authentic cadence".
        EXPECT_EQ(str(chordLabel(s.chord)) + " " + str(s.from) + " -> " + str(to) + ": " + s.why,
                  std::string(c.label) + " " + c.reason)
            << c.scale << " " << c.current;
    }
}

TEST(NextChord, ScoresFallAndNoChordRepeats)
{
    for (int i = 0; i < numScales; ++i)
    {
        const Scale& scale = scaleAt(i);
        ChordList palette;
        chordsOfScale(scale, palette);
        for (const Chord& c : palette)
        {
            SuggestionList list;
            // The voicing is left empty on purpose: the cost check below expects the same costs as
            // if closeVoicing(c) had been passed.
            suggestNext(scale, c, Voicing{}, list);
            EXPECT_EQ(list.count == 0, isSymmetric(scale.family))
                << scale.name << " " << chordName(c).c_str();
            for (int k = 0; k < list.count; ++k)
            {
                // Compares pitch classes rather than names, so the current chord cannot come back
                // under another spelling.
                EXPECT_NE(list[k].chord.pitchClasses, c.pitchClasses);
                EXPECT_EQ(list[k].cost, voiceLeadingCost(closeVoicing(c), list[k].voicing));
                if (k > 0)
                {
                    // The score is weight times semitonesPerWeight, less the voice-leading cost,
                    // so one more unit of weight makes up for semitonesPerWeight semitones of
                    // extra movement. Equal scores may stand in either order.
                    EXPECT_GE(list[k - 1].weight * semitonesPerWeight - list[k - 1].cost,
                              list[k].weight * semitonesPerWeight - list[k].cost);
                }
                for (int j = 0; j < k; ++j)
                    EXPECT_NE(list[k].chord.pitchClasses, list[j].chord.pitchClasses);
            }
        }
    }
}
} // namespace
