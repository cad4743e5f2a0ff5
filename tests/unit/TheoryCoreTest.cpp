// The theory core against the page's own answers (tests/fixtures/theory-conformance.json, written
// by the web app's tests from its TypeScript): every scale, every chord of its palette and its
// wider vocabulary, neighbours, pivots with their roles, and voicings in every mode with
// inversions, octave shifts and step settings. Either side changing alone fails here or there.
#include "harmony/NoteGeneration.h"
#include "music/Keys.h"
#include "music/NextChord.h"
#include "music/PitchClass.h"
#include "music/Pivots.h"
#include "music/ScaleLists.h"
#include "music/Voicings.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Rows = std::vector<std::string>;

std::string str(const music::Text& t)
{
    return std::string(t.view());
}

std::string notesOf(const music::Voicing& v)
{
    std::string s;
    for (const int n : v)
        s += (s.empty() ? "" : " ") + std::to_string(n);
    return s;
}

std::string joinRow(const Rows& row)
{
    std::string s;
    for (std::size_t i = 0; i < row.size(); ++i)
        s += (i ? "|" : "") + row[i];
    return s;
}

std::string noteNamesOf(const music::Chord& c)
{
    std::string s;
    for (int i = 0; i < c.toneCount; ++i)
        s += (i ? " " : "") + str(music::spelledName(c.noteNames[static_cast<std::size_t>(i)]));
    return s;
}

std::string chordRow(const music::Chord& c)
{
    return joinRow({str(music::chordName(c)), str(music::chordLabel(c)), noteNamesOf(c), str(c.numeral),
                    notesOf(music::closeVoicing(c)), notesOf(music::openVoicing(c)),
                    notesOf(music::spreadVoicing(c))});
}

Rows chordRows(const music::ChordList& list)
{
    Rows rows;
    for (const auto& c : list)
        rows.push_back(chordRow(c));
    return rows;
}

// The same fixed sample the fixture's writer takes: every k-th entry.
std::vector<int> sample(int size, int wanted)
{
    std::vector<int> picks;
    const double step = static_cast<double>(size) / wanted;
    for (int i = 0; i < (size <= wanted ? size : wanted); ++i)
        picks.push_back(size <= wanted ? i : static_cast<int>(std::floor(i * step)));
    return picks;
}

Rows pivotRows(int scale, const music::Chord& c)
{
    Rows rows;
    music::PivotList pivots;
    music::pivotsFor(scale, c.pitchClasses, pivots);
    for (const auto& p : pivots)
    {
        const auto role = music::pivotRole(scale, c, p.scale);
        rows.push_back(joinRow({music::scaleAt(p.scale).name, std::to_string(p.distance),
                                std::to_string(p.bridges), str(music::routeLabel(p)), str(role.from),
                                str(role.to), str(music::chordLabel(role.chord)), noteNamesOf(role.chord),
                                role.enharmonic ? "enharmonic" : ""}));
    }
    return rows;
}

std::string octavesOf(unsigned bits)
{
    std::string s;
    for (int k = -2; k <= 2; ++k)
        if (bits & (1u << (k + 2)))
            s += (s.empty() ? "" : " ") + std::to_string(k);
    return s;
}

// What the core answers for one scale, field by field, as the fixture writes it.
// What every output type plays in the scale with its first chord sounding, close voiced, at no
// offset: the plug-in's note generation, in the order of the page's output types.
Rows outputRows(const music::Scale& scale, const music::Chord& first)
{
    juce::Array<int> voicing;
    for (const int note : music::closeVoicing(first))
        voicing.add(note);
    const harmony::NoteContext context{scale.root, static_cast<int>(scale.family), first.root,
                                       first.pitchClasses, voicing};
    Rows rows;
    std::vector<int> notes;
    for (int k = 0; k < static_cast<int>(harmony::OutputKind::silent); ++k)
    {
        const auto kind = static_cast<harmony::OutputKind>(k);
        harmony::computeDesiredNotes(kind, 0, context, notes);
        std::string row = std::string(harmony::outputTypeToken(kind)) + ":";
        for (const int note : notes)
            row += " " + std::to_string(note);
        rows.push_back(notes.empty() ? row + " " : row);
    }
    return rows;
}

