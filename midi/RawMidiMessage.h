#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace midi
{
// One message holding exactly these bytes (timestamp 0), whether or not they form valid MIDI.
// JUCE's byte constructor asserts on a short message whose length does not match its status
// byte (a lone data byte, a two-byte note-on); this builds such messages without that check.
// length must be at least 1 and bytes must hold length bytes.
juce::MidiMessage midiMessageFromRawBytes(const juce::uint8* bytes, int length);
} // namespace midi
