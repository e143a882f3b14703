// Replays the checked-in fuzz corpus (tests/presets/search_corpus: search texts and favourites
// files, ordinary, damaged and hostile ones) through the search fuzz target, which aborts on a
// condition that holds foreign SQL, does not prepare or escapes its wrapping.

#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;

fs::path corpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/presets/search_corpus"; }

}  // namespace

GS_CHILD_SCENARIO(search_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

TEST(SearchFuzzCorpus, EveryCorpusInputGivesAWellFormedConditionOrAMessage)
{
    const std::size_t count = gs::test::corpusFiles(corpusFolder()).size();
    ASSERT_GE(count, 20u) << corpusFolder();

    const gs::test::ChildResult result = gs::test::runChild("search_corpus_replay");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 20000);
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}
