#include "harmony/ScaleModel.h"
#include "midi/DawDestination.h"
#include "music/ScaleLists.h"
#include "processor/StateCodec.h"
#include "support/HostOutput.h"
#include "support/HostProject.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace test_support;

// With the window never opened, the plug-in plays its own lists through a real host: Next Chord
// steps through the scale's chords as the page voices them, Rnd Adjacent and Rnd Pivot move the
// scale to one the plug-in worked out itself, and a restore brings the same lists back.
namespace
{
// A project with only a voiced chord output on the DAW track (channel 3) and the announcement on;
// in a key ("f_diatonic:D") when one is given, its scale the project's.
juce::File projectWithVoicedOutput(const testsupport::TempFolder& folder, const char* key = nullptr)
{
    helmdeck::SavedState state;
    if (music::Key saved; key != nullptr && music::parseKeyToken(key, saved))
    {
        state.key = key;
        state.paramScaleRoot = music::scaleAt(saved.scale).root;
        state.paramScaleClass = static_cast<int>(music::scaleAt(saved.scale).family);
    }
    state.outputSettings = juce::String(R"([{"type":"current_chord_original_voicing","outputPortId":")") +
                           helmdeck::dawDestinationId + R"(","channel":2,"octave":0}])";
    state.scaleAnnouncementOnDawOutput = true;
    return testsupport::hostProjectFile(folder, key != nullptr ? "keyed.state" : "voiced.state", state);
}

using Notes = std::vector<int>;

// What the chord output (channel 3) sounds at the end of each block it changes in (it holds the
// notes two chords share), and the announcements (channels 1 and 2), block by block.
struct Played
{
    std::map<int, Notes> chordOns;
    std::map<int, std::pair<int, int>> announcements; // block: root note, class note
};

Played playedBy(const std::vector<HostLine>& lines)
{
    Played played;
    std::set<int> sounding;
    for (const auto& line : linesWithTagPrefix(lines, "midi"))
    {
        const int block = std::stoi(line.fields.at("block"));
        const auto bytes = juce::StringArray::fromTokens(line.fields.at("bytes"), " ", "");
        if (bytes.size() != 3)
            continue;
        const int status = bytes[0].getHexValue32();
        const int note = bytes[1].getHexValue32();
        const bool on = (status & 0xf0) == 0x90 && bytes[2].getHexValue32() > 0;
        const bool off = (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && !on);
        const int channel = status & 0x0f;
        if (channel == 2 && (on || off))
        {
            if (on)
                sounding.insert(note);
            else
                sounding.erase(note);
            played.chordOns[block] = Notes(sounding.begin(), sounding.end());
        }
        else if (channel == 0 && on)
            played.announcements[block] = {note, -1}; // a scale without a class note has none
        else if (channel == 1 && on && played.announcements.count(block) == 1)
            played.announcements[block].second = note;
    }
    return played;
}

// The options that press a trigger in block k and let it go in the next one.
void press(std::vector<std::string>& options, const std::string& trigger, int block)
{
    options.insert(options.end(), {"--at-block", std::to_string(block), trigger + "=On", "--at-block",
                                   std::to_string(block + 1), trigger + "=Off"});
}

Notes sortedVoicing(const music::ScaleLists& lists, int i)
{
    const auto& voicing = lists.voicings[static_cast<size_t>(i % lists.chords.count)];
    Notes notes(voicing.begin(), voicing.end());
    std::sort(notes.begin(), notes.end());
    return notes;
}

std::pair<int, int> announcementOf(int scaleIndex)
{
    const juce::String name = music::scaleAt(scaleIndex).name;
    return {harmony::parseRootFromScaleName(name),
            harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(name))};
}

bool inBand(const Notes& notes)
{
    return !notes.empty() && notes.front() >= music::Band::bassLow &&
           notes.front() <= music::Band::bassHigh &&
           std::all_of(notes.begin() + 1, notes.end(),
                       [](int n) { return n >= music::Band::upperLow && n <= music::Band::upperHigh; });
}

// Next Chord eight times on blocks 4, 6 ... 18 plays the scale's first eight chords in the page's
// default (smooth) voicing, in the band.
struct StepCase
{
    const char* name;
    int scale;                        // the lists expected
    std::vector<std::string> setting; // before the first block after loading
    bool restoreSaved;                // load the state a first run saved after the setting
    const char* key = nullptr;        // the project's saved key
};

