#pragma once
// Reading a child process's exit report: every block of the tagged allocator freed, no object
// left registered with a host.

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace gs::test {

inline void expectNothingLeftBehind(const ChildResult& child)
{
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err.find("Object still alive"), std::string::npos) << child.err;
    const auto report = child.err.find("GS_MemoryRecord closing down with ");
    ASSERT_NE(report, std::string::npos) << child.err;
    int allocated = -1;
    int freed = -2;
    ASSERT_EQ(std::sscanf(child.err.c_str() + report, "GS_MemoryRecord closing down with %d allocations vs %d freed",
                          &allocated, &freed),
              2);
    EXPECT_GT(allocated, 0);
    EXPECT_EQ(allocated, freed);
}

}  // namespace gs::test
