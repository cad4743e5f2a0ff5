// Keys: a seven-note scale read from one of its degrees as the tonic, either spelling of an
// enharmonic one; and the key as the plug-in saves it and lists its chords from with the window
// closed. (Every key of every scale is checked against the page's answers in TheoryCoreTest.)
#include "music/Keys.h"
#include "music/ScaleLists.h"
#include "processor/StateCodec.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace testsupport;

std::string str(const music::Text& t)
{
    return std::string(t.view());
}

std::string notesOf(const music::Scale& s)
{
    std::string text;
    for (int i = 0; i < s.noteCount; ++i)
        text += (i ? " " : "") + str(music::spelledName(s.notes[static_cast<std::size_t>(i)]));
    return text;
}

std::string triadsOf(const music::Scale& s)
{
    music::ChordList list;
    music::chordsOfScale(s, list);
    std::string text;
    for (const auto& c : list)
        if (c.toneCount == 3)
            text += (text.empty() ? "" : " ") + str(music::chordLabel(c)) + " " + str(c.numeral);
    return text;
}

TEST(Keys, AKeyIsTheScaleReadFromItsTonic)
{
    struct Case
    {
        const char* token;
        const char* name;
        const char* scale;
        const char* notes;
        const char* triads;
    };
    const Case cases[] = {
        {"f_diatonic:D", "D minor", "F Diatonic", "D E F G A Bb C",
         "Dm i Edim ii\u00b0 F III Gm iv Am v Bb VI C VII"},
        {"c_diatonic:D", "D Dorian", "C Diatonic", "D E F G A B C",
         "Dm i Em ii F bIII G IV Am v Bdim vi\u00b0 C bVII"},
        {"c_diatonic:C", "C Diatonic", "C Diatonic", "C D E F G A B",
         "C I Dm ii Em iii F IV G V Am vi Bdim vii\u00b0"},
        {"fs_diatonic:Gb", "Gb Diatonic", "Gb Diatonic", "Gb Ab Bb Cb Db Eb F",
         "Gb I Abm ii Bbm iii Cb IV Db V Ebm vi Fdim vii\u00b0"},
        {"fs_diatonic:Eb", "Eb minor", "Gb Diatonic", "Eb F Gb Ab Bb Cb Db",
         "Ebm i Fdim ii\u00b0 Gb III Abm iv Bbm v Cb VI Db VII"},
        {"c_harmonic_minor:G", "G Phrygian dominant", "C Harmonic Minor", "G Ab B C D Eb F",
         "G I Ab bII Bdim iii\u00b0 Cm iv Ddim v\u00b0 Ebaug bVI+ Fm bvii"},
    };
    for (const auto& c : cases)
    {
        music::Key key;
        ASSERT_TRUE(music::parseKeyToken(c.token, key)) << c.token;
        EXPECT_EQ(str(key.view.label), c.name) << c.token;
        EXPECT_EQ(str(music::scaleLabelIn(key)), c.scale) << c.token;
        EXPECT_EQ(notesOf(key.view), c.notes) << c.token;
        EXPECT_EQ(triadsOf(key.view), c.triads) << c.token;
        EXPECT_EQ(str(music::keyToken(key)), c.token);
    }
}

TEST(Keys, TokensNameOnlyKeysTheScaleOffers)
{
    const std::pair<const char*, bool> cases[] = {
        {"f_diatonic:D", true},
        {"fs_diatonic:Gb", true},
        {"fs_diatonic:D#", true},
        {"octatonic_1:C", true},
        {"f_diatonic:Db", false}, // F Diatonic holds no Db
        {"f_diatonic:C##", false},
        {"cs_harmonic_major:Bbb", false},
        {"cs_harmonic_major:A", true},
        {"F_Diatonic:D", false},
        {"eb_diatonic:Eb", false},
        {"f_diatonic", false},
        {"f_diatonic:", false},
        {":D", false},
        {"f_diatonic:d", false},
        {"octatonic_1:Eb", false},
        {"", false},
    };
    for (const auto& [token, valid] : cases)
    {
        music::Key key;
        EXPECT_EQ(music::parseKeyToken(token, key), valid) << '"' << token << '"';
    }
}

TEST(Keys, BothSpellingsOfAnEnharmonicKeyAreOffered)
{
    music::KeyList keys;
    music::keysOf(music::parseScaleName("fs_diatonic"), keys);
    std::vector<std::string> names;
    for (const auto& k : keys)
        names.push_back(str(k.view.label));
    EXPECT_EQ(names,
              (std::vector<std::string>{"F# Diatonic", "Gb Diatonic", "G# Dorian", "Ab Dorian", "A# Phrygian",
                                        "Bb Phrygian", "B Lydian", "C# Mixolydian", "Db Mixolydian",
                                        "D# minor", "Eb minor", "E# Locrian", "F Locrian"}));
    EXPECT_TRUE(keys[0].isScaleRoot());
    EXPECT_FALSE(keys[1].isScaleRoot());
    music::keysOf(music::parseScaleName("hexatonic_2"), keys);
    EXPECT_EQ(keys.count, 1);
    EXPECT_EQ(str(keys[0].view.label), "Hexatonic 2");
}

