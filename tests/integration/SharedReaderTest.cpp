/*
 * Starts the reader as a separate process on shared memory objects made by the tests, and compares
 * its output, errors and exit code with what was written. Most tests prepare the object, or leave
 * it missing or too short, and then run the reader once through the fixture. The watch test
 * instead keeps the reader running while it writes, and waits for its output between steps.
 */
#include "shared/SharedScaleState.h"
#include "support/PrivateObjectName.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace test_support;

// The reader against objects that SharedScaleState writes, each under a private name.
namespace
{
class SharedReader : public ::testing::Test
{
protected:
    // Puts the program path and the object name ahead of the given options, and allows the run 20
    // seconds.
    ProcessResult read(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {HELMDECK_TEST_SHARED_READER, "--name", objectName});
        return runProcess(options, 20'000);
    }

    bool objectExists() const
    {
        // Opened without O_CREAT, so the check cannot itself create the object it looks for.
        const int fd = ::shm_open(objectName.c_str(), O_RDONLY, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    testsupport::PrivateObjectName object;
    // Refers into object, so it has to be declared after it.
    const std::string& objectName = object.name;
};

TEST_F(SharedReader, PrintsEveryFieldOfTheRecord)
{
    SharedScaleState writer(objectName);
    ASSERT_NE(writer.block, nullptr);
    // The three updates give changeCount 4: in the watch test updateScale and updateTempo add one
    // each, which leaves two for updateChord.
    writer.updateScale(2, 4);
    // Bit n of the mask stands for pitch class n: 0x0211 has bits 0, 4 and 9 set, printed as C, E
    // and A. The quotes in the name check that the reader escapes them.
    writer.updateChord(9, 0x0211, "Am \"add\"");
    writer.updateTempo(12899);

    const auto result = read();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> expected{
        "shared: name=\"" + objectName + "\" bytes=80",
        "changeCount=4",
        "scaleRoot=2 (D)",
        "scaleClass=4 (Octatonic)",
        "chordRoot=9 (A)",
        "chordPitchClasses=0x0211 (C E A)",
        "chordName=\"Am \\\"add\\\"\"",
        "bpmTimes100=12899 (128.99 bpm)",
        "padding=0",
        "reserved=0",
    };
    EXPECT_EQ(splitLines(result.out), expected);
}

TEST_F(SharedReader, ShowsAFreshObjectAsZerosAndTheDefaultTempo)
{
    SharedScaleState writer(objectName);
    // Shows that no older object was picked up under this name.
    ASSERT_TRUE(writer.created);

    const auto lines = splitLines(read().out);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "changeCount=0");
    EXPECT_EQ(lines[4], "chordRoot=0 (C)");
    EXPECT_EQ(lines[5], "chordPitchClasses=0x0000 ()");
    EXPECT_EQ(lines[6], "chordName=\"\"");
    // The starting tempo does not count as a change: changeCount is still 0.
    EXPECT_EQ(lines[7], "bpmTimes100=12000 (120.00 bpm)");
}

TEST_F(SharedReader, ReportsAMissingObjectAndDoesNotCreateIt)
{
    const auto result = read();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot open shared block \"" + objectName + "\""), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(objectExists());
}

TEST_F(SharedReader, RefusesAnObjectShorterThanTheRecord)
{
    // O_EXCL makes this fail if the name is already taken, so the 40 bytes are sure to be this
    // test's own object.
    const int fd = ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 40), 0);
    ::close(fd);

    const auto result = read();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("has 40 bytes, fewer than the 80"), std::string::npos) << result.err;
}

TEST_F(SharedReader, RefusesABadName)
{
    const auto result = runProcess({HELMDECK_TEST_SHARED_READER, "--name", "no-slash"});
    // Bad arguments exit with 2, while an object that is missing or too short gives 1.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--name needs an object name"), std::string::npos) << result.err;
}

TEST_F(SharedReader, WatchPrintsEachChangeAsItHappens)
{
    SharedScaleState writer(objectName);
    ASSERT_NE(writer.block, nullptr);

    BackgroundProcess watcher({HELMDECK_TEST_SHARED_READER, "--name", objectName, "--watch", "--interval-ms",
                               "5", "--max-changes", "2"});
    // Writing before the watcher is ready could make the first change part of its starting state,
    // and it would never be printed.
    ASSERT_TRUE(watcher.waitForText("watching:", 10'000)) << watcher.stdoutSoFar();

    writer.updateScale(5, 3);
    // Waiting here keeps the two updates from falling into one 5 ms poll and being reported
    // together.
    ASSERT_TRUE(watcher.waitForText("change: changeCount=1, scaleRoot=5 (F), scaleClass=3 (Harmonic Minor)\n",
                                    10'000))
        << watcher.stdoutSoFar();

    writer.updateTempo(9050);
    // The second change reaches --max-changes, so the watcher ends by itself with exit code 0.
    const auto result = watcher.finish(10'000);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.out.find("change: changeCount=2, bpmTimes100=9050 (90.50 bpm)\n"), std::string::npos)
        << result.out;
}
} // namespace