std::vector<std::pair<std::string, Rows>> answersFor(int index)
{
    using namespace music;
    const Scale& scale = scaleAt(index);
    ChordList palette, extended, slash;
    chordsOfScale(scale, palette);
    extendedChordsOf(scale, extended);
    std::string notes;
    for (int i = 0; i < scale.noteCount; ++i)
        notes += (i ? " " : "") + str(spelledName(scale.notes[static_cast<std::size_t>(i)]));
    Rows steps, bridges;
    for (const Link& l : linksOf(index))
        (l.bridge ? bridges : steps).push_back(scaleAt(l.scale).name);
    if (palette.count > 0)
        slashChordsOf(scale, palette[0], slash);

    std::vector<Chord> pivotInputs;
    for (const int i : sample(palette.count, 3))
        pivotInputs.push_back(palette[i]);
    if (extended.count > 0)
        pivotInputs.push_back(extended[0]);
    // The first sixth chord after that one.
    for (int i = 1; i < extended.count; ++i)
        if (extended[i].type == chordTypeBySuffix("6") || extended[i].type == chordTypeBySuffix("m6"))
        {
            pivotInputs.push_back(extended[i]);
            break;
        }
    if (slash.count > 1)
        pivotInputs.push_back(slash[1]);
    Rows pivots, readIn;
    for (const Chord& c : pivotInputs)
    {
        for (const auto& row : pivotRows(index, c))
            pivots.push_back(str(chordName(c)) + ": " + row);
        readIn.push_back(str(chordLabel(readInScale(scale, c))));
    }
    Rows slashRows;
    for (const int i : sample(slash.count, 3))
        slashRows.push_back(chordRow(slash[i]));

    std::vector<Voicing> loop(static_cast<std::size_t>(palette.count));
    loopVoicings(palette.chords.data(), palette.count, VoicingMode::smooth, loop.data());
    Rows smooth;
    for (const auto& v : loop)
        smooth.push_back(notesOf(v));

    Rows inversions;
    for (const int tones : {3, 4})
    {
        const Chord* c = nullptr;
        for (const Chord& p : palette)
            if (c == nullptr && p.toneCount == tones)
                c = &p;
        if (c == nullptr)
            continue;
        for (const VoicingMode mode : voicingModes)
        {
            const Chord pair[] = {palette[palette.count - 1], *c};
            Voicing pairVoicings[2];
            loopVoicings(pair, 2, mode, pairVoicings);
            for (int inv = 0; inv < inversionCount(*c); ++inv)
            {
                const Voicing v = invert(*c, pairVoicings[1], inv);
                inversions.push_back(str(chordName(*c)) + " " + voicingModeToken(mode) + " " +
                                     std::to_string(inv) + ": " + notesOf(v) + " | " +
                                     octavesOf(reachableOctaves(v)));
            }
        }
    }

    // Every step setting: inversions 1 to 3, octaves both ways, a mode of the step's own, root
    // position asked for.
    const StepVoicing settings[] = {{},
                                    {1, 0, {}},
                                    {autoInversion, -1, VoicingMode::open},
                                    {2, 1, {}},
                                    {3, 0, VoicingMode::smooth},
                                    {autoInversion, 0, VoicingMode::spread},
                                    {0, 0, {}}};
    std::vector<Step> progression;
    const auto picks = sample(palette.count, 7);
    for (std::size_t i = 0; i < picks.size(); ++i)
        progression.push_back({palette[picks[i]], settings[i]});
    Rows stepped;
    for (const VoicingMode mode : {VoicingMode::smooth, VoicingMode::close})
    {
        std::vector<Voicing> out(progression.size());
        stepVoicings(progression.data(), static_cast<int>(progression.size()), mode, out.data());
        std::string line;
        for (const auto& v : out)
            line += (line.empty() ? "" : ", ") + notesOf(v);
        stepped.push_back(line);
    }

    Rows keys;
    if (!isSymmetric(scale.family))
        for (int t = 1; t < 7; ++t)
        {
            ChordList inKey;
            chordsInKey(scale, t, inKey);
            std::string line = std::to_string(t) + ":";
            for (const Chord& c : inKey)
                line += " " + str(chordLabel(c)) + " " + str(c.numeral);
            keys.push_back(line);
        }

    // Beyond the palette: borrowed and secondary rows, and what comes next after every palette
    // triad, the first borrowed chord and the first secondary seventh, each from its close voicing.
    BorrowedList borrowed;
    borrowedChords(scale, borrowed);
    Rows borrowedRows;
    for (const auto& b : borrowed)
        borrowedRows.push_back(str(chordLabel(b.chord)) + " " + str(b.chord.numeral) + " " + b.mode + ": " +
                               noteNamesOf(b.chord));
    SecondaryList secondaries;
    secondaryDominants(scale, secondaries);
    Rows secondaryRows;
    for (const auto& sd : secondaries)
        secondaryRows.push_back(str(sd.chord.numeral) + " = " + str(chordLabel(sd.chord)) + " \u2192 " +
                                str(chordLabel(sd.target)) + ": " + noteNamesOf(sd.chord));
    std::vector<Chord> from;
    for (const Chord& c : palette)
        if (c.toneCount == 3)
            from.push_back(c);
    if (borrowed.count > 0)
        from.push_back(borrowed[0].chord);
    for (const auto& sd : secondaries)
        if (sd.kind == 1)
        {
            from.push_back(sd.chord);
            break;
        }
    Rows next;
    if (!isSymmetric(scale.family))
        for (const Chord& c : from)
        {
            SuggestionList list;
            suggestNext(scale, c, closeVoicing(c), list);
            std::string line = str(chordLabel(c)) + ":";
            for (int i = 0; i < list.count; ++i)
            {
                const Suggestion& sg = list[i];
                const Text to = sg.chord.numeral.empty() ? chordLabel(sg.chord) : sg.chord.numeral;
                line += std::string(i ? ";" : "") + " " + str(chordLabel(sg.chord)) + " " +
                        std::to_string(sg.weight) + " " + std::to_string(sg.cost) + " " + str(sg.from) +
                        " \u2192 " + str(to) + ": " + sg.why + " [" + notesOf(sg.voicing) + "]";
            }
            next.push_back(line);
        }

    // Every key the scale offers, as the page reads it (see the fixture's writer).
    const auto labelled = [](const Chord& c)
    { return str(chordLabel(c)) + (c.numeral.empty() ? "" : " " + str(c.numeral)); };
    KeyList keyList;
    keysOf(index, keyList);
    Rows modes, modeRows;
    for (const Key& key : keyList)
    {
        ChordList inKey, wider, slashes;
        chordsOfScale(key.view, inKey);
        extendedChordsOf(key.view, wider);
        if (inKey.count > 0)
            slashChordsOf(key.view, inKey[0], slashes);
        std::string keyNotes, chordsText, widerText;
        for (int i = 0; i < key.view.noteCount; ++i)
            keyNotes += (i ? " " : "") + str(spelledName(key.view.notes[static_cast<std::size_t>(i)]));
        for (const Chord& c : inKey)
            chordsText += (chordsText.empty() ? "" : " ") + labelled(c);
        std::vector<Chord> sampled;
        for (const int i : sample(wider.count, 3))
            sampled.push_back(wider[i]);
        for (int i = 0; i < slashes.count && i < 2; ++i)
            sampled.push_back(slashes[i]);
        for (const Chord& c : sampled)
            widerText += (widerText.empty() ? "" : "; ") + labelled(c);
        modes.push_back(str(keyToken(key)) + " | " + str(key.view.label) + " | " + str(scaleLabelIn(key)) +
                        " | " + keyNotes + " | " + chordsText + " | " + widerText);
        if (isSymmetric(scale.family))
            continue;
        const std::string token = str(keyToken(key));
        BorrowedList keyBorrowed;
        borrowedChords(key.view, keyBorrowed);
        std::string line = token + " borrowed:";
        for (int i = 0; i < keyBorrowed.count; ++i)
            line += std::string(i ? ";" : "") + " " + str(chordLabel(keyBorrowed[i].chord)) + " " +
                    str(keyBorrowed[i].chord.numeral) + " " + keyBorrowed[i].mode;
        modeRows.push_back(line);
        SecondaryList keySecondaries;
        secondaryDominants(key.view, keySecondaries);
        line = token + " secondary:";
        for (int i = 0; i < keySecondaries.count; ++i)
            line += std::string(i ? ";" : "") + " " + str(keySecondaries[i].chord.numeral) + " = " +
                    str(chordLabel(keySecondaries[i].chord));
        modeRows.push_back(line);
        std::vector<Chord> triads{inKey[0]};
        for (int i = 1; i < inKey.count; ++i)
            if (inKey[i].root == key.view.degrees[4] && inKey[i].toneCount == 3)
            {
                triads.push_back(inKey[i]);
                break;
            }
        for (const Chord& c : triads)
        {
            SuggestionList list;
            suggestNext(key.view, c, closeVoicing(c), list);
            line = token + " after " + str(chordLabel(c)) + ":";
            for (int i = 0; i < list.count; ++i)
            {
                const Suggestion& sg = list[i];
                const Text to = sg.chord.numeral.empty() ? chordLabel(sg.chord) : sg.chord.numeral;
                line += std::string(i ? ";" : "") + " " + str(chordLabel(sg.chord)) + " " + str(sg.from) +
                        " \u2192 " + str(to) + ": " + sg.why;
            }
            modeRows.push_back(line);
        }
    }

    return {{"name", {scale.name}},
            {"label", {str(scale.label)}},
            {"notes", {notes}},
            {"chords", chordRows(palette)},
            {"extended", chordRows(extended)},
            {"steps", steps},
            {"bridges", bridges},
            {"pivots", pivots},
            {"readIn", readIn},
            {"slash", slashRows},
            {"smooth", smooth},
            {"inversions", inversions},
            {"stepped", stepped},
            {"keys", keys},
            {"borrowed", borrowedRows},
            {"secondary", secondaryRows},
            {"next", next},
            {"modes", modes},
            {"modeRows", modeRows},
            {"outputs", outputRows(scale, palette[0])}};
}

