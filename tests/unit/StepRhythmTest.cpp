// Rhythms turned into note times and velocities. The expected times are worked out by hand from
// the rules in music/StepRhythm.h; the humanized ones from a separate model of the seeded hash.
// The page's own expansion (webapp/src/music/stepRhythm.ts) is checked against the same table.
#include "music/StepRhythm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using music::RhythmKind;
using music::StepRhythm;

// One line of the expected result. The order of the lines matters, as events are compared by
// position.
struct Expected
{
    // Counted from the start of the step, at the tempo of the case.
    double seconds;
    // An index into the chord's notes and not a MIDI pitch: a strum up starts at 0, a strum down
    // over four notes at 3.
    int note;
    bool on;
    // Written as 0 for note-offs, where it is not compared.
    int velocity;
};

struct Case
{
    // Appears in the failure message, as the cases share one loop.
    const char* what;
    StepRhythm rhythm;
    int numNotes;
    int velocity;
    // The step's length in quarter notes: 4 beats at 120 bpm last 2 seconds.
    double beats;
    double bpm;
    std::vector<Expected> events;
};

// The defaults give a plain block in eighths without swing or humanizing, so a case names only
// what it is about. The values are stored as given; nothing is brought into range here.
StepRhythm rhythm(RhythmKind kind, int strumMs = 0, int division = 8, int swing = 0, int velocityHumanize = 0,
                  int timingHumanizeMs = 0, std::uint32_t seed = 0)
{
    StepRhythm r;
    r.kind = kind;
    r.strumMs = strumMs;
    r.division = division;
    r.swing = swing;
    r.velocityHumanize = velocityHumanize;
    r.timingHumanizeMs = timingHumanizeMs;
    r.seed = seed;
    return r;
}

// Seconds of a quarter note at 97.3 bpm.
constexpr double q97 = 60.0 / 97.3;

