/*
 * Follows an exported MIDI file from the page's message to the disk. parseMidiFile turns JSON with
 * a key and base64 into checked bytes, musicFolder picks the folder from the environment and
 * user-dirs.dirs, fileName builds a name from key and time, and write puts the bytes below that
 * folder under a name that is still free. The disk tests work in a TempFolder, so they do not
 * depend on the home of whoever runs them. The user-dirs.dirs cases form one table: the parent
 * test hands it to children, and a disabled test runs a single case of it.
 */
#include "editor/MidiFileExport.h"
#include "support/BudgetedChild.h"
#include "support/LargestPageMidiFile.h"
#include "support/TempFolder.h"
#include "webview/PagePayloads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
using midifileexport::Environment;

// The smallest whole MIDI file: a header for one track and an empty track.
const std::vector<unsigned char> smallFile{'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                           0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0};

// The result of loadFileAsData is not looked at: a file that cannot be read leaves the block
// empty, and the comparison with the expected bytes then fails.
std::vector<unsigned char> contentOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return {data, data + block.getSize()};
}

juce::String base64Of(const std::vector<unsigned char>& bytes)
{
    return juce::Base64::toBase64(bytes.data(), bytes.size());
}
} // namespace

TEST(MidiFileExport, TheMusicFolderIsUserDirsElseMusicInTheHome)
{
    testsupport::TempFolder temp;
    const auto home = temp.get().getFullPathName();
    struct Case
    {
        const char* userDirs; // nullptr: no file
        const char* expected; // below home when it starts without '/'
    };
    // One layer of escapes belongs to C++: the file holds Back, a backslash, a quote and slash,
    // and the reader has to drop that backslash. Spaces around the name and the equals sign are
    // accepted, a slash at the end of the folder is dropped, and the last of two assignments wins.
    const Case cases[] = {
        {nullptr, "Music"},
        {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "Tunes"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/My "
         "Music/\"\n",
         "My Music"},
        {"XDG_MUSIC_DIR=\"/srv/audio\"\n", "/srv/audio"},
        {"  XDG_MUSIC_DIR = \"$HOME/Spaced\"  \n", "Spaced"},
        {"XDG_MUSIC_DIR=\"$HOME/Back\\\"slash\"\n", "Back\"slash"},
        {"XDG_MUSIC_DIR=\"$HOME/First\"\nXDG_MUSIC_DIR=\"$HOME/Last\"\n", "Last"},
        // The home itself is how the format switches a folder off; relative or unquoted values and
        // other variables are not the format's.
        {"XDG_MUSIC_DIR=\"$HOME\"\n", "Music"},
        {"XDG_MUSIC_DIR=\"Tunes\"\n", "Music"},
        {"XDG_MUSIC_DIR=$HOME/Tunes\n", "Music"},
        {"XDG_MUSIC_DIR=\"$USER/Tunes\"\n", "Music"},
        {"#XDG_MUSIC_DIR=\"$HOME/Commented\"\n", "Music"},
        {"XDG_MUSIC_DIRECTORY=\"$HOME/Other\"\n", "Music"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.userDirs == nullptr ? "(none)" : c.userDirs);
        const auto config = temp.child("config");
        // Removes what the previous case wrote, so a case with nullptr meets no file wherever it
        // stands in the table.
        config.deleteRecursively();
        if (c.userDirs != nullptr)
            temp.write("config/user-dirs.dirs", c.userDirs);
        const juce::String expected =
            c.expected[0] == '/' ? juce::String(c.expected) : home + "/" + c.expected;
        EXPECT_EQ(midifileexport::musicFolder(Environment{home, config.getFullPathName()}), expected);
    }
}

// user-dirs.dirs is read only when it is a regular file of the user's own of at most 64 KiB;
// anything else gives ~/Music and says why. Each case runs in a child under a time budget: a
// FIFO there blocked the read for ever, a device fed it without end.
struct UserDirsCase
{
    bool needsRoot;
    const char* why; // part of the reason given; nullptr: the file is read
    // Makes the thing at the given path, whose folder already exists. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    void (*make)(const juce::File& file);
};

