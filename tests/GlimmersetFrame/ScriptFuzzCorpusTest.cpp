// Replays the checked-in script corpus (tests/GlimmersetFrame/script_corpus: valid scripts,
// scripts the compiler refuses, and hostile ones) through the script fuzz target.

#include "tests/GlimmersetFrame/ScriptCompilerRig.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;

fs::path corpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/GlimmersetFrame/script_corpus"; }

std::vector<fs::path> corpusFiles() { return gs::test::corpusFiles(corpusFolder()); }

}  // namespace

// Runs every corpus file through the target and prints one line per file; a finding ends the
// child (a trap, or the sanitizers).
GS_CHILD_SCENARIO(script_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process: the corpus logs far more than a test process may (100001 messages).
TEST(ScriptFuzzCorpus, EveryCorpusFileEndsCleanly)
{
    const std::size_t count = corpusFiles().size();
    ASSERT_GE(count, 10u) << corpusFolder();

    const gs::test::ChildResult result = gs::test::runChild("script_corpus_replay");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}

// The seeds named "valid-" compile without an error, so the fuzzer starts from whole programs.
TEST(ScriptFuzzCorpus, ValidSeedsCompile)
{
    std::size_t valid = 0;
    for (const fs::path& file : corpusFiles()) {
        if (file.filename().string().rfind("valid-", 0) != 0) continue;
        ++valid;
        std::string text = gs::test::readFile(file);
        gs::test::CompilerRig rig;
        std::size_t position = 0;
        std::int32_t line = 1;
        while (position < text.size()) {
            const gs::test::CompilerRig::Outcome outcome = rig.block(text.substr(position), line);
            // The multi-block seed redeclares on purpose (a refused third block).
            if (file.filename() != "valid-multiblock.txt") {
                EXPECT_EQ(outcome.log.find("Error in Line"), std::string::npos) << file << "\n" << outcome.log;
            }
            if (outcome.consumed <= 0) break;
            position += static_cast<std::size_t>(outcome.consumed);
            line = rig.machine->lineNumber;
        }
    }
    EXPECT_GE(valid, 5u);
}
