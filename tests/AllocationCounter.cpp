#include "AllocationCounter.h"

#include <malloc.h>

#include <cerrno>
#include <cstdlib>

// The test executable replaces the C library's allocator entry points, the documented way of interposing
// on glibc's malloc, and forwards every call to glibc's own implementation. Every library in the process
// (the framework, the C++ runtime, GoogleTest) then allocates through these, and the current thread's calls
// are counted while a counter is armed. The counting state is thread-local in the executable itself,
// so reading it never allocates.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace
{
thread_local bool armed = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t freeCount = 0;

inline void countAllocation() noexcept
{
    if (armed)
        ++allocationCount;
}
} // namespace

AllocationCounter::AllocationCounter()
{
    allocationCount = 0;
    freeCount = 0;
    armed = true;
}
AllocationCounter::~AllocationCounter()
{
    armed = false;
}
std::size_t AllocationCounter::allocations() const
{
    return allocationCount;
}
std::size_t AllocationCounter::frees() const
{
    return freeCount;
}

#if VARNOCK_COUNTS_ALLOCATIONS
extern "C"
{
    void* malloc(std::size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_realloc(p, size);
    }

    void free(void* p) noexcept
    {
        if (armed && p != nullptr)
            ++freeCount;
        __libc_free(p);
    }

    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif
