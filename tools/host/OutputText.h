#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Formatting shared by every line the host prints: one record per line, fields as key=value,
// texts in double quotes so that names with spaces stay one field.
namespace host
{
// "text" with backslash and double quote escaped and control characters as \xNN.
inline juce::String quoted(const juce::String& text)
{
    juce::String out("\"");
    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            out << '\\' << juce::String::charToString(c);
        else if (c < 0x20 || c == 0x7f)
            out << "\\x" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 2);
        else
            out << juce::String::charToString(c);
    }
    return out + "\"";
}

inline juce::String yesNo(bool value)
{
    return value ? "yes" : "no";
}

// "90 3c 7f": lower-case hex, one space between bytes.
inline juce::String hexBytes(const std::uint8_t* data, size_t size)
{
    juce::StringArray parts;
    for (size_t i = 0; i < size; ++i)
        parts.add(juce::String::toHexString(static_cast<int>(data[i])).paddedLeft('0', 2));
    return parts.joinIntoString(" ");
}

// A normalised value with no trailing noise: 0, 0.5, 0.181818.
inline juce::String normalisedText(double value)
{
    return juce::String(value, 6).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

// Lines go to stdout immediately so that a harness reading a pipe sees them as they happen.
inline void printLine(const juce::String& line)
{
    std::fputs(line.toRawUTF8(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline void printError(const juce::String& message)
{
    std::fputs(("helmdeck-host: " + message + "\n").toRawUTF8(), stderr);
    std::fflush(stderr);
}
} // namespace host
