/*
 * Builds a rhythm from a JSON object field by field: numbers are rounded and clamped one at a
 * time, then sanitized() has the last word on the whole.
 */
#include "processor/StepRhythmJson.h"

#include <cmath>

namespace helmdeck
{
namespace
{
int wholeNumber(const juce::var& value, int fallback, int lowest, int highest)
{
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;
    const double number = value;
    // NaN would pass through the clamp below, and converting it to int is undefined.
    if (!std::isfinite(number))
        return fallback;
    // Clamped while still a double, so 1e12 becomes the highest value instead of overflowing int;
    // 2.5 rounds to 3.
    return static_cast<int>(
        juce::jlimit(static_cast<double>(lowest), static_cast<double>(highest), std::round(number)));
}
} // namespace

music::StepRhythm stepRhythmFromJson(const juce::var& value)
{
    music::StepRhythm rhythm;
    if (value.getDynamicObject() == nullptr || value.isArray())
        return rhythm;
    music::RhythmKind kind{};
    if (const auto& token = value["kind"];
        token.isString() && music::parseRhythmKind(token.toString().toRawUTF8(), kind))
        rhythm.kind = kind;
    using R = music::StepRhythm;
    rhythm.strumMs = wholeNumber(value["strumMs"], 0, 0, R::maxStrumMs);
    // This range only bounds the number: 12 still reaches sanitized() as 12.
    rhythm.division = wholeNumber(value["division"], 8, 0, 64);
    rhythm.swing = wholeNumber(value["swing"], 0, 0, R::maxSwing);
    rhythm.velocityHumanize = wholeNumber(value["velocityHumanize"], 0, 0, R::maxVelocityHumanize);
    rhythm.timingHumanizeMs = wholeNumber(value["timingHumanizeMs"], 0, 0, R::maxTimingHumanizeMs);
    rhythm.seed = static_cast<std::uint32_t>(wholeNumber(value["seed"], 0, 0, static_cast<int>(R::maxSeed)));
    return rhythm.sanitized();
}
} // namespace helmdeck
