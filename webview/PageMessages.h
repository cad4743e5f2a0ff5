#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string_view>

// The messages the page posts with a text payload, each with its slot in the web view handle.
// "loaded" and "midiOutput" are the dispatcher's own: the first sets the handle's pageLoaded,
// the second is decoded into bytes for the handle's MIDI slot.
enum class PageMessage
{
    scaleChanged,
    chordChanged,
    midiOutputsChanged,
    nextChordSettingsChanged,
    tablatureChanged,
    availableChordsChanged,
    availableScalesChanged,
    availablePivotModulationsChanged,
    sketchpadNodesChanged,
    sketchpadNodeSelected,
    panic,
    saveMidiFile,
    dawScaleAnnouncementChanged,
};

struct PageMessageType
{
    PageMessage message;
    const char* name; // the envelope's "type"
};

// In slot order: a message's position here is the index of its slot.
inline constexpr std::array<PageMessageType, 13> pageMessageTypes{{
    {PageMessage::scaleChanged, "scaleChanged"},
    {PageMessage::chordChanged, "chordChanged"},
    {PageMessage::midiOutputsChanged, "midiOutputsChanged"},
    {PageMessage::nextChordSettingsChanged, "nextChordSettingsChanged"},
    {PageMessage::tablatureChanged, "tablatureChanged"},
    {PageMessage::availableChordsChanged, "availableChordsChanged"},
    {PageMessage::availableScalesChanged, "availableScalesChanged"},
    {PageMessage::availablePivotModulationsChanged, "availablePivotModulationsChanged"},
    {PageMessage::sketchpadNodesChanged, "sketchpadNodesChanged"},
    {PageMessage::sketchpadNodeSelected, "sketchpadNodeSelected"},
    {PageMessage::panic, "panic"},
    {PageMessage::saveMidiFile, "saveMidiFile"},
    {PageMessage::dawScaleAnnouncementChanged, "dawScaleAnnouncementChanged"},
}};

inline constexpr const char* loadedMessageName = "loaded";
inline constexpr const char* midiOutputMessageName = "midiOutput";

constexpr size_t slotIndex(PageMessage message)
{
    return static_cast<size_t>(message);
}

// The table's order is the enumeration's, so a slot index is the message's value.
constexpr bool tableFollowsTheEnumeration()
{
    for (size_t i = 0; i < pageMessageTypes.size(); ++i)
        if (slotIndex(pageMessageTypes[i].message) != i)
            return false;
    return true;
}
static_assert(tableFollowsTheEnumeration());

// The message of an envelope's type; none for "loaded", "midiOutput" and unknown types.
inline std::optional<PageMessage> pageMessageNamed(const juce::String& type)
{
    for (const auto& entry : pageMessageTypes)
        if (type == entry.name)
            return entry.message;
    return std::nullopt;
}

// Whether the plug-in handles an envelope of this type: the dispatcher's own two and the table's.
constexpr bool isKnownPageMessage(std::string_view type)
{
    if (type == loadedMessageName || type == midiOutputMessageName)
        return true;
    for (const auto& entry : pageMessageTypes)
        if (type == entry.name)
            return true;
    return false;
}

inline const char* nameOf(PageMessage message)
{
    return pageMessageTypes[slotIndex(message)].name;
}
