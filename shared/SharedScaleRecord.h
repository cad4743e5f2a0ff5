#pragma once

#include <cstddef>
#include <cstdint>

// The 80-byte record published in POSIX shared memory for other programs on the machine.
// Little-endian, natural alignment; readers rely on every offset below.
struct SharedScaleRecord
{
    std::uint64_t changeCount;       // +1 after every update
    std::int32_t scaleRoot;          // 0 = C
    std::int32_t scaleClass;         // 0..6, acoustic .. whole tone
    std::int32_t chordRoot;          // 0..11
    std::uint16_t chordPitchClasses; // bit n = pitch class n
    char chordName[32];              // UTF-8, at most 31 bytes, always NUL-terminated
    std::uint8_t padding[2];
    std::int32_t bpmTimes100; // tempo x 100, cut toward zero
    std::uint8_t reserved[20];
};

static_assert(offsetof(SharedScaleRecord, changeCount) == 0);
static_assert(offsetof(SharedScaleRecord, scaleRoot) == 8);
static_assert(offsetof(SharedScaleRecord, scaleClass) == 12);
static_assert(offsetof(SharedScaleRecord, chordRoot) == 16);
static_assert(offsetof(SharedScaleRecord, chordPitchClasses) == 20);
static_assert(offsetof(SharedScaleRecord, chordName) == 22);
static_assert(offsetof(SharedScaleRecord, padding) == 54);
static_assert(offsetof(SharedScaleRecord, bpmTimes100) == 56);
static_assert(offsetof(SharedScaleRecord, reserved) == 60);
static_assert(sizeof(SharedScaleRecord) == 80);

inline constexpr const char* sharedScaleObjectName = "/HarmoviaSharedState";
