/*
 * Sends save requests from the real page to the plug-in and checks both the answer the page gets
 * and the files on disk. The fixture points the XDG music folder at a private directory, opens the
 * editor in a host window and waits for the page; save() then posts one message and waits for the
 * midiFileSaved push that answers it. The tests cover a normal file read back note by note, a key
 * that looks like a path, bytes that are no MIDI file, and sizes up to and beyond the limits.
 */
#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"
#include "support/LargestPageMidiFile.h"
#include "support/RecordingMidiPorts.h"
#include "webview/MessagePolling.h"
#include "webview/PagePayloads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
using editortest::pumpFor;
using editortest::pumpUntil;

// What the web app writes for C (48 64 67, four beats) then Am7 (45 60 64 67, two beats) at 90 bpm.
const char* const pageFile = "TVRoZAAAAAYAAAABAeBNVHJrAAAAcQD/AxRIZWxtZGVjazogQyBEaWF0b25pYwD/UQMKLCsA/"
                             "1gEBAIYCAD/BgFDAJAwZACQQGQAkENkjwCA"
                             "MAAAgEAAAIBDAAD/BgNBbTcAkC1kAJA8ZACQQGQAkENkh0CALQAAgDwAAIBAAACAQwAA/y8A";

// The editor in a host window, the musician's music folder a private one named by user-dirs.dirs.
class DisplayMidiFileSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment and user-dirs.dirs are written before the processor and editor exist, so
        // whatever they read at construction or later is already the private setup.
        setenv("HV_LOCAL_UI", "1", 1);
        const juce::File home(juce::SystemStats::getEnvironmentVariable("HOME", {}));
        // A random number keeps runs apart, and the space in the name makes the quoted path in
        // user-dirs.dirs part of what is tested.
        music = home.getChildFile("Saved Music " + juce::String(juce::Random::getSystemRandom().nextInt()));
        userDirs = juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
                       .getChildFile("user-dirs.dirs");
        ASSERT_TRUE(userDirs.replaceWithText("XDG_MUSIC_DIR=\"$HOME/" + music.getFileName() + "\"\n"));
        processor = std::make_unique<HarmoviaProcessor>(std::make_shared<RecordingMidiPorts>());
        editor = std::make_unique<HarmoviaEditor>(*processor);
        ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
        host = std::make_unique<editortest::HostWindow>(*editor);
        ASSERT_TRUE(pumpUntil([this] { return editor->pageReady; }, 20000)) << editortest::bridgeLog();
    }

    void TearDown() override
    {
        // The editor goes first, while its host window and the processor it refers to still exist.
        // The loop then runs for 50 ms before the processor is destroyed, which gives work already
        // queued a chance to run.
        editor.reset();
        host.reset();
        pumpFor(50);
        processor.reset();
        userDirs.deleteFile();
        music.deleteRecursively();
        unsetenv("HV_LOCAL_UI");
    }

    juce::var page(const juce::String& script)
    {
        const auto result = editortest::evaluate(*editor->webView->view, script);
        EXPECT_TRUE(result.error.isEmpty()) << result.error << " in " << script;
        return result.value;
    }

    // The page's message as the web app posts it; the plug-in's answer, once it has come.
    juce::var save(const juce::String& data)
    {
        // Answers are counted before posting, and the wait ends when the count grows; the last
        // push is then this request's answer. This holds as long as requests are sent one at a
        // time.
        const int before = answers();
        // JSON::toString() turns the text into a quoted, escaped script literal, so the page posts
        // a string, not an object. The closing 1 gives the evaluation a simple result.
        page("window.webkit.messageHandlers.saveMidiFile.postMessage(" + juce::JSON::toString(data) + "); 1");
        EXPECT_TRUE(pumpUntil([&] { return answers() > before; }, 5000)) << editortest::bridgeLog();
        return juce::JSON::parse(
            page("JSON.stringify(window.pushes.filter(p => p.type === 'midiFileSaved').at(-1).detail)")
                .toString());
    }

    int answers()
    {
        return static_cast<int>(page("window.pushes.filter(p => p.type === 'midiFileSaved').length"));
    }

    juce::File music, userDirs;
    std::unique_ptr<HarmoviaProcessor> processor;
    std::unique_ptr<HarmoviaEditor> editor;
    std::unique_ptr<editortest::HostWindow> host;
};
} // namespace

