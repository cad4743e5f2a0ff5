#pragma once

#include "midi/RawMidiMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace helmdeck
{
// A channel message of up to three bytes, stored by value so that queues between threads carry
// it without allocating. Generation only ever sends these.
struct ShortMidiMessage
{
    juce::uint8 bytes[3]{};
    juce::uint8 size = 0;

    static ShortMidiMessage of(int status, int data1, int data2) noexcept
    {
        ShortMidiMessage message;
        message.bytes[0] = static_cast<juce::uint8>(status);
        message.bytes[1] = static_cast<juce::uint8>(data1 & 0x7f);
        message.bytes[2] = static_cast<juce::uint8>(data2 & 0x7f);
        message.size = 3;
        return message;
    }

    int status() const noexcept { return bytes[0] & 0xf0; }
    int channel() const noexcept { return bytes[0] & 0x0f; }
    int note() const noexcept { return bytes[1]; }
    // A note-on with velocity 0 ends a note as well.
    bool isNoteOff() const noexcept
    {
        return size == 3 && (status() == 0x80 || (status() == 0x90 && bytes[2] == 0));
    }

    // Exactly these bytes, valid MIDI or not (the page may send a lone data byte).
    juce::MidiMessage toMidiMessage() const noexcept
    {
        return size == 0 ? juce::MidiMessage() : ::midi::midiMessageFromRawBytes(bytes, size);
    }
};
} // namespace helmdeck
