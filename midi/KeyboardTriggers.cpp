#include "midi/KeyboardTriggers.h"

namespace midi
{
namespace
{
bool pitchClassInScale(int note, juce::uint16 scalePitchClasses)
{
    return (scalePitchClasses >> (note % 12)) & 1u;
}
} // namespace

KeyboardTriggers::Result KeyboardTriggers::handle(const std::uint8_t* bytes, int length, bool enabled,
                                                  const TriggerZone& zone, juce::uint16 scalePitchClasses)
{
    if (bytes == nullptr || length < 3)
        return {};
    const int status = bytes[0] & 0xf0;
    const int channel = bytes[0] & 0x0f;
    const int note = bytes[1] & 0x7f;
    const int value = bytes[2] & 0x7f;
    const int slot = channel * 128 + note;

    if (status == 0x90 && value > 0)
        return noteOn(slot, note, value, enabled, zone, scalePitchClasses);
    if (status == 0x80 || status == 0x90)
        return noteOff(slot, scalePitchClasses);

    // All sound off (120) and all notes off (123) from the keyboard end the trigger chord too.
    if (status == 0xb0 && (bytes[1] == 120 || bytes[1] == 123) && soundingSlot >= 0)
    {
        releaseAll();
        return {true, Change::release, -1, 0};
    }
    return {};
}

KeyboardTriggers::Result KeyboardTriggers::noteOn(int slot, int note, int velocity, bool enabled,
                                                  const TriggerZone& zone, juce::uint16 scalePitchClasses)
{
    auto& state = keyStates[static_cast<size_t>(slot)];
    // A second note-on of a key that is down keeps the key's first handling, so that one
    // note-off still balances it; a trigger key struck again plays its chord again.
    if (!enabled && state != KeyState::idle)
    {
        removeHeld(slot);
        if (slot == soundingSlot)
            soundingSlot = -1;
        state = KeyState::passedThrough;
    }
    if (state == KeyState::idle)
    {
        if (!enabled || !zone.contains(note))
            state = KeyState::passedThrough;
        else
            state = pitchClassInScale(note, scalePitchClasses) ? KeyState::trigger : KeyState::swallowed;
    }

    switch (state)
    {
    case KeyState::passedThrough:
        return {};
    case KeyState::swallowed:
        return {false, Change::none, -1, 0};
    case KeyState::trigger:
    case KeyState::idle:
        break;
    }

    removeHeld(slot);
    if (heldCount == maxHeld)
    {
        // More held keys than a keyboard has: the oldest is forgotten (its note-off is swallowed).
        for (int i = 1; i < heldCount; ++i)
            held[static_cast<size_t>(i - 1)] = held[static_cast<size_t>(i)];
        --heldCount;
    }
    held[static_cast<size_t>(heldCount++)] = {static_cast<std::uint16_t>(slot),
                                              static_cast<std::uint8_t>(velocity)};
    soundingSlot = slot;
    return {false, Change::play, note, velocity};
}

KeyboardTriggers::Result KeyboardTriggers::noteOff(int slot, juce::uint16 scalePitchClasses)
{
    auto& state = keyStates[static_cast<size_t>(slot)];
    const auto was = state;
    state = KeyState::idle;
    switch (was)
    {
    case KeyState::idle: // a key that went down before we listened: let its note-off end it
    case KeyState::passedThrough:
        return {};
    case KeyState::swallowed:
        return {false, Change::none, -1, 0};
    case KeyState::trigger:
        break;
    }

    removeHeld(slot);
    if (slot != soundingSlot)
        return {false, Change::none, -1, 0};
    return returnToHeld(scalePitchClasses);
}

KeyboardTriggers::Result KeyboardTriggers::returnToHeld(juce::uint16 scalePitchClasses)
{
    for (int i = heldCount - 1; i >= 0; --i)
    {
        const auto& key = held[static_cast<size_t>(i)];
        const int note = key.slot % 128;
        if (pitchClassInScale(note, scalePitchClasses))
        {
            soundingSlot = key.slot;
            return {false, Change::play, note, key.velocity};
        }
    }
    soundingSlot = -1;
    return {false, Change::release, -1, 0};
}

void KeyboardTriggers::removeHeld(int slot)
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (held[static_cast<size_t>(i)].slot != slot)
            held[static_cast<size_t>(kept++)] = held[static_cast<size_t>(i)];
    heldCount = kept;
}

void KeyboardTriggers::releaseAll()
{
    // The keys stay marked as triggers, so their note-offs are still swallowed.
    heldCount = 0;
    soundingSlot = -1;
}
} // namespace midi
