#pragma once

#include "PageMessageTable.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

// The messages the page posts, made by the build from webview/PageMessages.json: pageMessageTypes
// (those with a slot in the web view handle), the dispatcher's own loadedMessageName and
// midiOutputMessageName, and pageMessageRules (every one, with what its payload is).
// "loaded" sets the handle's pageLoaded; "midiOutput" is decoded into bytes for its MIDI slot.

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

// The rules of an envelope's type; none for a type the plug-in does not handle.
constexpr const PageMessageRules* pageMessageRulesFor(std::string_view type)
{
    for (const auto& entry : pageMessageRules)
        if (type == entry.name)
            return &entry;
    return nullptr;
}

// Whether the plug-in handles an envelope of this type: the dispatcher's own two and the slots'.
constexpr bool isKnownPageMessage(std::string_view type)
{
    return pageMessageRulesFor(type) != nullptr;
}

inline const char* nameOf(PageMessage message)
{
    return pageMessageTypes[slotIndex(message)].name;
}