// At one moment note-offs come before note-ons, so a repeated note is not silenced by the end of
// its predecessor. A strum's time is the spread from first to last note: 60 ms over four notes
// makes gaps of 20 ms. Swing delays every second slot by a percentage of a slot: eighths at 120
// last 0.25 s, so 50 moves the hit from 0.25 to 0.375 s. Notes that would start after the step's
// end are dropped, and sounding ones end with the step.
std::vector<Case> cases()
{
    // In the humanized hits the requested 50 ms is capped at a quarter of a slot: a sixteenth at
    // 120 lasts 125 ms, so the cap is 31.25 ms. The cap follows the tempo, so with the same seed
    // the delays at 97.3 are those at 120 times 120 / 97.3: 16.87 ms becomes 20.80 ms. Delays move
    // note-ons but not note-offs, and can change which note of a chord comes first.
    return {
        {"block at 120",
         rhythm(RhythmKind::block),
         3,
         100,
         4,
         120,
         {{0, 0, true, 100},
          {0, 1, true, 100},
          {0, 2, true, 100},
          {2, 0, false, 0},
          {2, 1, false, 0},
          {2, 2, false, 0}}},
        {"strum up 30 ms at 120",
         rhythm(RhythmKind::strumUp, 30),
         3,
         100,
         4,
         120,
         {{0, 0, true, 100},
          {0.015, 1, true, 100},
          {0.030, 2, true, 100},
          {2, 0, false, 0},
          {2, 1, false, 0},
          {2, 2, false, 0}}},
        {"strum down 60 ms at 97.3",
         rhythm(RhythmKind::strumDown, 60),
         4,
         90,
         2,
         97.3,
         {{0, 3, true, 90},
          {0.020, 2, true, 90},
          {0.040, 1, true, 90},
          {0.060, 0, true, 90},
          {2 * q97, 0, false, 0},
          {2 * q97, 1, false, 0},
          {2 * q97, 2, false, 0},
          {2 * q97, 3, false, 0}}},
        {"a strum longer than its step drops the notes after the end",
         rhythm(RhythmKind::strumUp, 1000),
         4,
         100,
         1,
         120,
         {{0, 0, true, 100}, {1.0 / 3, 1, true, 100}, {0.5, 0, false, 0}, {0.5, 1, false, 0}}},
        {"arpeggio up in eighths at 120",
         rhythm(RhythmKind::arpUp, 0, 8),
         3,
         100,
         2,
         120,
         {{0, 0, true, 100},
          {0.25, 0, false, 0},
          {0.25, 1, true, 100},
          {0.5, 1, false, 0},
          {0.5, 2, true, 100},
          {0.75, 2, false, 0},
          {0.75, 0, true, 100},
          {1.0, 0, false, 0}}},
        {"arpeggio up in eighths at 97.3",
         rhythm(RhythmKind::arpUp, 0, 8),
         3,
         100,
         2,
         97.3,
         {{0, 0, true, 100},
          {0.5 * q97, 0, false, 0},
          {0.5 * q97, 1, true, 100},
          {1.0 * q97, 1, false, 0},
          {1.0 * q97, 2, true, 100},
          {1.5 * q97, 2, false, 0},
          {1.5 * q97, 0, true, 100},
          {2.0 * q97, 0, false, 0}}},
        {"arpeggio down in quarters at 97.3",
         rhythm(RhythmKind::arpDown, 0, 4),
         3,
         100,
         3,
         97.3,
         {{0, 2, true, 100},
          {q97, 2, false, 0},
          {q97, 1, true, 100},
          {2 * q97, 1, false, 0},
          {2 * q97, 0, true, 100},
          {3 * q97, 0, false, 0}}},
        {"arpeggio up-down in sixteenths turns without repeating the ends",
         rhythm(RhythmKind::arpUpDown, 0, 16),
         3,
         100,
         1.5,
         120,
         {{0, 0, true, 100},
          {0.125, 0, false, 0},
          {0.125, 1, true, 100},
          {0.25, 1, false, 0},
          {0.25, 2, true, 100},
          {0.375, 2, false, 0},
          {0.375, 1, true, 100},
          {0.5, 1, false, 0},
          {0.5, 0, true, 100},
          {0.625, 0, false, 0},
          {0.625, 1, true, 100},
          {0.75, 1, false, 0}}},
        {"hits in eighths with full swing at 120",
         rhythm(RhythmKind::hits, 0, 8, 50),
         2,
         100,
         2,
         120,
         {{0, 0, true, 100},
          {0, 1, true, 100},
          {0.375, 0, false, 0},
          {0.375, 1, false, 0},
          {0.375, 0, true, 100},
          {0.375, 1, true, 100},
          {0.5, 0, false, 0},
          {0.5, 1, false, 0},
          {0.5, 0, true, 100},
          {0.5, 1, true, 100},
          {0.875, 0, false, 0},
          {0.875, 1, false, 0},
          {0.875, 0, true, 100},
          {0.875, 1, true, 100},
          {1.0, 0, false, 0},
          {1.0, 1, false, 0}}},
        {"hits in quarters with a triplet swing at 97.3",
         rhythm(RhythmKind::hits, 0, 4, 33),
         1,
         100,
         2,
         97.3,
         {{0, 0, true, 100}, {1.33 * q97, 0, false, 0}, {1.33 * q97, 0, true, 100}, {2 * q97, 0, false, 0}}},
        {"hits in sixteenths cut by a step that ends between them",
         rhythm(RhythmKind::hits, 0, 16),
         1,
         100,
         0.6,
         120,
         {{0, 0, true, 100},
          {0.125, 0, false, 0},
          {0.125, 0, true, 100},
          {0.25, 0, false, 0},
          {0.25, 0, true, 100},
          {0.3, 0, false, 0}}},
        {"a block humanized in velocity and time",
         rhythm(RhythmKind::block, 0, 8, 0, 20, 10, 7),
         3,
         100,
         1,
         120,
         {{0.38265883922576904e-3, 2, true, 108},
          {3.3076345920562744e-3, 0, true, 96},
          {9.85515832901001e-3, 1, true, 119},
          {0.5, 0, false, 0},
          {0.5, 1, false, 0},
          {0.5, 2, false, 0}}},
        {"hits humanized: the delay stays within a quarter of a slot at 120",
         rhythm(RhythmKind::hits, 0, 16, 0, 10, 50, 12345),
         2,
         90,
         0.5,
         120,
         {{16.867486760020256e-3, 0, true, 94},
          {19.911592826247215e-3, 1, true, 98},
          {0.125, 0, false, 0},
          {0.125, 1, false, 0},
          {0.125 + 17.167389392852783e-3, 1, true, 84},
          {0.125 + 18.160803243517876e-3, 0, true, 93},
          {0.25, 0, false, 0},
          {0.25, 1, false, 0}}},
        {"hits humanized at 97.3",
         rhythm(RhythmKind::hits, 0, 16, 0, 0, 50, 12345),
         2,
         100,
         0.5,
         97.3,
         {{20.80265581914112e-3, 0, true, 100},
          {24.55694901489893e-3, 1, true, 100},
          {0.25 * q97, 0, false, 0},
          {0.25 * q97, 1, false, 0},
          {0.25 * q97 + 21.172525458811243e-3, 1, true, 100},
          {0.25 * q97 + 22.397701841954216e-3, 0, true, 100},
          {0.5 * q97, 0, false, 0},
          {0.5 * q97, 1, false, 0}}},
    };
}