// The fixture's value of a field in the same rows: an array of arrays joined with "|", an object
// (pivots by chord) as "chord: row".
Rows rowsOf(const juce::var& value)
{
    Rows rows;
    const auto one = [](const juce::var& v)
    {
        if (!v.isArray())
            return v.toString().toStdString();
        Rows parts;
        for (const auto& p : *v.getArray())
            parts.push_back(p.toString().toStdString());
        return joinRow(parts);
    };
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& entry : object->getProperties())
            for (const auto& row : *entry.value.getArray())
                rows.push_back(entry.name.toString().toStdString() + ": " + row.toString().toStdString());
    }
    else if (value.isArray())
    {
        for (const auto& v : *value.getArray())
            rows.push_back(one(v));
    }
    else
        rows.push_back(value.toString().toStdString());
    return rows;
}

const juce::var& fixture()
{
    static const juce::var parsed =
        juce::JSON::parse(juce::File(HELMDECK_TEST_FIXTURES).getChildFile("theory-conformance.json"));
    return parsed;
}

class TheoryConformance : public testing::TestWithParam<int>
{
};

TEST_P(TheoryConformance, TheCoreGivesThePagesAnswers)
{
    const auto* scales = fixture()["scales"].getArray();
    ASSERT_NE(scales, nullptr) << "tests/fixtures/theory-conformance.json is missing or not JSON";
    ASSERT_EQ(scales->size(), music::numScales);
    const juce::var& expected = (*scales)[GetParam()];
    for (const auto& [field, actual] : answersFor(GetParam()))
    {
        const Rows wanted = rowsOf(expected[juce::Identifier(field)]);
        // The first differing row says more than two long lists.
        std::size_t i = 0;
        while (i < wanted.size() && i < actual.size() && wanted[i] == actual[i])
            ++i;
        if (i < wanted.size() || i < actual.size())
            ADD_FAILURE() << music::scaleAt(GetParam()).name << " " << field << " row " << i
                          << ":\n  page: " << (i < wanted.size() ? wanted[i] : "(none)")
                          << "\n  core: " << (i < actual.size() ? actual[i] : "(none)");
    }
}

