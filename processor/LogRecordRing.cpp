/*
 * Packs log records of varying length into a circular byte buffer and takes them out in the order
 * they went in. A push lays the header and then the text across the space the fifo grants, which
 * may wrap past the end of the buffer, and publishes both in one step. A pop reads the header
 * first, learns from it how much text follows, and frees just those bytes.
 */
#include "processor/LogRecordRing.h"

#include <cstring>

namespace helmdeck
{
namespace
{
// One stretch of the ring as the fifo hands it out: up to two parts, the second one starting at
// the beginning of the buffer. Copies walk it from its start.
struct Stretch
{
    char* buffer;
    int start1, size1, start2, size2;
    size_t done = 0;

    // Gives the address of the next byte and shortens chunk so that it does not cross from one
    // part into the other. With size1 10, a 16-byte header is copied as 10 bytes, then 6 from
    // start2.
    char* at(size_t& chunk) noexcept
    {
        const auto first = static_cast<size_t>(size1);
        if (done < first)
        {
            chunk = std::min(chunk, first - done);
            return buffer + start1 + done;
        }
        chunk = std::min(chunk, static_cast<size_t>(size2) - (done - first));
        return buffer + start2 + (done - first);
    }

    // The caller must have room left for count bytes: past the end of both parts chunk becomes 0
    // and the loop would not finish.
    void put(const char* source, size_t count) noexcept
    {
        while (count > 0)
        {
            size_t chunk = count;
            char* place = at(chunk);
            std::memcpy(place, source, chunk);
            source += chunk;
            count -= chunk;
            done += chunk;
        }
    }

    void get(char* destination, size_t count) noexcept
    {
        while (count > 0)
        {
            size_t chunk = count;
            const char* place = at(chunk);
            std::memcpy(destination, place, chunk);
            destination += chunk;
            count -= chunk;
            done += chunk;
        }
    }
};
} // namespace

// AbstractFifo keeps one slot empty to tell full from empty, so the extra byte makes the whole
// capacity usable.
LogRecordRing::LogRecordRing(int capacityInBytes)
    : fifo(capacityInBytes + 1), bytes(static_cast<size_t>(capacityInBytes) + 1)
{
}

bool LogRecordRing::push(Kind kind, std::uint64_t ticket, const char* text, size_t size) noexcept
{
    const size_t total = sizeof(Header) + size;
    // With a 16-byte header the reserve is 4096 bytes, so a line of 100 bytes needs 4212 free, a
    // bare ticket 16.
    const size_t reserve = kind == Kind::generationTicket ? 0 : static_cast<size_t>(ticketReserve);
    if (static_cast<size_t>(fifo.getFreeSpace()) < total + reserve)
        return false;

    Header header;
    header.size = static_cast<std::uint32_t>(size);
    header.kind = kind;
    header.ticket = ticket;

    Stretch stretch{bytes.data(), 0, 0, 0, 0};
    fifo.prepareToWrite(static_cast<int>(total), stretch.start1, stretch.size1, stretch.start2,
                        stretch.size2);
    stretch.put(reinterpret_cast<const char*>(&header), sizeof(Header));
    if (size > 0)
        stretch.put(text, size);
    // Publishing comes after both copies; any earlier and the reader could see a header without
    // its text.
    fifo.finishedWrite(static_cast<int>(total));
    return true;
}

bool LogRecordRing::pop(Header& header, std::vector<char>& text)
{
    const int ready = fifo.getNumReady();
    if (ready < static_cast<int>(sizeof(Header)))
        return false;

    // A record is published whole, so whatever is ready starts with a complete one.
    Stretch stretch{bytes.data(), 0, 0, 0, 0};
    // The record's length is still unknown here, so this asks for everything ready; finishedRead
    // later releases only the one record.
    fifo.prepareToRead(ready, stretch.start1, stretch.size1, stretch.start2, stretch.size2);
    stretch.get(reinterpret_cast<char*>(&header), sizeof(Header));
    text.resize(header.size);
    if (header.size > 0)
        stretch.get(text.data(), header.size);
    fifo.finishedRead(static_cast<int>(sizeof(Header) + header.size));
    return true;
}
} // namespace helmdeck
