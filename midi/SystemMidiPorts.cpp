/*
 * Implements the port interfaces on JUCE's MIDI outputs: the system lists and opens devices, and
 * each opened port owns its device and forwards messages to it.
 */
#include "midi/MidiPortSystem.h"

namespace
{
class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> device) : output(std::move(device)) {}

    void sendMessageNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class JuceMidiPortSystem final : public MidiPortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return juce::MidiOutput::getAvailableDevices();
    }

    std::unique_ptr<MidiOutputPort> openDevice(const juce::String& identifier) override
    {
        auto device = juce::MidiOutput::openDevice(identifier);
        // The port uses its device without a null check, so a failed open must end here.
        if (device == nullptr)
            return nullptr;
        return std::make_unique<JuceMidiOutputPort>(std::move(device));
    }
};
} // namespace

std::shared_ptr<MidiPortSystem> systemMidiPorts()
{
    // Created on the first call; every caller shares this one instance.
    static auto ports = std::make_shared<JuceMidiPortSystem>();
    return ports;
}