const char* const tunes = "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n";

// The key names the case in the child's table and in the note on skipped cases. It has to be
// unique, since the map would silently drop a second entry of the same name.
const std::map<std::string, UserDirsCase>& userDirsCases()
{
    static const std::map<std::string, UserDirsCase> cases{
        {"a regular file of the user's own",
         {false, nullptr, [](const juce::File& f) { f.replaceWithText(tunes); }}},
        {"a FIFO",
         {false, "is not a regular file",
          [](const juce::File& f) { ::mkfifo(f.getFullPathName().toRawUTF8(), 0600); }}},
        {"/dev/zero linked there",
         {false, "is a link",
          [](const juce::File& f) { juce::File("/dev/zero").createSymbolicLink(f, true); }}},
        {"a link to a good file",
         {false, "is a link",
          [](const juce::File& f)
          {
              // The target holds a valid setting, so a reader that followed the link would answer
              // Tunes and the case would fail.
              const auto target = f.getSiblingFile("real-user-dirs");
              target.replaceWithText(tunes);
              target.createSymbolicLink(f, true);
          }}},
        {"a zero device of its own",
         {true, "is not a regular file",
          [](const juce::File& f)
          { ::mknod(f.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev(1, 5)); }}},
        {"a folder", {false, "is not a regular file", [](const juce::File& f) { f.createDirectory(); }}},
        {"a file of another user",
         {true, "belongs to another user",
          [](const juce::File& f)
          {
              // The content is valid, so the owner is the one reason to refuse it. Should chown
              // fail, the file remains the user's own, musicFolder answers Tunes and the case
              // fails.
              f.replaceWithText(tunes);
              (void)::chown(f.getFullPathName().toRawUTF8(), 65534, 65534);
          }}},
        {"a file of 1 MB",
         {false, "is larger than 64 KiB",
          [](const juce::File& f)
          {
              // The setting comes first, then 1024 comment lines of 1025 bytes, 1049600 bytes of
              // filler. A reader that took the first 64 KiB and went on with them would find
              // Tunes, so the case tells refusing from cutting.
              f.replaceWithText(tunes + juce::String::repeatedString(
                                            "#" + juce::String::repeatedString("-", 1023) + "\n", 1024));
          }}},
    };
    return cases;
}

testsupport::CaseTable userDirsTable()
{
    testsupport::CaseTable table;
    // c is a structured binding, which C++17 does not let a lambda capture by name; the
    // init-capture copies the case into the function.
    for (const auto& [name, c] : userDirsCases())
        table[name] = [c = c]
        {
            if (c.needsRoot && ::geteuid() != 0)
                GTEST_SKIP() << "needs root to make the file";
            testsupport::TempFolder temp;
            const auto home = temp.get().getFullPathName();
            const auto config = temp.child("config");
            ASSERT_TRUE(config.createDirectory());
            c.make(config.getChildFile("user-dirs.dirs"));
            juce::String why;
            const auto folder =
                midifileexport::musicFolder(Environment{home, config.getFullPathName()}, &why);
            if (c.why == nullptr)
            {
                EXPECT_EQ(folder, home + "/Tunes");
                EXPECT_TRUE(why.isEmpty()) << why;
                return;
            }
            EXPECT_EQ(folder, home + "/Music");
            EXPECT_TRUE(why.contains(c.why)) << why;
            EXPECT_TRUE(why.contains(config.getChildFile("user-dirs.dirs").getFullPathName())) << why;
        };
    return table;
}

