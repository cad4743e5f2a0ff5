/*
 * Reads a saved host state as XML and serves two independent questions about it: whether the
 * length written before a base64 stream is believable, and which bytes inside the component stream
 * belong to the plug-in. Both start by parsing the blob, and both answer with an empty optional
 * when it does not parse. An empty answer from the damage check therefore does not prove that the
 * blob is a host state. The extraction runs the same length check before it decodes, because
 * decoding allocates the declared length.
 */
#include "HostedState.h"

#include <cstring>
#include <limits>
#include <memory>

namespace host
{
namespace
{
std::unique_ptr<juce::XmlElement> hostStateXml(const juce::MemoryBlock& hostState)
{
    // The JUCE call takes an int size, so a larger block would change its value in the cast below.
    if (hostState.getSize() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
}

// What is wrong with one "<length>.<base64>" text, or nothing.
std::optional<juce::String> damageInBase64(const juce::String& text)
{
    const int dot = text.indexOfChar('.');
    if (dot < 0)
        return juce::String("has no length before its data");
    const auto length = text.substring(0, dot).trim();
    const auto characters = static_cast<juce::uint64>(text.length() - dot - 1);
    // Each character carries six bits.
    const juce::uint64 mostBytes = characters * 6 / 8;
    // Digits alone are accepted, which turns away a minus sign, and an empty length fails too.
    bool plainNumber = length.isNotEmpty() && length.length() <= 19 && length.containsOnly("0123456789");
    const auto declared = plainNumber ? static_cast<juce::uint64>(length.getLargeIntValue()) : 0;
    // For "4.AAAAAA" the six characters hold 6 * 6 / 8 = 4 bytes, so 4 passes and 5 is reported.
    if (plainNumber && declared <= mostBytes)
        return std::nullopt;
    return "declares a length of " + length.substring(0, 24) + " bytes, but its " + juce::String(characters) +
           " characters hold at most " + juce::String(mostBytes);
}
} // namespace

std::optional<juce::String> damageInHostState(const juce::MemoryBlock& hostState)
{
    const auto xml = hostStateXml(hostState);
    if (xml == nullptr)
        return std::nullopt; // not a host state: the host ignores it as a whole
    // The host reads the first stream of each name.
    for (const auto* name : {"IComponent", "IEditController"})
        if (const auto* stream = xml->getChildByName(name))
            if (const auto damage = damageInBase64(stream->getAllSubText()))
                return "its " + juce::String(name) + " data " + *damage;
    return std::nullopt;
}

std::optional<juce::MemoryBlock> pluginStateFromHostState(const juce::MemoryBlock& hostState)
{
    const auto xml = hostStateXml(hostState);
    if (xml == nullptr || !xml->hasTagName("VST3PluginState"))
        return std::nullopt;
    const auto* component = xml->getChildByName("IComponent");
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock stream;
    const auto text = component->getAllSubText();
    if (damageInBase64(text) || !stream.fromBase64Encoding(text))
        return std::nullopt;

    static constexpr const char magic[] = "JUCEPrivateData";
    constexpr size_t magicLength = sizeof(magic) - 1;
    const size_t size = stream.getSize();
    const auto* bytes = static_cast<const char*>(stream.getData());
    // The smallest trailer is 15 bytes of magic plus two 8-byte integers, 31 in total. Testing the
    // size first keeps the reads below from starting before the stream.
    if (size < magicLength + 2 * sizeof(juce::uint64) ||
        std::memcmp(bytes + size - magicLength, magic, magicLength) != 0)
        return stream; // no trailer: the whole stream is the plug-in's

    juce::uint64 privateSize = 0;
    // The size field can sit at any offset, so it is copied out rather than read through a cast
    // pointer. It is stored little-endian.
    std::memcpy(&privateSize, bytes + size - magicLength - sizeof(privateSize), sizeof(privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    // With 9 private bytes the trailer is 9 + 15 + 16 = 40, so a 100-byte stream leaves 60 bytes
    // for the plug-in.
    const juce::uint64 trailer = privateSize + magicLength + 2 * sizeof(juce::uint64);
    if (trailer > size)
        return std::nullopt;
    return juce::MemoryBlock(bytes, static_cast<size_t>(size - trailer));
}
} // namespace host