// What the plug-in works out on a scale change, in a key: the chords from the tonic, without the heap.
TEST(Keys, ListsInAKeyStartOnTheTonicAndTouchNoHeap)
{
    static music::ScaleLists lists;
    static music::Key key;
    ASSERT_TRUE(music::parseKeyToken("f_diatonic:D", key));
    allocation_counter::ScopedThreadCount allocations;
    music::computeScaleLists(key, music::VoicingMode::smooth, nullptr, lists);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(lists.scale, music::parseScaleName("f_diatonic"));
    EXPECT_EQ(lists.tonicDegree, 5);
    ASSERT_EQ(lists.chords.count, 14);
    EXPECT_EQ(str(music::chordName(lists.chords[0])), "Dm");
    EXPECT_EQ(str(lists.chords[0].numeral), "i");
    EXPECT_EQ(str(music::chordName(lists.chords[13])), "C7");
}

// The first chords Next Chord plays, from a fresh position in the list.
juce::String nextChords(HarmoviaProcessor& processor, int count)
{
    juce::StringArray played;
    processor.setNotificationCallbacks([&played](const juce::String& name) { played.add(name); },
                                       [](const juce::String&) {}, [](int, const juce::String&) {});
    runBlock(processor);
    for (int i = 0; i < count; ++i)
    {
        setBool(processor, "nextChord", true);
        runBlock(processor);
        setBool(processor, "nextChord", false);
        runBlock(processor);
    }
    processor.setNotificationCallbacks({}, {}, {});
    return played.joinIntoString(" ");
}

void setScale(HarmoviaProcessor& processor, int root)
{
    setChoice(processor, "scaleRoot", root);
    setChoice(processor, "scaleClass", 1);
    processor.ownLists.refresh();
}

juce::MemoryBlock saved(HarmoviaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// With the window closed Next Chord steps through the scale's chords from the saved tonic; the
// key is saved beside the scale, only when set, and an older project loads as it always did.
TEST(KeySetting, NextChordFollowsTheSavedTonicWithTheWindowClosed)
{
    HarmoviaProcessor inF, inDMinor;
    setScale(inF, 5);
    setScale(inDMinor, 5);
    EXPECT_TRUE(inDMinor.ownLists.setKey("f_diatonic:D"));
    const auto plain = saved(inF);
    const auto keyed = saved(inDMinor);
    EXPECT_EQ(nextChords(inF, 2), "F Fmaj7");
    EXPECT_EQ(nextChords(inDMinor, 2), "Dm Dm7");

    EXPECT_EQ(juce::ValueTree::readFromData(keyed.getData(), keyed.getSize())["key"].toString(),
              "f_diatonic:D");
    EXPECT_FALSE(juce::ValueTree::readFromData(plain.getData(), plain.getSize()).hasProperty("key"));

    HarmoviaProcessor restored;
    restored.setStateInformation(keyed.getData(), static_cast<int>(keyed.getSize()));
    EXPECT_EQ(restored.ownLists.savedKey(), "f_diatonic:D");
    EXPECT_EQ(saved(restored), keyed);
    EXPECT_EQ(nextChords(restored, 1), "Dm");
    // A project without a key restores none, whatever was set before.
    HarmoviaProcessor older;
    older.ownLists.setKey("c_diatonic:A");
    older.setStateInformation(plain.getData(), static_cast<int>(plain.getSize()));
    EXPECT_EQ(older.ownLists.savedKey(), "");
    EXPECT_EQ(saved(older), plain);
    EXPECT_EQ(nextChords(older, 1), "F");
}

TEST(KeySetting, TheSettingIsLenientAndHoldsForItsOwnScaleOnly)
{
    HarmoviaProcessor processor;
    struct Case
    {
        const char* token;
        bool taken;
        const char* saved;
    };
    const Case cases[] = {
        {"c_diatonic:A", true, "c_diatonic:A"},
        {"not a key", false, "c_diatonic:A"},
        {"c_diatonic:Ab", false, "c_diatonic:A"}, // C Diatonic holds no Ab
        {"c_diatonic:C", true, ""},               // the scale's own root is no setting
        {"fs_diatonic:Gb", true, "fs_diatonic:Gb"},
        {"", true, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(processor.ownLists.setKey(c.token), c.taken) << c.token;
        EXPECT_EQ(processor.ownLists.savedKey(), c.saved) << c.token;
    }
    // Kept for C Diatonic while the host is elsewhere, and back when C Diatonic is.
    HarmoviaProcessor away, back;
    for (auto* p : {&away, &back})
    {
        p->ownLists.setKey("c_diatonic:A");
        setScale(*p, 2);
    }
    setScale(back, 0);
    EXPECT_EQ(nextChords(away, 1), "D");
    EXPECT_EQ(nextChords(back, 1), "Am");
    EXPECT_EQ(away.ownLists.savedKey(), "c_diatonic:A");

    // A damaged saved key loads as none.
    helmdeck::SavedState damaged;
    damaged.key = "c_diatonic:H";
    juce::MemoryBlock block;
    helmdeck::encodeState(damaged, block);
    processor.ownLists.setKey("c_diatonic:A");
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(processor.ownLists.savedKey(), "");
}
} // namespace
