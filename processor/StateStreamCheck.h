#pragma once

#include <cstddef>

// Whether bytes hold one complete value tree in JUCE's binary stream format. JUCE's reader
// trusts the counts it reads, so a damaged or hostile project could make it allocate gigabytes
// or loop for minutes; a saved state is checked with this first and ignored when it fails.
bool isCompleteValueTreeStream(const void* data, size_t numBytes);
