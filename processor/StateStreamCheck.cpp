/*
 * Walks a serialised value tree with one forward-moving position and builds no JUCE objects from
 * it. A tree is a type name, counted properties and counted child trees, so tree() calls itself
 * for children and value() for properties, and both rest on small readers that check the remaining
 * bytes before using them. The first failure ends the whole walk, and a walker serves for one walk
 * only.
 */
#include "processor/StateStreamCheck.h"

#include <cstdint>
#include <cstring>

namespace
{
// Mirrors juce::ValueTree::writeToStream and juce::var::writeToStream, refusing any count that
// the remaining bytes cannot hold and any structure cut short.
class StreamWalker
{
public:
    StreamWalker(const std::uint8_t* bytes, size_t size, std::vector<StreamProperty>* topProperties = nullptr)
        : data(bytes), end(size), top(topProperties)
    {
    }

    bool tree(int depth)
    {
        // Trees and nested arrays share this limit, which bounds the recursion and so the stack
        // that a deeply nested stream can use: depth 32 passes, 33 is refused.
        if (depth > maxDepth)
            return false;
        size_t typeLength = 0;
        // An empty type is how JUCE writes an invalid tree, so it does not count as one.
        if (!string(typeLength) || typeLength == 0)
            return false;

        int numProperties = 0;
        if (!count(numProperties))
            return false;
        // count() has already held the number to the bytes left, so this cannot reserve more
        // entries than the stream has bytes.
        if (depth == 0 && top != nullptr)
            top->reserve(static_cast<size_t>(numProperties));
        for (int i = 0; i < numProperties; ++i)
        {
            const size_t nameStart = position;
            size_t nameLength = 0;
            if (!string(nameLength) || nameLength == 0)
                return false;
            const size_t valueStart = position;
            if (!value(depth + 1))
                return false;
            // The name leaves out its terminator, while the value keeps its size prefix so that it
            // can be read as a var on its own. A name "ab" at 10 has its value start at 13.
            if (depth == 0 && top != nullptr)
                top->push_back({std::string_view(reinterpret_cast<const char*>(data + nameStart), nameLength),
                                data + valueStart, position - valueStart});
        }

        int numChildren = 0;
        if (!count(numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

private:
    static constexpr int maxDepth = 32;

    size_t remaining() const { return end - position; }

    bool skip(size_t numBytes)
    {
        // Compared with what is left, since position + numBytes could wrap around.
        if (numBytes > remaining())
            return false;
        position += numBytes;
        return true;
    }

    // The first byte holds the sign in its top bit and the number of magnitude bytes in the rest,
    // lowest byte first: 02 2C 01 is 300 and 82 2C 01 is -300.
    bool compressedInt(int& result)
    {
        if (remaining() < 1)
            return false;
        const std::uint8_t sizeByte = data[position++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || static_cast<size_t>(numBytes) > remaining())
            return false;
        std::uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value |= static_cast<std::uint32_t>(data[position++]) << (8 * i);
        // Four bytes can hold up to 4294967295, so the sign and range are settled in 64 bits
        // before narrowing to int.
        const auto magnitude = static_cast<std::int64_t>(value);
        const std::int64_t signedValue = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
        if (signedValue < INT32_MIN || signedValue > INT32_MAX)
            return false;
        result = static_cast<int>(signedValue);
        return true;
    }

    // A count of items, each of which needs at least one more byte.
    bool count(int& result)
    {
        return compressedInt(result) && result >= 0 && static_cast<size_t>(result) <= remaining();
    }

    bool string(size_t& length)
    {
        const void* terminator = std::memchr(data + position, 0, remaining());
        if (terminator == nullptr)
            return false;
        length = static_cast<size_t>(static_cast<const std::uint8_t*>(terminator) - (data + position));
        position += length + 1;
        return true;
    }

    bool value(int depth)
    {
        if (depth > maxDepth)
            return false;
        int numBytes = 0;
        if (!compressedInt(numBytes))
            return false;
        // A size of zero is a void value, with no marker after it.
        if (numBytes <= 0)
            return true;
        if (static_cast<size_t>(numBytes) > remaining())
            return false;

        const std::uint8_t marker = data[position++];
        // The size includes the marker: 6 means one marker byte and five of payload.
        const auto payload = static_cast<size_t>(numBytes - 1);
        switch (marker)
        {
        // Fixed-size kinds advance by their own width and not by numBytes, because JUCE's reader
        // does the same and the walk must stay in step with it.
        case 1: // int
            return skip(4);
        case 2: // true
        case 3: // false
            return true;
        case 4: // double
        case 6: // int64
            return skip(8);
        case 5: // string
        case 8: // binary
            return skip(payload);
        case 7: // array
        {
            // Each element carries its own size, and even a void one takes a byte, which is what
            // count() relies on.
            int numElements = 0;
            if (!count(numElements))
                return false;
            for (int i = 0; i < numElements; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        default: // unknown markers are skipped by the reader
            return skip(payload);
        }
    }

    const std::uint8_t* data;
    size_t end;
    std::vector<StreamProperty>* top;
    size_t position = 0;
};
} // namespace

bool isCompleteValueTreeStream(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;
    StreamWalker walker(static_cast<const std::uint8_t*>(data), numBytes);
    return walker.tree(0);
}

std::optional<std::vector<StreamProperty>> topLevelProperties(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return std::nullopt;
    std::vector<StreamProperty> properties;
    StreamWalker walker(static_cast<const std::uint8_t*>(data), numBytes, &properties);
    // Properties collected before a failure are dropped with the vector.
    if (!walker.tree(0))
        return std::nullopt;
    return properties;
}
