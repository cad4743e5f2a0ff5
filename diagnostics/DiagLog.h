#pragma once

#include "diagnostics/LogFileOpening.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// The processor's diagnostic log: "$HOME/Desktop/helmdeck-diag.log", appended to, each line
// prefixed with "T=<ms since this writer's first line>ms  ". Nothing depends on it; every
// failure (no HOME, no Desktop folder, a write error) silently drops the line.
class DiagLog
{
public:
    static void log(const juce::String& text);
};

// The editor's writer: same file, its own stream and its own time base.
class DiagLogEditor
{
public:
    static void log(const juce::String& text);
};

namespace helmdeck::diagnostics
{
// One timed, appending line writer. DiagLog and DiagLogEditor each own one.
class TimedAppendLog
{
public:
    void write(const juce::String& text);

private:
    juce::int64 millisecondsSinceStart();

    std::mutex lock;
    bool initialized = false;
    std::unique_ptr<CappedLogFile> file;
    bool started = false;
    std::chrono::steady_clock::time_point start;
};

// The file both processor-side writers append to, or empty when HOME is unset.
std::string processorLogPath();
} // namespace helmdeck::diagnostics
