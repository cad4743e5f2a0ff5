/*
 * Checks on a real file system how a dragged chord becomes a MIDI file. Two tests are plain tables
 * for the folder and the file name. The others point a DragFiles at a folder inside a TempFolder,
 * set up what stands there beforehand, call write, and compare both the returned result and the
 * disk itself. The process id handed in is made up where it only names a folder, and real where
 * the test depends on which processes are alive.
 */
#include "support/TempFolder.h"
#include "webview/DragFile.h"
#include "webview/PagePayloads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The smallest whole MIDI file: a header for one track and an empty track.
const std::vector<unsigned char> smallFile{'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                           0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0};

// The load's result is not looked at: a file that can't be read leaves the block empty and gives
// an empty vector, which equals none of the contents expected below.
std::vector<unsigned char> contentOf(const juce::String& path)
{
    juce::MemoryBlock block;
    juce::File(path).loadFileAsData(block);
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return {data, data + block.getSize()};
}

// lstat makes a symbolic link report its own mode, not its target's. The mask drops the file type
// but keeps setuid, setgid and sticky, so a comparison with 0600 also fails if one of those is
// set. A path that can't be examined gives 0.
mode_t modeOf(const juce::String& path)
{
    struct stat status
    {
    };
    return ::lstat(path.toRawUTF8(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The id of a process that has ended (and been reaped).
int endedProcess()
{
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers the child inherited, which
    // could otherwise print the test's output twice.
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an exited child remains a zombie and its id still counts as
    // existing.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<int>(child);
}
} // namespace

TEST(DragFile, TheFolderIsTheRuntimeFolderElseOneOfTheUsersInTmp)
{
    // Trailing slashes are dropped. An empty, relative or bare root runtime folder falls back to
    // /tmp, which users share, so there the user's id becomes part of the name.
    const std::pair<juce::String, const char*> cases[] = {
        {"/run/user/1000", "/run/user/1000/helmdeck-drag"},
        {"/run/user/1000//", "/run/user/1000/helmdeck-drag"},
        {"", "/tmp/helmdeck-drag-1000"},
        {"run/user/1000", "/tmp/helmdeck-drag-1000"},
        {"/", "/tmp/helmdeck-drag-1000"},
    };
    for (const auto& [runtime, expected] : cases)
        EXPECT_EQ(dragfile::baseFolder(runtime, 1000), expected) << runtime;
}

TEST(DragFile, FileNamesSayWhatIsDraggedAndNeverAPath)
{
    // Flat and sharp signs become b and #, a slash becomes a dash, and so does a dot at the very
    // start: in "../../etc/passwd" the first dot turns into a dash while the later ones stay. A
    // blank label leaves no trailing space, and a long one is cut. The literal is split before
    // "dim" because its d would otherwise be read as part of the hex escape.
    const std::pair<juce::String, const char*> cases[] = {
        {"C Diatonic", "Helmdeck C Diatonic.mid"},
        {"C Diatonic Am7", "Helmdeck C Diatonic Am7.mid"},
        {juce::CharPointer_UTF8("B\xe2\x99\xad Diatonic F\xe2\x99\xaf"
                                "dim"),
         "Helmdeck Bb Diatonic F#dim.mid"},
        {"../../etc/passwd", "Helmdeck -.-..-etc-passwd.mid"},
        {".hidden", "Helmdeck -hidden.mid"},
        {"  ", "Helmdeck.mid"},
        {"", "Helmdeck.mid"},
        {"G7(b9)/B", "Helmdeck G7(b9)-B.mid"},
        {juce::String::repeatedString("x", 100),
         "Helmdeck xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.mid"},
    };
    for (const auto& [label, expected] : cases)
        EXPECT_EQ(dragfile::fileName(label), expected) << label;
}

TEST(DragFile, WritesOneFileAtATimeOnlyTheUserMayReadAndRemovesItsFolderAtTheEnd)
{
    testsupport::TempFolder temp;
    const auto base = temp.child("drag").getFullPathName();
    juce::String processFolder;
    {
        // The inner scope makes the destructor run before the last two checks; the path is copied
        // out because they still need it.
        dragfile::DragFiles files(base, 4242);
        processFolder = files.processFolder();
        EXPECT_EQ(processFolder, base + "/4242");

        const auto first = files.write("C Diatonic", smallFile);
        ASSERT_TRUE(first.saved) << first.error;
        EXPECT_EQ(first.path, base + "/4242/Helmdeck C Diatonic.mid");
        EXPECT_EQ(contentOf(first.path), smallFile);
        EXPECT_EQ(modeOf(first.path), 0600);
        EXPECT_EQ(modeOf(processFolder), 0700);
        EXPECT_EQ(modeOf(base), 0700);

        // The next drag's file replaces the last one, whatever its name.
        const std::vector<unsigned char> other(smallFile.begin(), smallFile.end() - 1);
        // One byte shorter than the first file, so stale content would show up in the comparison.
        const auto second = files.write("C Diatonic Am", other);
        ASSERT_TRUE(second.saved) << second.error;
        EXPECT_FALSE(juce::File(first.path).exists());
        EXPECT_EQ(contentOf(second.path), other);
        const auto again = files.write("C Diatonic Am", smallFile);
        ASSERT_TRUE(again.saved) << again.error;
        EXPECT_EQ(again.path, second.path);
        EXPECT_EQ(contentOf(again.path), smallFile);
        // Three writes under two names leave one entry, so neither an older drag nor a helper file
        // stays behind.
        EXPECT_EQ(juce::File(processFolder).getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

        // A link planted under the name is replaced, its target left as it was.
        const auto target = temp.write("target.txt", "keep");
        // The label "F" gives the name "Helmdeck F.mid", so the link sits exactly where the next
        // write goes.
        ASSERT_EQ(
            ::symlink(target.getFullPathName().toRawUTF8(), (processFolder + "/Helmdeck F.mid").toRawUTF8()),
            0);
        const auto linked = files.write("F", smallFile);
        ASSERT_TRUE(linked.saved) << linked.error;
        EXPECT_EQ(modeOf(linked.path), 0600);
        EXPECT_EQ(contentOf(linked.path), smallFile);
        EXPECT_EQ(target.loadFileAsString(), "keep");

        // The largest file the page sends is taken; one byte more is not.
        std::vector<unsigned char> largest(pagepayloads::maxMidiFileBytes, 0);
        // A MIDI header stays at the front, so the accepted and the refused buffer differ only by
        // the one byte added below.
        std::copy(smallFile.begin(), smallFile.end(), largest.begin());
        EXPECT_TRUE(files.write("big", largest).saved);
        largest.push_back(0);
        const auto tooLarge = files.write("bigger", largest);
        EXPECT_FALSE(tooLarge.saved);
        EXPECT_TRUE(tooLarge.error.contains("too large")) << tooLarge.error;
    }
    EXPECT_FALSE(juce::File(processFolder).exists());
    EXPECT_TRUE(juce::File(base).isDirectory()); // shared with other processes
}

TEST(DragFile, TheFoldersOfEndedProcessesGoWithTheFirstFile)
{
    testsupport::TempFolder temp;
    const auto base = temp.child("drag");
    // Made with 0700 because a base folder open to others is refused, as the next test shows.
    ASSERT_EQ(::mkdir(base.getFullPathName().toRawUTF8(), 0700), 0);
    const auto ended = juce::String(endedProcess());
    // The parent waits for this test run, so its id belongs to a living process other than this
    // one.
    const auto living = juce::String(static_cast<int>(::getppid()));
    for (const auto& name : {ended, living, juce::String("notes")})
    {
        ASSERT_EQ(::mkdir(base.getChildFile(name).getFullPathName().toRawUTF8(), 0700), 0);
        // A file in each folder means the ended process's folder can't be removed as an empty one.
        temp.write("drag/" + name + "/Helmdeck C.mid", "x");
    }
    dragfile::DragFiles files(base.getFullPathName(), static_cast<int>(::getpid()));
    ASSERT_TRUE(files.write("C", smallFile).saved);
    EXPECT_FALSE(base.getChildFile(ended).exists());
    EXPECT_TRUE(base.getChildFile(living + "/Helmdeck C.mid").existsAsFile());
    EXPECT_TRUE(base.getChildFile("notes/Helmdeck C.mid").existsAsFile());
}

TEST(DragFile, RefusesAFolderThatIsALinkAnotherUsersOrOpenToOthers)
{
    struct Case
    {
        const char* what;
        std::function<void(const testsupport::TempFolder&)> prepare;
        const char* error;
    };
    const Case cases[] = {
        {"the folder is a link",
         [](const testsupport::TempFolder& t)
         {
             // The link's target is itself a private folder of the same user, so only the link can
             // be the reason for the refusal.
             t.child("elsewhere").createDirectory();
             ::chmod(t.child("elsewhere").getFullPathName().toRawUTF8(), 0700);
             ::symlink(t.child("elsewhere").getFullPathName().toRawUTF8(),
                       t.child("drag").getFullPathName().toRawUTF8());
         },
         "is not a folder of its own"},
        {"the folder is open to others",
         [](const testsupport::TempFolder& t)
         {
             ::mkdir(t.child("drag").getFullPathName().toRawUTF8(), 0700);
             ::chmod(t.child("drag").getFullPathName().toRawUTF8(), 0755);
         },
         "is open to other users"},
        {"the process's folder is a link",
         [](const testsupport::TempFolder& t)
         {
             ::mkdir(t.child("drag").getFullPathName().toRawUTF8(), 0700);
             // The link is named 77 to match the process id given to DragFiles below.
             t.child("elsewhere").createDirectory();
             ::symlink(t.child("elsewhere").getFullPathName().toRawUTF8(),
                       t.child("drag/77").getFullPathName().toRawUTF8());
         },
         "is not a folder of its own"},
        {"a plain file stands where the folder would be",
         [](const testsupport::TempFolder& t) { t.write("drag", "x"); }, "drag"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder temp;
        c.prepare(temp);
        dragfile::DragFiles files(temp.child("drag").getFullPathName(), 77);
        const auto written = files.write("C", smallFile);
        EXPECT_FALSE(written.saved);
        EXPECT_TRUE(written.error.contains(c.error)) << written.error;
        // Nothing was written through the link. In the cases that never create "elsewhere" the
        // count is 0 as well.
        EXPECT_EQ(temp.child("elsewhere").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }

    // Another user's folder can only be made by root: seen as another user's by a user who is not.
    if (::geteuid() != 0 && juce::File("/tmp").isDirectory())
    {
        dragfile::DragFiles files("/", 77);
        const auto written = files.write("C", smallFile);
        EXPECT_FALSE(written.saved);
        EXPECT_TRUE(written.error.contains("belongs to another user")) << written.error;
    }
    dragfile::DragFiles relative("drag", 77);
    EXPECT_FALSE(relative.write("C", smallFile).saved);
}
