#include "midi/ProgressionClock.h"
#include "support/AllocationCounter.h"
#include "support/BudgetedChild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// (absolute sample, step); step -1 is a release.
using Events = std::vector<std::pair<long long, int>>;

// A host that plays blocks of a fixed size, counting its position the way hosts do: from the
// sample position since the last tempo change.
class Host
{
public:
    Host(double tempo, int blockSamples) : bpm(tempo), blockSize(blockSamples) {}

    // At this rate and 120 bpm a beat lasts 60 * 48000 / 120 = 24000 samples, the unit of many
    // expected numbers below.
    double sampleRate = 48000.0;
    double bpm;
    int blockSize;
    bool playing = true;
    bool reportsPosition = true;
    int numerator = 4;
    int denominator = 4;
    bool hasBarStart = false;
    double barStart = 0.0;
    long long sample = 0;
    midi::ProgressionClock clock;
    Events events;

    // The position in quarter notes, counted on from the anchor at the present tempo. From an
    // anchor at 0, 36000 samples at 120 bpm give 36000 * 120 / (60 * 48000) = 1.5.
    double ppq() const
    {
        return anchorPpq + static_cast<double>(sample - anchorSample) * bpm / (60.0 * sampleRate);
    }

    // The position has to be worked out while the old tempo and anchor still hold; changing bpm
    // first would move the play head. Clearing told makes a host that reports only changes report
    // again.
    void setTempo(double tempo)
    {
        told = false;
        anchorPpq = ppq();
        anchorSample = sample;
        bpm = tempo;
    }
    // Moves the play head to a position, as a locate or the host's loop does.
    void locate(double position, long long atSample)
    {
        told = false;
        sample = atSample;
        anchorPpq = position;
        anchorSample = atSample;
    }

    void block(const midi::ProgressionSteps& steps)
    {
        // A host that reports only changes repeats the position it last told.
        if (!reportsOnlyChanges || !told)
            toldPosition = ppq();
        told = true;
        const double position = toldPosition;
        midi::HostTransport transport;
        transport.hasPosition = reportsPosition;
        transport.isPlaying = playing;
        transport.ppqPosition = position;
        // Taken before sample moves on, because the stopped case below anchors to it. It can
        // differ from the told position when only changes are reported.
        const double truePosition = ppq();
        transport.hasBarStart = hasBarStart;
        transport.ppqOfLastBarStart = barStart;
        transport.timeSigNumerator = numerator;
        transport.timeSigDenominator = denominator;
        transport.bpm = bpm;
        midi::ProgressionClock::BlockEvents out;
        clock.advance(transport, sampleRate, blockSize, steps, out);
        // Events carry offsets within the block, so they are added to the block's first sample
        // before sample advances.
        for (int i = 0; i < out.count; ++i)
            events.emplace_back(sample + out.events[static_cast<size_t>(i)].sample,
                                out.events[static_cast<size_t>(i)].step);
        sample += blockSize;
        if (!playing)
        {
            anchorPpq = truePosition; // a stopped transport stays where it is
            anchorSample = sample;
        }
    }
    // Runs whole blocks, so it can pass the end by up to a block less one sample, and events in
    // that stretch are recorded too. An event on sample n needs an end of at least n + 1. The
    // block size must be above 0, or the loop never ends.
    void playUntil(long long end, const midi::ProgressionSteps& steps)
    {
        while (sample < end)
            block(steps);
    }

    bool reportsOnlyChanges = false;

private:
    // True while toldPosition is still the latest report; a tempo change or a jump clears it.
    bool told = false;
    double toldPosition = 0.0;
    double anchorPpq = 0.0;
    long long anchorSample = 0;
};

// The steps below point to this array instead of holding the lengths, so it has to live as long as
// they do.
const double oneBeat[] = {1.0, 1.0, 1.0, 1.0};
const midi::ProgressionSteps fourOneBeatSteps{oneBeat, 4, true};

struct GridCase
{
    double bpm;
    int blockSize;
    Events expected; // the first nine steps
};

void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.bpm << " bpm, blocks of " << c.blockSize;
}

