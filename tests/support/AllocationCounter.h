#pragma once

#include <cstdint>

// Counts heap allocations: operator new and malloc, calloc and realloc. The counting lives in
// AllocationCounter.cpp, which only counts and forwards to the C library; link it into a binary
// with helmdeck_count_allocations(target) (tests/CMakeLists.txt), which also wraps malloc.
namespace allocation_counter
{
// Allocations made by the calling thread since it started.
std::uint64_t allocationsOnThisThread() noexcept;
// Allocations made by every thread since the process started.
std::uint64_t allocationsInProcess() noexcept;

// Allocations made by the calling thread during this object's life.
class ScopedThreadCount
{
public:
    ScopedThreadCount() noexcept : start(allocationsOnThisThread()) {}
    std::uint64_t count() const noexcept { return allocationsOnThisThread() - start; }

private:
    std::uint64_t start;
};
} // namespace allocation_counter
