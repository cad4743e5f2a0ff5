#pragma once

#include <cstddef>
#include <string>

// MD5 as 32 lower-case hex digits, so a saved state can be compared with md5sum.
namespace host
{
std::string md5Hex(const void* data, size_t size);
}
