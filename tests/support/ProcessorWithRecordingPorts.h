#pragma once

#include "processor/HarmoviaProcessor.h"
#include "support/RecordingMidiPorts.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

// A processor on recording ports, with its generation log lines caught in memory.
struct ProcessorWithRecordingPorts
{
    explicit ProcessorWithRecordingPorts(std::initializer_list<const char*> devices = {"A", "B"})
        : ports(std::make_shared<RecordingMidiPorts>(devices)),
          processor(std::make_unique<HarmoviaProcessor>(ports))
    {
        processor->engine.setLogSink(
            [this](const char* line)
            {
                const std::lock_guard<std::mutex> guard(linesLock);
                lines.add(juce::String::fromUTF8(line));
            });
    }

    // The processor goes first: its outbox's thread may still hand log lines to the sink,
    // which writes into the lines below.
    ~ProcessorWithRecordingPorts() { processor.reset(); }

    void openAll()
    {
        for (const auto& device : ports->getAvailableDevices())
            processor->router.open(device.identifier);
    }

    // Stores the settings text the way the page bridge does and parses it.
    void configure(const juce::String& json) { processor->setOutputSettings(json); }

    // The root as generation sees it; the class through the parameter that generation reads.
    void setScale(int root, int classIndex)
    {
        processor->engine.restoreScale(processor->engine.savedFields().scaleName, root);
        *processor->getTypedParameters().scaleClass = classIndex;
    }

    std::set<int> sounding(const juce::String& key) { return processor->engine.soundingNotes(key); }

    juce::StringArray takeLines()
    {
        const std::lock_guard<std::mutex> guard(linesLock);
        auto taken = lines;
        lines.clear();
        return taken;
    }

    std::shared_ptr<RecordingMidiPorts> ports;
    std::unique_ptr<HarmoviaProcessor> processor;
    std::mutex linesLock;
    juce::StringArray lines;
};

using Bytes = std::vector<juce::uint8>;
