#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Turns the notes of a MIDI keyboard into chord triggers: a key in the trigger zone whose pitch
// class is in the current scale plays the chord of that degree; other keys in the zone are
// swallowed; keys outside the zone and every other message pass through untouched.
//
// Two trigger keys held: the last one pressed wins, and releasing it returns to the most recent
// key still held (with that key's own velocity), as a monophonic synthesizer returns to a held
// note. The chord is released only when no trigger key is held. A player changing chords legato
// (the next key goes down before the last comes up) hears no gap, and a key that goes up late
// does not cut the chord that replaced it.
//
// Each key remembers how its note-on was handled, so its note-off is handled the same way even
// when the zone, the scale or the on/off setting changed while it was down. Pure, fixed-size and
// allocation-free: it runs on the audio thread.
namespace midi
{
struct TriggerZone
{
    // MIDI note numbers, inclusive. The default is C2 to B3 with middle C (60) as C4, as the page
    // names notes: 36 to 59, the two octaves below middle C, where the left hand plays.
    int lowestNote = 36;
    int highestNote = 59;

    bool contains(int note) const { return note >= lowestNote && note <= highestNote; }
    bool operator==(const TriggerZone& other) const
    {
        return lowestNote == other.lowestNote && highestNote == other.highestNote;
    }
};

class KeyboardTriggers
{
public:
    enum class Change
    {
        none,   // the sounding trigger chord stays as it is
        play,   // play (or strike again) the chord of key, with velocity
        release // no trigger key is held any more: release the chord
    };

    struct Result
    {
        bool passThrough = true; // the message goes on to the output unchanged
        Change change = Change::none;
        int key = -1;     // for play: the note number whose degree chord to play
        int velocity = 0; // for play: 1..127
    };

    // One incoming message. enabled: the trigger setting; scalePitchClasses: bit i = pitch
    // class i is in the current scale. Messages of any length are accepted; only note-ons,
    // note-offs and the all-notes-off / all-sound-off controllers are looked at.
    Result handle(const std::uint8_t* bytes, int length, bool enabled, const TriggerZone& zone,
                  juce::uint16 scalePitchClasses);

    // Forgets which trigger keys are held (the trigger setting switched off, a reset): nothing
    // returns to them. Their note-offs are still swallowed when they come.
    void releaseAll();

    bool anyTriggerHeld() const { return heldCount > 0; }

private:
    enum class KeyState : std::uint8_t
    {
        idle,
        passedThrough,
        swallowed, // in the zone, outside the scale
        trigger
    };

    struct HeldKey
    {
        std::uint16_t slot; // channel * 128 + note
        std::uint8_t velocity;
    };

    Result noteOn(int slot, int note, int velocity, bool enabled, const TriggerZone& zone,
                  juce::uint16 scalePitchClasses);
    Result noteOff(int slot, juce::uint16 scalePitchClasses);
    void removeHeld(int slot);
    // The most recent held key whose pitch class is still in the scale, as a play; release when
    // none is.
    Result returnToHeld(juce::uint16 scalePitchClasses);

    static constexpr int numSlots = 16 * 128;
    static constexpr int maxHeld = 128;

    std::array<KeyState, numSlots> keyStates{};
    std::array<HeldKey, maxHeld> held{}; // oldest first
    int heldCount = 0;
    int soundingSlot = -1; // the key whose chord sounds
};
} // namespace midi
