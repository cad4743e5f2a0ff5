#include "HostedState.h"

#include <cstring>

namespace host
{
std::optional<juce::MemoryBlock> pluginStateFromHostState(const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || !xml->hasTagName("VST3PluginState"))
        return std::nullopt;
    const auto* component = xml->getChildByName("IComponent");
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock stream;
    if (!stream.fromBase64Encoding(component->getAllSubText()))
        return std::nullopt;

    static constexpr const char magic[] = "JUCEPrivateData";
    constexpr size_t magicLength = sizeof(magic) - 1;
    const size_t size = stream.getSize();
    const auto* bytes = static_cast<const char*>(stream.getData());
    if (size < magicLength + 2 * sizeof(juce::uint64) ||
        std::memcmp(bytes + size - magicLength, magic, magicLength) != 0)
        return stream; // no trailer: the whole stream is the plug-in's

    juce::uint64 privateSize = 0;
    std::memcpy(&privateSize, bytes + size - magicLength - sizeof(privateSize), sizeof(privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    const juce::uint64 trailer = privateSize + magicLength + 2 * sizeof(juce::uint64);
    if (trailer > size)
        return std::nullopt;
    return juce::MemoryBlock(bytes, static_cast<size_t>(size - trailer));
}
} // namespace host
