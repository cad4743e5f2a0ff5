/*
 * Checks how an output's type text and the current scale and chord become MIDI notes, and how a
 * change of notes becomes note-offs and note-ons. The tests follow that path in order: text to
 * kind, kind plus context to desired notes, then sounding and desired notes to a delta. The
 * functions get plain values and fill vectors passed in by the caller, so no state carries over
 * between cases. Results are compared as vectors, which makes the order of notes part of what is
 * checked.
 */
#include "harmony/NoteGeneration.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
using harmony::OutputKind;

struct KindCase
{
    const char* type;
    OutputKind kind;
    bool scale;
};

TEST(OutputKinds, EveryTypeTextMapsToItsKind)
{
    // Matching is exact: an unknown word, the empty text and a text that differs only in letter
    // case map to silent. The Ableton kind counts as a scale output, while the chord kinds and
    // silent do not.
    const KindCase cases[] = {
        {"current_scale_pitch_classes", OutputKind::scalePitchClasses, true},
        {"current_scale_root", OutputKind::scaleRoot, true},
        {"current_scale_class", OutputKind::scaleClass, true},
        {"current_chord_root", OutputKind::chordRoot, false},
        {"current_chord_original_voicing", OutputKind::chordVoicing, false},
        {"ableton_scale_awareness", OutputKind::abletonScaleAwareness, true},
        {"chord_pitch_classes", OutputKind::chordPitchClasses, false},
        {"unknown", OutputKind::silent, false},
        {"Current_Chord_Root", OutputKind::silent, false},
        {"", OutputKind::silent, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(harmony::outputKindForType(c.type), c.kind) << c.type;
        EXPECT_EQ(harmony::isScaleOutput(harmony::outputKindForType(c.type)), c.scale) << c.type;
    }
}

// One row holds the input of computeDesiredNotes and the notes it should give. Rows are filled by
// position and four neighbouring fields are int, so two swapped values would still compile.
struct DesiredCase
{
    const char* label;
    OutputKind kind;
    // An offset in semitones added to the notes, not an octave number: 60 plus chord root 7 gives
    // 67.
    int octave;
    int scaleRoot;
    int scaleClass;
    int chordRoot;
    // Bit n stands for pitch class n, so 0x91 (bits 0, 4 and 7) from 48 gives 48, 52 and 55. Bits
    // 12 to 15 are ignored.
    juce::uint16 mask;
    // Wins over the mask for chordVoicing; the mask is used there only when this is empty.
    std::vector<int> voicing;
    // For the Ableton kind this is a pair, root then scale index, both shifted by the octave. They
    // are range-checked separately: with octave 100 and root 2, 102 stays although the index is
    // dropped. A class without an index gives nothing, not a lone root.
    std::vector<int> expected;
};

class DesiredNotes : public ::testing::TestWithParam<DesiredCase>
{
};

TEST_P(DesiredNotes, FollowTheTypeInOrder)
{
    const auto& c = GetParam();
    juce::Array<int> voicing;
    for (int v : c.voicing)
        voicing.add(v);
    const harmony::NoteContext context{c.scaleRoot, c.scaleClass, c.chordRoot, c.mask, voicing};
    std::vector<int> out{99, 98}; // replaced, not appended to
    harmony::computeDesiredNotes(c.kind, c.octave, context, out);
    EXPECT_EQ(out, c.expected) << c.label;
}

// Scale notes start at the root and wrap within the octave before the offset is added, so they
// need not ascend: on A from 60, the third note is (9 + 4) % 12 = 1, hence 61 after 69 and 71.
// Notes outside 0 to 127 drop out singly: from 120, the scale loses 129 and 131 and keeps five
// notes. INT_MAX plus root 5 must also count as out of range, so the sum may not be formed in a
// plain int.
INSTANTIATE_TEST_SUITE_P(
    Types, DesiredNotes,
    ::testing::Values(
        DesiredCase{"diatonic on A from 60",
                    OutputKind::scalePitchClasses,
                    60,
                    9,
                    1,
                    0,
                    0,
                    {},
                    {69, 71, 61, 62, 64, 66, 68}},
        DesiredCase{
            "octatonic on C", OutputKind::scalePitchClasses, 0, 0, 4, 0, 0, {}, {0, 1, 3, 4, 6, 7, 9, 10}},
        DesiredCase{"class 7 has no scale", OutputKind::scalePitchClasses, 60, 0, 7, 0, 0, {}, {}},
        DesiredCase{"class -1 has no scale", OutputKind::scalePitchClasses, 60, 0, -1, 0, 0, {}, {}},
        DesiredCase{"scale near the top loses notes",
                    OutputKind::scalePitchClasses,
                    120,
                    0,
                    1,
                    0,
                    0,
                    {},
                    {120, 122, 124, 125, 127}},
        DesiredCase{"scale root", OutputKind::scaleRoot, 48, 3, 1, 0, 0, {}, {51}},
        DesiredCase{"scale class", OutputKind::scaleClass, 0, 3, 4, 0, 0, {}, {4}},
        DesiredCase{"chord root", OutputKind::chordRoot, 60, 0, 1, 7, 0, {}, {67}},
        DesiredCase{"chord root below 0 is dropped", OutputKind::chordRoot, -12, 0, 1, 5, 0, {}, {}},
        DesiredCase{"an extreme octave does not wrap", OutputKind::chordRoot, INT_MAX, 0, 1, 5, 0, {}, {}},
        DesiredCase{"voicing in the page's order",
                    OutputKind::chordVoicing,
                    0,
                    0,
                    1,
                    0,
                    0x91,
                    {67, 60, 64},
                    {67, 60, 64}},
        DesiredCase{"voicing shifted, out of range dropped",
                    OutputKind::chordVoicing,
                    12,
                    0,
                    1,
                    0,
                    0,
                    {60, 120, 64},
                    {72, 76}},
        DesiredCase{
            "voicing duplicates are kept", OutputKind::chordVoicing, 0, 0, 1, 0, 0, {60, 60}, {60, 60}},
        DesiredCase{"empty voicing falls back to the mask",
                    OutputKind::chordVoicing,
                    48,
                    0,
                    1,
                    0,
                    0x91,
                    {},
                    {48, 52, 55}},
        DesiredCase{"empty voicing and mask give nothing", OutputKind::chordVoicing, 48, 0, 1, 0, 0, {}, {}},
        DesiredCase{
            "Ableton pair for diatonic on D", OutputKind::abletonScaleAwareness, 0, 2, 1, 0, 0, {}, {2, 12}},
        DesiredCase{
            "Ableton pair for acoustic on A", OutputKind::abletonScaleAwareness, 0, 9, 0, 0, 0, {}, {9, 31}},
        DesiredCase{
            "hexatonic has no Ableton index", OutputKind::abletonScaleAwareness, 0, 2, 5, 0, 0, {}, {}},
        DesiredCase{"class 7 has no Ableton index", OutputKind::abletonScaleAwareness, 0, 2, 7, 0, 0, {}, {}},
        DesiredCase{
            "Ableton index above 127 dropped", OutputKind::abletonScaleAwareness, 100, 2, 0, 0, 0, {}, {102}},
        DesiredCase{"chord pitch classes ignore the voicing",
                    OutputKind::chordPitchClasses,
                    60,
                    0,
                    1,
                    0,
                    0x891,
                    {1, 2},
                    {60, 64, 67, 71}},
        DesiredCase{
            "mask bits above 11 are not notes", OutputKind::chordPitchClasses, 0, 0, 1, 0, 0xf000, {}, {}},
        DesiredCase{"unknown types are silent", OutputKind::silent, 60, 0, 1, 7, 0x91, {60}, {}}));

struct DeltaCase
{
    const char* label;
    std::set<int> sounding;
    std::vector<int> desired;
    std::vector<int> offs;
    std::vector<int> ons;
};

class NoteDelta : public ::testing::TestWithParam<DeltaCase>
{
};

TEST_P(NoteDelta, OffsAscendingOnsInDesiredOrder)
{
    const auto& c = GetParam();
    // Stale entries that must be gone afterwards: the function replaces what the caller's vectors
    // hold.
    std::vector<int> offs{1}, ons{2};
    harmony::computeNoteDelta(c.sounding, c.desired, offs, ons);
    EXPECT_EQ(offs, c.offs) << c.label;
    EXPECT_EQ(ons, c.ons) << c.label;
}

// Sounding 60, 64, 67 against desired 60, 65, 69 releases 64 and 67 and starts 65 and 69; 60 is in
// both and is left alone. Desired notes are tested for membership in the sounding set, not
// counted, so a repeated 60 starts twice from silence but not at all when 60 already sounds.
INSTANTIATE_TEST_SUITE_P(
    Moves, NoteDelta,
    ::testing::Values(DeltaCase{"a common note stays", {60, 64, 67}, {60, 65, 69}, {64, 67}, {65, 69}},
                      DeltaCase{"from silence", {}, {67, 60, 64}, {}, {67, 60, 64}},
                      DeltaCase{"to silence, ascending", {72, 48, 60}, {}, {48, 60, 72}, {}},
                      DeltaCase{"a duplicate is taken twice", {}, {60, 60}, {}, {60, 60}},
                      DeltaCase{"nothing changes", {60, 64}, {64, 60}, {}, {}},
                      DeltaCase{"a sounding duplicate is not retaken", {60}, {64, 60, 60}, {}, {64}}));
} // namespace
