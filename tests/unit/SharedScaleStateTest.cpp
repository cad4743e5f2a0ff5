#include "shared/SharedScaleState.h"

#include <gtest/gtest.h>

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
    void SetUp() override
    {
        name = "/HelmdeckTest-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::shm_unlink(name.c_str());
    }
    void TearDown() override { ::shm_unlink(name.c_str()); }

    std::string name;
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

TEST(SharedScaleStateNames, CutNeverSplitsAUtf8Character)
{
    struct Case
    {
        std::string text;
        size_t stored;
    };
    const std::string thirty(30, 'a');
    const Case cases[] = {
        {"", 0},
        {std::string(31, 'a'), 31},
        {std::string(32, 'a'), 31},
        {thirty + "\xC3\xA9", 30},                         // a 2-byte character at 30..31 does not fit
        {std::string(29, 'a') + "\xC3\xA9", 31},           // ... at 29..30 it does
        {std::string(28, 'a') + "\xE2\x99\xAF" + "x", 31}, // 3-byte sharp sign at 28..30
        {std::string(29, 'a') + "\xE2\x99\xAF", 29},
        {thirty + "\xF0\x9D\x84\x9E", 30}, // 4-byte musical symbol
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharedScaleState::storedNameLength(c.text.data(), c.text.size()), c.stored) << c.text;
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
} // namespace