TEST(StepRhythm, ExpandsToExactTimesAndVelocities)
{
    for (const auto& c : cases())
    {
        // Far more room than the longest case needs, so the count is not limited by the buffer.
        std::array<music::RhythmEvent, 256> events{};
        const int count = music::expandRhythm(c.rhythm, {c.numNotes, c.velocity, c.beats, c.bpm},
                                              events.data(), static_cast<int>(events.size()));
        // Stops the test on a wrong count, because the loop below indexes the expected events by
        // it.
        ASSERT_EQ(count, static_cast<int>(c.events.size())) << c.what;
        for (int i = 0; i < count; ++i)
        {
            const auto& got = events[static_cast<size_t>(i)];
            const auto& want = c.events[static_cast<size_t>(i)];
            const auto where = std::string(c.what) + ", event " + std::to_string(i);
            // The event turns its position into seconds for a given tempo, so it has to be asked
            // with the case's own bpm. The tolerance only covers rounding.
            EXPECT_NEAR(got.secondsAt(c.bpm), want.seconds, 1e-9) << where;
            EXPECT_EQ(got.note, want.note) << where;
            EXPECT_EQ(got.on, want.on) << where;
            if (want.on)
            {
                EXPECT_EQ(got.velocity, want.velocity) << where;
            }
        }
    }
}

// A player asks for a block's window at a time: the windows of a whole step give the whole step,
// each event once, and a step held until released goes on without note-offs.
TEST(StepRhythm, WindowsTogetherGiveTheWholeStepOnce)
{
    // Counts note-ons and note-offs apart, so a lost event of one sort cannot be made up for by a
    // doubled one of the other.
    struct Count : music::RhythmVisitor
    {
        int ons = 0, offs = 0;
        void event(const music::RhythmEvent& e) override { ++(e.on ? ons : offs); }
    };
    // Swing and humanizing push events off the plain grid, so some of them land in a different
    // window than their slot starts in.
    const auto r = rhythm(RhythmKind::arpUpDown, 0, 16, 20, 5, 8, 99);
    const music::RhythmStep step{4, 100, 3.0, 97.3};
    Count whole, windows;
    // A window takes in its start but not its end. The last note-off falls exactly on beat 3, so
    // the end is set a hair later to include it.
    music::forEachRhythmEvent(r, step, 0.0, 3.0 + 1e-9, whole);
    // Each window ends on the value the next one starts from, leaving neither gap nor overlap. A
    // sixteenth is about 6.7 windows long, so slot borders fall at changing places within them.
    for (double from = 0.0; from < 3.0 + 1e-9; from += 0.0371)
        music::forEachRhythmEvent(r, step, from, from + 0.0371, windows);
    // Three beats hold twelve sixteenths, and the arpeggio plays one note in each.
    EXPECT_EQ(whole.ons, 12);
    EXPECT_EQ(whole.offs, 12);
    EXPECT_EQ(windows.ons, whole.ons);
    EXPECT_EQ(windows.offs, whole.offs);

    Count held;
    // Windows are given in beats, and a held step has no end: far into it, beats 1000 to 1001
    // still hold four sixteenths.
    music::forEachRhythmEvent(r, {4, 100, music::RhythmStep::heldUntilReleased, 120.0}, 1000.0, 1001.0, held);
    EXPECT_EQ(held.ons, 4);
    EXPECT_EQ(held.offs, 4); // the arpeggio's own note-offs go on; only the last one waits
    Count strum;
    // All three notes start within 40 ms, and even a window of 1000 beats brings no note-off,
    // since the release is what ends them.
    music::forEachRhythmEvent(rhythm(RhythmKind::strumUp, 40),
                              {3, 100, music::RhythmStep::heldUntilReleased, 120.0}, 0.0, 1000.0, strum);
    EXPECT_EQ(strum.ons, 3);
    EXPECT_EQ(strum.offs, 0);
}

