// The fuzz target over the NKS file reader. Whatever the bytes, reading them as an NKS file must
// end in a filled NKS_Data or in one of the reader's own refusals: the NKS exceptions and
// msgpack-c's type and unpack errors. Anything else (a crash, a read past the data, a leak, the
// RIFF library's exception, std::bad_alloc from a large allocation) escapes and is a finding.
//
// Built as an ordinary function into gs_nks_tests, which replays the checked-in corpus through
// it; with clang and GS_NKS_FUZZER it becomes a libFuzzer program.

#include "nks/NKS_File.h"
#include "GlimmersetFrame/GS_STD.h"
#include "tests/support/MemoryFile.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <typeinfo>

// libFuzzer calls this once before the first input: the log is switched off, so that each
// run costs the reading and not the writing of its log lines.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // The RIFF library opens files by path.
    const gs::test::MemoryFile input(bytes, size);

    NKS_Data data;
    try {
        NKS_File file(boost::filesystem::path(input.path()), &data);
        file.read();
    } catch (const GS_Exception&) {
    } catch (const std::bad_cast&) {       // msgpack-c's type error
    } catch (const std::runtime_error&) {  // msgpack-c's unpack errors
    }
    return 0;
}
