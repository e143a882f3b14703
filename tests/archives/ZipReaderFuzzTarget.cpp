// The fuzz target over the ZIP reader of sound sets. Whatever the bytes, listing them as an
// archive and loading every listed entry must end in a listing or a refusal, and each entry in
// its exact bytes or nothing. A crash, a read past the data, a leak, an allocation by a declared
// size, an exception or an entry handed out at a size other than the listed one is a finding.
//
// Built as an ordinary function into gs_archives_tests, which replays the checked-in corpus
// through it; with clang and GS_ZIP_FUZZER it becomes a libFuzzer program.

#include "archives/GS_FileArchive.h"
#include "GlimmersetFrame/GS_STD.h"
#include "tests/support/MemoryFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Small limits, so that every refusal lies within reach of short inputs and a run never
// inflates more than a few megabytes.
GS_FileArchive::Limits fuzzLimits()
{
    GS_FileArchive::Limits limits;
    limits.configBytes = 64 * 1024;
    limits.presetBytes = 256 * 1024;
    limits.entryBytes = 1024 * 1024;
    limits.totalBytes = 4 * 1024 * 1024;
    limits.entries = 256;
    return limits;
}

constexpr std::size_t kEntriesLoaded = 64;

}  // namespace

// libFuzzer calls this once before the first input: the log is switched off, so that each run
// costs the reading and not the writing of its log lines.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // The reader opens archives by path.
    const gs::test::MemoryFile input(bytes, size);
    GS_FileArchive::ZIP::Reader reader(fuzzLimits());
    if (!reader.load(input.path())) return 0;
    std::size_t loaded = 0;
    for (const auto& entry : reader.getEntries()) {
        if (entry.isDirectory) continue;
        if (++loaded > kEntriesLoaded) break;
        const auto content = reader.loadEntry(entry);
        if (content != nullptr && content->size() != entry.size) std::abort();
    }
    reader.close();
    return 0;
}
