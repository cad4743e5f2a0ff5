#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The one seam between the plug-in and the system's MIDI output ports. In production it is
// juce::MidiOutput and nothing more; tests put in-memory recording ports behind it.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    // Sends at once, not through the port's scheduled background queue.
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;
    // Null when the port cannot be opened.
    virtual std::unique_ptr<MidiOutputPort> openDevice(const juce::String& identifier) = 0;
};

// The system's ports through juce::MidiOutput.
std::shared_ptr<MidiPortSystem> systemMidiPorts();
