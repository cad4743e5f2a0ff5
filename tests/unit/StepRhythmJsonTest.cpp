// A rhythm as the page writes it, read leniently by the plug-in, and carried from the page's step
// list to the steps the block plays.
#include "processor/SavedProgression.h"
#include "processor/StepRhythmJson.h"
#include "webview/PagePayloads.h"

#include <gtest/gtest.h>

namespace
{
using music::RhythmKind;

// Text that is not JSON, such as the empty string, parses to a void var, so it takes the same path
// as any other value that is not an object.
music::StepRhythm read(const char* json)
{
    return helmdeck::stepRhythmFromJson(juce::JSON::parse(juce::String(json)));
}

// Reading does not fail: every input gives a usable rhythm, with odd fields replaced one at a time
// while the good ones are kept.
TEST(StepRhythmJson, ReadsThePagesRhythmAndBoundsWhatIsOdd)
{
    struct Case
    {
        const char* json;
        RhythmKind kind;
        int strumMs, division, swing, velocity, timing;
        std::uint32_t seed;
    };
    // Numbers out of range go to the nearest bound, so swing 80 becomes 50 and a velocity of -4
    // becomes 0. Division has no nearest bound: 5 falls back to 8. A number written as text is not
    // converted, so strumMs "40" gives 0.
    const Case cases[] = {
        {R"({"kind":"arpUpDown","division":16,"swing":33,"velocityHumanize":12,"timingHumanizeMs":8,"seed":4242})",
         RhythmKind::arpUpDown, 0, 16, 33, 12, 8, 4242},
        {R"({"kind":"strumDown","strumMs":40})", RhythmKind::strumDown, 40, 8, 0, 0, 0, 0},
        // Out of range: each field at its bound; a division that is none: eighths.
        {R"({"kind":"hits","strumMs":99999,"division":5,"swing":80,"velocityHumanize":-4,"timingHumanizeMs":1e9,"seed":1e12})",
         RhythmKind::hits, 1000, 8, 50, 0, 50, music::StepRhythm::maxSeed},
        // Not numbers, an unknown kind, a fraction rounded.
        {R"({"kind":"shuffle","strumMs":"40","division":null,"swing":12.6})", RhythmKind::block, 0, 8, 13, 0,
         0, 0},
        // Not an object: no rhythm, as older pages send.
        {R"("arpUp")", RhythmKind::block, 0, 8, 0, 0, 0, 0},
        {R"([{"kind":"arpUp"}])", RhythmKind::block, 0, 8, 0, 0, 0, 0},
        {"", RhythmKind::block, 0, 8, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto r = read(c.json);
        EXPECT_EQ(r.kind, c.kind) << c.json;
        EXPECT_EQ(r.strumMs, c.strumMs) << c.json;
        EXPECT_EQ(r.division, c.division) << c.json;
        EXPECT_EQ(r.swing, c.swing) << c.json;
        EXPECT_EQ(r.velocityHumanize, c.velocity) << c.json;
        EXPECT_EQ(r.timingHumanizeMs, c.timing) << c.json;
        EXPECT_EQ(r.seed, c.seed) << c.json;
    }
}

// The payloads carry the rhythm as raw JSON and the reader is applied afterwards, whereas a step
// from the saved tablature already holds the finished rhythm.
TEST(StepRhythmJson, TheStepListAndTheSavedTablatureCarryIt)
{
    const auto offered = pagepayloads::parseAvailableChords(
        R"([{"name":"C","root":0,"pitchClasses":[0,4,7],"beats":2,"rhythm":{"kind":"arpUp","division":16}},)"
        R"({"name":"F","root":5,"pitchClasses":[5,9,0],"rhythm":"hits"}])");
    ASSERT_TRUE(offered.has_value());
    ASSERT_EQ(offered->size(), 2u);
    EXPECT_EQ(helmdeck::stepRhythmFromJson((*offered)[0].rhythm).kind, RhythmKind::arpUp);
    EXPECT_EQ(helmdeck::stepRhythmFromJson((*offered)[0].rhythm).division, 16);
    // The second chord's rhythm is a bare string. It does not reject the chord or the list, it
    // just reads as plain.
    EXPECT_TRUE(helmdeck::stepRhythmFromJson((*offered)[1].rhythm).isPlain());

    const auto steps = helmdeck::progressionFromTablature(
        R"([{"source":"progression","chord":"C","root":0,"pitchClasses":[0,4,7],"rhythm":{"kind":"strumUp","strumMs":25}},)"
        R"({"source":"progression","chord":"G","root":7,"pitchClasses":[7,11,2]}])",
        4);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].rhythm.kind, RhythmKind::strumUp);
    EXPECT_EQ(steps[0].rhythm.strumMs, 25);
    EXPECT_TRUE(steps[1].rhythm.isPlain()) << "a step saved before rhythms is held as a block";
}
// A length out of range is treated differently from a rhythm field: -2 and 1e9 are not moved to a
// bound but become 0, the same as no length at all.
TEST(StepRhythmJson, ThePagesChordCarriesItsStepsRhythmAndLength)
{
    const auto withRhythm = pagepayloads::parseChord(
        R"({"root":0,"pitchClasses":[0,4,7],"name":"C","original_voicing":[60,64,67],)"
        R"("rhythm":{"kind":"hits","division":4},"beats":3})");
    // Asserted first because the chord member is only worth reading when the payload was
    // recognised as a chord.
    ASSERT_EQ(withRhythm.kind, pagepayloads::ChordPayload::Kind::chord);
    EXPECT_EQ(helmdeck::stepRhythmFromJson(withRhythm.chord.rhythm).kind, RhythmKind::hits);
    EXPECT_EQ(withRhythm.chord.beats, 3.0);
    // An older page's chord, and odd lengths: no rhythm, no length.
    for (const char* json : {R"({"root":0,"pitchClasses":[0,4,7],"name":"C"})",
                             R"({"root":0,"pitchClasses":[0,4,7],"name":"C","rhythm":[1],"beats":-2})",
                             R"({"root":0,"pitchClasses":[0,4,7],"name":"C","beats":1e9})"})
    {
        // The payload's kind is not checked in this loop; the odd extras have to read as absent.
        const auto payload = pagepayloads::parseChord(json);
        EXPECT_TRUE(helmdeck::stepRhythmFromJson(payload.chord.rhythm).isPlain()) << json;
        EXPECT_EQ(payload.chord.beats, 0.0) << json;
    }
}
} // namespace
