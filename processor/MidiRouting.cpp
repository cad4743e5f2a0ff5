#include "processor/HarmoviaProcessor.h"

#include "midi/MidiOutputSettings.h"
#include "midi/RawMidiMessage.h"

void HarmoviaProcessor::parseMidiOutputsSettings()
{
    // The JSON work runs outside generationLock; only the finished list is swapped in. If the
    // text changed meanwhile (another thread parsing newer settings), parse again, so the list
    // always matches the text it was swapped in for.
    for (;;)
    {
        juce::String text;
        {
            const ScopedMeteredLock lock(generationLock, generationLockHold);
            text = midiOutputsSettings;
        }
        auto configs = midi::parseMidiOutputsSettingsText(text);
        {
            const ScopedMeteredLock lock(generationLock, generationLockHold);
            if (midiOutputsSettings != text)
                continue;
            outputConfigs.swapWith(configs);
        }
        return; // the old list goes here, after the lock
    }
}

void HarmoviaProcessor::openMidiOutput(const juce::String& identifier)
{
    // Opening a system port can take a while: outputsLock, which every send takes, is held only
    // for the look-up and the insertion. Openers are serialised so that a port opens once.
    const juce::ScopedLock opening(portOpeningLock);
    {
        const juce::ScopedLock lock(outputsLock);
        if (openOutputs.find(identifier) != openOutputs.end())
            return;
    }

    auto port = midiPorts->openDevice(identifier);
    if (port == nullptr)
        return; // absent: messages for it are dropped, and a later call tries again

    const juce::ScopedLock lock(outputsLock);
    openOutputs.emplace(identifier, std::move(port));
}

void HarmoviaProcessor::sendMidiToDevice(const juce::String& identifier, const juce::MidiMessage& message)
{
    const juce::ScopedLock lock(outputsLock);
    const auto found = openOutputs.find(identifier);
    if (found != openOutputs.end())
        found->second->sendMessageNow(message);
}

void HarmoviaProcessor::sendPageMidi(const juce::String& portId, const juce::uint8* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;

    {
        // While outputs are configured the plug-in plays them itself.
        const ScopedMeteredLock lock(generationLock, generationLockHold);
        if (!outputConfigs.isEmpty())
            return;
    }
    sendMidiToDevice(portId, midi::midiMessageFromRawBytes(bytes, length));
}

void HarmoviaProcessor::sendNoteOffsForSoundingNotes()
{
    const juce::ScopedLock lock(generationLock);
    for (auto& [key, notes] : activeNotes)
    {
        // The key is the port identifier, ":" and the channel as configured; identifiers may
        // themselves hold colons, the channel never does.
        const int colon = key.lastIndexOfChar(':');
        if (colon < 0)
            continue;
        const auto portId = key.substring(0, colon);
        const int channel = juce::jlimit(0, 15, key.substring(colon + 1).getIntValue());
        for (int note : notes)
            sendMidiToDevice(portId, juce::MidiMessage(0x80 + channel, note & 0x7f, 0));
        notes.clear();
    }
}
