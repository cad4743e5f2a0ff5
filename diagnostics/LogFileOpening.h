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
} // namespace helmdeck::diagnostics
