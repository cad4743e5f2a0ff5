/*
 * Stamps lines with elapsed time and appends them to one file through two function-local writers,
 * one per logging class. A writer opens the file at its first line and holds its own mutex from
 * there through the write. That mutex does not order lines between the two writers.
 */
#include "diagnostics/DiagLog.h"

#include "diagnostics/LogFileOpening.h"

#include <unistd.h>

namespace helmdeck::diagnostics
{
std::string processorLogPath()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return {};
    return std::string(home) + "/Desktop/helmdeck-diag.log";
}

// Call with the lock held, as write() does: the first call sets the origin and returns 0.
juce::int64 TimedAppendLog::millisecondsSinceStart()
{
    const auto now = std::chrono::steady_clock::now();
    if (!started)
    {
        started = true;
        start = now;
    }
    // Division truncates: 1,999,999 ns gives 1.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count() / 1000000;
}

void TimedAppendLog::write(const juce::String& text)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!initialized)
    {
        // Set before the attempt, so a missing HOME or failed open is not retried.
        initialized = true;
        const auto path = processorLogPath();
        if (!path.empty())
            file = std::make_unique<CappedLogFile>(path, LogFileStart::appendToEnd, 0644);
    }
    if (file == nullptr || !file->isOpen())
        return;

    // One write per line, so lines of the two writers sharing the file interleave whole.
    std::string line = "T=" + std::to_string(millisecondsSinceStart()) + "ms  ";
    line += text.toStdString();
    line += '\n';
    file->writeLine(line.data(), line.size());
}
} // namespace helmdeck::diagnostics

void DiagLog::log(const juce::String& text)
{
    // Constructed on the first call, which C++ makes safe across threads.
    static helmdeck::diagnostics::TimedAppendLog writer;
    writer.write(text);
}

void DiagLogEditor::log(const juce::String& text)
{
    static helmdeck::diagnostics::TimedAppendLog writer;
    writer.write(text);
}
