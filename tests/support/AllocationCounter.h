#pragma once
// Counting allocations in a test program: link gs_allocation_counter into the program (it
// replaces the global allocation functions), switch countingAllocations on around the code
// that must not allocate and read allocationCount.

#include <atomic>

namespace gs::test {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;

}  // namespace gs::test