class BeatGrid : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(BeatGrid, EachStepStartsOnTheFirstSampleOfItsBeat)
{
    const auto& c = GetParam();
    Host host(c.bpm, c.blockSize);
    // One sample more than the last expected step, so that the block holding it is played. Even
    // blocks of 1000 stop well before a tenth step.
    host.playUntil(c.expected.back().first + 1, fourOneBeatSteps);
    EXPECT_EQ(host.events, c.expected);
}

const Events at120{{0, 0},      {24000, 1},  {48000, 2},  {72000, 3}, {96000, 0},
                   {120000, 1}, {144000, 2}, {168000, 3}, {192000, 0}};
// 48000 * 60 / 97.3 = 29599.18 samples a beat: beat k starts on sample ceil(k * 29599.18).
const Events at97_3{{0, 0},      {29600, 1},  {59199, 2},  {88798, 3}, {118397, 0},
                    {147996, 1}, {177596, 2}, {207195, 3}, {236794, 0}};

// The host repeats position 0 in every block here, so the clock can stay on the grid only by
// counting the samples it has been given.
TEST_P(BeatGrid, IsTheSameWhenTheHostToldOnlyWhereItStarted)
{
    const auto& c = GetParam();
    Host host(c.bpm, c.blockSize);
    host.reportsOnlyChanges = true;
    host.playUntil(c.expected.back().first + 1, fourOneBeatSteps);
    EXPECT_EQ(host.events, c.expected);
}

INSTANTIATE_TEST_SUITE_P(TemposAndBlockSizes, BeatGrid,
                         ::testing::Values(GridCase{120.0, 64, at120}, GridCase{120.0, 512, at120},
                                           GridCase{120.0, 1000, at120}, GridCase{97.3, 64, at97_3},
                                           GridCase{97.3, 512, at97_3}, GridCase{97.3, 1000, at97_3}));

// Far into a song, a host that told its position once: the steps still start on their samples.
// Adding each block's beats to a position of half a billion quarter notes drifts by samples.
class FarIntoASong : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(FarIntoASong, StepsStartOnTheirSamplesWhenTheHostToldOnlyWhereItStarted)
{
    const auto& c = GetParam();
    Host host(c.bpm, c.blockSize);
    host.reportsOnlyChanges = true;
    host.locate(536870912.0, 0); // 2^29: a bar line, and a double's step there is 1.2e-7 beats
    host.playUntil(c.expected.back().first + 1, fourOneBeatSteps);
    EXPECT_EQ(host.events, c.expected);
}

INSTANTIATE_TEST_SUITE_P(TemposAndBlockSizes, FarIntoASong,
                         ::testing::Values(GridCase{120.0, 64, at120}, GridCase{120.0, 1000, at120},
                                           GridCase{97.3, 64, at97_3}, GridCase{97.3, 1000, at97_3}));

struct StartCase
{
    const char* name;
    int numerator;
    int denominator;
    bool hasBarStart;
    double barStart;
    double startPpq;
    double firstStepPpq;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartOnTheNextBarLine : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(StartOnTheNextBarLine, AfterTheHostStarts)
{
    const auto& c = GetParam();
    Host host(120.0, 512);
    host.numerator = c.numerator;
    host.denominator = c.denominator;
    host.hasBarStart = c.hasBarStart;
    host.barStart = c.barStart;
    // All cases run at 120 bpm, so a position in quarter notes times 24000 is its sample.
    host.locate(c.startPpq, std::llround(c.startPpq * 24000.0));
    const auto first = std::llround(c.firstStepPpq * 24000.0);
    host.playUntil(first + 24001, fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{first, 0}, {first + 24000, 1}})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, StartOnTheNextBarLine,
    ::testing::Values(StartCase{"mid-bar in 4/4", 4, 4, false, 0.0, 1.5, 4.0},
                      StartCase{"on a bar line", 4, 4, false, 0.0, 8.0, 8.0},
                      StartCase{"just after a bar line", 4, 4, false, 0.0, 4.0 + 1.0 / 24000.0, 8.0},
                      StartCase{"mid-bar in 3/4", 3, 4, false, 0.0, 1.5, 3.0},
                      StartCase{"6/8 bars are three quarter notes", 6, 8, false, 0.0, 4.0, 6.0},
                      StartCase{"bars counted from the host's last bar line", 4, 4, true, 0.5, 1.5, 4.5},
                      // Ardour 7.3 reports the bar after the position as its last bar start.
                      StartCase{"a bar start after the position at 0", 4, 4, true, 4.0, 0.0, 0.0},
                      StartCase{"a bar start after a mid-bar position", 4, 4, true, 4.0, 1.5, 4.0},
                      StartCase{"a 3/4 bar start after the position counts back", 3, 4, true, 7.0, 4.0, 4.0},
                      StartCase{"a bar start bars away is not one", 4, 4, true, 100.0, 1.5, 4.0},
                      StartCase{"a bar start bars before is not one", 4, 4, true, 0.5, 9.0, 12.0},
                      StartCase{"a bar start that is not a number", 4, 4, true,
                                std::numeric_limits<double>::quiet_NaN(), 1.5, 4.0}));

