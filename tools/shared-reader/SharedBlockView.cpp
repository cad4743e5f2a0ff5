/*
 * Opens a POSIX shared-memory object for reading, maps one record of it and hands out copies. The
 * view has to be opened before a snapshot can succeed; until then, or after a failed open, the
 * record pointer is null and snapshots are empty. The descriptor stays open next to the mapping
 * because each snapshot asks for the object's current size first. The destructor releases
 * whichever of the two was obtained.
 */
#include "SharedBlockView.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shared_reader
{
namespace
{
// Another process may be writing the field, so it is read in one atomic load. Relaxed order says
// nothing about the other fields; the count comparison in snapshot() deals with those.
template <typename T> T loadRelaxed(const T* field)
{
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}

// Copies field by field, since a plain struct copy would not use atomic loads. A field added to
// the record has to be added here too, or it stays zero in the copy.
SharedScaleRecord copyFields(const SharedScaleRecord& source)
{
    SharedScaleRecord copy{};
    copy.changeCount = loadRelaxed(&source.changeCount);
    copy.scaleRoot = loadRelaxed(&source.scaleRoot);
    copy.scaleClass = loadRelaxed(&source.scaleClass);
    copy.chordRoot = loadRelaxed(&source.chordRoot);
    copy.chordPitchClasses = loadRelaxed(&source.chordPitchClasses);
    for (size_t i = 0; i < sizeof(copy.chordName); ++i)
        copy.chordName[i] = loadRelaxed(&source.chordName[i]);
    for (size_t i = 0; i < sizeof(copy.padding); ++i)
        copy.padding[i] = loadRelaxed(&source.padding[i]);
    copy.bpmTimes100 = loadRelaxed(&source.bpmTimes100);
    for (size_t i = 0; i < sizeof(copy.reserved); ++i)
        copy.reserved[i] = loadRelaxed(&source.reserved[i]);
    return copy;
}
} // namespace

SharedBlockView::~SharedBlockView()
{
    if (record != nullptr)
        ::munmap(const_cast<SharedScaleRecord*>(record), sizeof(SharedScaleRecord));
    if (fd >= 0)
        ::close(fd);
}

std::string SharedBlockView::open(const std::string& objectName)
{
    fd = ::shm_open(objectName.c_str(), O_RDONLY, 0);
    if (fd < 0)
    {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        std::string message = "cannot open shared block \"" + objectName + "\": " + std::strerror(error);
        if (error == ENOENT)
            message += " (no plug-in instance has published to it yet)";
        return message;
    }

    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return "cannot read the size of shared block \"" + objectName + "\": " + std::strerror(errno);
    // Checked before mapping, as mmap itself succeeds on an object that is too short.
    if (info.st_size < static_cast<off_t>(sizeof(SharedScaleRecord)))
        return "shared block \"" + objectName + "\" has " + std::to_string(info.st_size) +
               " bytes, fewer than the " + std::to_string(sizeof(SharedScaleRecord)) + " of the record";

    void* mapping = ::mmap(nullptr, sizeof(SharedScaleRecord), PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        return "cannot map shared block \"" + objectName + "\": " + std::strerror(errno);
    record = static_cast<const SharedScaleRecord*>(mapping);
    return {};
}

bool SharedBlockView::stillLargeEnough() const
{
    // Reading a mapping past the end of a shrunk object would raise SIGBUS.
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(SharedScaleRecord));
}

std::optional<SharedScaleRecord> SharedBlockView::snapshot() const
{
    if (record == nullptr || !stillLargeEnough())
        return std::nullopt;
    SharedScaleRecord copy = copyFields(*record);
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // If the copy holds count 41 and the block now says 42, a writer came in between and the
        // copy is taken again.
        if (__atomic_load_n(&record->changeCount, __ATOMIC_ACQUIRE) == copy.changeCount)
            break;
        copy = copyFields(*record);
    }
    // After eight mismatches the latest copy is returned without a further comparison, so a busy
    // writer cannot hold the reader here.
    return copy;
}
} // namespace shared_reader
