#pragma once
// Counting allocations in a test program: link gs_allocation_counter into the program (it
// replaces the global allocation functions), switch countingAllocations on around the code
// that must not allocate and read allocationCount, or hand that code to allocationsDuring.

#include <atomic>

namespace gs::test {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;

// The allocations `action` makes, counted as above.
template <class Action>
long allocationsDuring(Action&& action)
{
    allocationCount.store(0);
    countingAllocations.store(true);
    action();
    countingAllocations.store(false);
    return allocationCount.load();
}

// One allocation that no optimiser removes (a paired new and delete may be elided in an
// optimised build): handed to allocationsDuring, it shows that the counter counts.
inline void allocateOnce()
{
    static void* volatile kept;
    kept = ::operator new(1);
    ::operator delete(kept);
}

}  // namespace gs::test
