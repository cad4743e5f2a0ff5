#include "diagnostics/BridgeLog.h"

#include "diagnostics/LogFileOpening.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace helmdeck::diagnostics
{
std::string bridgeLogPath()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    return folder + "/helmdeck_plugin_log.txt";
}
} // namespace helmdeck::diagnostics

namespace
{
struct BridgeLogFile
{
    std::mutex lock;
    std::unique_ptr<helmdeck::diagnostics::CappedLogFile> log;
};

BridgeLogFile& bridgeLogFile()
{
    static BridgeLogFile file;
    return file;
}
} // namespace

void diagLog(const char* format, ...)
{
    auto& file = bridgeLogFile();
    std::lock_guard<std::mutex> guard(file.lock);

    if (file.log == nullptr)
    {
        // The log may live in /tmp, which every user can write: anything planted there other
        // than our own plain file leaves the log off.
        file.log = std::make_unique<helmdeck::diagnostics::CappedLogFile>(
            helmdeck::diagnostics::bridgeLogPath(), helmdeck::diagnostics::LogFileStart::emptyFirst, 0600);
        static constexpr char banner[] = "=== Helmdeck Plugin Log (linux, polling) ===\n";
        file.log->writeLine(banner, sizeof(banner) - 1);
    }
    if (!file.log->isOpen() || format == nullptr)
        return;

    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0)
    {
        // Built whole, however long: a long URL must not be cut.
        std::vector<char> line(static_cast<size_t>(length) + 2);
        std::vsnprintf(line.data(), line.size(), format, args);
        line[static_cast<size_t>(length)] = '\n';
        file.log->writeLine(line.data(), static_cast<size_t>(length) + 1);
    }
    va_end(args);
}
