#include "processor/GenerationLog.h"

#include "diagnostics/DiagLog.h"

#include <charconv>

GenerationLogBatch& GenerationLogBatch::appendNumber(int number)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), number);
    text.append(digits, result.ptr);
    return *this;
}

GenerationLogBatch& GenerationLogBatch::hex(unsigned number)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), number, 16);
    text += "0x";
    text.append(digits, result.ptr);
    return *this;
}

void GenerationLogBatch::forEachLine(const std::function<void(const char*)>& write) const
{
    // Every line ends with a NUL, so each one is a C string inside the buffer.
    size_t start = 0;
    while (start < text.size())
    {
        write(text.data() + start);
        start = text.find('\0', start) + 1;
    }
}

OrderedLogWriter::OrderedLogWriter()
    : sink([](const char* line) { DiagLog::log(juce::String::fromUTF8(line)); })
{
}

void OrderedLogWriter::setSink(Sink newSink)
{
    const std::lock_guard<std::mutex> writing(writerMutex);
    sink = std::move(newSink);
}

bool OrderedLogWriter::nextBatchIsWaiting()
{
    const std::lock_guard<std::mutex> queue(queueMutex);
    return waiting.count(nextToWrite) != 0;
}

void OrderedLogWriter::write(std::uint64_t ticket, GenerationLogBatch&& batch)
{
    {
        const std::lock_guard<std::mutex> queue(queueMutex);
        waiting.emplace(ticket, std::move(batch));
    }

    do
    {
        std::unique_lock<std::mutex> writing(writerMutex, std::try_to_lock);
        if (!writing.owns_lock())
            return; // the thread that is writing takes this batch too

        for (;;)
        {
            decltype(waiting)::node_type next;
            {
                const std::lock_guard<std::mutex> queue(queueMutex);
                const auto found = waiting.find(nextToWrite);
                if (found == waiting.end())
                    break; // an earlier call has not handed its batch in yet; it writes on
                next = waiting.extract(found);
                ++nextToWrite;
            }
            next.mapped().forEachLine(sink);
        }
        // A batch may have come in after the last look and before letting go of the writer.
    } while (nextBatchIsWaiting());
}
