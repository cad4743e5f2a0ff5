#pragma once

#include <string>

namespace helmdeck::diagnostics
{
enum class LogFileStart
{
    appendToEnd, // keep what earlier runs wrote
    emptyFirst   // start the file afresh
};

// Opens a log file for writing, or returns -1 so that the caller leaves its log off. The log
// folders are ones other users or programs may write into (/tmp among them), so the path is
// taken only when it names a regular file that this user owns and that has no other name:
// a symbolic link is not followed, a FIFO or device is never waited on, a hard link to
// another file is not truncated or appended to, and someone else's file is not written.
int openLogFile(const std::string& path, LogFileStart start, int creationMode);

// Each log's size cap: the file and its one older part (the path with ".1" added) hold at most
// twice this.
inline constexpr long long maxLogFileBytes = 16ll << 20;

// A log file opened as above that stays within a size cap: a line that would take it past the
// cap first moves it to the path with ".1" added (replacing the part there, so one rotation is
// kept), and a new file starts at the path. Writers of other streams or processes on the same
// path are noticed by the file's size and identity, so they keep the cap too. Not thread-safe:
// its owner serialises the lines.
class CappedLogFile
{
public:
    CappedLogFile(std::string path, LogFileStart start, int creationMode,
                  long long maxBytes = maxLogFileBytes);
    ~CappedLogFile();
    CappedLogFile(const CappedLogFile&) = delete;
    CappedLogFile& operator=(const CappedLogFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // One write for the whole line (its newline included), so that lines interleave whole.
    void writeLine(const char* data, size_t size);

private:
    std::string path;
    int mode;
    long long cap;
    int fd = -1;
};
} // namespace helmdeck::diagnostics