TEST(MidiFileExport, UserDirsIsReadOnlyFromARegularFileOfTheUsersOwnAndWithinItsBudget)
{
    using namespace std::chrono_literals;
    // The skip itself happens in the child, so the parent says here which cases did not test
    // anything.
    for (const auto& [name, c] : userDirsCases())
        if (c.needsRoot && ::geteuid() != 0)
            std::printf("\"%s\" is skipped: making the file needs root\n", name.c_str());
    // The string must stay the suite and name of the test below, through which a child runs its
    // case.
    testsupport::expectEveryCaseEndsWithinBudget(userDirsTable(), "MidiFileExportCase.DISABLED_Run", 30s);
}

// The DISABLED_ prefix keeps googletest from running this in an ordinary run, where no case is
// named. It builds the table anew and runs the case the child was started for.
TEST(MidiFileExportCase, DISABLED_Run)
{
    testsupport::runNamedCase(userDirsTable());
}

TEST(MidiFileExport, TheConfigFolderDefaultsToDotConfigAndNeedsAHome)
{
    testsupport::TempFolder temp;
    const auto home = temp.get().getFullPathName();
    temp.write(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/FromDotConfig\"\n");
    EXPECT_EQ(midifileexport::musicFolder({home, ""}), home + "/FromDotConfig");
    // A relative XDG_CONFIG_HOME is to be ignored.
    EXPECT_EQ(midifileexport::musicFolder({home, "relative/config"}), home + "/FromDotConfig");
    EXPECT_EQ(midifileexport::musicFolder({home + "/", ""}), home + "/FromDotConfig");
    // Without an absolute home there is nothing to build ~/Music from. The answer is then an empty
    // folder, which write refuses with an error.
    EXPECT_EQ(midifileexport::musicFolder({"", ""}), "");
    EXPECT_EQ(midifileexport::musicFolder({"relative/home", ""}), "");
}

