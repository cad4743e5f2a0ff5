// The saved state as bytes and back, without a processor; and the port re-mapping as a table.
#include "processor/StateCodec.h"

#include <gtest/gtest.h>

namespace
{
using helmdeck::SavedState;

juce::MemoryBlock encoded(const SavedState& state)
{
    juce::MemoryBlock block;
    helmdeck::encodeState(state, block);
    return block;
}

juce::StringArray propertyNames(const juce::MemoryBlock& block)
{
    const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add(tree.getPropertyName(i).toString());
    return names;
}

// The stream grows the block ahead of what it has written, and flush() cuts it back to the written
// size. The block handed back therefore holds the tree's bytes and no spare room behind them.
juce::MemoryBlock treeBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    tree.writeToStream(stream);
    stream.flush();
    return block;
}

// A state in which every optional property has something to write. Two open outputs and two
// devices make the numbered properties appear with index 0 and 1, and the umlaut in the second
// device name shows whether text survives as UTF-8. The tests call this again to get the expected
// values, so it has to return the same state on each call.
SavedState everything()
{
    SavedState state;
    state.scaleName = "Octatonic";
    state.scaleRoot = 4;
    state.paramScaleRoot = 4;
    state.paramScaleClass = 4;
    state.openOutputs = {"a:1", "b:2"};
    state.devices = {{"a:1", "Synth"}, {"b:2", juce::String::fromUTF8("Bässe")}};
    state.outputSettings = R"([{"type":3,"outputPortId":"a:1"}])";
    state.chordName = "E7";
    state.chordRoot = 4;
    state.chordPitchClasses = 0x0A14;
    state.nextChordSettings = "{}";
    state.tablature = "[]";
    state.sketchpadNodesJson = R"([{"id":"n"}])";
    state.sketchpadNodeIndex = 3;
    return state;
}

TEST(StateCodec, EverythingComesBackAndTheOptionalPropertiesAreWrittenOnlyWhenSet)
{
    const auto full = encoded(everything());
    // StringArray compares element by element, so this pins the order of the properties as well as
    // their names. Each count stands before its numbered entries, and a device's identifier stands
    // directly before its name. Adding or moving a property in the encoder means changing this
    // list.
    EXPECT_EQ(propertyNames(full), juce::StringArray({"scaleName",           "root",
                                                      "paramScaleRoot",      "paramScaleClass",
                                                      "midiOutputCount",     "midiOutput0",
                                                      "midiOutput1",         "midiDeviceMapCount",
                                                      "midiDeviceId0",       "midiDeviceName0",
                                                      "midiDeviceId1",       "midiDeviceName1",
                                                      "midiOutputsSettings", "chordName",
                                                      "chordRoot",           "chordPitchClasses",
                                                      "nextChordSettings",   "tablature",
                                                      "sketchpadNodes",      "sketchpadNodeIndex"}));

    const auto decoded = helmdeck::decodeState(full.getData(), static_cast<int>(full.getSize()));
    ASSERT_TRUE(decoded.has_value());
    const auto expected = everything();
    EXPECT_EQ(decoded->scaleName, expected.scaleName);
    EXPECT_EQ(decoded->scaleRoot, expected.scaleRoot);
    EXPECT_EQ(decoded->paramScaleClass, expected.paramScaleClass);
    EXPECT_EQ(decoded->openOutputs, expected.openOutputs);
    ASSERT_EQ(decoded->devices.size(), 2u);
    EXPECT_EQ(decoded->devices[1].name, expected.devices[1].name);
    EXPECT_EQ(decoded->outputSettings, expected.outputSettings);
    EXPECT_EQ(decoded->chordPitchClasses, expected.chordPitchClasses);
    EXPECT_EQ(decoded->sketchpadNodesJson, expected.sketchpadNodesJson);
    EXPECT_EQ(decoded->sketchpadNodeIndex, 3);
    // This also covers the fields not compared one by one above, such as chordName, chordRoot and
    // tablature: a value lost in decoding would be missing from the second encoding and the bytes
    // would differ.
    EXPECT_EQ(encoded(*decoded), full) << "decoding and encoding again gives the same bytes";

    // A default state still writes both counts, although they are zero, and the node index. The
    // chord, the settings texts, the tablature and the nodes leave no property behind when they
    // are unset.
    SavedState minimal;
    EXPECT_EQ(propertyNames(encoded(minimal)),
              juce::StringArray({"scaleName", "root", "paramScaleRoot", "paramScaleClass", "midiOutputCount",
                                 "midiDeviceMapCount", "sketchpadNodeIndex"}));
}

