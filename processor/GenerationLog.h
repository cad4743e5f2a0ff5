#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The log lines of chord changes and note generation. They are formatted while the generation
// lock is held (cheaply, into one buffer) and written to the log file only after it is released,
// so that neither thread holds that lock across file writes.
class GenerationLogBatch
{
public:
    // Room for a typical generation, so that formatting under the lock rarely allocates.
    void reserve(size_t bytes) { text.reserve(bytes); }

    GenerationLogBatch& operator<<(const char* piece)
    {
        text += piece;
        return *this;
    }
    GenerationLogBatch& operator<<(const juce::String& piece)
    {
        text += piece.toRawUTF8();
        return *this;
    }
    GenerationLogBatch& operator<<(int number)
    {
        // Notes and counts, nearly all the numbers of a generation, are below 1000: written here
        // without a library call (a 16-output scale change writes some 370 of them).
        if (number >= 0 && number < 1000)
        {
            char digits[3];
            size_t used = 0;
            if (number >= 100)
                digits[used++] = static_cast<char>('0' + number / 100);
            if (number >= 10)
                digits[used++] = static_cast<char>('0' + number / 10 % 10);
            digits[used++] = static_cast<char>('0' + number % 10);
            text.append(digits, used);
            return *this;
        }
        return appendNumber(number);
    }
    GenerationLogBatch& hex(unsigned number);
    template <typename Notes> GenerationLogBatch& list(const Notes& notes)
    {
        text += '[';
        bool first = true;
        for (int note : notes)
        {
            if (!first)
                text += ',';
            first = false;
            *this << note;
        }
        text += ']';
        return *this;
    }
    void endLine() { text += '\0'; } // every line, including the last, must be ended

    bool isEmpty() const { return text.empty(); }
    void clear() { text.clear(); } // keeps the room
    // The lines as one text, each ended by a NUL: how a batch crosses threads.
    const std::string& raw() const { return text; }
    void assignRaw(const char* data, size_t size) { text.assign(data, size); }
    // Each line as NUL-terminated UTF-8, pointing into the batch (no copy).
    void forEachLine(const std::function<void(const char*)>& write) const;

private:
    GenerationLogBatch& appendNumber(int number);

    std::string text; // lines, each ended by a NUL (a name may hold a newline)
};

// Writes the batches of serialised calls in call order. Each call takes a ticket while it owns
// the engine and hands its batch in when it is done. A thread that finds another one
// writing leaves its batch to that writer, so no thread waits for another one's file writes.
class OrderedLogWriter
{
public:
    using Sink = std::function<void(const char* utf8Line)>;

    OrderedLogWriter(); // writes to the processor's diagnostic log

    // Call while owning what serialises the callers (the engine).
    std::uint64_t takeTicket() { return nextTicket.fetch_add(1, std::memory_order_relaxed); }
    // Call once done, exactly once per ticket.
    void write(std::uint64_t ticket, GenerationLogBatch&& batch);

    // Tests read the lines here instead of in the log file.
    void setSink(Sink newSink);

private:
    bool nextBatchIsWaiting();

    std::atomic<std::uint64_t> nextTicket{0};
    std::mutex queueMutex; // held only to move a batch in or out
    std::map<std::uint64_t, GenerationLogBatch> waiting;
    std::uint64_t nextToWrite = 0;
    std::mutex writerMutex; // held by the one thread that is writing
    Sink sink;
};
