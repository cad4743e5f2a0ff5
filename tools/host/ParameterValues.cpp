/*
 * Translates between a parameter's normalised value and the texts it shows. Discrete parameters
 * with few enough steps are handled by asking the parameter for the text of each step and
 * comparing, so the step position gives the value. Others rely on the parameter's own text
 * parsing. A failed lookup comes back as an error text with no value.
 */
#include "ParameterValues.h"

namespace host
{
namespace
{
// Steps are spread evenly with both ends included: step 2 of 12 is 2 / 11, about 0.1818. The guard
// avoids dividing by zero for a single step.
float stepValue(int step, int numSteps)
{
    return numSteps > 1 ? static_cast<float>(step) / static_cast<float>(numSteps - 1) : 0.0f;
}

std::optional<float> switchWord(const juce::String& value)
{
    for (auto word : {"0", "off", "false", "no"})
        if (value.equalsIgnoreCase(word))
            return 0.0f;
    for (auto word : {"1", "on", "true", "yes"})
        if (value.equalsIgnoreCase(word))
            return 1.0f;
    return std::nullopt;
}
} // namespace

bool hasListedChoices(const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() >= 2 &&
           parameter.getNumSteps() <= maxListedSteps;
}

juce::String textAt(const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    return parameter.getText(normalisedValue, parameterTextLength);
}

juce::StringArray choiceTexts(const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    if (!hasListedChoices(parameter))
        return texts;
    const int numSteps = parameter.getNumSteps();
    for (int step = 0; step < numSteps; ++step)
        texts.add(textAt(parameter, stepValue(step, numSteps)));
    return texts;
}

ResolvedValue resolveValue(const juce::AudioProcessorParameter& parameter, const juce::String& value)
{
    if (value.startsWith("norm:"))
    {
        const auto number = value.fromFirstOccurrenceOf("norm:", false, false).trim();
        // Signs and exponents are refused here, so "norm:-0.5" and "norm:1e-1" are errors.
        const bool numeric = number.isNotEmpty() && number.containsOnly("0123456789.") &&
                             number.indexOfChar('.') == number.lastIndexOfChar('.');
        const double normalised = number.getDoubleValue();
        if (!numeric || normalised < 0.0 || normalised > 1.0)
            return {std::nullopt, "needs norm:X with X from 0 to 1, not \"" + value + "\""};
        return {static_cast<float>(normalised), {}};
    }

    // No error can come from this branch, whatever the text.
    if (!hasListedChoices(parameter))
        return {parameter.getValueForText(value), {}};

    const auto texts = choiceTexts(parameter);
    for (int step = 0; step < texts.size(); ++step)
        if (texts[step].equalsIgnoreCase(value))
            return {stepValue(step, texts.size()), {}};
    // The parameter's own texts were tried first and win: if they are "1" and "2", the value "1"
    // means the first step, 0.0, and not "on".
    if (texts.size() == 2)
        if (const auto onOff = switchWord(value))
            return {*onOff, {}};
    return {std::nullopt, "has no value \"" + value + "\" (values: " + texts.joinIntoString("|") + ")"};
}
} // namespace host
