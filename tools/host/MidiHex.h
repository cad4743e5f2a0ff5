#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host
{
// Bytes written as hex pairs, with or without spaces, commas or colons between them:
// "90 3c 7f", "903c7f", "90,3c,7f". Empty, odd or non-hex input gives nothing.
std::optional<std::vector<std::uint8_t>> parseHexBytes(const std::string& text);
} // namespace host
