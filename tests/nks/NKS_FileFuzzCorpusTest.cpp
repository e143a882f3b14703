// Replays the checked-in fuzz corpus (tests/nks/corpus: valid files, damaged and hostile ones)
// through the NKS file reader's fuzz target.

#include "nks/NKS_File.h"

#include "tests/support/LogCapture.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;

fs::path corpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/nks/corpus"; }

}  // namespace

// Runs every corpus file through the target and prints one line per file; exits non-zero (or
// is ended by the sanitizers) on the first finding.
GS_CHILD_SCENARIO(nks_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process whose allocator refuses any single block above 64 MB (under
// AddressSanitizer), so that a file which makes the reader allocate what it claims rather than
// what it holds fails here.
TEST(NKS_FileFuzzCorpus, EveryCorpusFileIsReadOrRefusedCleanly)
{
    const std::size_t count = gs::test::corpusFiles(corpusFolder()).size();
    ASSERT_GE(count, 10u) << corpusFolder();

    const gs::test::ChildResult result = gs::test::runChild(
        "nks_corpus_replay", {{"ASAN_OPTIONS", "max_allocation_size_mb=64:allocator_may_return_null=1"}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 20000);
    // Counted from the child's lines, so that a silent early exit shows.
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}

// The seeds named "valid-" are real NKS files, so the fuzzer starts from the reader's whole path.
TEST(NKS_FileFuzzCorpus, ValidSeedsRead)
{
    std::size_t valid = 0;
    for (const auto& entry : fs::directory_iterator(corpusFolder())) {
        if (entry.path().filename().string().rfind("valid-", 0) != 0) continue;
        ++valid;
        NKS_Data data;
        gs::test::captureLog([&] {
            try {
                NKS_File file(boost::filesystem::path(entry.path().string()), &data);
                file.read();
            } catch (const std::exception& error) {
                ADD_FAILURE() << entry.path() << ": " << error.what();
            }
        });
        EXPECT_NE(data.getPluginState(), nullptr) << entry.path();
    }
    EXPECT_GE(valid, 3u);
}