TEST(ProgressionClock, FollowsATempoChange)
{
    Host host(120.0, 1000);
    host.playUntil(36000, fourOneBeatSteps); // one and a half beats at 120
    host.setTempo(60.0);                     // the second half of beat 2 lasts 24000 samples
    // The change comes at position 1.5, so step 2 is half a beat away: 36000 + 24000 = 60000. The
    // next whole beat at 60 bpm takes 48000 samples and ends on 108000.
    host.playUntil(108001, fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{0, 0}, {24000, 1}, {60000, 2}, {108000, 3}}));
}

TEST(ProgressionClock, LoopsStepsOfTheirOwnLengths)
{
    // One round is three beats, or 72000 samples. Looping strikes step 0 again there; without the
    // loop the same sample brings a release, and nothing follows.
    const double beats[] = {2.0, 1.0};
    Host looping(120.0, 512);
    looping.playUntil(6 * 24000 + 1, {beats, 2, true});
    EXPECT_EQ(looping.events, (Events{{0, 0}, {48000, 1}, {72000, 0}, {120000, 1}, {144000, 0}}));

    Host once(120.0, 512);
    once.playUntil(6 * 24000 + 1, {beats, 2, false});
    EXPECT_EQ(once.events, (Events{{0, 0}, {48000, 1}, {72000, -1}}));
}

TEST(ProgressionClock, AOneStepLoopIsStruckOnEveryRound)
{
    // Step 0 follows itself, so a new strike cannot depend on the step number changing.
    const double beats[] = {2.0};
    Host host(120.0, 1000);
    host.playUntil(4 * 24000 + 1, {beats, 1, true});
    EXPECT_EQ(host.events, (Events{{0, 0}, {48000, 0}, {96000, 0}}));
}

TEST(ProgressionClock, SkipsStepsTooShortToHear)
{
    // Steps 1 to 3 are passed over and take no time either: step 4 starts on 24000, not 750
    // samples later for the 1/32 beat. A round is thus two beats.
    const double beats[] = {1.0, 0.0, -3.0, 1.0 / 32.0, 1.0};
    Host host(120.0, 512);
    host.playUntil(2 * 24000 + 1, {beats, 5, true});
    EXPECT_EQ(host.events, (Events{{0, 0}, {24000, 4}, {48000, 0}}));
}

TEST(ProgressionClock, StopReleasesAndTheNextStartWaitsForABarLine)
{
    Host host(120.0, 512);
    host.playUntil(30000, fourOneBeatSteps);
    host.playing = false;
    host.block(fourOneBeatSteps); // block 59 starts on sample 30208
    // A second stopped block must not release again.
    host.block(fourOneBeatSteps);
    EXPECT_FALSE(host.clock.isRunning());
    host.locate(5.0, 200000); // start again in the middle of bar 2
    host.playing = true;
    // Position 5.0 lies in the bar from 4 to 8, so the first step waits three beats and the
    // progression begins again at step 0.
    host.playUntil(200000 + 3 * 24000 + 1, fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{0, 0}, {24000, 1}, {30208, -1}, {200000 + 3 * 24000, 0}}));
}