TEST(HostOwnLists, NextChordStepsThroughTheScalesOwnChordsVoicedInTheBand)
{
    testsupport::TempFolder folder;
    const auto project = projectWithVoicedOutput(folder).getFullPathName().toStdString();
    const int dHarmonicMinor = music::scaleIndexOf(2, 3);
    const std::vector<StepCase> cases{
        {"fresh C major", music::scaleIndexOf(0, 1), {}, false},
        {"host sets D Harmonic Minor",
         dHarmonicMinor,
         {"--at-block", "2", "Scale Root=D", "--at-block", "2", "Scale Class=Harmonic Minor"},
         false},
        {"restored D Harmonic Minor",
         dHarmonicMinor,
         {"--at-block", "2", "Scale Root=D", "--at-block", "2", "Scale Class=Harmonic Minor"},
         true},
        // The chords from the saved tonic with the window never opened: Dm first.
        {"saved D minor", music::scaleIndexOf(5, 1), {}, false, "f_diatonic:D"},
    };
    for (const auto& step : cases)
    {
        std::string loaded = step.key != nullptr
                                 ? projectWithVoicedOutput(folder, step.key).getFullPathName().toStdString()
                                 : project;
        if (step.restoreSaved)
        {
            // The first run only sets the scale and saves; the second starts from that state.
            const auto saved = folder.child("saved.state").getFullPathName().toStdString();
            auto options =
                std::vector<std::string>{"--load-state", project, "--blocks", "2", "--save-state", saved};
            options.insert(options.end(), step.setting.begin(), step.setting.end());
            const auto first = runProcess(hostCommand(options));
            ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
            loaded = saved;
        }
        // The message loop runs after each block, as a host's does: automation that reaches the
        // plug-in in a block is followed there.
        std::vector<std::string> options{"--load-state", loaded, "--blocks",  "20",
                                         "--block-size", "256",  "--pump-ms", "150"};
        if (!step.restoreSaved)
            options.insert(options.end(), step.setting.begin(), step.setting.end());
        for (int k = 0; k < 8; ++k)
            press(options, "Next Chord", 4 + 2 * k);
        const auto result = runProcess(hostCommand(options));
        ASSERT_EQ(result.exitCode, 0) << result.err << result.out;

        music::ScaleLists expected;
        music::Key key = music::rootKey(step.scale);
        if (step.key != nullptr)
        {
            ASSERT_TRUE(music::parseKeyToken(step.key, key));
        }
        music::computeScaleLists(key, music::VoicingMode::smooth, nullptr, expected);
        if (step.key != nullptr)
        {
            EXPECT_EQ(std::string(music::chordName(expected.chords[0]).view()), "Dm");
        }
        const auto played = playedBy(parseHostOutput(result.out));
        std::vector<Notes> chords;
        for (const auto& [block, notes] : played.chordOns)
            chords.push_back(notes);
        ASSERT_EQ(chords.size(), 8u) << step.name << "\n" << result.out;
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ(chords[static_cast<size_t>(k)], sortedVoicing(expected, k))
                << step.name << " chord " << k;
            EXPECT_TRUE(inBand(chords[static_cast<size_t>(k)])) << step.name << " chord " << k;
        }
    }
}

// The scale a saved host state holds in its Scale Root and Scale Class.
int savedScale(const juce::File& file)
{
    juce::MemoryBlock hostState;
    if (!file.loadFileAsData(hostState))
        return -1;
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return -1;
    juce::MemoryBlock pluginState;
    if (!pluginState.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        return -1;
    const auto state = helmdeck::decodeState(pluginState.getData(), static_cast<int>(pluginState.getSize()));
    return state ? music::scaleIndexOf(state->paramScaleRoot, state->paramScaleClass) : -1;
}

// Rnd Adjacent and Rnd Pivot pick from the plug-in's own lists: the pick is announced in its
// block, the Scale Root and Scale Class move to it (as the saved state shows) and the next Next
// Chord plays the new scale's chord. The message loop runs after each block, as a host's does.
TEST(HostOwnLists, RndAdjacentAndRndPivotMoveTheScaleToOneOfThePluginsOwn)
{
    testsupport::TempFolder folder;
    const auto project = projectWithVoicedOutput(folder).getFullPathName().toStdString();
    const int cMajor = music::scaleIndexOf(0, 1);
    music::ScaleLists cLists;
    music::computeScaleLists(cMajor, music::VoicingMode::smooth, nullptr, cLists);
    const auto& cChord = cLists.chords[0];

    struct PickCase
    {
        const char* trigger;
        bool chordFirst;       // Next Chord once before the pick: the pivots hold that chord
        std::set<int> allowed; // the scales the pick may land on
    };
    std::set<int> neighbours, pivots;
    for (const auto& link : music::linksOf(cMajor))
        neighbours.insert(link.scale);
    music::PivotList pivotList;
    music::pivotsFor(cMajor, cChord.pitchClasses, pivotList);
    for (const auto& pivot : pivotList)
        pivots.insert(pivot.scale);
    ASSERT_FALSE(pivots.empty());

    for (const auto& pick :
         {PickCase{"Rnd Adjacent", false, neighbours}, PickCase{"Rnd Pivot", true, pivots}})
    {
        const auto saved = folder.child("picked.state");
        std::vector<std::string> options{"--load-state", project,
                                         "--blocks",     "8",
                                         "--block-size", "256",
                                         "--pump-ms",    "300",
                                         "--save-state", saved.getFullPathName().toStdString()};
        if (pick.chordFirst)
            press(options, "Next Chord", 2);
        press(options, pick.trigger, 4);
        press(options, "Next Chord", 6);
        const auto result = runProcess(hostCommand(options));
        ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
        const auto played = playedBy(parseHostOutput(result.out));

        const int moved = savedScale(saved);
        EXPECT_EQ(pick.allowed.count(moved), 1u) << pick.trigger << " moved to " << moved;
        // The pick is announced as the block sees the trigger (the host hands it over in the next).
        const auto announced = played.announcements.lower_bound(4);
        ASSERT_NE(announced, played.announcements.end()) << pick.trigger << "\n" << result.out;
        EXPECT_LE(announced->first, 5) << pick.trigger;
        EXPECT_EQ(announced->second, announcementOf(moved)) << pick.trigger;
        if (pick.chordFirst)
        {
            EXPECT_TRUE(music::scaleAt(moved).holdsAll(cChord.pitchClasses)) << pick.trigger;
        }

        // The step after the pick plays on in the new scale's chords.
        music::ScaleLists movedLists;
        music::computeScaleLists(moved, music::VoicingMode::smooth, nullptr, movedLists);
        ASSERT_EQ(played.chordOns.count(6), 1u) << pick.trigger << "\n" << result.out;
        EXPECT_EQ(played.chordOns.at(6), sortedVoicing(movedLists, pick.chordFirst ? 1 : 0)) << pick.trigger;
    }
}
} // namespace
