#include "shared/SharedScaleState.h"
#include "support/PrivateObjectName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A private object name per test, removed afterwards, so tests never touch the real block.
class SharedScaleStateTest : public ::testing::Test
{
protected:
    testsupport::PrivateObjectName object;
    const std::string& name = object.name;
};

TEST_F(SharedScaleStateTest, NewObjectIsZeroedWithDefaultTempoAndASecondProcessSharesIt)
{
    SharedScaleState first(name);
    ASSERT_NE(first.block, nullptr);
    EXPECT_TRUE(first.created);

    const auto* bytes = reinterpret_cast<const unsigned char*>(first.block);
    for (size_t i = 0; i < sizeof(SharedScaleRecord); ++i)
    {
        if (i < 56 || i >= 60)
        {
            EXPECT_EQ(bytes[i], 0) << "offset " << i;
        }
    }
    EXPECT_EQ(first.block->bpmTimes100, 12000);

    first.updateScale(9, 0);
    first.updateChord(2, 0x224, "Dm7");

    const pid_t child = ::fork();
    if (child == 0)
    {
        SharedScaleState second(name);
        const bool sees = second.block != nullptr && !second.created && second.block->scaleRoot == 9 &&
                          second.block->chordPitchClasses == 0x224 &&
                          std::strcmp(second.block->chordName, "Dm7") == 0 && second.block->changeCount == 3;
        if (second.block != nullptr)
            second.updateTempo(12899);
        ::_exit(sees ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(first.block->bpmTimes100, 12899);
    EXPECT_EQ(first.block->changeCount, 4u);
}

TEST_F(SharedScaleStateTest, EachUpdateCountsItsChanges)
{
    SharedScaleState state(name);
    ASSERT_NE(state.block, nullptr);
    auto count = [&] { return state.block->changeCount; };

    state.updateScale(4, 6);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(state.block->scaleRoot, 4);
    EXPECT_EQ(state.block->scaleClass, 6);

    state.updateChord(7, 0x1FFF, "G7");
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(state.block->chordRoot, 7);
    EXPECT_EQ(state.block->chordPitchClasses, 0x1FFF);

    state.updateTempo(12020);
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(state.block->bpmTimes100, 12020);
}

TEST_F(SharedScaleStateTest, ChordNamesAreCutAndPaddedWithinTheirField)
{
    SharedScaleState state(name);
    ASSERT_NE(state.block, nullptr);

    const std::string forty(40, 'A');
    state.updateChord(0, 0, forty.c_str());
    EXPECT_EQ(std::string(state.block->chordName), std::string(31, 'A'));

    state.updateChord(0, 0, "Em7");
    EXPECT_STREQ(state.block->chordName, "Em7");
    const auto* bytes = reinterpret_cast<const unsigned char*>(state.block);
    for (size_t i = 22 + 3; i <= 53; ++i)
        EXPECT_EQ(bytes[i], 0) << "offset " << i;
    EXPECT_EQ(bytes[54], 0);
    EXPECT_EQ(bytes[55], 0);
}

// Names come from juce::String, which stores a lone surrogate from the page's JSON ("\ud800")
// as the bytes ED A0 80: readers of the block get valid UTF-8 only.
TEST(SharedScaleStateNames, CutNeverSplitsAUtf8CharacterAndWhatIsNotUtf8BecomesTheReplacement)
{
    struct Case
    {
        std::string text;
        size_t stored;
        std::string expected = {}; // when not simply the first `stored` bytes of text
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string thirty(30, 'a');
    const Case cases[] = {
        {"", 0},
        {std::string(31, 'a'), 31},
        {std::string(32, 'a'), 31},
        {thirty + "\xC3\xA9", 30},                         // a 2-byte character at 30..31 does not fit
        {std::string(29, 'a') + "\xC3\xA9", 31},           // ... at 29..30 it does
        {std::string(28, 'a') + "\xE2\x99\xAF" + "x", 31}, // 3-byte sharp sign at 28..30
        {std::string(29, 'a') + "\xE2\x99\xAF", 29},
        {thirty + "\xF0\x9D\x84\x9E", 30},       // 4-byte musical symbol
        {"C\xED\xA0\x80m", 5, "C" + fffd + "m"}, // lone high surrogate
        {"\xED\xBF\xBF", 3, fffd},               // lone low surrogate
        {"a\x80"
         "b",
         5, "a" + fffd + "b"},         // stray continuation byte
        {"a\xC3", 4, "a" + fffd},      // cut-short character at the end
        {"\xC3(", 4, fffd + "("},      // lead byte without its continuation
        {"\xC0\xAF", 3, fffd},         // overlong form of '/'
        {"\xF4\x90\x80\x80", 3, fffd}, // beyond U+10FFFF
        {"\xFF", 3, fffd},
        {std::string(29, 'a') + "\xED\xA0\x80", 29}, // the replacement does not fit
    };
    for (const auto& c : cases)
    {
        char out[31];
        const size_t stored = SharedScaleState::storedName(c.text.data(), c.text.size(), out);
        EXPECT_EQ(stored, c.stored) << c.text;
        EXPECT_EQ(std::string(out, std::min(stored, sizeof(out))),
                  c.expected.empty() ? c.text.substr(0, c.stored) : c.expected)
            << c.text;
    }
}

TEST_F(SharedScaleStateTest, AShortObjectIsLeftAlone)
{
    const int planted = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(::ftruncate(planted, 40), 0);
    ASSERT_EQ(::write(planted, "keep", 4), 4);

    {
        SharedScaleState state(name);
        EXPECT_EQ(state.block, nullptr);
        EXPECT_EQ(state.fd, -1);
        state.updateScale(1, 1);
        state.updateChord(1, 1, "C");
        state.updateTempo(1);
    }

    struct stat info
    {
    };
    ASSERT_EQ(::fstat(planted, &info), 0);
    EXPECT_EQ(info.st_size, 40);
    char head[4] = {};
    ASSERT_EQ(::pread(planted, head, 4, 0), 4);
    EXPECT_EQ(std::string(head, 4), "keep");
    ::close(planted);
}

TEST(SharedScaleStateFailure, WithoutAnObjectEveryUpdateIsSkipped)
{
    SharedScaleState state("/not/a/valid/name");
    EXPECT_EQ(state.block, nullptr);
    EXPECT_EQ(state.fd, -1);
    state.updateScale(0, 1);
    state.updateChord(0, 0x91, "C");
    state.updateTempo(12000);
}

constexpr uid_t nobodyUid = 65534;

// Plants an object of the record's size with the given owner and mode, holding "keep".
int plantObject(const std::string& name, uid_t owner, mode_t mode)
{
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, sizeof(SharedScaleRecord)), 0);
    EXPECT_EQ(::pwrite(fd, "keep", 4, 0), 4);
    EXPECT_EQ(::fchown(fd, owner, owner), 0);
    EXPECT_EQ(::fchmod(fd, mode), 0);
    return fd;
}

struct ExistingObjectCase
{
    const char* name;
    bool ownedByUs;
    mode_t mode;
    bool mapped;
};

void PrintTo(const ExistingObjectCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedScaleStateExistingObject : public SharedScaleStateTest,
                                       public ::testing::WithParamInterface<ExistingObjectCase>
{
};

// Only an object that no one else can resize is mapped for writing; the tests run as root, so
// "someone else's" is a real other owner that root could still open for writing.
TEST_P(SharedScaleStateExistingObject, IsWrittenOnlyWhenNoOneElseCanResizeIt)
{
    const auto& c = GetParam();
    const int planted = plantObject(name, c.ownedByUs ? ::geteuid() : nobodyUid, c.mode);
    ASSERT_GE(planted, 0);

    {
        SharedScaleState state(name);
        EXPECT_EQ(state.block != nullptr, c.mapped);
        EXPECT_FALSE(state.created);
        if (!c.mapped)
        {
            EXPECT_EQ(state.fd, -1);
        }
        state.updateScale(7, 2);
        state.updateChord(1, 1, "C#");
        state.updateTempo(9000);
    }

    char head[4] = {};
    ASSERT_EQ(::pread(planted, head, 4, 0), 4);
    // The record starts with changeCount: an object that was written holds 4 there now.
    std::uint64_t changeCount = 0;
    ASSERT_EQ(::pread(planted, &changeCount, sizeof(changeCount), 0), 8);
    if (c.mapped)
    {
        EXPECT_EQ(changeCount, std::uint64_t(0x7065656b) + 4); // "keep" plus four changes
    }
    else
    {
        EXPECT_EQ(std::string(head, 4), "keep");
    }
    ::close(planted);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SharedScaleStateExistingObject,
    ::testing::Values(ExistingObjectCase{"OursReadableByAll", true, 0644, true},
                      ExistingObjectCase{"OursPrivate", true, 0600, true},
                      ExistingObjectCase{"OursButGroupWritable", true, 0664, false},
                      ExistingObjectCase{"OursButWorldWritable", true, 0646, false},
                      ExistingObjectCase{"SomeoneElsesWorldWritable", false, 0666, false},
                      ExistingObjectCase{"SomeoneElsesReadOnlyToOthers", false, 0644, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(SharedScaleStateTest, SomeoneElsesObjectCutShortWhileWeRunDoesNotKillTheProcess)
{
    const int planted = plantObject(name, nobodyUid, 0666);
    ASSERT_GE(planted, 0);

    const pid_t child = ::fork();
    if (child == 0)
    {
        SharedScaleState state(name);
        // What the other user can do at any moment to an object that is theirs.
        if (::ftruncate(planted, 0) != 0)
            ::_exit(3);
        state.updateScale(1, 1);
        state.updateChord(1, 1, "C");
        state.updateTempo(12000);
        ::_exit(state.block == nullptr ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(planted);
}

TEST_F(SharedScaleStateTest, ANewObjectCannotBeWrittenByOthersWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    {
        SharedScaleState state(name);
        ::umask(previous);
        ASSERT_NE(state.block, nullptr);
        EXPECT_TRUE(state.created);

        struct stat info
        {
        };
        ASSERT_EQ(::fstat(state.fd, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    // And the next process, finding it, takes it as ours.
    SharedScaleState again(name);
    EXPECT_NE(again.block, nullptr);
    EXPECT_FALSE(again.created);
}
} // namespace
