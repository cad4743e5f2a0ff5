#pragma once

#include "midi/MidiPortSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <memory>

namespace helmdeck
{
// The MIDI output ports the plug-in has open, by identifier, over the port system (the system's
// ports in production, recording ports in tests). Sending is safe on any thread; a message for
// a port that is not open is dropped.
class MidiPortRouter
{
public:
    explicit MidiPortRouter(std::shared_ptr<MidiPortSystem> ports);

    // Opens a port once; an absent port stays closed and a later call tries again.
    void open(const juce::String& identifier);
    void send(const juce::String& identifier, const juce::MidiMessage& message);
    // The identifiers of the open ports, in identifier order.
    juce::StringArray openIdentifiers() const;

    juce::Array<juce::MidiDeviceInfo> availableDevices() { return ports->getAvailableDevices(); }
    MidiPortSystem& portSystem() { return *ports; }

private:
    // Guarded by outputsLock, which every send takes.
    std::map<juce::String, std::unique_ptr<MidiOutputPort>> openOutputs;
    mutable juce::CriticalSection outputsLock;
    std::shared_ptr<MidiPortSystem> ports;
    // Serialises opening, so that outputsLock is not held while the system opens a port.
    juce::CriticalSection portOpeningLock;

    JUCE_DECLARE_NON_COPYABLE(MidiPortRouter)
};
} // namespace helmdeck