TEST(ProgressionClock, NoPositionReleasesLikeAStop)
{
    Host host(120.0, 512);
    host.playUntil(1024, fourOneBeatSteps);
    host.reportsPosition = false;
    host.block(fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{0, 0}, {1024, -1}}));
    // A sounding step of -1 means that none sounds.
    EXPECT_EQ(host.clock.soundingStep(), -1);
}

TEST(ProgressionClock, TheStepFollowsAJump)
{
    for (const bool reportsOnlyChanges : {false, true})
    {
        Host host(120.0, 512);
        host.reportsOnlyChanges = reportsOnlyChanges;
        host.playUntil(5 * 24000 + 100, fourOneBeatSteps); // step 1 of the second round sounds
        const long long jump = host.sample;
        host.locate(2.25, jump); // back into step 2 of the first round
        // Position 2.25 is inside step 2, which is struck on the first sample of the block without
        // waiting for a beat. After the move to 2.5, half a beat is left, so step 3 comes 12000
        // samples later.
        host.block(fourOneBeatSteps);
        host.locate(2.5, host.sample); // within the same step: it keeps sounding
        host.playUntil(jump + 512 + 12000 + 1, fourOneBeatSteps);
        const Events expected{{0, 0},     {24000, 1},  {48000, 2}, {72000, 3},
                              {96000, 0}, {120000, 1}, {jump, 2},  {jump + 512 + 12000, 3}};
        EXPECT_EQ(host.events, expected)
            << (reportsOnlyChanges ? "told only on changes" : "told every block");
    }
}

TEST(ProgressionClock, AJumpBeforeTheStartIsSilenceUntilTheStart)
{
    Host host(120.0, 1000);
    host.locate(1.5, 36000); // starts on bar 2 (quarter note 4, sample 96000)
    host.playUntil(100000, fourOneBeatSteps);
    // The start stays at quarter note 4. From 2.0 it is two beats away, so the step is released at
    // once and struck again on 100000 + 48000 = 148000.
    host.locate(2.0, 100000); // back before the start
    host.playUntil(100000 + 2 * 24000 + 1, fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{96000, 0}, {100000, -1}, {148000, 0}}));
}

TEST(ProgressionClock, RestrikesTheSoundingStepWhenAsked)
{
    Host host(120.0, 512);
    host.playUntil(2048, fourOneBeatSteps);
    // The request takes effect on the first sample of the next block, in the middle of the beat.
    host.clock.restrikeNextBlock();
    host.block(fourOneBeatSteps);
    EXPECT_EQ(host.events, (Events{{0, 0}, {2048, 0}}));
}

TEST(ProgressionClock, AnEmptyProgressionReleasesAndWaits)
{
    Host host(120.0, 512);
    host.playUntil(1024, fourOneBeatSteps);
    host.block({nullptr, 0, true});
    // The second empty block adds no further release. When the steps return on sample 2048, step 0
    // is struck there because the position lies inside it; no bar line is awaited.
    host.block({nullptr, 0, true});
    host.playUntil(24000 + 1, fourOneBeatSteps); // the steps come back: the position decides
    EXPECT_EQ(host.events, (Events{{0, 0}, {1024, -1}, {2048, 0}, {24000, 1}}));
}

TEST(ProgressionClock, ABlockWithMoreStepsThanEventsKeepsTheLastOnes)
{
    // Sixty-fourth notes of 1500 samples in a block of four beats: 64 step beginnings.
    std::vector<double> beats(40, 1.0 / 16.0);
    Host host(120.0, 96000);
    host.block({beats.data(), 40, true});
    // The clock keeps the later half. Beginning 32 falls on 32 * 1500 = 48000, and the last,
    // number 63, on 94500 with step 63 - 40 = 23. Keeping the last ones leaves the recorded events
    // in line with the step that sounds afterwards.
    ASSERT_EQ(host.events.size(), static_cast<size_t>(midi::ProgressionClock::maxEventsPerBlock));
    EXPECT_EQ(host.events.front(), (std::pair<long long, int>{48000, 32}));
    EXPECT_EQ(host.events.back(), (std::pair<long long, int>{94500, 23}));
    EXPECT_EQ(host.clock.soundingStep(), 23);
}