// The table the suggestions are built on is the page's, row for row.
TEST(TheoryConformanceRules, TheNextChordTableIsThePagesTable)
{
    Rows core;
    int count = 0;
    const music::NextRule* rules = music::nextRules(count);
    for (int i = 0; i < count; ++i)
        core.push_back(std::string(rules[i].from) + " " + rules[i].to + " " +
                       std::to_string(rules[i].weight) + " " + rules[i].why);
    EXPECT_EQ(rowsOf(fixture()["nextRules"]), core);
}

INSTANTIATE_TEST_SUITE_P(AllScales, TheoryConformance, testing::Range(0, music::numScales),
                         [](const testing::TestParamInfo<int>& param)
                         { return std::string(music::scaleAt(param.param).name); });

// What the plug-in does on a scale change, off the audio thread or on it: the palette, the wider
// chords, neighbours, pivots of every chord and the smooth loop, all without the heap.
TEST(TheoryCore, ListsForAScaleChangeTouchNoHeap)
{
    static music::ChordList palette, extended;
    static music::PivotList pivots;
    static std::array<music::Voicing, music::maxListedChords> voicings;
    int links = 0, pivotCount = 0;
    allocation_counter::ScopedThreadCount allocations;
    for (int s = 0; s < music::numScales; ++s)
    {
        music::chordsOfScale(music::scaleAt(s), palette);
        music::extendedChordsOf(music::scaleAt(s), extended);
        links += music::linksOf(s).count;
        for (const auto& c : palette)
        {
            music::pivotsFor(s, c.pitchClasses, pivots);
            pivotCount += pivots.count;
            const auto role = music::pivotRole(s, c, pivots.count ? pivots[0].scale : s);
            EXPECT_FALSE(role.to.empty());
        }
        music::loopVoicings(palette.chords.data(), palette.count, music::VoicingMode::smooth,
                            voicings.data());
        const auto inverted = music::invert(palette[0], voicings[0], 1);
        EXPECT_EQ(inverted[0] % 12, palette[0].tones[1]);
    }
    // The whole set as the plug-in would fill it, in every mode.
    static music::ScaleLists lists;
    for (const auto mode : music::voicingModes)
        for (int s = 0; s < music::numScales; ++s)
        {
            music::computeScaleLists(s, mode, &palette[0], lists);
            EXPECT_EQ(lists.scale, s);
            EXPECT_GT(lists.chords.count, 0) << music::scaleAt(s).name;
            EXPECT_FALSE(lists.voicings[0].empty()) << music::scaleAt(s).name;
        }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_GT(links, music::numScales);
    EXPECT_GT(pivotCount, 0);
}

