#include "midi/PerformanceSettings.h"

#include <gtest/gtest.h>

namespace
{
TEST(PerformanceSettings, DefaultsLeaveBothOffWithTheZoneFromC2ToB3)
{
    const midi::PerformanceSettings settings;
    EXPECT_FALSE(settings.keyboardTriggers);
    EXPECT_FALSE(settings.hostSync);
    EXPECT_EQ(settings.zone.lowestNote, 48);
    EXPECT_EQ(settings.zone.highestNote, 71);
    EXPECT_EQ(settings.triggerNotes, 3);
    // The settings text of a project saved before these settings existed.
    EXPECT_EQ(midi::performanceSettingsFromText(
                  R"({"loop":true,"voicing":"smooth","beatsPerChord":4,"collect":false})"),
              settings);
}

TEST(PerformanceSettings, ReadsEveryKey)
{
    const auto settings = midi::performanceSettingsFromText(
        R"({"loop":false,"beatsPerChord":2,"keyboardTriggers":true,"triggerLowest":36,"triggerHighest":59,)"
        R"("triggerNotes":4,"hostSync":true})");
    EXPECT_TRUE(settings.keyboardTriggers);
    EXPECT_TRUE(settings.hostSync);
    EXPECT_FALSE(settings.loop);
    EXPECT_EQ(settings.beatsPerChord, 2);
    EXPECT_EQ(settings.zone.lowestNote, 36);
    EXPECT_EQ(settings.zone.highestNote, 59);
    EXPECT_EQ(settings.triggerNotes, 4);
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

INSTANTIATE_TEST_SUITE_P(
    Texts, OddSettings,
    ::testing::Values(
        OddCase{"", 48, 71, 3, 4, false}, OddCase{"not json", 48, 71, 3, 4, false},
        OddCase{"[1,2]", 48, 71, 3, 4, false},
        OddCase{R"({"triggerLowest":80,"triggerHighest":60})", 60, 80, 3, 4, false},
        OddCase{R"({"triggerLowest":-1,"triggerHighest":128})", 48, 71, 3, 4, false},
        OddCase{R"({"triggerLowest":"36","triggerNotes":5,"beatsPerChord":2.5})", 48, 71, 3, 4, false},
        OddCase{R"({"triggerNotes":4,"beatsPerChord":16,"keyboardTriggers":1})", 48, 71, 4, 16, false}));
} // namespace
