#pragma once

#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"
#include "support/RecordingMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace editortest
{
// One chord output on port p1, as a saved project holds it.
inline const juce::String savedOutputs =
    R"([{"type":"current_chord_original_voicing","outputPortId":"p1","channel":0}])";

inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The page picking a chord of one note, as its chord buttons do.
inline juce::String chordChangedScript(const juce::String& name, int note)
{
    return "window.dispatchEvent(new CustomEvent('chordChanged', { detail: { chord: { root: 0, "
           "prime_form_kinda: [4, 7], chord_type: '" +
           name + "', original_voicing: [" + juce::String(note) + "] } } }));";
}

// The editor on a processor whose system ports are recording ports, shown in a host window as
// a host shows it, driven by its own timer in the message loop. A fixture that needs other
// ports than "p1" calls setUpWithPorts from its SetUp.
class EditorOnRecordingPorts : public ::testing::Test
{
protected:
    void SetUp() override { setUpWithPorts({{"p1", "First"}}); }

    void setUpWithPorts(std::initializer_list<std::pair<juce::String, juce::String>> devices)
    {
        setenv("HV_LOCAL_UI", "1", 1);
        for (const auto& [id, name] : devices)
            ports->addDevice(id, name);
        processor = std::make_unique<HarmoviaProcessor>(ports);
    }

    void TearDown() override
    {
        editor.reset();
        host.reset();
        pumpFor(50);
        processor.reset();
        unsetenv("HV_LOCAL_UI");
    }

    void open(bool inHostWindow = true)
    {
        editor = std::make_unique<HarmoviaEditor>(*processor);
        ASSERT_NE(editor->webView, nullptr) << bridgeLog();
        if (inHostWindow)
            host = std::make_unique<HostWindow>(*editor);
        else // the view started and painted with no window to embed into
        {
            ASSERT_TRUE(startWebView(editor->webView.get())) << bridgeLog();
            juce::ignoreUnused(editor->createComponentSnapshot(editor->getLocalBounds()));
        }
    }

    void openReady(bool inHostWindow = true)
    {
        open(inHostWindow);
        ASSERT_TRUE(pumpUntil([this] { return editor->pageReady; }, 20000)) << bridgeLog();
        // The first ready tick's scripts have run once the page has its last watcher.
        ASSERT_TRUE(waitForPage(view(), "window.__sketchpadSelectionWatcherInstalled === true", 10000));
    }

    ViewProcessClient& view() { return *editor->webView->view; }

    void storeSettings(const juce::String& json)
    {
        processor->setOutputSettings(json);
    }

    // The time from `since` to the note-on of this note at a port, or -1 after 2 s.
    double noteOnAfter(int note, double since)
    {
        double arrived = -1;
        while (arrived < 0 && juce::Time::getMillisecondCounterHiRes() - since < 2000)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            for (const auto& event : ports->events())
                if (event.kind == RecordingMidiPorts::EventKind::message && event.bytes.size() == 3 &&
                    event.bytes[0] == 0x90 && event.bytes[1] == note)
                    arrived = event.receivedAtMs;
        }
        return arrived < 0 ? -1 : arrived - since;
    }

    std::shared_ptr<RecordingMidiPorts> ports = std::make_shared<RecordingMidiPorts>();
    std::unique_ptr<HarmoviaProcessor> processor;
    std::unique_ptr<HarmoviaEditor> editor;
    std::unique_ptr<HostWindow> host;
};
} // namespace editortest
