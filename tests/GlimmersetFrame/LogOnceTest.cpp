// The log-once line: what reaches the log for a sequence of calls, the report of a run that its
// owner's end cuts short, and that the audio thread can use it without allocating. This
// program counts allocations (AllocationCounter), so it is a test program of its own.

#include "GlimmersetFrame/GS_LogOnce.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using gs::test::allocationCount;
using gs::test::captureLog;
using gs::test::countingAllocations;

using Step = std::function<void(GS_LogOnce&)>;

// Guards what one object logs for a sequence of calls.
TEST(LogOnce, EachRunLogsItsLineOnceAndItsCountAtItsEnd)
{
    const auto log = [](const char* text) { return Step([text](GS_LogOnce& l) { l.log("%s", text); }); };
    const auto count = [](int n) { return Step([n](GS_LogOnce& l) { l.log("count %d", n); }); };
    const auto code = [](const char* text) { return Step([text](GS_LogOnce& l) { l.logDistinct("Code: %s", text); }); };
    const Step end = [](GS_LogOnce& l) { l.end(); };
    const struct {
        const char* why;
        std::vector<Step> steps;
        std::string expected;
    } cases[] = {
        {"one line is not a repeat", {log("a"), end}, "a\n"},
        {"repeats are counted until the end", {log("a"), log("a"), log("a"), end}, "a\na repeated 2 times\n"},
        {"an end without a run says nothing", {end, end}, ""},
        {"after the end the line is new again", {log("a"), log("a"), end, log("a"), end}, "a\na repeated 1 times\na\n"},
        {"another format ends the run", {count(1), count(2), log("b"), log("b"), end},
         "count 1\ncount 1 repeated 1 times\nb\nb repeated 1 times\n"},
        {"the same format with other arguments is counted", {count(1), count(2), count(3), end},
         "count 1\ncount 1 repeated 2 times\n"},
        {"a distinct text starts a new run", {code("A"), code("A"), code("B"), end},
         "Code: A\nCode: A repeated 1 times\nCode: B\n"},
    };
    for (const auto& c : cases) {
        GS_LogOnce line;
        const std::string written = captureLog([&] {
            for (const Step& step : c.steps) step(line);
        });
        EXPECT_EQ(written, c.expected) << c.why;
    }
}

// A run that is still counted when its owner goes is reported then; a copy counts for itself.
TEST(LogOnce, TheOwnersEndReportsTheRun)
{
    const std::string written = captureLog([] {
        GS_LogOnce line;
        line.log("tick refused");
        line.log("tick refused");
        GS_LogOnce copy(line);
        copy.log("tick refused");
    });
    EXPECT_EQ(written, "tick refused\ntick refused\ntick refused repeated 1 times\n");
}

// A plug-in shares its host's standard output: the lines the framework once printed there go
// to the log like every other, and nothing reaches standard output.
TEST(LogOnce, NothingGoesToStandardOutput)
{
    std::string log;
    const std::string out = gs::test::captureStdout([&] {
        log = captureLog([] {
            GS_STD::printOut("format mismatch error\n");
            GS_LogOnce line;
            line.log("oh - env[ %d ].numSegments %d", 0, 40);
            line.log("oh - env[ %d ].numSegments %d", 0, 40);
        });
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(log, "format mismatch error\noh - env[ 0 ].numSegments 40\noh - env[ 0 ].numSegments 40 repeated 1 times\n");
}

TEST(LogOnce, OnTheAudioThreadNothingIsAllocated)
{
    // The counter sees allocations at all.
    countingAllocations = true;
    int* volatile probe = new int(1);
    delete probe;
    countingAllocations = false;
    ASSERT_EQ(allocationCount.exchange(0), 1);

    GS_LogOnce line;
    const std::string written = captureLog([&] {
        {
            const GS_STD::RealTimeLogScope realTime;
            countingAllocations = true;
            for (int i = 0; i < 100; ++i) line.logDistinct("Params: %s", i < 50 ? "ABC" : "DEF");
            line.end();
            countingAllocations = false;
        }
    });
    EXPECT_EQ(allocationCount.exchange(0), 0);
    EXPECT_EQ(written, "Params: ABC\nParams: ABC repeated 49 times\nParams: DEF\nParams: DEF repeated 49 times\n");
}

}  // namespace
