/*
 * Counts heap allocations by standing in front of the C allocator and replacing the global
 * operator new and delete. Plain new reaches the count through std::malloc, while aligned new
 * counts itself in allocateAligned before calling posix_memalign. Both paths raise a per-thread
 * and a process-wide total, which the allocation_counter functions read. Freeing leaves the totals
 * alone, so they give allocation calls made, not blocks still held.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// malloc, calloc and realloc are wrapped at link time (-Wl,--wrap=...), so JUCE's own heap
// blocks (juce::Array, juce::MidiBuffer) count as well as operator new, which forwards to malloc.
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __real_realloc(void* memory, std::size_t size);

namespace
{
// A constant initialiser means no constructor has to run before the first malloc that touches the
// counter.
thread_local std::uint64_t threadAllocations = 0;
std::atomic<std::uint64_t> processAllocations{0};

void countOne() noexcept
{
    ++threadAllocations;
    // Relaxed order is enough: the total must lose no increment, but no other data is published
    // through it.
    processAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocateAligned(std::size_t size, std::size_t alignment) noexcept
{
    countOne();
    void* memory = nullptr;
    // posix_memalign rejects alignments below the size of a pointer, so with 8-byte pointers a
    // request for 4 is raised to 8.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (posix_memalign(&memory, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    return memory;
}

void* orThrow(void* memory)
{
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
} // namespace

extern "C" void* __wrap_malloc(std::size_t size)
{
    countOne();
    return __real_malloc(size);
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size)
{
    countOne();
    return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* memory, std::size_t size)
{
    // Each call counts once, whether the block grows in place, moves or shrinks, and even if the
    // call then fails.
    countOne();
    return __real_realloc(memory, size);
}

namespace allocation_counter
{
std::uint64_t allocationsOnThisThread() noexcept
{
    return threadAllocations;
}

std::uint64_t allocationsInProcess() noexcept
{
    return processAllocations.load(std::memory_order_relaxed);
}
} // namespace allocation_counter

void* operator new(std::size_t size)
{
    // No countOne here, since the wrapped malloc already counts and new would count twice. Zero
    // bytes become one because malloc(0) may return null, which orThrow would turn into bad_alloc.
    return orThrow(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size)
{
    return orThrow(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Null goes back to the caller on failure, as the nothrow form promises.
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, static_cast<std::size_t>(alignment)));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, static_cast<std::size_t>(alignment)));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
// Memory from posix_memalign is released with plain free, so the aligned forms need no alignment
// here.
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