TEST(StateCodec, EncodingReplacesWhatTheBlockHeld)
{
    // The block starts out longer than the encoded state. MemoryBlock equality compares the size
    // too, so appending to the old content or leaving its tail in place would fail here.
    juce::MemoryBlock block(4096, true);
    helmdeck::encodeState(SavedState{}, block);
    EXPECT_EQ(block, encoded(SavedState{}));
}

TEST(StateCodec, DecodingConvertsValuesAndTakesDefaults)
{
    juce::ValueTree tree("AnyType");            // the type is not checked
    tree.setProperty("root", "7th", nullptr);   // text read as a number: its leading digits
    tree.setProperty("chordName", 42, nullptr); // a number read as text
    // Seventeen bits are set here and the decoder keeps the low sixteen: 0x1FFFF becomes 0xFFFF.
    tree.setProperty("chordPitchClasses", 0x1FFFF, nullptr);
    tree.setProperty("midiOutputCount", 1000, nullptr); // more than the tree holds
    tree.setProperty("midiOutput0", "x", nullptr);
    const auto bytes = treeBytes(tree);

    const auto decoded = helmdeck::decodeState(bytes.getData(), static_cast<int>(bytes.getSize()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->scaleName, "major");
    EXPECT_EQ(decoded->scaleRoot, 7);
    EXPECT_EQ(decoded->paramScaleRoot, 0);
    EXPECT_EQ(decoded->paramScaleClass, 1);
    EXPECT_EQ(decoded->chordName, "42");
    EXPECT_EQ(decoded->chordPitchClasses, 0xFFFF);
    // The tree has five properties (root, chordName, chordPitchClasses, midiOutputCount and
    // midiOutput0), so the claimed count of 1000 is limited to 5. Without a bound, a damaged count
    // could make the decoder build a huge list.
    EXPECT_EQ(decoded->openOutputs.size(), 5) << "bounded by the property count";
    EXPECT_EQ(decoded->openOutputs[0], "x");
    EXPECT_EQ(decoded->sketchpadNodeIndex, 0);
    EXPECT_TRUE(decoded->outputSettings.isEmpty());
}

TEST(StateCodec, BytesThatAreNoCompleteTreeDecodeToNothing)
{
    const auto good = encoded(everything());
    const auto* bytes = static_cast<const char*>(good.getData());
    EXPECT_FALSE(helmdeck::decodeState(bytes, 0).has_value());
    EXPECT_FALSE(helmdeck::decodeState(bytes, -1).has_value());
    // A state that lacks only its last byte is refused as a whole; the properties before the cut
    // are not handed out as a partial result.
    EXPECT_FALSE(helmdeck::decodeState(bytes, static_cast<int>(good.getSize()) - 1).has_value());
    EXPECT_FALSE(helmdeck::decodeState("not a tree", 10).has_value());
}

// One row of the remapping table. Mind the order inside the pairs: saved lists the identifier
// first, current lists the name first. An empty expectedIds means the whole text must come back
// unchanged. Otherwise it needs one entry per array element, where nullptr leaves that element
// unchecked and "" demands an empty identifier.
struct RemapCase
{
    const char* what;
    const char* settings;
    std::vector<SavedState::Port> saved;
    std::vector<std::pair<const char*, const char*>> current; // name, identifier
    std::vector<const char*> expectedIds;                     // per element; nullptr: text unchanged
};

juce::Array<juce::MidiDeviceInfo> devices(const std::vector<std::pair<const char*, const char*>>& list)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (const auto& [name, id] : list)
        result.add(juce::MidiDeviceInfo(name, id));
    return result;
}

