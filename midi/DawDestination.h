#pragma once

#include <juce_core/juce_core.h>

namespace helmdeck
{
// The plug-in's own MIDI output, offered to the page as the first port: what generation sends
// there goes out through the host, onto the DAW track. System port identifiers are numbers that
// the system hands out; this one has letters and a colon, which none of them can have.
inline constexpr const char* dawDestinationId = "helmdeck:daw-track";
inline constexpr const char* dawDestinationName = "DAW track (Helmdeck MIDI out)";

inline bool isDawDestination(const juce::String& portId)
{
    return portId == dawDestinationId;
}
} // namespace helmdeck
