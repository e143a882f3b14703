// libFuzzer's start for the GUI Script reader: the log is switched off, so that each run costs
// the reading and not the writing of its log lines. (The test suite's corpus replay keeps it.)

#include "GlimmersetFrame/GS_STD.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    return 0;
}