TEST(StateCodec, PortRemapping)
{
    // The lookup takes two steps, from the saved identifier to its saved name and from that name
    // to the current identifier. In the first row "old" leads to "Synth" and "Synth" to "new". If
    // either step finds nothing, the identifier stays as it was. In the row with four elements "p"
    // becomes "p2", while "q" goes through the same steps and ends at "q" again.
    const std::vector<RemapCase> cases{
        {"a renamed identifier follows its name",
         R"([{"outputPortId":"old"}])",
         {{"old", "Synth"}},
         {{"Synth", "new"}},
         {"new"}},
        {"a name that is gone keeps its identifier",
         R"([{"outputPortId":"old"}])",
         {{"old", "Synth"}},
         {{"Other", "new"}},
         {"old"}},
        {"an identifier the saved list lacks stays",
         R"([{"outputPortId":"x"}])",
         {{"old", "Synth"}},
         {{"Synth", "new"}},
         {"x"}},
        {"a saved entry without a name is no entry",
         R"([{"outputPortId":"old"}])",
         {{"old", ""}},
         {{"", "new"}},
         {"old"}},
        {"a repeated saved identifier keeps its last name",
         R"([{"outputPortId":"old"}])",
         {{"old", "First"}, {"old", "Second"}},
         {{"First", "one"}, {"Second", "two"}},
         {"two"}},
        {"a repeated current name keeps its last identifier",
         R"([{"outputPortId":"old"}])",
         {{"old", "Synth"}},
         {{"Synth", "one"}, {"Synth", "two"}},
         {"two"}},
        {"each element on its own; non-objects and empty ids are skipped",
         R"([{"outputPortId":"p"}, 5, {"outputPortId":""}, {"outputPortId":"q"}])",
         {{"p", "P"}, {"q", "Q"}},
         {{"P", "p2"}, {"Q", "q"}},
         {"p2", nullptr, "", "q"}},
        {"text that is not an array comes back as it is",
         R"({"outputPortId":"old"})",
         {{"old", "Synth"}},
         {{"Synth", "new"}},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto remapped = helmdeck::remapOutputPorts(c.settings, c.saved, devices(c.current));
        if (c.expectedIds.empty())
        {
            EXPECT_EQ(remapped, c.settings);
            continue;
        }
        // The result is parsed again and compared by value, because a remapped array is written in
        // another layout than the compact text of the table.
        const auto parsed = juce::JSON::parse(remapped);
        ASSERT_TRUE(parsed.isArray()) << remapped;
        ASSERT_EQ(parsed.size(), static_cast<int>(c.expectedIds.size()));
        for (int i = 0; i < parsed.size(); ++i)
        {
            // This tests for a null pointer and not for an empty string, so the "" entry is still
            // compared.
            if (const char* id = c.expectedIds[(size_t)i])
            {
                EXPECT_EQ(parsed[i]["outputPortId"].toString(), id) << "element " << i;
            }
        }
    }
}

TEST(StateCodec, ArraySettingsComeBackInJuceLayoutEvenWhenNothingChanged)
{
    const juce::String compact = R"([{"type":3,"outputPortId":"a"}])";
    // With no saved ports and no current devices nothing can be remapped, yet the array is still
    // parsed and printed anew. A caller therefore can't tell from a text comparison whether an
    // identifier changed.
    const auto remapped = helmdeck::remapOutputPorts(compact, {}, {});
    EXPECT_NE(remapped, compact);
    EXPECT_EQ(remapped, juce::JSON::toString(juce::JSON::parse(compact)));
}
} // namespace
