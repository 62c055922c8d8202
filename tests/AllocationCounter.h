#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is active.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;
};
