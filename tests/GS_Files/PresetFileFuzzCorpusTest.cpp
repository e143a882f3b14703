// Replays the checked-in corpus of preset files (tests/GS_Files/preset_file_corpus: valid
// ".vstpreset", ".tfx" and tuning files, damaged and hostile ones) through the readers' fuzz
// target.

#include "GS_Files/GS_PresetLoad.h"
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

fs::path corpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/GS_Files/preset_file_corpus"; }

}  // namespace

// Runs every corpus file through the target and prints one line per file; a finding ends the
// child (the sanitizers).
GS_CHILD_SCENARIO(preset_file_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process whose allocator refuses any single block above 64 MB, so that a reader
// which allocates what a size field claims fails here.
TEST(PresetFileFuzzCorpus, EveryCorpusFileIsReadOrRefusedCleanly)
{
    const std::size_t count = gs::test::corpusFiles(corpusFolder()).size();
    ASSERT_GE(count, 10u) << corpusFolder();
    const gs::test::ChildResult result = gs::test::runChild(
        "preset_file_corpus_replay", {{"ASAN_OPTIONS", "max_allocation_size_mb=64:allocator_may_return_null=1"}});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    EXPECT_EQ(gs::test::countReplayed(result.out), count);
}

// The seeds named "valid-" take the readers' whole way, so that the fuzzer starts from there.
TEST(PresetFileFuzzCorpus, ValidSeedsAreAccepted)
{
    const auto read = [](const char* name) { return gs::test::readFile(corpusFolder() / name); };
    for (const char* name : {"valid-vstpreset", "valid-vstpreset-wrapped"}) {
        const std::string file = read(name);
        const GS_PresetLoad::VstPresetListing listing = GS_PresetLoad::readVstPresetListing(file.data(), file.size());
        const GS_PresetLoad::VstPresetEntry* component = listing.find("Comp");
        ASSERT_NE(component, nullptr) << name;
        std::string refusal;
        const auto range = GS_PresetLoad::vstPresetComponentState(file.size(), file.data(), *component, &refusal);
        ASSERT_TRUE(range) << name << ": " << refusal;
        EXPECT_EQ(file.substr(range->offset, range->size), "#cm=main\nCcOp=42.00\n") << name;
    }
    const std::string tfx = read("valid-tfx");
    EXPECT_EQ(GS_PresetLoad::checkTfxHeader(tfx.data(), tfx.size(), 0x6E6C5156u, "valid-tfx"), "");
    const GS_PresetLoad::TuningTable table = GS_PresetLoad::buildTuningTable(read("valid-tuning"));
    EXPECT_NEAR(table[60], 60.255f, 1e-4f);
    EXPECT_NEAR(table[61], 61.0f, 1e-4f);
    EXPECT_NEAR(table[127], 150.0f, 1e-4f);
}
