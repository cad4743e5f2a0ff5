/*
 * Checks how the JSON text of the MIDI output settings becomes a list of outputs. Each
 * SettingsCase pairs one text with the outputs it should give, and a single parameterised test
 * runs them all through parseMidiOutputsSettingsText. Bad input never counts as an error here: it
 * gives an empty list or a shorter one, and the elements that stay keep their order.
 */
#include "midi/MidiOutputSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One output as the parser should return it, with the type already turned from a number into its
// name.
struct Expected
{
    const char* type;
    const char* port;
    int channel;
    int octave;
};

struct SettingsCase
{
    const char* label;
    const char* json;
    // An empty list means that the text must give no outputs at all.
    std::vector<Expected> outputs;
};

class MidiOutputsSettingsParsing : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(MidiOutputsSettingsParsing, GivesTheOutputsInOrder)
{
    const auto& c = GetParam();
    const auto configs = midi::parseMidiOutputsSettingsText(juce::String::fromUTF8(c.json));
    // Has to be an ASSERT: the loop indexes c.outputs by the size of configs, so a longer result
    // would read past the end.
    ASSERT_EQ(configs.size(), static_cast<int>(c.outputs.size())) << c.label;
    for (int i = 0; i < configs.size(); ++i)
    {
        const auto& expected = c.outputs[static_cast<size_t>(i)];
        EXPECT_EQ(configs[i].type, juce::String(expected.type)) << c.label << " #" << i;
        EXPECT_EQ(configs[i].outputPortId, juce::String(expected.port)) << c.label << " #" << i;
        EXPECT_EQ(configs[i].channel, expected.channel) << c.label << " #" << i;
        EXPECT_EQ(configs[i].octave, expected.octave) << c.label << " #" << i;
    }
}

// A number from 0 to 5 becomes a name and other numbers become unknown, but the element stays; a
// missing, null or empty type or port drops it. Text is not read as a code, so "3" stays "3" and
// does not become current_chord_root. Channel and octave default to 0, and other value types are
// converted: "5" gives 5, and 12.7 loses its fraction and gives 12. Channel 20 comes through
// unchanged, so the parser leaves limiting it to the code that sends.
INSTANTIATE_TEST_SUITE_P(
    Texts, MidiOutputsSettingsParsing,
    ::testing::Values(
        SettingsCase{"empty text", "", {}}, SettingsCase{"empty array", "[]", {}},
        SettingsCase{"object", R"({"type":0,"outputPortId":"p"})", {}}, SettingsCase{"not JSON", "[{", {}},
        SettingsCase{"no objects", R"([1,"x",null,[],true])", {}},
        SettingsCase{"type codes 0 to 5",
                     R"([{"type":0,"outputPortId":"p"},{"type":1,"outputPortId":"p"},
                         {"type":2,"outputPortId":"p"},{"type":3,"outputPortId":"p"},
                         {"type":4,"outputPortId":"p"},{"type":5,"outputPortId":"p"}])",
                     {{"current_scale_pitch_classes", "p", 0, 0},
                      {"current_scale_root", "p", 0, 0},
                      {"current_scale_class", "p", 0, 0},
                      {"current_chord_root", "p", 0, 0},
                      {"current_chord_original_voicing", "p", 0, 0},
                      {"ableton_scale_awareness", "p", 0, 0}}},
        SettingsCase{"other codes are unknown",
                     R"([{"type":7,"outputPortId":"p"},{"type":-1,"outputPortId":"p"},
                         {"type":9999999999,"outputPortId":"p"}])",
                     {{"unknown", "p", 0, 0}, {"unknown", "p", 0, 0}, {"unknown", "p", 0, 0}}},
        SettingsCase{"text type, channel and octave",
                     R"([{"type":"chord_pitch_classes","outputPortId":"128:0","channel":3,"octave":-12}])",
                     {{"chord_pitch_classes", "128:0", 3, -12}}},
        SettingsCase{"a type given as text is kept as text",
                     R"([{"type":"3","outputPortId":"p"}])",
                     {{"3", "p", 0, 0}}},
        SettingsCase{"missing port drops the element",
                     R"([{"type":3},{"type":3,"outputPortId":""},{"type":3,"outputPortId":"kept"}])",
                     {{"current_chord_root", "kept", 0, 0}}},
        SettingsCase{
            "missing or empty type drops the element",
            R"([{"outputPortId":"p"},{"type":"","outputPortId":"p"},{"type":null,"outputPortId":"p"}])",
            {}},
        SettingsCase{"values of other types are converted",
                     R"([{"type":3,"outputPortId":42,"channel":"5","octave":12.7,"extra":1}])",
                     {{"current_chord_root", "42", 5, 12}}},
        SettingsCase{"elements that are not objects are skipped, order is kept",
                     R"([{"type":3,"outputPortId":"a"},"skip",{"type":4,"outputPortId":"b","channel":20}])",
                     {{"current_chord_root", "a", 0, 0}, {"current_chord_original_voicing", "b", 20, 0}}}));
} // namespace
