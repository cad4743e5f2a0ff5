/*
 * Checks how JSON texts from the page become chords, chord lists, scale names and a panic scope,
 * and how a sketchpad id becomes a position. Bad input shows in the result itself: a kind, an
 * empty optional or the wider scope. Numbers out of range are dropped from their lists, long lists
 * are cut at fixed sizes with a line in the bridge log, and texts nested too deeply count as not
 * JSON. The bracket count behind such a limit is tested by itself at the end.
 */
#include "diagnostics/BridgeLog.h"
#include "webview/PagePayloads.h"
#include "webview/StrictJsonCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace pagepayloads;
using Kind = ChordPayload::Kind;

// nested(2, "1") gives [[1]]; with no inner text the innermost array is empty.
juce::String nested(size_t depth, const std::string& inner = "")
{
    return juce::String(std::string(depth, '[') + inner + std::string(depth, ']'));
}

TEST(PagePayloads, Chords)
{
    struct Case
    {
        const char* json;
        Kind kind;
        int root;
        // Bit n stands for pitch class n: 0, 4 and 7 give 1 + 16 + 128 = 0x91.
        juce::uint16 mask;
        const char* name;
        std::vector<int> voicing;
        bool strike = false;
    };
    // Bad list entries fall out one by one: 12 and -1 leave the mask at 0x91, 200 and -5 leave the
    // voicing at 60 and 64. Texts that hold a number are read and 4.7 counts as 4, so "2" and 4.7
    // give 0x4 + 0x10 = 0x14. A root outside 0 to 11 spoils the whole chord. The large integers
    // would land on valid values if they wrapped: 4294967297 on 1, 4294967356 on 60, and the root
    // -4294967295 on 1.
    const Case cases[] = {
        // Struck only by a JSON true.
        {R"({"root":2,"pitchClasses":[2],"strike":true})", Kind::chord, 2, 0x4, "", {}, true},
        {R"({"root":2,"pitchClasses":[2],"strike":"true"})", Kind::chord, 2, 0x4, "", {}, false},
        {R"({"root":2,"pitchClasses":[2],"strike":1})", Kind::chord, 2, 0x4, "", {}, false},
        {R"({"root":0,"pitchClasses":[0,4,7,12,-1],"name":"C","original_voicing":[60,200,-5,64]})",
         Kind::chord,
         0,
         0x91,
         "C",
         {60, 64}},
        {R"({"root":11,"pitchClasses":[],"original_voicing":"60"})", Kind::chord, 11, 0, "", {}},
        {R"({"root":"9","pitchClasses":["2",4.7]})", Kind::chord, 9, 0x14, "", {}},
        {R"({"root":12,"pitchClasses":[0]})", Kind::unusable, 0, 0, "", {}},
        {R"({"root":-1,"pitchClasses":[0]})", Kind::unusable, 0, 0, "", {}},
        {R"({"pitchClasses":[0]})", Kind::unusable, 0, 0, "", {}},
        {R"({"root":3,"pitchClasses":"0,4"})", Kind::unusable, 0, 0, "", {}},
        // Numbers beyond int are out of range, not wrapped into it.
        {R"({"root":0,"pitchClasses":[4294967297,4,1e300],"original_voicing":[4294967356,60]})",
         Kind::chord,
         0,
         0x10,
         "",
         {60}},
        {R"({"root":4294967296,"pitchClasses":[0]})", Kind::unusable, 0, 0, "", {}},
        {R"({"root":-4294967295,"pitchClasses":[0]})", Kind::unusable, 0, 0, "", {}},
        // Text after the value, or a second value, is malformed like any other broken JSON.
        {R"({"root":0,"pitchClasses":[0]} trailing)", Kind::notAnObject, 0, 0, "", {}},
        {R"({"root":0,"pitchClasses":[0]}{"root":1,"pitchClasses":[1]})", Kind::notAnObject, 0, 0, "", {}},
        {R"({"root":0,"pitchClasses":[0]}  )", Kind::chord, 0, 1, "", {}},
        {"[1,2]", Kind::notAnObject, 0, 0, "", {}},
        {"not json", Kind::notAnObject, 0, 0, "", {}},
        {"", Kind::notAnObject, 0, 0, "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        const auto payload = parseChord(c.json);
        ASSERT_EQ(payload.kind, c.kind);
        // For the other kinds the zeros and empty texts in the row are fillers and are not
        // compared.
        if (c.kind != Kind::chord)
            continue;
        EXPECT_EQ(payload.chord.root, c.root);
        EXPECT_EQ(payload.chord.pitchClasses, c.mask);
        EXPECT_EQ(payload.chord.name, c.name);
        EXPECT_EQ(std::vector<int>(payload.chord.voicing.begin(), payload.chord.voicing.end()), c.voicing);
        EXPECT_EQ(payload.chord.strike, c.strike);
    }
}

TEST(PagePayloads, AvailableChordsKeepObjectsOnly)
{
    const auto chords = parseAvailableChords(
        R"(["text", {"name":"C","root":0,"pitchClasses":[0,4,7,12,-1]}, [1], {"root":"5"}, 3])");
    ASSERT_TRUE(chords.has_value());
    // The text, the array and the number are left out. {"root":"5"} stays, with an empty name and
    // an empty mask for what it lacks.
    ASSERT_EQ(chords->size(), 2u);
    EXPECT_EQ((*chords)[0].name, "C");
    EXPECT_EQ((*chords)[0].root, 0);
    EXPECT_EQ((*chords)[0].pitchClasses, 0x91);
    EXPECT_EQ((*chords)[1].name, "");
    EXPECT_EQ((*chords)[1].root, 5);
    EXPECT_EQ((*chords)[1].pitchClasses, 0);

    // An empty list is a valid answer and differs from nullopt, which means that the text was no
    // array.
    EXPECT_TRUE(parseAvailableChords("[]").has_value());
    for (const char* notAnArray : {R"({"chords":[]})", "not json", R"("[]")", ""})
        EXPECT_FALSE(parseAvailableChords(notAnArray).has_value()) << notAnArray;
}

juce::String bridgeLog()
{
    return juce::File(helmdeck::diagnostics::bridgeLogPath()).loadFileAsString();
}

std::string repeated(const std::string& element, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + element;
    return text + "]";
}

// A message asks for no more than a chord, a progression or a scale list can sensibly hold; the
// rest is left out and the log says so.
TEST(PagePayloads, WhatAMessageAsksForIsBoundedAndTheCutIsLogged)
{
    // The log file may already hold lines from other tests, so the checks look at what comes after
    // this length. That needs a log that just grows at its end while the test runs.
    const auto logStart = bridgeLog().length();
    const auto voicing = repeated("60", 10'000);
    const auto chord =
        parseChord(juce::String(R"({"root":0,"pitchClasses":[0],"original_voicing":)" + voicing + "}"));
    ASSERT_EQ(chord.kind, Kind::chord);
    EXPECT_EQ(chord.chord.voicing.size(), maxVoicingNotes);

    // Both limits in one message: 2000 chords are cut to maxListEntries, and the 200 notes inside
    // a chord to maxVoicingNotes. The notes are under voicing here and under original_voicing for
    // parseChord.
    const auto chords = parseAvailableChords(juce::String(repeated(
        R"({"name":"C","root":0,"pitchClasses":[0],"voicing":)" + repeated("60", 200) + "}", 2'000)));
    ASSERT_TRUE(chords.has_value());
    EXPECT_EQ(chords->size(), static_cast<size_t>(maxListEntries));
    EXPECT_EQ(chords->front().voicing.size(), static_cast<size_t>(maxVoicingNotes));

    const auto scales = parseScaleNames(juce::String(repeated(R"("c_diatonic")", 5'000)));
    ASSERT_TRUE(scales.has_value());
    EXPECT_EQ(scales->size(), maxListEntries);

    // Within the limits nothing is cut.
    EXPECT_EQ(parseChord(juce::String(R"({"root":0,"pitchClasses":[0],"original_voicing":)" +
                                      repeated("60", 128) + "}"))
                  .chord.voicing.size(),
              128);

    const auto lines = bridgeLog().substring(logStart);
    EXPECT_TRUE(lines.contains("Page message cut: 10000 voicing notes asked for, the first 128 kept"))
        << lines;
    EXPECT_TRUE(lines.contains("Page message cut: 2000 chords asked for, the first 1024 kept")) << lines;
    EXPECT_TRUE(lines.contains("Page message cut: 5000 scale names asked for, the first 1024 kept")) << lines;
    // The voicing of exactly 128 notes must leave no line. The line about the 10000 says "the
    // first 128 kept", so it does not match this text.
    EXPECT_FALSE(lines.contains("128 voicing notes")) << lines;
}

TEST(PagePayloads, ScaleNamesAreTextsWithoutEmptyOnes)
{
    // Numbers and booleans become texts the way juce::var converts them, so true is "1".
    EXPECT_EQ(parseScaleNames(R"(["d_diatonic", "", 3, true])"), juce::StringArray("d_diatonic", "3", "1"));
    EXPECT_EQ(parseScaleNames("[]"), juce::StringArray());
    for (const char* notAnArray : {R"({"scales":["x"]})", "[not json", ""})
        EXPECT_FALSE(parseScaleNames(notAnArray).has_value()) << notAnArray;
}

TEST(PagePayloads, SketchpadSelectionIsTheFirstExactMatch)
{
    // Positions count from 1, because 0 means that nothing is selected, which is what the empty id
    // gives. n2 stands at 2 and 4 and gives 2.
    const juce::StringArray ids{"n1", "n2", "n3", "n2"};
    EXPECT_EQ(sketchpadSelectionPosition("n1", ids), 1);
    EXPECT_EQ(sketchpadSelectionPosition("n2", ids), 2);
    EXPECT_EQ(sketchpadSelectionPosition("", ids), 0);
    EXPECT_EQ(sketchpadSelectionPosition("", {}), 0);
    for (const char* unknown : {"n4", "N2", " n2"})
        EXPECT_FALSE(sketchpadSelectionPosition(unknown, ids).has_value()) << unknown;
}

// JUCE's parser would recurse into these until the stack ran out; the page's text counts as
// not JSON instead.
TEST(PagePayloads, PanicIsTheChordScopeOnlyWhenItSaysSo)
{
    // Whatever is not an object whose scope is exactly the text chord gives all, so a garbled
    // message gets the wider scope.
    const std::pair<const char*, PanicScope> table[] = {
        {R"({"scope":"chord"})", PanicScope::chord},
        {R"( {"other":1,"scope":"chord"} )", PanicScope::chord},
        {R"({"scope":"all"})", PanicScope::all},
        {R"({"scope":"chords"})", PanicScope::all},
        {R"({"scope":1})", PanicScope::all},
        {R"({"Scope":"chord"})", PanicScope::all},
        {R"([{"scope":"chord"}])", PanicScope::all},
        {R"("chord")", PanicScope::all},
        {"{", PanicScope::all},
    };
    for (const auto& [data, scope] : table)
        EXPECT_EQ(parsePanicScope(data), scope) << data;
    EXPECT_EQ(parsePanicScope(nested(100000, R"({"scope":"chord"})")), PanicScope::all);
}

TEST(PagePayloads, TextsNestedTooDeepAreNotJson)
{
    const auto deep = nested(100000);
    EXPECT_EQ(parseChord("{\"root\":0,\"pitchClasses\":" + deep + "}").kind, Kind::notAnObject);
    EXPECT_FALSE(parseAvailableChords(deep).has_value());
    EXPECT_FALSE(parseScaleNames(deep).has_value());
    EXPECT_EQ(parseMidiOutput("{\"port\":\"p\",\"data\":" + deep + "}").kind,
              MidiOutputPayload::Kind::malformed);

    // Up to the limit they are read as before.
    const auto names = parseScaleNames("[\"a\"," + nested(255, "1") + "]");
    // The outer array and the 255 inside it make 256 levels.
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), 2);
}

TEST(NestingDepth, CountsBracketsOutsideStringsOnly)
{
    struct Case
    {
        std::string text;
        size_t limit;
        bool deeper;
    };
    // The question is whether the depth exceeds the limit: [[1]] has depth 2 and passes a limit of
    // 2. In the row of closing brackets, a count that went below zero would hide the two that open
    // afterwards, or wrap to a huge depth if unsigned.
    const Case cases[] = {
        {"[[1]]", 2, false},
        {"[[[1]]]", 2, true},
        {"{\"a\":{\"b\":[]}}", 2, true},
        {"[[],[],[]]", 2, false},
        {"[\"[[[[\"]", 1, false},
        {"['[[[[']", 1, false},      // JUCE also reads single-quoted strings
        {"[\"\\\"[[[\"]", 1, false}, // an escaped quote does not end the string
        {"[\"'\",[[]]]", 2, true},   // a single quote inside a double-quoted string is a letter
        {"]]]][[", 2, false},        // closing brackets with nothing open count for nothing
        {std::string(300, '['), 256, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webview::nestsDeeperThan(c.text, c.limit), c.deeper) << c.text;
}
} // namespace