TEST(ProgressionClock, ZeroSampleBlocksAndBadRatesChangeNothing)
{
    Host host(120.0, 0);
    host.block(fourOneBeatSteps);
    EXPECT_FALSE(host.clock.isRunning());
    host.blockSize = 512;
    // With a rate of 0, ppq() divides zero by zero, so the clock is also handed a position that is
    // not a number.
    host.sampleRate = 0.0;
    host.block(fourOneBeatSteps);
    EXPECT_FALSE(host.clock.isRunning());
    EXPECT_TRUE(host.events.empty());
}

TEST(ProgressionClock, AdvancesWithoutAllocating)
{
    Host host(97.3, 64);
    host.events.reserve(4096);
    allocation_counter::ScopedThreadCount allocations;
    host.playUntil(48000 * 20, fourOneBeatSteps);
    host.playing = false;
    host.block(fourOneBeatSteps);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_GT(host.events.size(), 30u);
}

// A hostile play head, each case in a child of its own under a time budget: a block that walks
// every step of a position far beyond the song, or one that never ends, overruns it. Each case
// plays sanely until a step sounds, then for many blocks as the case says: the first of those
// blocks releases the step, the others are silent, the refusal says why, and once the play head
// is sane again the step found at the position plays at once.
using Refusal = midi::ProgressionClock::Refusal;

struct HostileCase
{
    Refusal refusal;
    void (*spoil)(midi::HostTransport&);
};

const std::map<std::string, HostileCase>& hostileCases()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::map<std::string, HostileCase> cases{
        {"position NaN", {Refusal::position, [](auto& t) { t.ppqPosition = nan; }}},
        {"position 1e30", {Refusal::position, [](auto& t) { t.ppqPosition = 1e30; }}},
        {"position 1e17", {Refusal::position, [](auto& t) { t.ppqPosition = 1e17; }}},
        {"position -1e20", {Refusal::position, [](auto& t) { t.ppqPosition = -1e20; }}},
        {"tempo 3e38", {Refusal::tempo, [](auto& t) { t.bpm = 3e38; }}},
        {"tempo 1e12", {Refusal::tempo, [](auto& t) { t.bpm = 1e12; }}},
        {"tempo 1e10", {Refusal::tempo, [](auto& t) { t.bpm = 1e10; }}},
        {"tempo inf", {Refusal::tempo, [](auto& t) { t.bpm = inf; }}},
        {"tempo NaN", {Refusal::tempo, [](auto& t) { t.bpm = nan; }}},
        {"tempo 1e-300", {Refusal::tempo, [](auto& t) { t.bpm = 1e-300; }}},
    };
    return cases;
}