// Packing has to keep every field, also with strum, swing, timing and seed at their upper bounds,
// where a field given too little room would lose bits.
TEST(StepRhythm, OddFieldsAreBroughtIntoRangeAndPackWhole)
{
    // The cast makes a kind that is not in the enum, which is brought back to block; division 7
    // falls back to 8.
    auto odd = rhythm(static_cast<RhythmKind>(42), 5000, 7, 90, -3, 400, 0xffffffffu);
    const auto r = odd.sanitized();
    EXPECT_EQ(r.kind, RhythmKind::block);
    EXPECT_EQ(r.strumMs, StepRhythm::maxStrumMs);
    EXPECT_EQ(r.division, 8);
    EXPECT_EQ(r.swing, StepRhythm::maxSwing);
    EXPECT_EQ(r.velocityHumanize, 0);
    EXPECT_EQ(r.timingHumanizeMs, StepRhythm::maxTimingHumanizeMs);
    EXPECT_EQ(r.seed, StepRhythm::maxSeed);
    // Compared with the sanitized rhythm, as the packed form only has to hold values in range.
    for (const auto& c : cases())
        EXPECT_EQ(StepRhythm::unpack(c.rhythm.pack()), c.rhythm.sanitized()) << c.what;
    EXPECT_EQ(StepRhythm::unpack(r.pack()), r);

    music::RhythmKind kind{};
    // Reading a token and writing it again must give the same text, so the names the page sends
    // stay valid in both directions.
    for (const char* token : {"block", "strumUp", "strumDown", "arpUp", "arpDown", "arpUpDown", "hits"})
    {
        ASSERT_TRUE(music::parseRhythmKind(token, kind)) << token;
        EXPECT_STREQ(music::rhythmKindToken(kind), token);
    }
    EXPECT_FALSE(music::parseRhythmKind("swing", kind));
    // A null token is refused like an unknown one.
    EXPECT_FALSE(music::parseRhythmKind(nullptr, kind));

    // Nothing to play: no notes, no length, a window that is empty.
    std::array<music::RhythmEvent, 8> events{};
    // No notes, then no beats: each gives a count of 0 on its own, with the other values valid.
    EXPECT_EQ(music::expandRhythm(rhythm(RhythmKind::hits), {0, 100, 4, 120}, events.data(), 8), 0);
    EXPECT_EQ(music::expandRhythm(rhythm(RhythmKind::hits), {3, 100, 0, 120}, events.data(), 8), 0);
    // A tempo that is no tempo plays at 120.
    EXPECT_EQ(
        music::expandRhythm(rhythm(RhythmKind::arpUp, 0, 8), {1, 100, 1, std::nan("")}, events.data(), 8), 4);
    // One note in eighths over one beat gives on, off, on, off. The last off lies at beat 1, which
    // is 0.5 s at 120 bpm.
    EXPECT_NEAR(events[3].secondsAt(120.0), 0.5, 1e-12);
}
} // namespace
