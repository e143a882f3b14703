// Replays the checked-in state corpus (tests/GlimmersetFrame/state_corpus: valid blobs and
// presets, damaged and hostile ones) through the state reader's fuzz target.

#include "tests/GlimmersetFrame/StateTestRig.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;

fs::path corpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/GlimmersetFrame/state_corpus"; }

std::vector<fs::path> corpusFiles() { return gs::test::corpusFiles(corpusFolder()); }

}  // namespace

// Runs every corpus file through the target and prints one line per file; a finding ends the
// child (the sanitizers).
GS_CHILD_SCENARIO(state_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process whose allocator refuses any single block above 64 MB (under
// AddressSanitizer), so that a text which makes the reader allocate what it claims rather than
// what it holds fails here; the corpus also logs more than a test process may.
TEST(StateFuzzCorpus, EveryCorpusFileIsReadOrRefusedCleanly)
{
    const std::size_t count = corpusFiles().size();
    ASSERT_GE(count, 10u) << corpusFolder();

    const gs::test::ChildResult result = gs::test::runChild(
        "state_corpus_replay", {{"ASAN_OPTIONS", "max_allocation_size_mb=64:allocator_may_return_null=1"}});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    EXPECT_EQ(gs::test::countReplayed(result.out), count);
}

// The seeds named "valid-" are states and presets the reader takes whole, so that the fuzzer
// starts from the reader's every path: read at level 1, each gives no refusal in the log.
TEST(StateFuzzCorpus, ValidSeedsReadWithoutRefusals)
{
    std::size_t valid = 0;
    for (const fs::path& file : corpusFiles()) {
        if (file.filename().string().rfind("valid-", 0) != 0) continue;
        ++valid;
        gs::test::StateRig rig;
        rig.engage();
        const std::string log = rig.read(gs::test::readFile(file), 1);
        for (const char* refusal : {"CHUNK", "Binary Chunks", "Can't find", "given up", "ALERT", "Error in Line"}) {
            EXPECT_EQ(log.find(refusal), std::string::npos) << file << ": " << refusal << "\n" << log;
        }
        EXPECT_EQ(log.find("Checksum mismatch"), std::string::npos) << file;
    }
    EXPECT_GE(valid, 4u);
}