// Scale names as hosts, saved projects and the page write them.
TEST(TheoryCore, ScaleNamesAreReadLeniently)
{
    const std::pair<const char*, const char*> cases[] = {
        {"c_diatonic", "c_diatonic"},
        {"Bb_Harmonic_Minor", "as_harmonic_minor"},
        {" eb_acoustic ", "ds_acoustic"},
        {"octatonic_2", "octatonic_2"},
        {"octatonic_5", "octatonic_2"},
        {"octatonic_0", "octatonic_1"},
        {"octatonic_-1", "octatonic_1"},
        {"hexatonic_44", "hexatonic_4"},
        {"whole_tone", "whole_tone_1"},
        {"whole_tone_2x", "whole_tone_2"},
        {"c_octatonic", nullptr},
        {"c#_diatonic", nullptr},
        {"_diatonic", nullptr},
        {"major", nullptr},
        {"", nullptr},
        {"h_diatonic", nullptr},
    };
    for (const auto& [text, name] : cases)
    {
        const int index = music::parseScaleName(text);
        if (name == nullptr)
            EXPECT_EQ(index, -1) << '"' << text << '"';
        else
            EXPECT_STREQ(index < 0 ? "(none)" : music::scaleAt(index).name, name) << '"' << text << '"';
    }
}

// The Scale Root and Scale Class parameters name one of the 57; a symmetric class folds its root.
TEST(TheoryCore, RootAndClassGiveOneScale)
{
    const std::tuple<int, int, const char*> cases[] = {
        {0, 1, "c_diatonic"},   {10, 3, "as_harmonic_minor"}, {4, 4, "octatonic_2"},
        {11, 5, "hexatonic_4"}, {7, 6, "whole_tone_2"},       {2, 0, "d_acoustic"},
    };
    for (const auto& [root, family, name] : cases)
        EXPECT_STREQ(music::scaleAt(music::scaleIndexOf(root, family)).name, name) << root << " " << family;
    for (const auto& [root, family] : {std::pair{-1, 1}, {12, 1}, {0, -1}, {0, 7}})
        EXPECT_EQ(music::scaleIndexOf(root, family), -1) << root << " " << family;
    EXPECT_STREQ(music::scaleAt(-1).name, "c_diatonic");
    EXPECT_STREQ(music::scaleAt(music::numScales).name, "c_diatonic");
}
// The chords the keyboard triggers play, on every note of every scale: on the seven-note scales
// the palette's own entry, numeral and spelling included; every other scale note stacked, the
// whole-tone and hexatonic sevenths with the root an octave up.
TEST(TheoryCore, DegreeChordsAreTheKeyboardsAndThePalettes)
{
    for (int s = 0; s < music::numScales; ++s)
    {
        const music::Scale& scale = music::scaleAt(s);
        music::ChordList palette;
        music::chordsOfScale(scale, palette);
        for (int degree = 0; degree < scale.noteCount; ++degree)
            for (const int size : {3, 4})
            {
                const int pc = scale.degrees[static_cast<std::size_t>(degree)];
                const auto core = music::degreeChord(scale, pc, size);
                const auto where = std::string(scale.name) + " degree " + std::to_string(degree) + " size " +
                                   std::to_string(size);
                ASSERT_TRUE(core.chord.isValid()) << where;
                EXPECT_EQ(core.noteCount, size) << where;
                std::uint16_t stacked = 0;
                for (int k = 0; k < size; ++k)
                {
                    const int step = core.stack[static_cast<std::size_t>(k)];
                    EXPECT_EQ(music::mod12(pc + step),
                              scale.degrees[static_cast<std::size_t>((degree + 2 * k) % scale.noteCount)])
                        << where << " note " << k;
                    if (k > 0)
                    {
                        EXPECT_GT(step, core.stack[static_cast<std::size_t>(k - 1)]) << where;
                    }
                    stacked = static_cast<std::uint16_t>(stacked | (1u << music::mod12(pc + step)));
                }
                EXPECT_EQ(core.chord.pitchClasses, stacked) << where;
                if (!music::isSymmetric(scale.family))
                {
                    const auto& entry = palette[2 * degree + (size == 4 ? 1 : 0)];
                    EXPECT_EQ(str(music::chordLabel(core.chord)), str(music::chordLabel(entry))) << where;
                    EXPECT_EQ(str(core.chord.numeral), str(entry.numeral)) << where;
                }
            }
        for (int pc = 0; pc < 12; ++pc)
        {
            if (!scale.holds(pc))
            {
                EXPECT_FALSE(music::degreeChord(scale, pc, 3).chord.isValid()) << scale.name << " " << pc;
            }
        }
    }
}

