#pragma once

#include <cstddef>
#include <string>

// MD5 (RFC 1321) as 32 lower-case hex digits, so a saved state can be compared with md5sum.
// The JUCE modules in the library do not include juce_cryptography.
namespace host
{
std::string md5Hex(const void* data, size_t size);
}
