// Replays the checked-in GUI Script corpus (tests/GS_View/script_reader_corpus: the product's
// scripts, a script of every record kind, and hostile ones) through the reader's fuzz target.

#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

std::filesystem::path corpusFolder() { return std::filesystem::path(GS_SOURCE_DIR) / "tests/GS_View/script_reader_corpus"; }

}  // namespace

GS_CHILD_SCENARIO(gui_script_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process: the corpus logs more than a test process may, and the registrar and
// counters it leaves are the child's own.
TEST(GuiScriptFuzzCorpus, EveryCorpusFileEndsCleanly)
{
    const std::size_t count = gs::test::corpusFiles(corpusFolder()).size();
    ASSERT_GE(count, 8u) << corpusFolder();
    const gs::test::ChildResult result = gs::test::runChild("gui_script_corpus_replay");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}
