#pragma once

#include "music/StepRhythm.h"

#include <juce_core/juce_core.h>

namespace helmdeck
{
// A step's rhythm as the page writes it, in its step list, its tablature and its live settings:
// {"kind": "block" | "strumUp" | "strumDown" | "arpUp" | "arpDown" | "arpUpDown" | "hits",
//  "strumMs", "division" (4, 8, 16), "swing" (percent), "velocityHumanize", "timingHumanizeMs",
//  "seed"}, every field optional. Read leniently: a missing or odd field takes its default, a
// number beyond its range its bound, anything but an object (no rhythm, as older pages send) the
// plain block.
music::StepRhythm stepRhythmFromJson(const juce::var& value);
} // namespace helmdeck
