#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace helmdeck
{
// Room for the block's MIDI, the host's input and our events together, as JUCE's wrappers allow
// it (JUCE 7.0.5):
// - VST3: the wrapper's one buffer holds the host's input and then our events; it reserves 2048
//   bytes once (nine bytes for each three-byte event), so dense input left our events no room.
//   What the wrapper hands on to the host's event list is not bounded by it.
// - LV2: the wrapper reserves 8192 bytes in its buffer, and then writes every event into the
//   host's output port, of which it asks for 8192 bytes and 72 for each parameter; an event there
//   takes 16 bytes and its own bytes padded to 8, and the port's atom headers and a state change
//   take the first 48. What does not fit the port is left out by the wrapper, from the end.
// The buffer is given storage of our own, made off the audio thread: the first block's buffer
// swaps its storage with ours (its bytes copied over), and keeps it from then on. When the
// output port cannot carry the host's input and our waiting events (up to a share), the input is
// cut at its end, where the wrapper would have cut it anyway; our events that find no room wait.
class BlockMidiRoom
{
public:
    static constexpr int storageBytes = 65536;
    // The wrapper's known reserve, for a buffer whose storage is not ours.
    static constexpr int wrapperReserveBytes = 2048;
    // What the LV2 output port carries of MIDI (the parameters' 72 bytes are their own).
    static constexpr int lv2OutputMidiBytes = 8192 - 48;
    // An event's size in the LV2 output port.
    static constexpr int lv2EventBytes(int midiBytes) noexcept { return 16 + ((midiBytes + 7) & ~7); }
    // What our events keep of the output port however dense the host's input: a chord change on
    // a few outputs.
    static constexpr int ourShareOfOutputBytes = 128 * 24;

    struct Room
    {
        int bufferBytes = wrapperReserveBytes; // free storage in the block's buffer
        int outputBytes = -1;                  // free room in the output port, -1: not bounded
        int inputEventsCut = 0;                // of the host's input, left out for our share
    };

    BlockMidiRoom()
    {
        spare.ensureSize(static_cast<size_t>(storageBytes));
        ours = spare.data.getRawDataPointer();
    }

    // For the output of the LV2 wrapper (0: not bounded). Off the audio thread, or before the
    // block's first use on it.
    void boundOutput(int outputBytes) noexcept { outputLimit = outputBytes; }

    // The audio thread, before our events go into the block, with how many of ours wait to go
    // into it (the output port keeps room for them, up to our share). Allocates nothing.
    Room makeRoom(juce::MidiBuffer& block, int ourEventsWaiting) noexcept;

private:
    juce::MidiBuffer spare;
    std::array<juce::uint8, lv2OutputMidiBytes> scratch{}; // the input kept when it is cut
    const juce::uint8* ours = nullptr;                     // our storage, wherever it is now
    int outputLimit = 0;
};
} // namespace helmdeck
