#include "diagnostics/LogFileOpening.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace helmdeck::diagnostics
{
int openLogFile(const std::string& path, LogFileStart start, int creationMode)
{
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader forever (on a
    // regular file the flag changes nothing).
    // No O_TRUNC here: the file is only emptied once it has been checked.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (start == LogFileStart::appendToEnd)
        flags |= O_APPEND;
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(creationMode));
    if (fd < 0)
        return -1;

    struct stat info
    {
    };
    const bool ours =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
    if (!ours || (start == LogFileStart::emptyFirst && ::ftruncate(fd, 0) != 0))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

CappedLogFile::CappedLogFile(std::string logPath, LogFileStart start, int creationMode, long long maxBytes)
    : path(std::move(logPath)), mode(creationMode), cap(maxBytes), fd(openLogFile(path, start, creationMode))
{
}

CappedLogFile::~CappedLogFile()
{
    if (fd >= 0)
        ::close(fd);
}

void CappedLogFile::writeLine(const char* data, size_t size)
{
    if (fd < 0)
        return;
    struct stat mine
    {
    };
    if (::fstat(fd, &mine) != 0)
        return;
    if (mine.st_size > 0 && mine.st_size + static_cast<long long>(size) > cap)
    {
        // Moved aside only while the path still names this file: another writer may have moved
        // it already and started the next one, which is then appended to.
        struct stat named
        {
        };
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
            ::rename(path.c_str(), (path + ".1").c_str());
        ::close(fd);
        fd = openLogFile(path, LogFileStart::appendToEnd, mode);
        if (fd < 0)
            return;
    }
    [[maybe_unused]] auto written = ::write(fd, data, size);
}
} // namespace helmdeck::diagnostics
