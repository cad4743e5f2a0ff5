/*
 * Plays MIDI messages into the keyboard triggers and checks two things for each: whether the
 * message passes on, and whether a chord starts, ends or stays. Most tests go through the Keyboard
 * helper, which hands its current switch, zone and scale to the triggers with every message, so a
 * test can change them while keys are down. The triggers object carries the memory of held keys
 * from one message to the next, so the order of steps within a test matters. Single keys come
 * first, then several held keys, then changes of setting, and last the limits of that memory.
 */
#include "harmony/ScaleModel.h"
#include "midi/KeyboardTriggers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Change = midi::KeyboardTriggers::Change;

const juce::uint16 cDiatonic = harmony::scalePitchClassMask(0, 1);
const juce::uint16 dDiatonic = harmony::scalePitchClassMask(2, 1);

// The defaults for key and velocity are placeholders: they are compared only when a chord is to
// play.
struct Expect
{
    bool passThrough;
    Change change;
    int key = -1;
    int velocity = 0;
};

// A keyboard playing into the triggers: each step is one message and what must come of it.
class Keyboard
{
public:
    bool enabled = true;
    midi::TriggerZone zone;
    juce::uint16 scale = cDiatonic;
    midi::KeyboardTriggers triggers;

    midi::KeyboardTriggers::Result send(std::uint8_t status, int data1, int data2)
    {
        const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>(data1),
                                       static_cast<std::uint8_t>(data2)};
        return triggers.handle(bytes, 3, enabled, zone, scale);
    }
    // Channels count from 0 as in the status byte, so channel 1 here sends 0x91, which musicians
    // call channel 2.
    midi::KeyboardTriggers::Result on(int note, int velocity = 100, int channel = 0)
    {
        return send(static_cast<std::uint8_t>(0x90 | channel), note, velocity);
    }
    // A true note-off with a release velocity of 64. The other way to end a note, a note-on with
    // velocity 0, has its own test.
    midi::KeyboardTriggers::Result off(int note, int channel = 0)
    {
        return send(static_cast<std::uint8_t>(0x80 | channel), note, 64);
    }
};

void expectResult(const midi::KeyboardTriggers::Result& r, const Expect& e, const char* what)
{
    EXPECT_EQ(r.passThrough, e.passThrough) << what;
    EXPECT_EQ(r.change, e.change) << what;
    // For a release or no change the result's key and velocity are not looked at, so these tests
    // promise nothing about them.
    if (e.change == Change::play)
    {
        EXPECT_EQ(r.key, e.key) << what;
        EXPECT_EQ(r.velocity, e.velocity) << what;
    }
}

struct ZoneCase
{
    int note;
    Expect onResult;
    Expect offResult;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of ZoneCase. Without it
// a failure would show the parameter as raw bytes.
void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << "note " << c.note;
}

class TriggerZoneEdges : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(TriggerZoneEdges, PlaySwallowOrPassThrough)
{
    const auto& c = GetParam();
    Keyboard keyboard;
    expectResult(keyboard.on(c.note, 90), c.onResult, "note-on");
    expectResult(keyboard.off(c.note), c.offResult, "note-off");
}

// The three outcomes without a new chord: the message goes on untouched, it is held back with no
// effect, or it is held back and ends the chord.
const Expect passed{true, Change::none};
const Expect swallowed{false, Change::none};
const Expect released{false, Change::release};

// Both ends of the zone belong to it, as 36 and 59 play. A key inside the zone but outside the
// scale is held back too, on press and on release, so that it does not sound as a plain note among
// the chords.
INSTANTIATE_TEST_SUITE_P(
    CDiatonicInTheDefaultZone, TriggerZoneEdges,
    ::testing::Values(ZoneCase{35, passed, passed},                          // B1 just below the zone
                      ZoneCase{36, {false, Change::play, 36, 90}, released}, // C2, the lowest trigger
                      ZoneCase{59, {false, Change::play, 59, 90}, released}, // B3, the highest
                      ZoneCase{60, passed, passed},                          // C4, middle C, just above
                      ZoneCase{37, swallowed, swallowed},                    // C# is outside the scale
                      ZoneCase{58, swallowed, swallowed},                    // A#
                      ZoneCase{0, passed, passed}, ZoneCase{127, passed, passed}));

