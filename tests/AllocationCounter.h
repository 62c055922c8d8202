#pragma once

#include <cstddef>

// A sanitizer build brings its own allocator, which must see every call: the counter stands aside there
// and the tests that need it skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNOCK_COUNTS_ALLOCATIONS 0
#else
#define VARNOCK_COUNTS_ALLOCATIONS 1
#endif

// Counts the heap calls the current thread makes while a scope is active: every way in (malloc, calloc,
// realloc, the aligned forms, and so operator new, which goes through them) and every way out (free).
// The framework's buffers and arrays call malloc and realloc directly, so counting operator new alone
// would miss the classic fault of a buffer resized inside processing.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t allocations() const;
    std::size_t frees() const;
};
