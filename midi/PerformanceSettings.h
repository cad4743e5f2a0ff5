#pragma once

#include "midi/KeyboardTriggers.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// How the musician plays Helmdeck live: chords from keyboard keys, and the progression stepping
// in time with the host. The page keeps these beside its progression options in the next-chord
// settings object, which the processor saves with the project; the processor reads them from
// that text so that both work with the editor closed.
namespace midi
{
struct PerformanceSettings
{
    bool keyboardTriggers = false; // off: MIDI input passes through untouched
    TriggerZone zone;              // C2..B3, 36..59
    int triggerNotes = 3;          // 3: triads, 4: sevenths
    bool hostSync = false;         // the progression steps by itself while the host plays
    bool loop = true;              // the page's loop option, default on as on the page
    int beatsPerChord = 4;         // the page's beats per chord, 1..16

    bool operator==(const PerformanceSettings& other) const;

    // All of it in one word, for handing to the audio thread through one atomic.
    std::uint32_t pack() const;
    static PerformanceSettings unpack(std::uint32_t word);
};

// Reads the page's next-chord settings text leniently: every key that is missing or odd takes
// its default, so projects saved before these settings existed load with both switched off.
// Keys: "keyboardTriggers" (bool), "triggerLowest" and "triggerHighest" (0..127, swapped when
// reversed), "triggerNotes" (3 or 4), "hostSync" (bool), "loop" (bool), "beatsPerChord" (1..16).
PerformanceSettings performanceSettingsFromText(const juce::String& nextChordSettingsJson);
} // namespace midi
