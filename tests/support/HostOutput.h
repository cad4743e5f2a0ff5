#pragma once

#include "support/RunProcess.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Reading what helmdeck-host prints: lines like
//   param 0: name="Scale Root" default="C" steps=12 choices="C|C#|..."
//   midi block=1 sample=0 bytes=90 3c 7f
// become a tag ("param 0", "midi") and a map of fields, quoted values unescaped.
namespace test_support
{
struct HostLine
{
    std::string tag; // the text before ": ", or the first word when there is no colon
    std::map<std::string, std::string> fields;
};

inline HostLine parseHostLine(const std::string& line)
{
    HostLine parsed;
    size_t i = 0;
    const auto colon = line.find(": ");
    const auto firstEquals = line.find('=');
    if (colon != std::string::npos && (firstEquals == std::string::npos || colon < firstEquals))
    {
        parsed.tag = line.substr(0, colon);
        i = colon + 2;
    }
    else
    {
        const auto space = line.find(' ');
        parsed.tag = line.substr(0, space);
        i = space == std::string::npos ? line.size() : space + 1;
    }

    while (i < line.size())
    {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const auto equals = line.find('=', i);
        if (equals == std::string::npos)
            break;
        const std::string key = line.substr(i, equals - i);
        i = equals + 1;
        std::string value;
        if (i < line.size() && line[i] == '"')
        {
            for (++i; i < line.size() && line[i] != '"'; ++i)
            {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                value += line[i];
            }
            ++i; // the closing quote
        }
        else
        {
            // An unquoted value runs up to the next word holding '=', so "bytes=90 3c 7f" is whole.
            size_t end = line.find(' ', i);
            while (end != std::string::npos)
            {
                const auto nextSpace = line.find(' ', end + 1);
                const auto word = line.substr(end + 1, nextSpace == std::string::npos ? std::string::npos
                                                                                      : nextSpace - end - 1);
                if (word.find('=') != std::string::npos)
                    break;
                end = nextSpace;
            }
            value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        parsed.fields[key] = value;
    }
    return parsed;
}

inline std::vector<HostLine> parseHostOutput(const std::string& out)
{
    std::vector<HostLine> lines;
    for (const auto& line : splitLines(out))
        lines.push_back(parseHostLine(line));
    return lines;
}

inline std::optional<HostLine> findTag(const std::vector<HostLine>& lines, const std::string& tag)
{
    for (const auto& line : lines)
        if (line.tag == tag)
            return line;
    return std::nullopt;
}

// Every line whose tag starts with the prefix, such as "param " or "midi".
inline std::vector<HostLine> linesWithTagPrefix(const std::vector<HostLine>& lines, const std::string& prefix)
{
    std::vector<HostLine> found;
    for (const auto& line : lines)
        if (line.tag.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The "midi" lines as "block@sample: bytes", in the order the host printed them.
inline std::vector<std::string> midiOf(const std::vector<HostLine>& lines)
{
    std::vector<std::string> midi;
    for (const auto& line : linesWithTagPrefix(lines, "midi"))
        midi.push_back(line.fields.at("block") + "@" + line.fields.at("sample") + ": " +
                       line.fields.at("bytes"));
    return midi;
}

inline std::vector<std::string> hostCommand(std::vector<std::string> options)
{
    options.insert(options.begin(), {HELMDECK_TEST_HOST, HELMDECK_TEST_BUNDLE});
    return options;
}
} // namespace test_support