// Step settings read leniently, and carried over to another chord in a step's place. Root position
// asked for (0) is kept apart from auto; a slash chord has no inversion to choose.
TEST(TheoryCore, StepSettingsKeepWhatTheChordCanTake)
{
    const auto triad = music::makeChord(0, music::chordTypeBySuffix(""));
    const auto seventh = music::makeChord(7, music::chordTypeBySuffix("7"));
    const auto slash = music::slashChord(triad, 4);
    struct Case
    {
        const music::Chord& chord;
        int inversion, octave;
        int wantInversion, wantOctave;
    };
    constexpr int autoInv = music::autoInversion;
    const Case read[] = {
        {seventh, 3, 2, 3, 2},       {triad, 3, 0, autoInv, 0}, {triad, -1, -3, autoInv, 0},
        {slash, 1, -2, autoInv, -2}, {triad, 2, 1, 2, 1},       {triad, 0, 0, 0, 0},
        {slash, 0, 0, autoInv, 0},
    };
    for (const auto& c : read)
    {
        const auto got = music::readStepVoicing(c.chord, c.inversion, c.octave, music::VoicingMode::open);
        EXPECT_EQ(got.inversion, c.wantInversion) << str(music::chordName(c.chord)) << " " << c.inversion;
        EXPECT_EQ(got.octave, c.wantOctave) << str(music::chordName(c.chord)) << " " << c.octave;
        EXPECT_EQ(got.mode, music::VoicingMode::open);
    }
    // A third inversion onto a triad is its second, still off the root; a slash chord keeps its bass.
    EXPECT_EQ(music::carryStepVoicing(triad, {3, 1, {}}).inversion, 2);
    EXPECT_EQ(music::carryStepVoicing(slash, {2, 1, {}}).inversion, music::autoInversion);
    EXPECT_EQ(music::carryStepVoicing(slash, {2, 1, {}}).octave, 1);
    EXPECT_FALSE(music::parseVoicingMode("Smooth").has_value());
    EXPECT_EQ(music::parseVoicingMode("spread"), music::VoicingMode::spread);
}
// Saved progressions and the page's lists name chords by their exchanged names: every chord the
// core lists reads back as itself, and text that names no chord is refused.
TEST(TheoryCore, ExchangedChordNamesReadBack)
{
    int read = 0;
    for (int s = 0; s < music::numScales; ++s)
    {
        music::ChordList palette, extended, slash;
        music::chordsOfScale(music::scaleAt(s), palette);
        music::extendedChordsOf(music::scaleAt(s), extended);
        music::slashChordsOf(music::scaleAt(s), palette[0], slash);
        for (const auto* list : {&palette, &extended, &slash})
            for (const auto& c : *list)
            {
                music::Chord back;
                const auto name = music::chordName(c);
                ASSERT_TRUE(music::parseChordName(name.view(), back)) << name.c_str();
                EXPECT_EQ(back.root, c.root) << name.c_str();
                EXPECT_EQ(back.type, c.type) << name.c_str();
                EXPECT_EQ(back.bass, c.bass) << name.c_str();
                EXPECT_EQ(back.pitchClasses, c.pitchClasses) << name.c_str();
                ++read;
            }
    }
    EXPECT_GT(read, 1000);
    music::Chord flat;
    ASSERT_TRUE(music::parseChordName(" Bbm7/Db ", flat));
    EXPECT_EQ(str(music::chordName(flat)), "A#m7/C#");
    for (const char* bad : {"", "H", "Cxyz", "C/", "/E", "C/H", "C/Ebb", "c", "C7/E/"})
    {
        music::Chord none;
        EXPECT_FALSE(music::parseChordName(bad, none)) << '"' << bad << '"';
    }
}
// A chord by its exchanged name, as the scale names and numbers it.
music::Chord chordIn(const char* scaleName, const char* chordName)
{
    const auto& scale = music::scaleAt(music::parseScaleName(scaleName));
    music::ChordList palette, extended;
    music::chordsOfScale(scale, palette);
    music::extendedChordsOf(scale, extended);
    music::Chord parsed;
    EXPECT_TRUE(music::parseChordName(chordName, parsed)) << chordName;
    return music::chordInScale(scale, parsed.root, parsed.type, parsed.bass, palette, extended);
}

