// libFuzzer's start for the GUI Script reader: the log is switched off, and so is standard output,
// where a view without an engine reports each question for its parameters, so that each run
// costs the reading and not the writing of its lines. (The test suite's corpus replay keeps both;
// libFuzzer reports on standard error.)

#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    // Should that fail, the lines still go where they went, which costs time and nothing else.
    [[maybe_unused]] std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    return 0;
}
