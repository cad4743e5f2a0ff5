#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Whether bytes hold one complete value tree in JUCE's binary stream format. JUCE's reader
// trusts the counts it reads, so a damaged or hostile project could make it allocate gigabytes
// or loop for minutes; a saved state is checked with this first and ignored when it fails.
bool isCompleteValueTreeStream(const void* data, size_t numBytes);

// One property of a stream's top tree: its name and the bytes of its value as
// juce::var::writeToStream wrote them. Both point into the stream.
struct StreamProperty
{
    std::string_view name;
    const void* value = nullptr;
    size_t valueSize = 0;
};

// The top tree's properties in stream order, when the bytes are one complete value tree. Found in
// one pass: JUCE's reader looks up each name among the ones before it, which costs the square of
// their number.
std::optional<std::vector<StreamProperty>> topLevelProperties(const void* data, size_t numBytes);
