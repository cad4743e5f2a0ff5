#pragma once

#include <cstddef>

// Whether a state text in JUCE's own base64 form, "<length>.<characters>" (how JUCE's LV2
// wrapper stores a plug-in's state), declares a length that its characters can hold. JUCE's
// decoder sizes its block from the length unchecked: "-1" asks for 2^64 - 1 bytes
// (std::bad_alloc), a large number for gigabytes that no character fills. JUCE writes the length
// as plain digits and ceil(length * 8 / 6) characters after it; the decoder takes 6 bits from each
// character in '+'..'z' and skips the others. The text ends at its first NUL or after numBytes.
bool isBase64LengthHeld(const char* text, size_t numBytes);
