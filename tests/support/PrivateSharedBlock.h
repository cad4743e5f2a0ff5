#pragma once

#include "shared/SharedScaleState.h"

#include <atomic>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace testsupport
{
// Points the process-wide shared scale state at an object of this test's own for as long as it
// lives, so that tests which read the block back are not disturbed by other test processes
// writing "/HarmoviaSharedState" at the same time. Only for tests in which no other thread
// writes the block meanwhile.
class PrivateSharedBlock
{
public:
    PrivateSharedBlock()
        : name("/HelmdeckTest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter())),
          state(name), original(SharedScaleState::getInstance().block)
    {
        SharedScaleState::getInstance().block = state.block;
    }
    ~PrivateSharedBlock()
    {
        SharedScaleState::getInstance().block = original;
        state.release();
        ::shm_unlink(name.c_str());
    }
    PrivateSharedBlock(const PrivateSharedBlock&) = delete;
    PrivateSharedBlock& operator=(const PrivateSharedBlock&) = delete;

    bool mapped() const { return state.block != nullptr; }
    SharedScaleRecord& record() { return *state.block; }

private:
    static std::atomic<int>& counter()
    {
        static std::atomic<int> count{0};
        return count;
    }

    std::string name;
    SharedScaleState state;
    SharedScaleRecord* original;
};
} // namespace testsupport
