#include "midi/MidiPortRouter.h"

namespace helmdeck
{
MidiPortRouter::MidiPortRouter(std::shared_ptr<MidiPortSystem> portSystemToUse)
    : ports(portSystemToUse != nullptr ? std::move(portSystemToUse) : systemMidiPorts())
{
}

void MidiPortRouter::open(const juce::String& identifier)
{
    // Opening a system port can take a while: outputsLock, which every send takes, is held only
    // for the look-up and the insertion. Openers are serialised so that a port opens once.
    const juce::ScopedLock opening(portOpeningLock);
    {
        const juce::ScopedLock lock(outputsLock);
        if (openOutputs.find(identifier) != openOutputs.end())
            return;
    }

    auto port = ports->openDevice(identifier);
    if (port == nullptr)
        return; // absent: messages for it are dropped, and a later call tries again

    const juce::ScopedLock lock(outputsLock);
    openOutputs.emplace(identifier, std::move(port));
}

void MidiPortRouter::send(const juce::String& identifier, const juce::MidiMessage& message)
{
    const juce::ScopedLock lock(outputsLock);
    const auto found = openOutputs.find(identifier);
    if (found != openOutputs.end())
        found->second->sendMessageNow(message);
}

juce::StringArray MidiPortRouter::openIdentifiers() const
{
    juce::StringArray identifiers;
    const juce::ScopedLock lock(outputsLock);
    for (const auto& entry : openOutputs)
        identifiers.add(entry.first);
    return identifiers;
}
} // namespace helmdeck
