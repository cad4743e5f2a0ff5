#include "shared/SharedScaleState.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
template <typename T> void storeRelaxed(T* field, T value)
{
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

void countChange(SharedScaleRecord* record)
{
    __atomic_fetch_add(&record->changeCount, 1, __ATOMIC_SEQ_CST);
}

// An existing object is written only when nobody else can cut it short while it is mapped: it
// is ours, no one else may open it for writing, and it already holds the whole record (another
// process may not have sized it yet).
bool isSafeToMapForWriting(int fd)
{
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           info.st_size >= static_cast<off_t>(sizeof(SharedScaleRecord));
}
} // namespace

SharedScaleState& SharedScaleState::getInstance()
{
    static SharedScaleState instance(sharedScaleObjectName);
    static const bool releaseRegistered = []
    {
        std::atexit([] { getInstance().release(); });
        return true;
    }();
    juce::ignoreUnused(releaseRegistered);
    return instance;
}

SharedScaleState::SharedScaleState(const std::string& objectName)
{
    fd = ::shm_open(objectName.c_str(), O_RDWR, 0);
    if (fd < 0 && errno == ENOENT)
    {
        // Others may read the record but never resize it: a writer's mapping of an object cut
        // short under it faults (SIGBUS) at its next store.
        fd = ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            created = true;
        else if (errno == EEXIST) // another process made it in between
            fd = ::shm_open(objectName.c_str(), O_RDWR, 0);
    }
    if (fd < 0)
        return;

    if (created)
    {
        if (::ftruncate(fd, static_cast<off_t>(sizeof(SharedScaleRecord))) != 0)
        {
            ::close(fd);
            ::shm_unlink(objectName.c_str());
            fd = -1;
            return;
        }
    }
    else if (!isSafeToMapForWriting(fd))
    {
        ::close(fd);
        fd = -1;
        return;
    }

    void* mapping = ::mmap(nullptr, sizeof(SharedScaleRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
    {
        ::close(fd);
        if (created)
            ::shm_unlink(objectName.c_str());
        fd = -1;
        return;
    }

    block = static_cast<SharedScaleRecord*>(mapping);
    if (created)
    {
        std::memset(block, 0, sizeof(SharedScaleRecord));
        block->bpmTimes100 = 12000;
    }
}

SharedScaleState::~SharedScaleState()
{
    release();
}

void SharedScaleState::release()
{
    if (block != nullptr)
    {
        ::munmap(block, sizeof(SharedScaleRecord));
        block = nullptr;
    }
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
}

void SharedScaleState::updateScale(int scaleRoot, int scaleClass)
{
    if (block == nullptr)
        return;
    storeRelaxed(&block->scaleRoot, static_cast<std::int32_t>(scaleRoot));
    storeRelaxed(&block->scaleClass, static_cast<std::int32_t>(scaleClass));
    countChange(block);
}

size_t SharedScaleState::storedNameLength(const char* utf8, size_t length)
{
    constexpr size_t limit = sizeof(SharedScaleRecord::chordName) - 1;
    if (length <= limit)
        return length;
    size_t cut = limit;
    // Back off to the start of the character that the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

void SharedScaleState::updateChord(int chordRoot, juce::uint16 pitchClasses, const juce::String& chordName)
{
    if (block == nullptr)
        return;
    storeRelaxed(&block->chordRoot, static_cast<std::int32_t>(chordRoot));
    storeRelaxed(&block->chordPitchClasses, static_cast<std::uint16_t>(pitchClasses));
    countChange(block);

    const char* utf8 = chordName.toRawUTF8();
    const size_t length = storedNameLength(utf8, std::strlen(utf8));
    constexpr size_t limit = sizeof(SharedScaleRecord::chordName) - 1;
    for (size_t i = 0; i < limit; ++i)
        storeRelaxed(&block->chordName[i], i < length ? utf8[i] : '\0');
    storeRelaxed(&block->chordName[limit], '\0');
    countChange(block);
}

void SharedScaleState::updateTempo(int bpmTimes100)
{
    if (block == nullptr)
        return;
    storeRelaxed(&block->bpmTimes100, static_cast<std::int32_t>(bpmTimes100));
    countChange(block);
}