TEST(KeyboardTriggers, SwitchedOffPassEverythingThrough)
{
    Keyboard keyboard;
    keyboard.enabled = false;
    expectResult(keyboard.on(48), passed, "on");
    expectResult(keyboard.off(48), passed, "off");
    expectResult(keyboard.on(49), passed, "out of scale");
}

TEST(KeyboardTriggers, ChordTakesTheVelocityOfItsKey)
{
    Keyboard keyboard;
    for (const int velocity : {1, 64, 127})
    {
        expectResult(keyboard.on(55, velocity), {false, Change::play, 55, velocity}, "on");
        expectResult(keyboard.off(55), released, "off");
    }
}

TEST(KeyboardTriggers, NoteOnWithVelocityZeroReleases)
{
    Keyboard keyboard;
    keyboard.on(48);
    // MIDI lets a keyboard send a note-on with velocity 0 in place of a note-off. Taken as a
    // press, it would start a silent chord and leave the key held.
    expectResult(keyboard.on(48, 0), released, "velocity 0");
}

// The velocity counts only for a press, as a release is sent through off, which has its own.
struct HeldStep
{
    bool press;
    int note;
    int velocity;
    Expect result;
};

struct HeldCase
{
    const char* name;
    std::vector<HeldStep> steps;
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoHeldKeys : public ::testing::TestWithParam<HeldCase>
{
};

TEST_P(TwoHeldKeys, LastPressedWinsAndReleasingReturnsToTheKeyStillHeld)
{
    Keyboard keyboard;
    for (const auto& step : GetParam().steps)
        expectResult(step.press ? keyboard.on(step.note, step.velocity) : keyboard.off(step.note),
                     step.result, GetParam().name);
}

// Falling back to a held key plays it with its own velocity: after 48 at 80 and 52 at 100, letting
// go of 52 gives 48 at 80. Letting go of a key that is not the newest changes nothing, and that
// key is skipped later: with 50 already up, 52 returns to 48. A key struck twice is still one held
// key, so a single note-off ends it.
INSTANTIATE_TEST_SUITE_P(Sequences, TwoHeldKeys,
                         ::testing::Values(HeldCase{"newer released first",
                                                    {{true, 48, 80, {false, Change::play, 48, 80}},
                                                     {true, 52, 100, {false, Change::play, 52, 100}},
                                                     {false, 52, 0, {false, Change::play, 48, 80}},
                                                     {false, 48, 0, released}}},
                                           HeldCase{"older released first",
                                                    {{true, 48, 80, {false, Change::play, 48, 80}},
                                                     {true, 52, 100, {false, Change::play, 52, 100}},
                                                     {false, 48, 0, swallowed},
                                                     {false, 52, 0, released}}},
                                           HeldCase{"three keys, the middle one up first",
                                                    {{true, 48, 70, {false, Change::play, 48, 70}},
                                                     {true, 50, 80, {false, Change::play, 50, 80}},
                                                     {true, 52, 90, {false, Change::play, 52, 90}},
                                                     {false, 50, 0, swallowed},
                                                     {false, 52, 0, {false, Change::play, 48, 70}},
                                                     {false, 48, 0, released}}},
                                           HeldCase{"an out-of-scale key held meanwhile changes nothing",
                                                    {{true, 48, 80, {false, Change::play, 48, 80}},
                                                     {true, 49, 90, swallowed},
                                                     {false, 48, 0, released},
                                                     {false, 49, 0, swallowed}}},
                                           HeldCase{"a key struck again while down plays again",
                                                    {{true, 48, 80, {false, Change::play, 48, 80}},
                                                     {true, 48, 30, {false, Change::play, 48, 30}},
                                                     {false, 48, 0, released}}}));

TEST(KeyboardTriggers, ANoteOffIsHandledAsItsNoteOnWasWhenTheZoneMoved)
{
    Keyboard keyboard;
    expectResult(keyboard.on(48), {false, Change::play, 48, 100}, "trigger");
    expectResult(keyboard.on(72), passed, "outside the zone");
    // The zone moves while both keys are down. Judged by the new zone, the note-off of 48 would
    // pass on without a note-on before it, and that of 72 would be held back and leave its note
    // sounding. Each note-off therefore follows what was done with its note-on.
    keyboard.zone = {60, 83};
    expectResult(keyboard.off(48), released, "trigger key now outside the zone");
    expectResult(keyboard.off(72), passed, "passed key now inside the zone");
}

TEST(KeyboardTriggers, ReturnsOnlyToHeldKeysStillInTheScale)
{
    Keyboard keyboard;
    keyboard.on(48);            // C
    keyboard.on(50);            // D
    keyboard.scale = dDiatonic; // C is not in D major, D is
    // Key 48 is still down, but its pitch class has left the scale, so the chord ends and does not
    // return to it. Its own note-off is still held back, because its note-on never went out.
    expectResult(keyboard.off(50), released, "C is no degree any more");
    expectResult(keyboard.off(48), swallowed, "C's own note-off");
}

TEST(KeyboardTriggers, SwitchedOffWhileHeldSwallowsTheLateNoteOffs)
{
    Keyboard keyboard;
    keyboard.on(48);
    // Ends the chord but keeps the memory that key 48 was held back. Its late note-off is
    // swallowed even with the triggers off, and that uses the memory up, so the next press and
    // release of the key both pass.
    keyboard.triggers.releaseAll(); // what the processor does when the setting goes off
    EXPECT_FALSE(keyboard.triggers.anyTriggerHeld());
    keyboard.enabled = false;
    expectResult(keyboard.off(48), swallowed, "note-off of a trigger key");
    expectResult(keyboard.on(48), passed, "the same key now passes");
    expectResult(keyboard.off(48), passed, "and so does its note-off");
}

TEST(KeyboardTriggers, ChannelsAreSeparateKeys)
{
    Keyboard keyboard;
    keyboard.on(48, 100, 0);
    keyboard.on(48, 50, 1);
    // The same note on two channels makes two held keys. Letting go of the one on channel 1
    // returns to the other with its velocity of 100, not 50.
    expectResult(keyboard.off(48, 1), {false, Change::play, 48, 100}, "channel 2 up");
    expectResult(keyboard.off(48, 0), released, "channel 1 up");
}

TEST(KeyboardTriggers, AllNotesOffFromTheKeyboardReleasesAndPassesOn)
{
    Keyboard keyboard;
    keyboard.on(48);
    // Controller 123 is MIDI's all notes off. It is the one message here that both ends a chord
    // and goes on, since notes that passed through earlier need it as well.
    expectResult(keyboard.send(0xb0, 123, 0), {true, Change::release}, "all notes off");
    expectResult(keyboard.off(48), swallowed, "late note-off");
    expectResult(keyboard.send(0xb0, 123, 0), passed, "nothing held: just passed on");
}

TEST(KeyboardTriggers, OtherMessagesPassThrough)
{
    Keyboard keyboard;
    keyboard.on(48);
    expectResult(keyboard.send(0xe0, 0, 64), passed, "pitch bend");
    expectResult(keyboard.send(0xb0, 64, 127), passed, "sustain pedal");
    // Two bytes lack the velocity, so this cannot be read as a note-on although its status says
    // so. It passes on, as does an empty message with a null pointer, and the key already held
    // stays held.
    const std::uint8_t shortMessage[2] = {0x90, 48};
    expectResult(keyboard.triggers.handle(shortMessage, 2, true, keyboard.zone, cDiatonic), passed, "short");
    expectResult(keyboard.triggers.handle(nullptr, 0, true, keyboard.zone, cDiatonic), passed, "empty");
    EXPECT_TRUE(keyboard.triggers.anyTriggerHeld());
}

TEST(KeyboardTriggers, ManyHeldKeysForgetTheOldestAndNeverAllocate)
{
    Keyboard keyboard;
    keyboard.zone = {0, 127};
    // All twelve pitch classes are in the scale and the zone spans every note, so each press below
    // is a trigger and takes a place in the memory.
    keyboard.scale = 0x0fff;
    // Counting starts after the keyboard is set up, so only the handling of messages and the
    // checks between them fall under the zero expected at the end.
    allocation_counter::ScopedThreadCount allocations;
    for (int channel = 0; channel < 2; ++channel)
        for (int note = 0; note < 128; ++note)
            keyboard.on(note, 100, channel);
    // 256 keys down, 128 remembered: releasing the newest returns to the one before it.
    expectResult(keyboard.off(127, 1), {false, Change::play, 126, 100}, "newest up");
    // Empties the memory: the last 128 presses were all on channel 1, and 127 is already up. What
    // follows meets a key of channel 0, pushed out long before, whose note-off must still be held
    // back and must not end or start a chord.
    for (int note = 0; note < 127; ++note)
        keyboard.off(note, 1);
    expectResult(keyboard.off(0, 0), swallowed, "forgotten key");
    EXPECT_EQ(allocations.count(), 0u);
}
} // namespace
