/*
 * Checks how the JSON of a tablature's columns is turned back into chord progression steps.
 * Columns marked as progression become steps in their order, with pitch classes packed into a bit
 * mask and a fallback length in beats supplied by the caller. Malformed columns are skipped, while
 * bad entries inside a usable column are dropped one by one.
 */
#include "processor/SavedProgression.h"

#include <gtest/gtest.h>

namespace
{
TEST(SavedProgression, ComesBackFromTheTablaturesProgressionColumns)
{
    // As the page writes it: the chord on screen first, then one column per step.
    const auto steps = helmdeck::progressionFromTablature(
        R"([{"source":"current","chord":"G","root":7,"pitchClasses":[2,7,11],"scale":"c_diatonic","voicing":[55,59,62]},)"
        R"({"source":"progression","chord":"Am","root":9,"pitchClasses":[0,4,9],"scale":"c_diatonic",)"
        R"("voicing":[57,60,64],"frets":[null,0,2,2,1,0],"adapted":false},)"
        R"({"source":"progression","chord":"F","root":5,"pitchClasses":[0,5,9],"voicing":[53,57,60],"beats":3},)"
        R"({"source":"progression","chord":"G","root":7,"pitchClasses":[2,7,11],"beats":17}])",
        2);
    // Four columns give three steps, because the one whose source is "current" is not part of the
    // progression.
    ASSERT_EQ(steps.size(), 3);
    const auto& am = steps.getReference(0);
    EXPECT_EQ(am.name, "Am");
    EXPECT_EQ(am.root, 9);
    // Bit n stands for pitch class n, so 0, 4 and 9 give 1 + 16 + 512 = 0x211.
    EXPECT_EQ(am.pitchClasses, (1 << 0) | (1 << 4) | (1 << 9));
    // The column has no beats, so the 2 passed as the second argument applies.
    EXPECT_EQ(am.beats, 2.0);
    // Only the first voicingSize entries of voicing are meaningful, so the comparison stops there.
    EXPECT_EQ(std::vector<int>(am.voicing.begin(), am.voicing.begin() + am.voicingSize),
              (std::vector<int>{57, 60, 64}));
    EXPECT_EQ(steps.getReference(1).name, "F");
    EXPECT_EQ(steps.getReference(1).beats, 3.0); // its own length
    EXPECT_EQ(steps.getReference(2).beats, 2.0); // 17 is no length a step can have
}

TEST(SavedProgression, SkipsWhatIsNotAStep)
{
    // Each text fails for one reason, such as an empty chord name, a root above 11, a root given
    // as a string, missing pitch classes or elements that are not objects. All must give an empty
    // list.
    for (const char* text :
         {"", "not json", "{}", R"([{"source":"current","chord":"C","root":0,"pitchClasses":[0]}])",
          R"([{"source":"progression","chord":"","root":0,"pitchClasses":[0]}])",
          R"([{"source":"progression","chord":"C","root":12,"pitchClasses":[0]}])",
          R"([{"source":"progression","chord":"C","root":"0","pitchClasses":[0]}])",
          R"([{"source":"progression","chord":3,"root":0,"pitchClasses":[0]}])",
          R"([{"source":"progression","chord":"C","root":0}])", "[1,[2]]"})
        EXPECT_TRUE(helmdeck::progressionFromTablature(text, 4).isEmpty()) << text;

    // The column survives its bad entries. Of the pitch classes 0, 4 and 7 remain, giving 1 + 16 +
    // 128 = 0x91; of the voicing only 48 does, as 130 is above the MIDI range and "x" is no
    // number.
    const auto odd = helmdeck::progressionFromTablature(
        R"([{"source":"progression","chord":"C","root":0,"pitchClasses":[0,4,7,12,-1,4.5],"voicing":[48,130,"x"]}])",
        4);
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd.getReference(0).pitchClasses, 0x91);
    EXPECT_EQ(odd.getReference(0).voicingSize, 1);
}
} // namespace