// Am7 holds C6's notes, Dm7 F6's and Bm7b5 Dm6's: across a pivot the wider chord keeps its name,
// its root and its numeral.
TEST(TheoryCore, APivotKeepsASixthChordsIdentity)
{
    struct Case
    {
        const char *from, *chord, *to, *fromRole, *toRole, *label;
    };
    for (const Case& c : {Case{"c_diatonic", "C6", "f_diatonic", "I6", "V6", "C6"},
                          Case{"c_diatonic", "F6", "f_diatonic", "IV6", "I6", "F6"},
                          Case{"c_diatonic", "Dm6", "a_harmonic_minor", "ii6", "iv6", "Dm6"}})
    {
        const auto chord = chordIn(c.from, c.chord);
        const auto role = music::pivotRole(music::parseScaleName(c.from), chord, music::parseScaleName(c.to));
        EXPECT_EQ(str(role.from), c.fromRole) << c.chord;
        EXPECT_EQ(str(role.to), c.toRole) << c.chord;
        EXPECT_EQ(str(music::chordLabel(role.chord)), c.label);
        EXPECT_EQ(role.chord.root, chord.root) << c.chord;
    }
}

// A pivot whose notes the target names with other letters is an enharmonic pivot, respelled with
// the target's own names; one under the same letters is an ordinary pivot. Over every pivot of
// every palette chord the reading is in the target's names.
TEST(TheoryCore, AnEnharmonicPivotIsRespelledInTheTarget)
{
    struct Case
    {
        const char *from, *chord, *to, *label, *notes;
        bool enharmonic;
    };
    for (const Case& c : {Case{"c_harmonic_minor", "Bdim", "eb_harmonic_major", "Cbdim", "Cb D F", true},
                          Case{"whole_tone_1", "C7#5", "fs_acoustic", "B#7#5", "B# E G# A#", true},
                          Case{"octatonic_2", "A#dim7", "d_harmonic_minor", "C#dim7", "C# E G Bb", true},
                          Case{"c_diatonic", "G", "g_diatonic", "G", "G B D", false},
                          Case{"c_diatonic", "Bdim", "c_harmonic_major", "Bdim", "B D F", false}})
    {
        const auto role = music::pivotRole(music::parseScaleName(c.from), chordIn(c.from, c.chord),
                                           music::parseScaleName(c.to));
        EXPECT_EQ(str(music::chordLabel(role.chord)), c.label) << c.from << " " << c.chord;
        EXPECT_EQ(noteNamesOf(role.chord), c.notes) << c.from << " " << c.chord;
        EXPECT_EQ(role.enharmonic, c.enharmonic) << c.from << " " << c.chord;
    }
    int enharmonic = 0;
    for (int s = 0; s < music::numScales; ++s)
    {
        music::ChordList palette;
        music::PivotList pivots;
        music::chordsOfScale(music::scaleAt(s), palette);
        for (const auto& c : palette)
        {
            music::pivotsFor(s, c.pitchClasses, pivots);
            for (const auto& p : pivots)
            {
                const auto role = music::pivotRole(s, c, p.scale);
                bool lettersChange = false;
                for (int i = 0; i < role.chord.toneCount; ++i)
                    EXPECT_TRUE(role.chord.noteNames[static_cast<std::size_t>(i)] ==
                                music::spellingIn(music::scaleAt(p.scale),
                                                  role.chord.tones[static_cast<std::size_t>(i)]))
                        << music::scaleAt(s).name << " " << str(music::chordName(c)) << " -> "
                        << music::scaleAt(p.scale).name;
                for (int i = 0; i < c.toneCount; ++i)
                    lettersChange =
                        lettersChange ||
                        !(c.noteNames[static_cast<std::size_t>(i)] ==
                          music::spellingIn(music::scaleAt(p.scale), c.tones[static_cast<std::size_t>(i)]));
                EXPECT_EQ(role.enharmonic, lettersChange);
                enharmonic += role.enharmonic ? 1 : 0;
            }
        }
    }
    EXPECT_GT(enharmonic, 0);
}

// A slash chord's numeral names its inversion in figured bass or, for a bass outside the chord,
// the bass's degree with its own accidental: never the applied-chord slash ("V7/II" means A7).
TEST(TheoryCore, SlashNumeralsNameTheInversionOrTheBass)
{
    struct Case
    {
        const char *scale, *chord, *numeral;
    };
    for (const Case& c :
         {Case{"c_diatonic", "C/E", "I6"}, Case{"c_diatonic", "C/G", "I64"},
          Case{"c_diatonic", "G7/B", "V65"}, Case{"c_diatonic", "G7/D", "V43"},
          Case{"c_diatonic", "G7/F", "V42"}, Case{"c_diatonic", "F/G", "IV over V"},
          Case{"c_diatonic", "Bm7b5/F", "vii\u00f843"}, Case{"c_harmonic_minor", "G7/D#", "V7 over bIII"},
          Case{"c_diatonic", "C6/E", "I6 over III"}, Case{"octatonic_1", "C/E", ""}})
    {
        EXPECT_EQ(str(chordIn(c.scale, c.chord).numeral), c.numeral) << c.scale << " " << c.chord;
    }
}

