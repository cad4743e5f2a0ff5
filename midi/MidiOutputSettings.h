#pragma once

#include "midi/MidiOutputConfig.h"

#include <juce_core/juce_core.h>

namespace midi
{
// The type text of a numeric type code: 0..5 name the built-in types, any other code is "unknown".
juce::String outputTypeForCode(juce::int64 code);

// The most outputs one settings text configures: each costs work on every chord change, and no
// studio routes one chord tool to more. Later elements are left out.
inline constexpr int maxOutputs = 128;

// Parses the page's output settings (a JSON array of objects) leniently: elements that are not
// objects are skipped, missing keys take defaults, values of another type are converted, and an
// element without a type or a port is dropped. Any other text gives no outputs, and so does a
// text out of JSON bounds (JsonBounds.h). At most maxOutputs; cut, when given, says whether
// outputs were left out.
juce::Array<MidiOutputConfig> parseMidiOutputsSettingsText(const juce::String& json, bool* cut = nullptr);
} // namespace midi
