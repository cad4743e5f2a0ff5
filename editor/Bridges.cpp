#include "editor/Bridges.h"

#include "editor/HarmoviaEditor.h"
#include "harmony/ScaleModel.h"
#include "json/JsonBounds.h"
#include "shared/SharedScaleState.h"

namespace
{
HarmoviaEditor* editorFrom(void* userData)
{
    return static_cast<HarmoviaEditor*>(userData);
}

juce::String text(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

juce::AudioParameterChoice* choiceParameter(HarmoviaProcessor& processor, const char* id)
{
    return dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter(id));
}

void setChoiceNotifyingHost(juce::AudioParameterChoice& parameter, int index)
{
    parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(index)));
}

// The scale lists: an array replaces the list (elements as text, empty ones skipped); anything
// else leaves it as it was.
bool parseScaleList(const char* json, juce::StringArray& list)
{
    const auto parsed = helmdeck::json::parseWithinBounds(text(json));
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return false;
    for (const auto& element : *elements)
    {
        const auto name = element.toString();
        if (name.isNotEmpty())
            list.add(name);
    }
    return true;
}
} // namespace

void midiOutputCallbackBridge(const char* portId, const unsigned char* bytes, int length, void* userData)
{
    auto* editor = editorFrom(userData);
    if (portId == nullptr || editor == nullptr || bytes == nullptr || length < 1)
        return;
    editor->processorRef.sendPageMidi(text(portId), bytes, length);
}

void scaleChangedCallbackBridge(const char* name, void* userData)
{
    auto* editor = editorFrom(userData);
    if (name == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;
    const auto scaleName = text(name);

    processor.handleScaleChange(scaleName);

    const int root = harmony::parseRootFromScaleName(scaleName);
    const int classIndex =
        harmony::scaleClassIndexFromToken(harmony::parseScaleClassFromScaleName(scaleName));

    // Only once the page has been given the host's scale, and never while it is being given it,
    // may the page move the host's parameters; the last-exchanged values stop the echo either way.
    const bool mayMoveParameters = editor->initialScaleSynced && !editor->pushingScaleToPage;

    if (auto* rootParameter = choiceParameter(processor, "scaleRoot");
        rootParameter != nullptr && juce::isPositiveAndBelow(root, harmony::numRoots))
    {
        if (mayMoveParameters && root != rootParameter->getIndex())
            setChoiceNotifyingHost(*rootParameter, root);
        editor->lastScaleRoot = root;
    }

    if (auto* classParameter = processor.getScaleClassParam(); classParameter != nullptr && classIndex >= 0)
    {
        if (mayMoveParameters && classIndex != classParameter->getIndex())
            setChoiceNotifyingHost(*classParameter, classIndex);
        editor->lastScaleClass = classIndex;
    }

    if (root >= 0 && classIndex >= 0)
        SharedScaleState::getInstance().updateScale(root, classIndex);
}

void chordChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    editor->handleChordChanged(text(json));
}

void midiOutputsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;
    {
        const juce::ScopedLock lock(processor.generationLock);
        processor.midiOutputsSettings = text(json);
    }
    processor.parseMidiOutputsSettings();
}

void nextChordSettingsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    editor->processorRef.setNextChordSettings(text(json));
}

void tablatureChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    editor->processorRef.setTablature(text(json));
}

// A progression step's length and voicing, beside the contract's fields; anything odd is left
// out (a step without beats is not stepped in time with the host).
static void readProgressionStep(const juce::var& element, AvailableChord& chord)
{
    const auto beats = element["beats"];
    if ((beats.isInt() || beats.isInt64() || beats.isDouble()) && static_cast<double>(beats) > 0.0 &&
        static_cast<double>(beats) <= 1024.0)
        chord.beats = static_cast<double>(beats);
    if (const auto* notes = element["voicing"].getArray())
        for (const auto& note : *notes)
            if (const int value = static_cast<int>(note); note.isInt() &&
                                                          juce::isPositiveAndBelow(value, 128) &&
                                                          chord.voicingSize < AvailableChord::maxVoicingNotes)
                chord.voicing[static_cast<size_t>(chord.voicingSize++)] = value;
}

void availableChordsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    const auto parsed = helmdeck::json::parseWithinBounds(text(json));
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return;

    juce::Array<AvailableChord> chords;
    for (const auto& element : *elements)
    {
        if (element.getDynamicObject() == nullptr) // arrays count as objects to JUCE
            continue;
        AvailableChord chord;
        chord.name = element["name"].toString();
        chord.root = static_cast<int>(element.getProperty("root", 0));
        if (const auto* pitchClasses = element["pitchClasses"].getArray())
            for (const auto& pitchClass : *pitchClasses)
                if (const int value = static_cast<int>(pitchClass); juce::isPositiveAndBelow(value, 12))
                    chord.pitchClasses = static_cast<juce::uint16>(chord.pitchClasses | (1u << value));
        readProgressionStep(element, chord);
        chords.add(std::move(chord));
    }
    editor->processorRef.setAvailableChords(std::move(chords));
}

void availableScalesChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    juce::StringArray scales;
    if (parseScaleList(json, scales))
        editor->processorRef.setAvailableScales(std::move(scales));
}

void availablePivotModulationsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    juce::StringArray modulations;
    if (parseScaleList(json, modulations))
        editor->processorRef.setAvailablePivotModulations(std::move(modulations));
}

void sketchpadNodesChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    editor->processorRef.setSketchpadNodes(text(json));
}

void sketchpadNodeSelectedCallbackBridge(const char* nodeId, void* userData)
{
    auto* editor = editorFrom(userData);
    if (nodeId == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;
    const auto id = text(nodeId);

    // Empty: the page deselected (a click on empty space); position 0 is "None".
    int position = 0;
    if (id.isNotEmpty())
    {
        HarmoviaProcessor::SketchpadNode node;
        for (int i = 0; position == 0 && processor.copySketchpadNode(i, node); ++i)
            if (node.id == id)
                position = i + 1;
        if (position == 0)
            return;
    }

    // Block processing leaves a selection made here alone instead of reporting it back.
    processor.sketchpadSelectedByPage.store(true);
    if (auto* parameter = choiceParameter(processor, "sketchpadNode");
        parameter != nullptr && position <= HarmoviaProcessor::maxSketchpadNodes)
    {
        setChoiceNotifyingHost(*parameter, position);
        processor.selectedSketchpadNode.store(position);
    }
}
