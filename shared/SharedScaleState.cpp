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

size_t SharedScaleState::storedName(const char* utf8, size_t length, char* out)
{
    constexpr size_t limit = sizeof(SharedScaleRecord::chordName) - 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    size_t in = 0, stored = 0;
    while (in < length)
    {
        // One character: its bytes as they are when they are valid UTF-8, otherwise U+FFFD for
        // the whole of a well-formed sequence (a surrogate, an overlong form, beyond U+10FFFF)
        // or for a single byte that starts nothing valid.
        const unsigned char lead = bytes[in];
        const size_t size = lead < 0x80             ? 1
                            : (lead & 0xE0) == 0xC0 ? 2
                            : (lead & 0xF0) == 0xE0 ? 3
                            : (lead & 0xF8) == 0xF0 ? 4
                                                    : 0;
        bool wellFormed = size > 0 && in + size <= length;
        std::uint32_t codePoint = size == 1   ? lead
                                  : size == 2 ? (lead & 0x1Fu)
                                  : size == 3 ? (lead & 0x0Fu)
                                              : (lead & 0x07u);
        for (size_t i = 1; wellFormed && i < size; ++i)
        {
            wellFormed = (bytes[in + i] & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (bytes[in + i] & 0x3Fu);
        }
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = wellFormed && codePoint >= smallest[size] && codePoint <= 0x10FFFF &&
                           !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        static constexpr char replacement[] = "\xEF\xBF\xBD";
        const char* character = valid ? utf8 + in : replacement;
        const size_t characterSize = valid ? size : 3;
        if (stored + characterSize > limit)
            break;
        for (size_t i = 0; i < characterSize; ++i)
            out[stored++] = character[i];
        in += wellFormed ? size : 1;
    }
    return stored;
}

void SharedScaleState::updateChord(int chordRoot, juce::uint16 pitchClasses, const juce::String& chordName)
{
    if (block == nullptr)
        return;
    storeRelaxed(&block->chordRoot, static_cast<std::int32_t>(chordRoot));
    storeRelaxed(&block->chordPitchClasses, static_cast<std::uint16_t>(pitchClasses));
    countChange(block);

    const char* utf8 = chordName.toRawUTF8();
    constexpr size_t limit = sizeof(SharedScaleRecord::chordName) - 1;
    char name[limit];
    const size_t length = storedName(utf8, std::strlen(utf8), name);
    for (size_t i = 0; i < limit; ++i)
        storeRelaxed(&block->chordName[i], i < length ? name[i] : '\0');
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
