#include "diagnostics/LogFileOpening.h"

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
} // namespace helmdeck::diagnostics
