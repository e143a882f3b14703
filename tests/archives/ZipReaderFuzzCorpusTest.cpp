// Replays the checked-in fuzz corpus (tests/archives/zip_corpus: the hostile-archive builder's
// seeds and whatever the fuzzer once found) through the ZIP reader's fuzz target.

#include "archives/GS_FileArchive.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;
using gs::test::ZipEntrySpec;
using gs::test::ZipPatcher;

fs::path zipCorpusFolder() { return fs::path(GS_SOURCE_DIR) / "tests/archives/zip_corpus"; }

// The seeds: one small archive per way in which a sound set from outside may be hostile, and a
// sound set as our writer makes it, so that the fuzzer starts from every refusal and from the
// whole reading path.
void writeZipSeeds(const fs::path& folder)
{
    const auto seed = [&](const char* name, const std::vector<ZipEntrySpec>& entries, void (*patch)(ZipPatcher&)) {
        const fs::path archive = folder / (std::string("seed-") + name + ".zip");
        gs::test::writeZip(archive, entries);
        if (patch == nullptr) return;
        ZipPatcher patcher(archive);
        patch(patcher);
        patcher.save();
    };
    const std::string thousand(1000, 'q');
    seed("sound-set",
         {{"config.json", R"({"title": "Warm Pads", "revision": 3})"},
          {"Presets/", "", 040755, false, false, true},
          {"Presets/Q/Pad.qvp", "name=Pad\nsize=0.5\n"},
          {"Presets/Q/W\xC3\xA4rme.qvp", "name=Warm\n", 0100644, false, true},
          {"Presets/Q/empty.qvp", ""}},
         nullptr);
    seed("climbing", {{"../../escape.txt", "x"}, {"/abs/x.txt", "x"}, {"a\\..\\..\\b", "x"}, {"ok.qvp", "abc"}},
         nullptr);
    seed("link", {{"link.qvp", "/etc/passwd", 0120777}, {"ok.qvp", "abc", 0100644}}, nullptr);
    seed("encrypted", {{"locked.qvp", "abc", 0, true}, {"ok.qvp", "abc"}}, nullptr);
    seed("imploded", {{"imploded.qvp", "abc"}, {"ok.qvp", "abc"}}, [](ZipPatcher& p) { p.setMethod("imploded.qvp", 6); });
    seed("stored-twice", {{"a.qvp", "abc"}, {"b.qvp", "xyz"}}, [](ZipPatcher& p) { p.renameEntry("b.qvp", "a.qvp"); });
    seed("twice-as-paths", {{"P/a.qvp", "abc"}, {"P//a.qvp", "xyz"}}, nullptr);
    seed("flipped-byte", {{"e.qvp", thousand, 0, false, true}}, [](ZipPatcher& p) { p.flipDataByte("e.qvp", 500); });
    seed("declared-gigabyte", {{"e.qvp", thousand, 0, false, true}},
         [](ZipPatcher& p) { p.setDeclaredSize("e.qvp", 1u << 30); });
    seed("declared-short", {{"e.qvp", thousand, 0, false, true}}, [](ZipPatcher& p) { p.setDeclaredSize("e.qvp", 100); });
    // Names as stored that are not UTF-8 or hold control characters, a NUL among them (libzip
    // hands that one out as a blank): once converted from code page 437 and written to disk.
    seed("raw-names",
         {{"bad_\xff\xfe.txt", "x"}, {"nulXname.txt", "x"}, {"tab\tbell\a.txt", "x"}, {"new\nline.txt", "x"},
          {"del\x7f.txt", "x"}, {"ok.qvp", "abc"}},
         [](ZipPatcher& p) { p.renameEntry("nulXname.txt", std::string("nul\0name.txt", 12)); });
    // Entries each within the limits whose sum is at the limit: once held whole, one at a time.
    seed("bomb-at-the-limits",
         {{"Docs/a.bin", std::string(1u << 20, '\0')}, {"Docs/b.bin", std::string(1u << 20, '\0')},
          {"Docs/c.bin", std::string(1u << 20, '\0')}, {"Docs/d.bin", std::string(1u << 20, '\0')}},
         nullptr);
    // Two megabytes of zeros declared as a thousand bytes: past the fuzz target's entry limit.
    const fs::path bomb = folder / "seed-bomb-understated.zip";
    gs::test::writeZipOfZeros(bomb, "e.qvp", 2u << 20);
    ZipPatcher patcher(bomb);
    patcher.setDeclaredSize("e.qvp", 1000);
    patcher.save();
}

}  // namespace

// Runs every corpus file through the target and prints one line per file; exits non-zero (or
// is ended by the sanitizers) on the first finding.
GS_CHILD_SCENARIO(zip_corpus_replay)
{
    return gs::test::replayCorpus(zipCorpusFolder(), &LLVMFuzzerTestOneInput);
}

// In a child process whose allocator refuses any single block above 64 MB (under
// AddressSanitizer), so that an archive which makes the reader allocate what it declares rather
// than what it holds fails here.
TEST(ZipReaderFuzzCorpus, EveryCorpusFileIsListedOrRefusedCleanly)
{
    if (std::getenv("GS_CAPTURE_ZIP_SEEDS") != nullptr) writeZipSeeds(zipCorpusFolder());
    const std::size_t count = gs::test::corpusFiles(zipCorpusFolder()).size();
    ASSERT_GE(count, 13u) << zipCorpusFolder();

    const gs::test::ChildResult result = gs::test::runChild(
        "zip_corpus_replay", {{"ASAN_OPTIONS", "max_allocation_size_mb=64:allocator_may_return_null=1"}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 20000);
    // Counted from the child's lines, so that a silent early exit shows.
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}

// The sound-set seed reads whole, so that the fuzzer starts from the reader's every step.
TEST(ZipReaderFuzzCorpus, TheSoundSetSeedReadsWhole)
{
    GS_FileArchive::ZIP::Reader reader;
    gs::test::captureLog([&] { ASSERT_TRUE(reader.load(zipCorpusFolder() / "seed-sound-set.zip")); });
    ASSERT_EQ(reader.getEntries().size(), 5u);
    EXPECT_EQ(reader.getSkippedCount(), 0u);
    for (const auto& entry : reader.getEntries()) {
        if (entry.isDirectory) continue;
        const auto content = reader.loadEntry(entry);
        ASSERT_NE(content, nullptr) << entry.path;
        EXPECT_EQ(content->size(), entry.size) << entry.path;
    }
}