testsupport::CaseTable hostileTable()
{
    testsupport::CaseTable table;
    for (const auto& [name, hostile] : hostileCases())
        table[name] = [hostile = hostile]
        {
            // Sixty-fourth notes on a loop: at a hostile tempo, millions of steps a block.
            const std::vector<double> beats(256, 1.0 / 16.0);
            const midi::ProgressionSteps steps{beats.data(), 256, true};
            midi::ProgressionClock clock;
            midi::ProgressionClock::BlockEvents out;
            midi::HostTransport sane;
            sane.hasPosition = sane.isPlaying = true;
            sane.bpm = 120.0;
            clock.advance(sane, 48000.0, 512, steps, out);
            ASSERT_EQ(clock.soundingStep(), 0);

            auto spoilt = sane;
            hostile.spoil(spoilt);
            for (int block = 0; block < 2000; ++block)
            {
                spoilt.ppqPosition += block == 0 || !std::isfinite(spoilt.ppqPosition) ? 0.0 : 1.0 / 64.0;
                clock.advance(spoilt, 48000.0, 512, steps, out);
                ASSERT_EQ(clock.lastRefusal(), hostile.refusal) << "block " << block;
                if (block == 0)
                {
                    ASSERT_EQ(out.count, 1);
                    EXPECT_EQ(out.events[0].step, midi::ProgressionClock::releaseStep);
                }
                else
                {
                    ASSERT_EQ(out.count, 0) << "block " << block;
                }
            }
            EXPECT_EQ(clock.soundingStep(), -1);

            sane.ppqPosition = 2.5; // step 40
            clock.advance(sane, 48000.0, 512, steps, out);
            EXPECT_EQ(clock.lastRefusal(), Refusal::none);
            ASSERT_GE(out.count, 1);
            EXPECT_EQ(out.events[0].sample, 0);
            EXPECT_EQ(out.events[0].step, 40);
        };

    // A bar start that is no number or lies far away is no bar start: nothing is refused, the
    // loop goes on step by step, and every block ends.
    for (const double barStart :
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1e300})
        table["bar start " + std::to_string(barStart)] = [barStart]
        {
            const std::vector<double> beats(256, 1.0 / 16.0);
            const midi::ProgressionSteps steps{beats.data(), 256, true};
            midi::ProgressionClock clock;
            midi::ProgressionClock::BlockEvents out;
            midi::HostTransport transport;
            transport.hasPosition = transport.isPlaying = transport.hasBarStart = true;
            transport.bpm = 120.0;
            transport.ppqOfLastBarStart = barStart;
            int changes = 0;
            for (int block = 0; block < 2000; ++block)
            {
                clock.advance(transport, 48000.0, 512, steps, out);
                ASSERT_EQ(clock.lastRefusal(), Refusal::none) << "block " << block;
                changes += out.count;
                transport.ppqPosition += 512.0 / 24000.0; // 120 bpm at 48 kHz
            }
            // About 42 beats: 673 sixty-fourth steps began.
            EXPECT_GT(changes, 600);
            EXPECT_GE(clock.soundingStep(), 0);
        };

    // Sane but extreme: the fastest tempo, far into a song, in blocks of 16 million samples
    // (tens of thousands of step beginnings each); each block keeps its last beginnings and
    // ends on the step its last sample finds.
    table["a sane extreme"] = []
    {
        const std::vector<double> beats(256, 1.0 / 16.0);
        const midi::ProgressionSteps steps{beats.data(), 256, true};
        midi::ProgressionClock clock;
        midi::ProgressionClock::BlockEvents out;
        midi::HostTransport transport;
        transport.hasPosition = transport.isPlaying = true;
        transport.bpm = midi::ProgressionClock::maxPlausibleBpm;
        transport.ppqPosition = 4e8;
        const int blockSize = 1 << 24;
        for (int block = 0; block < 300; ++block)
        {
            clock.advance(transport, 48000.0, blockSize, steps, out);
            ASSERT_EQ(clock.lastRefusal(), Refusal::none);
            ASSERT_EQ(out.count, midi::ProgressionClock::maxEventsPerBlock);
            // 16777216 samples at 2880 a beat: the last sample lies 5825.42 beats on.
            const double last = transport.ppqPosition + (blockSize - 1) / 2880.0 - 4e8;
            const int stepAtEnd = static_cast<int>(std::fmod(std::floor(last * 16.0), 256.0));
            ASSERT_EQ(clock.soundingStep(), stepAtEnd) << "block " << block;
            transport.ppqPosition += blockSize / 2880.0;
        }
    };
    return table;
}

TEST(ProgressionClock, AHostilePlayHeadIsSilenceAndEveryBlockEndsWithinItsBudget)
{
    using namespace std::chrono_literals;
    // The unbounded walk takes seconds a block here, or never ends; a bounded block takes
    // microseconds, so even a loaded machine ends each case in well under a second.
    testsupport::expectEveryCaseEndsWithinBudget(hostileTable(), "ProgressionClockCase.DISABLED_Run", 30s);
}

TEST(ProgressionClockCase, DISABLED_Run)
{
    testsupport::runNamedCase(hostileTable());
}
} // namespace