// In smooth mode an inversion set is kept, root position too (G7 after C: auto voice-leads to B in
// the bass); an octave shift is refused only where it would leave the piano's 88 keys, so every
// chord of C major moves an octave either way in close and smooth voicing.
TEST(TheoryCore, StepInversionsHoldInSmoothAndOctavesFollowTheRegister)
{
    using namespace music;
    const Chord c = makeChord(0, chordTypeBySuffix(""));
    const Chord g7 = makeChord(7, chordTypeBySuffix("7"));
    struct Case
    {
        int inversion, bass;
    };
    for (const Case& k : {Case{autoInversion, 11}, Case{0, 7}, Case{1, 11}, Case{2, 2}, Case{3, 5}})
    {
        const Step steps[] = {{c, {}}, {g7, {k.inversion, 0, {}}}};
        Voicing out[2];
        stepVoicings(steps, 2, VoicingMode::smooth, out);
        EXPECT_EQ(out[1][0] % 12, k.bass) << "inversion " << k.inversion;
        EXPECT_EQ(out[1].count, 4);
    }
    ChordList palette;
    chordsOfScale(scaleAt(parseScaleName("c_diatonic")), palette);
    for (const VoicingMode mode : {VoicingMode::close, VoicingMode::smooth})
    {
        Voicing previous = voice(palette[palette.count - 1], mode);
        for (const Chord& chord : palette)
        {
            const Voicing v = voice(chord, mode, &previous);
            const unsigned reachable = reachableOctaves(v);
            EXPECT_TRUE((reachable & 0b01010u) == 0b01010u)
                << str(chordName(chord)) << " " << voicingModeToken(mode);
            if (mode == VoicingMode::close)
            {
                EXPECT_EQ(stepNotes(chord, {autoInversion, -1, {}}, mode, &previous)[0], v[0] - 12);
            }
            previous = v;
        }
    }
    // Two octaves down from C2 would be C0, below A0: the shift stops one octave down.
    const Voicing low = shiftOctaves(spreadVoicing(c), -2);
    EXPECT_EQ(low[0], spreadVoicing(c)[0] - 12);
}

// A seven-note scale read from another degree as the tonic: its chords from the tonic on,
// numbered against the tonic; a minor key against its own natural minor, every other mode against
// the major scale on its tonic.
TEST(TheoryCore, AKeyIsAScaleReadFromItsTonic)
{
    struct Case
    {
        const char* scale;
        int tonic;
        const char* triads;
    };
    for (const Case& c :
         {Case{"f_diatonic", 5, "Dm i|Edim ii\u00b0|F III|Gm iv|Am v|Bb VI|C VII"},
          Case{"c_diatonic", 1, "Dm i|Em ii|F bIII|G IV|Am v|Bdim vi\u00b0|C bVII"},
          Case{"c_diatonic", 2, "Em i|F bII|G bIII|Am iv|Bdim v\u00b0|C bVI|Dm bvii"},
          Case{"c_diatonic", 0, "C I|Dm ii|Em iii|F IV|G V|Am vi|Bdim vii\u00b0"},
          Case{"c_harmonic_minor", 4, "G I|Ab bII|Bdim iii\u00b0|Cm iv|Ddim v\u00b0|Ebaug bVI+|Fm bvii"}})
    {
        music::ChordList key;
        music::chordsInKey(music::scaleAt(music::parseScaleName(c.scale)), c.tonic, key);
        std::string triads;
        for (const auto& chord : key)
            if (chord.toneCount == 3)
                triads +=
                    (triads.empty() ? "" : "|") + str(music::chordLabel(chord)) + " " + str(chord.numeral);
        EXPECT_EQ(triads, c.triads) << c.scale << " from degree " << c.tonic;
    }
    // The tonic on the scale's own root is the palette; a symmetric scale has no other tonic.
    music::ChordList palette, key;
    music::chordsOfScale(music::scaleAt(music::parseScaleName("octatonic_1")), palette);
    music::chordsInKey(music::scaleAt(music::parseScaleName("octatonic_1")), 3, key);
    EXPECT_EQ(chordRows(key), chordRows(palette));
}
} // namespace