TEST(MidiFileExport, FileNamesAreMadeFromTheKeyAndTheTime)
{
    // juce::Time counts months from 0, so 11 is December. The last argument makes the fields local
    // time, which the names show too, so the expected texts hold in any time zone.
    const juce::Time when(2026, 11, 24, 9, 5, 7, 0, true);
    // A run of characters unfit for a name becomes one '-', and none is left at the start or end:
    // "../../etc/passwd" gives etc-passwd. The flat and sharp signs turn into b and #, a key with
    // nothing usable becomes progression, and one of 60 letters is cut. The literal with \0 ends
    // at the NUL when it becomes a juce::String, so the e after it does not reach fileName.
    const std::pair<juce::String, const char*> cases[] = {
        {"C Diatonic", "C-Diatonic_2026-12-24_09-05-07.mid"},
        {juce::String::fromUTF8("E\xe2\x99\xad Harmonic Minor"), "Eb-Harmonic-Minor_2026-12-24_09-05-07.mid"},
        {juce::String::fromUTF8("F\xe2\x99\xaf Acoustic"), "F#-Acoustic_2026-12-24_09-05-07.mid"},
        {"../../etc/passwd", "etc-passwd_2026-12-24_09-05-07.mid"},
        {"a/b\\c\nd\0e", "a-b-c-d_2026-12-24_09-05-07.mid"},
        {".hidden", "hidden_2026-12-24_09-05-07.mid"},
        {"", "progression_2026-12-24_09-05-07.mid"},
        {"/ . \\ ..", "progression_2026-12-24_09-05-07.mid"},
        {juce::String::repeatedString("A", 60),
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_2026-12-24_09-05-07.mid"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(midifileexport::fileName(key, when), expected) << key;
    EXPECT_EQ(midifileexport::fileName("C Diatonic", when, 3), "C-Diatonic_2026-12-24_09-05-07_3.mid");
}

TEST(MidiFileExport, WritesANewFileBelowHelmdeckAndNeverOverwrites)
{
    testsupport::TempFolder temp;
    // Nothing here makes Music or deeper, so write has to create them along with Helmdeck.
    const auto music = temp.child("Music/deeper").getFullPathName();
    const juce::Time when(2026, 11, 24, 9, 5, 7, 0, true);

    const auto first = midifileexport::write(music, "C Diatonic", when, smallFile);
    ASSERT_TRUE(first.saved) << first.error;
    EXPECT_EQ(first.path, music + "/Helmdeck/C-Diatonic_2026-12-24_09-05-07.mid");
    EXPECT_EQ(contentOf(juce::File(first.path)), smallFile);

    // The same key in the same second: a second name, the first file untouched.
    const std::vector<unsigned char> other(smallFile.begin(), smallFile.end() - 1);
    // other is one byte shorter, so the contents tell the two files apart. It is no whole MIDI
    // file any more, and write still saves it: checking the bytes is the work of parseMidiFile.
    const auto second = midifileexport::write(music, "C Diatonic", when, other);
    ASSERT_TRUE(second.saved) << second.error;
    EXPECT_EQ(second.path, music + "/Helmdeck/C-Diatonic_2026-12-24_09-05-07_2.mid");
    EXPECT_EQ(contentOf(juce::File(first.path)), smallFile);
    EXPECT_EQ(contentOf(juce::File(second.path)), other);

    // A link where the third name would be is not followed: its target stays as it was.
    const auto target = temp.write("target.txt", "keep");
    // The link takes the name with _3. Writing through it would replace keep, so write must treat
    // a link as a taken name and go on to _4.
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(),
                        (music + "/Helmdeck/C-Diatonic_2026-12-24_09-05-07_3.mid").toRawUTF8()),
              0);
    const auto third = midifileexport::write(music, "C Diatonic", when, smallFile);
    ASSERT_TRUE(third.saved) << third.error;
    EXPECT_EQ(third.path, music + "/Helmdeck/C-Diatonic_2026-12-24_09-05-07_4.mid");
    EXPECT_EQ(target.loadFileAsString(), "keep");

    struct stat info
    {
    };
    ASSERT_EQ(::stat(third.path.toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Mode 0644 gives 0 here; with 0664 the group's write bit would leave 020.
    EXPECT_EQ(info.st_mode & 0133, 0u); // nobody may run it, only its owner may write it
}

TEST(MidiFileExport, RefusesAHelmdeckFolderThatIsALinkAndAFolderItCannotMake)
{
    testsupport::TempFolder temp;
    const juce::Time when(2026, 11, 24, 9, 5, 7, 0, true);
    const auto elsewhere = temp.child("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory().wasOk());
    ASSERT_TRUE(temp.child("Music").createDirectory().wasOk());
    // The target is a real folder, so a write that followed the link would succeed and leave its
    // file in elsewhere.
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(),
                        temp.child("Music/Helmdeck").getFullPathName().toRawUTF8()),
              0);
    const auto linked = midifileexport::write(temp.child("Music").getFullPathName(), "C", when, smallFile);
    EXPECT_FALSE(linked.saved);
    EXPECT_TRUE(linked.error.contains("not a folder of its own")) << linked.error;
    EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    // A file where the music folder should be.
    temp.write("plain", "x");
    const auto blocked = midifileexport::write(temp.child("plain").getFullPathName(), "C", when, smallFile);
    EXPECT_FALSE(blocked.saved);
    EXPECT_TRUE(blocked.error.isNotEmpty());

    // The empty folder is what musicFolder gives for a missing or relative home, so its answer can
    // be handed to write unchecked.
    const auto noHome = midifileexport::write("", "C", when, smallFile);
    EXPECT_FALSE(noHome.saved);
    EXPECT_TRUE(noHome.error.isNotEmpty());
}

TEST(MidiFilePayload, AWholeMidiFileInBase64IsTaken)
{
    const auto payload =
        pagepayloads::parseMidiFile("{\"key\":\"C Diatonic\",\"base64\":\"" + base64Of(smallFile) + "\"}");
    ASSERT_EQ(payload.kind, pagepayloads::MidiFilePayload::Kind::file);
    EXPECT_EQ(payload.key, "C Diatonic");
    EXPECT_EQ(payload.bytes, smallFile);
}

TEST(MidiFilePayload, TheLargestFileOfThePageIsTakenAndTheLimitIsItsBound)
{
    const auto largest = testsupport::largestPageMidiFile();
    ASSERT_EQ(largest.size(), testsupport::largestPageMidiFileBytes);
    // The key as a backslash and "u0000", escaped: text, not a NUL.
    const auto payload =
        pagepayloads::parseMidiFile("{\"key\":\"C\\\\u0000\",\"base64\":\"" + base64Of(largest) + "\"}");
    ASSERT_EQ(payload.kind, pagepayloads::MidiFilePayload::Kind::file);
    // The four backslashes in C++ are two in the JSON, which stand for one in the text, so the key
    // has seven characters. Unescaping twice would make a NUL of it, which is refused as nulInKey.
    EXPECT_EQ(payload.key, "C\\u0000");
    EXPECT_EQ(payload.bytes, largest);

    // Whole files at the limit and one byte over it: an unknown chunk fills them up.
    const auto fileOf = [](size_t size)
    {
        // Gives a file of exactly size bytes: smallFile, an eight-byte chunk header and zeros. It
        // needs a size of at least 34, since the unsigned subtraction below would wrap otherwise.
        auto bytes = smallFile;
        const auto fill = size - bytes.size() - 8;
        bytes.insert(bytes.end(), {'X', 'F', 'I', 'L'});
        // Chunk lengths are big-endian: a size of 100 leaves a fill of 100 - 26 - 8 = 66, pushed
        // as 0, 0, 0, 66.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(fill >> shift));
        bytes.resize(size, 0);
        return bytes;
    };
    for (const auto& [size, expected] :
         {std::pair{pagepayloads::maxMidiFileBytes, pagepayloads::MidiFilePayload::Kind::file},
          std::pair{pagepayloads::maxMidiFileBytes + 1, pagepayloads::MidiFilePayload::Kind::tooLarge}})
    {
        const auto bytes = fileOf(size);
        // Makes sure that size is the one thing wrong with the larger file; a badly built chunk
        // would be no proof of the limit.
        ASSERT_TRUE(pagepayloads::isStandardMidiFile(bytes));
        EXPECT_EQ(pagepayloads::parseMidiFile("{\"key\":\"C\",\"base64\":\"" + base64Of(bytes) + "\"}").kind,
                  expected)
            << size;
    }
}

TEST(MidiFilePayload, RefusesWhatIsNotAShortKeyAndAWholeMidiFile)
{
    using Kind = pagepayloads::MidiFilePayload::Kind;
    const auto good = base64Of(smallFile);
    auto withBytes = [](const std::vector<unsigned char>& bytes)
    { return "{\"key\":\"C\",\"base64\":\"" + base64Of(bytes) + "\"}"; };
    // Offsets in smallFile: 0 to 3 MThd, 4 to 7 header length, 8 and 9 format, 10 and 11 number of
    // tracks, 12 and 13 division, 14 to 17 MTrk, 18 to 21 track length, 22 to 25 the end-of-track
    // event.
    auto changed = [](size_t at, unsigned char value)
    {
        auto bytes = smallFile;
        bytes[at] = value;
        return bytes;
    };
    auto extended = [](std::vector<unsigned char> tail)
    {
        auto bytes = smallFile;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The track has four data bytes: a length of 5 runs past the end, and 3 leaves one byte over.
    // AAAA decodes to three bytes, so maxMidiFileBytes / 3 + 2 such groups exceed the limit by at
    // least four bytes. The message of spaces holds no JSON at all, yet it is tooLarge and not
    // notAnObject, so the length of the text has to be judged before its content.
    const std::pair<juce::String, Kind> cases[] = {
        {"", Kind::notAnObject},
        {"not json", Kind::notAnObject},
        {"[\"C\",\"" + good + "\"]", Kind::notAnObject},
        {"{\"base64\":\"" + good + "\"}", Kind::badKey},
        {"{\"key\":3,\"base64\":\"" + good + "\"}", Kind::badKey},
        {"{\"key\":\"" + juce::String::repeatedString("k", 101) + "\",\"base64\":\"" + good + "\"}",
         Kind::badKey},
        {"{\"key\":\"C\"}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":[77,84]}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":\"\"}", Kind::badBytes},
        // Not base64: a character outside it, a missing pad, padding inside, line breaks.
        {"{\"key\":\"C\",\"base64\":\"" + good.replaceSection(4, 1, "*") + "\"}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":\"" + good.dropLastCharacters(1) + "\"}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":\"TQ==" + good + "\"}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":\"" + good.substring(0, 8) + "\\n" + good.substring(8) + "\"}",
         Kind::badBytes},
        // Base64 of something that is not a whole MIDI file.
        {"{\"key\":\"C\",\"base64\":\"" + base64Of({'#', '!', '/', 'b', 'i', 'n'}) + "\"}", Kind::badBytes},
        {withBytes(changed(0, 'X')), Kind::badBytes},      // not MThd
        {withBytes(changed(7, 7)), Kind::badBytes},        // header length
        {withBytes(changed(9, 3)), Kind::badBytes},        // format 3
        {withBytes(changed(11, 2)), Kind::badBytes},       // format 0 with two tracks
        {withBytes(changed(21, 5)), Kind::badBytes},       // a track longer than the file
        {withBytes(changed(21, 3)), Kind::badBytes},       // bytes after the last chunk
        {withBytes(extended({'M', 'T'})), Kind::badBytes}, // half a chunk header
        {withBytes({smallFile.begin(), smallFile.begin() + 14}), Kind::badBytes}, // no track
        // Beyond the bounds: refused before anything is decoded.
        {"{\"key\":\"C\",\"base64\":\"" +
             juce::String::repeatedString("AAAA", static_cast<int>(pagepayloads::maxMidiFileBytes) / 3 + 2) +
             "\"}",
         Kind::tooLarge},
        {juce::String::repeatedString(" ", static_cast<int>(pagepayloads::maxMidiFileBytes) / 3 * 4 + 5000),
         Kind::tooLarge},
        // A NUL in the key (JSON holds it, a file name cannot); in the bytes; a second value.
        {"{\"key\":\"C\\u0000D\",\"base64\":\"" + good + "\"}", Kind::nulInKey},
        {"{\"key\":\"C\",\"base64\":\"" + good + "\\u0000\"}", Kind::badBytes},
        {"{\"key\":\"C\",\"base64\":\"" + good + "\"}{\"x\":1}", Kind::notAnObject},
    };
    for (const auto& [data, expected] : cases)
    {
        // The tooLarge rows are longer than the largest allowed file, so the trace shows just
        // their start.
        SCOPED_TRACE(data.substring(0, 120));
        const auto payload = pagepayloads::parseMidiFile(data);
        EXPECT_EQ(payload.kind, expected);
        // A refused payload carries no bytes, so a caller that overlooks kind has nothing to
        // write.
        EXPECT_TRUE(payload.bytes.empty());
    }
    // A file of other chunks too, and a format 1 file of two tracks, are whole files.
    EXPECT_EQ(pagepayloads::parseMidiFile(withBytes(extended({'X', 'F', 'I', 'H', 0, 0, 0, 1, 9}))).kind,
              Kind::file);
    auto twoTracks = extended({'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0});
    // Both bytes have to change: two tracks need format 1, and a format 0 file that claims two is
    // refused in the table above.
    twoTracks[9] = 1;
    twoTracks[11] = 2;
    EXPECT_EQ(pagepayloads::parseMidiFile(withBytes(twoTracks)).kind, Kind::file);
}
