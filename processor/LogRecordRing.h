#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace helmdeck
{
// Log records on their way from the audio thread to a thread that may write files: a byte ring
// of fixed capacity over juce::AbstractFifo, one reading and one writing end, no allocation and
// no lock. A record is a kind, a ticket and its text, written and read whole.
class LogRecordRing
{
public:
    enum class Kind : std::uint32_t
    {
        processorLine = 1, // one line for the processor's log
        generationBatch,   // the lines of one serialised generation call, under its ticket
        generationTicket,  // a generation call whose lines did not fit: only its ticket goes on
    };

    struct Header
    {
        std::uint32_t size = 0; // bytes of text after the header
        Kind kind = Kind::processorLine;
        std::uint64_t ticket = 0;
    };

    // Room kept free for ticket-only records, so that a call's place in the order is never lost.
    static constexpr int ticketReserve = 256 * static_cast<int>(sizeof(Header));

    explicit LogRecordRing(int capacityInBytes);

    // False when the record does not fit (a ticket-only record may use the reserve).
    bool push(Kind kind, std::uint64_t ticket, const char* text, size_t size) noexcept;

    // Reads the oldest record into header and text (text is resized on the reading thread).
    bool pop(Header& header, std::vector<char>& text);

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    juce::AbstractFifo fifo;
    std::vector<char> bytes;
};
} // namespace helmdeck
