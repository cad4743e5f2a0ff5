/*
 * Checks a declared byte count against the base64 characters that follow it, without decoding.
 */
#include "processor/Base64LengthCheck.h"

#include <climits>
#include <cstdint>

bool isBase64LengthHeld(const char* text, size_t numBytes)
{
    if (text == nullptr)
        return false;

    size_t at = 0;
    uint64_t length = 0;
    size_t digits = 0;
    for (; at < numBytes && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
    {
        length = length * 10 + static_cast<uint64_t>(text[at] - '0');
        // Testing after every digit also keeps a long number from wrapping round.
        if (length > static_cast<uint64_t>(INT_MAX)) // the wrapper hands the size on as an int
            return false;
    }
    if (digits == 0 || at == numBytes || text[at] != '.')
        return false;

    uint64_t characters = 0;
    for (++at; at < numBytes && text[at] != '\0'; ++at)
        if (text[at] >= '+' && text[at] <= 'z')
            ++characters;
    // Compared in bits: 5 bytes need 40, so 7 characters (42) pass and 6 (36) fail.
    return length * 8 <= characters * 6;
}
