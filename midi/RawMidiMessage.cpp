#include "midi/RawMidiMessage.h"

#include <cstring>

namespace midi
{
namespace
{
// True when JUCE's byte constructor accepts these bytes without an assertion.
bool juceAcceptsAsIs(const juce::uint8* bytes, int length)
{
    const auto first = bytes[0];
    if (length > 3 || first >= 0xf0)
        return true;
    return first >= 0x80 && juce::MidiMessage::getMessageLengthFromFirstByte(first) == length;
}
} // namespace

juce::MidiMessage midiMessageFromRawBytes(const juce::uint8* bytes, int length)
{
    jassert(bytes != nullptr && length >= 1);
    if (juceAcceptsAsIs(bytes, length))
        return juce::MidiMessage(bytes, length, 0.0);

    // At most three bytes here: build a message of that size that passes the check (a system
    // status first), then put the real bytes into the message's own inline storage.
    const juce::uint8 placeholder[3] = {0xf0, 0, 0};
    juce::MidiMessage message(placeholder, length, 0.0);
    std::memcpy(const_cast<juce::uint8*>(message.getRawData()), bytes, static_cast<size_t>(length));
    return message;
}
} // namespace midi
