/*
 * Checks how a saved settings text becomes PerformanceSettings. Usable values are taken, and a
 * missing or unusable one falls back to its default alone, without spoiling its neighbours. A
 * trigger zone saved upside down is put in order instead.
 */
#include "midi/PerformanceSettings.h"

#include <gtest/gtest.h>

namespace
{
TEST(PerformanceSettings, DefaultsLeaveBothOffWithTheZoneFromC2ToB3)
{
    const midi::PerformanceSettings settings;
    EXPECT_FALSE(settings.keyboardTriggers);
    EXPECT_FALSE(settings.hostSync);
    EXPECT_EQ(settings.zone.lowestNote, 36); // C2, with middle C (60) as C4
    EXPECT_EQ(settings.zone.highestNote, 59);
    EXPECT_EQ(settings.triggerNotes, 3);
    // The settings text of a project saved before these settings existed.
    EXPECT_EQ(midi::performanceSettingsFromText(
                  R"({"loop":true,"voicing":"smooth","beatsPerChord":4,"collect":false})"),
              settings);
}

TEST(PerformanceSettings, ReadsEveryKey)
{
    // A zone saved as 48..71 stays there, whatever the default is now.
    const auto settings = midi::performanceSettingsFromText(
        R"({"loop":false,"beatsPerChord":2,"keyboardTriggers":true,"triggerLowest":48,"triggerHighest":71,)"
        R"("triggerNotes":4,"hostSync":true})");
    EXPECT_TRUE(settings.keyboardTriggers);
    EXPECT_TRUE(settings.hostSync);
    EXPECT_FALSE(settings.loop);
    EXPECT_EQ(settings.beatsPerChord, 2);
    EXPECT_EQ(settings.zone.lowestNote, 48);
    EXPECT_EQ(settings.zone.highestNote, 71);
    EXPECT_EQ(settings.triggerNotes, 4);
    // The values read above differ from their defaults, so one lost in packing would not be hidden
    // by a default on the way back.
    EXPECT_EQ(midi::PerformanceSettings::unpack(settings.pack()), settings);
}

struct OddCase
{
    const char* text;
    int lowest;
    int highest;
    int notes;
    int beats;
    bool triggers;
};

// GoogleTest calls this to describe a failing case by its text instead of by the bytes of the
// struct.
void PrintTo(const OddCase& c, std::ostream* os)
{
    *os << c.text;
}

class OddSettings : public ::testing::TestWithParam<OddCase>
{
};

TEST_P(OddSettings, TakeTheirDefaults)
{
    const auto& c = GetParam();
    const auto settings = midi::performanceSettingsFromText(c.text);
    EXPECT_EQ(settings.zone.lowestNote, c.lowest) << c.text;
    EXPECT_EQ(settings.zone.highestNote, c.highest) << c.text;
    EXPECT_EQ(settings.triggerNotes, c.notes) << c.text;
    EXPECT_EQ(settings.beatsPerChord, c.beats) << c.text;
    EXPECT_EQ(settings.keyboardTriggers, c.triggers) << c.text;
}

// The zone 80..60 becomes 60..80, while -1 and 128 lie outside the MIDI notes 0 to 127 and leave
// 36..59. The quoted "40", five trigger notes and 2.5 beats are all refused. In the last row 4 and
// 16 are kept, though the number 1 is not accepted as true.
INSTANTIATE_TEST_SUITE_P(
    Texts, OddSettings,
    ::testing::Values(
        OddCase{"", 36, 59, 3, 4, false}, OddCase{"not json", 36, 59, 3, 4, false},
        OddCase{"[1,2]", 36, 59, 3, 4, false},
        OddCase{R"({"triggerLowest":80,"triggerHighest":60})", 60, 80, 3, 4, false},
        OddCase{R"({"triggerLowest":-1,"triggerHighest":128})", 36, 59, 3, 4, false},
        OddCase{R"({"triggerLowest":"40","triggerNotes":5,"beatsPerChord":2.5})", 36, 59, 3, 4, false},
        OddCase{R"({"triggerNotes":4,"beatsPerChord":16,"keyboardTriggers":1})", 36, 59, 4, 16, false}));
} // namespace