TEST_F(DisplayMidiFileSaving, ThePagesFileIsWrittenIntoTheMusicFolderAndItsPathComesBack)
{
    const auto answer = save(juce::String(R"({"key":"C Diatonic","base64":")") + pageFile + "\"}");
    const auto path = answer["path"].toString();
    ASSERT_TRUE(path.isNotEmpty()) << juce::JSON::toString(answer);
    const juce::File file(path);
    EXPECT_EQ(file.getParentDirectory(), music.getChildFile("Helmdeck"));
    EXPECT_TRUE(file.getFileName().startsWith("C-Diatonic_")) << path;
    EXPECT_TRUE(file.getFileName().endsWith(".mid")) << path;

    // Read back by JUCE's reader, which has nothing to do with the page's writer.
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    int format = -1;
    ASSERT_TRUE(midi.readFrom(in, true, &format));
    EXPECT_EQ(format, 0);
    EXPECT_EQ(midi.getTimeFormat(), 480);
    ASSERT_EQ(midi.getNumTracks(), 1);
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents(tempos);
    ASSERT_EQ(tempos.getNumEvents(), 1);
    // Tempo is stored as whole microseconds per quarter note: 90 bpm is 666666.67, stored as
    // 666667, which reads back as 89.99996. Hence the tolerance.
    EXPECT_NEAR(60.0 / tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), 90.0, 0.01);
    std::vector<std::pair<int, double>> ons, offs;
    for (const auto* event : *midi.getTrack(0))
    {
        if (event->message.isNoteOn())
            ons.push_back({event->message.getNoteNumber(), event->message.getTimeStamp()});
        else if (event->message.isNoteOff())
            offs.push_back({event->message.getNoteNumber(), event->message.getTimeStamp()});
    }
    // Times are in ticks at 480 per beat: C lasts four beats, 4 * 480 = 1920, and Am7 two more, to
    // 2880. Notes 64 and 67 belong to both chords, so they end at 1920 and start again there.
    const std::vector<std::pair<int, double>> expectedOns{{48, 0},    {64, 0},    {67, 0},   {45, 1920},
                                                          {60, 1920}, {64, 1920}, {67, 1920}};
    const std::vector<std::pair<int, double>> expectedOffs{{48, 1920}, {64, 1920}, {67, 1920}, {45, 2880},
                                                           {60, 2880}, {64, 2880}, {67, 2880}};
    EXPECT_EQ(ons, expectedOns);
    EXPECT_EQ(offs, expectedOffs);

    // The same key again: another file, the first one kept.
    const auto again = save(juce::String(R"({"key":"C Diatonic","base64":")") + pageFile + "\"}");
    EXPECT_NE(again["path"].toString(), path);
    EXPECT_TRUE(juce::File(again["path"].toString()).existsAsFile());
    EXPECT_TRUE(file.existsAsFile());
}

TEST_F(DisplayMidiFileSaving, APathInTheKeyOrBytesThatAreNoMidiFileWriteNothingElsewhere)
{
    // The dots and slashes of the key must not lead out of the folder: the file name starts with
    // what is left of it, "escaped", and an underscore.
    const auto escaped = save(juce::String(R"({"key":"../../../escaped","base64":")") + pageFile + "\"}");
    const juce::File written(escaped["path"].toString());
    EXPECT_EQ(written.getParentDirectory(), music.getChildFile("Helmdeck"));
    EXPECT_TRUE(written.getFileName().startsWith("escaped_")) << written.getFullPathName();

    // This is well-formed base64, so the refusal comes from the check of the content, not from
    // decoding.
    const auto refused = save(R"({"key":"C","base64":"IyEvYmluL3NoCg=="})");
    EXPECT_TRUE(refused["path"].isVoid());
    EXPECT_TRUE(refused["error"].toString().contains("not a MIDI file")) << juce::JSON::toString(refused);
    // One file: the one saved under the stripped key. The refused request left none.
    EXPECT_EQ(music.getChildFile("Helmdeck").getNumberOfChildFiles(juce::File::findFiles), 1);
}

// Every request is answered: the largest file the page makes is written, and what is refused,
// at any size, comes back with why.
TEST_F(DisplayMidiFileSaving, EveryRequestIsAnsweredTheLargestFileWrittenTheRefusedOnesWithWhy)
{
    const auto base64Of = [](const std::vector<unsigned char>& bytes)
    { return juce::Base64::toBase64(bytes.data(), bytes.size()); };
    const auto largest = testsupport::largestPageMidiFile();
    ASSERT_EQ(largest.size(), testsupport::largestPageMidiFileBytes);
    const auto written = save(R"({"key":"Largest","base64":")" + base64Of(largest) + "\"}");
    const juce::File file(written["path"].toString());
    ASSERT_TRUE(file.existsAsFile()) << juce::JSON::toString(written);
    juce::MemoryBlock content;
    ASSERT_TRUE(file.loadFileAsData(content));
    EXPECT_EQ(content, juce::MemoryBlock(largest.data(), largest.size()));

    const juce::String limit = "at most " + juce::String(pagepayloads::maxMidiFileBytes) + " bytes";
    // More than any parsed page message may hold, and just over the file limit.
    const auto beyondMessages =
        R"({"key":"C","base64":")" +
        juce::String::repeatedString("AAAA", static_cast<int>(maxParsedPageMessageBytes) / 4 + 1) + "\"}";
    // Growing a valid file by zero bytes keeps its start intact, so the size is the ground for
    // refusal, by a single byte.
    std::vector<unsigned char> overLimit = largest;
    overLimit.resize(pagepayloads::maxMidiFileBytes + 1);
    // In the third message the raw string keeps the six characters of the escape, so the NUL
    // appears when the JSON is parsed. The fourth is a complete object followed by a second one.
    const std::pair<juce::String, juce::String> refusals[] = {
        {beyondMessages, limit},
        {R"({"key":"C","base64":")" + base64Of(overLimit) + "\"}", limit},
        {R"({"key":"C\u0000D","base64":")" + juce::String(pageFile) + "\"}", "the key holds a NUL character"},
        {R"({"key":"C","base64":")" + juce::String(pageFile) + R"("}{"x":1})",
         "the message is not an object"},
    };
    for (const auto& [data, why] : refusals)
    {
        const auto answer = save(data);
        EXPECT_TRUE(answer["path"].isVoid()) << why;
        EXPECT_TRUE(answer["error"].toString().contains(why)) << juce::JSON::toString(answer);
    }
    // Still the one largest file: no refusal wrote anything here.
    EXPECT_EQ(music.getChildFile("Helmdeck").getNumberOfChildFiles(juce::File::findFiles), 1);
}
