#include "archives/GS_FileArchive.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string entryText(GS_FileArchive::Reader& reader, const std::string& name)
{
    const auto buffer = reader.loadEntry(name);
    return buffer ? std::string(buffer->data(), buffer->size()) : "<nothing>";
}

TEST(ZipWriter, RoundTripOfFoldersAndFilesWithUnicodeNames)
{
    const fs::path archive = gs::test::makeTempDir("written") / "Pads.nolt-soundset";
    const std::vector<char> bytes{'a', 'b', 'c'};
    const std::string text = "Café über naïve";
    {
        auto writer = GS_FileArchive::makeWriter(GS_FileArchive::Type::SoundSet);
        ASSERT_TRUE(writer->open(archive));
        EXPECT_TRUE(writer->addDirectory("Presets/Größe"));
        EXPECT_TRUE(writer->addFileFromBytes("Presets/Größe/Ünïcode.qvp", bytes, false));
        EXPECT_TRUE(writer->addFileFromMemory("notes.txt", text.data(), text.size(), false));
        EXPECT_TRUE(writer->addFileFromBuffer("empty.qvp", nullptr, false));
        EXPECT_TRUE(writer->close());
    }
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    std::vector<std::string> names;
    for (const auto& entry : reader.getEntries()) names.push_back(entry.path.generic_string() + (entry.isDirectory ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Presets/Größe/", "Presets/Größe/Ünïcode.qvp", "notes.txt", "empty.qvp"}));
    EXPECT_EQ(entryText(reader, "Presets/Größe/Ünïcode.qvp"), "abc");
    EXPECT_EQ(entryText(reader, "notes.txt"), text);
    EXPECT_EQ(entryText(reader, "empty.qvp"), "");
}

// The writer's refusals, each with its one line (or none where nothing was open).
TEST(ZipWriter, RefusesWhatItCannotDo)
{
    const fs::path folder = gs::test::makeTempDir("refusals");
    const fs::path taken = folder / "taken.zip";
    { std::ofstream(taken) << "x"; }
    GS_FileArchive::ZIP::Writer closed(".zip");
    std::string log = gs::test::captureLog([&] {
        EXPECT_FALSE(closed.commit());
        EXPECT_FALSE(closed.close());
    });
    EXPECT_EQ(log, "") << "commit and close of a writer that is not open say nothing";

    log = gs::test::captureLog([&] { EXPECT_FALSE(closed.open(taken)); });
    EXPECT_NE(log.find("ERROR: Archive " + taken.string() + " already exists."), std::string::npos) << log;
    log = gs::test::captureLog([&] { EXPECT_FALSE(closed.open(folder / "no" / "folder.zip")); });
    EXPECT_NE(log.find("ERROR: Could not create archive at " + (folder / "no" / "folder.zip").string()), std::string::npos)
        << log;

    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(folder / "a.zip"));
    log = gs::test::captureLog([&] { EXPECT_FALSE(writer.open(folder / "b.zip")); });
    EXPECT_NE(log.find("ERROR: Zip archive already open at " + (folder / "a.zip").string() + "."), std::string::npos)
        << log;
    log = gs::test::captureLog([&] { EXPECT_FALSE(writer.addFileFromMemory("../escape.txt", "x", 1, false)); });
    EXPECT_NE(log.find("unsafe name"), std::string::npos) << log;
    writer.discard();
}

TEST(ZipWriter, ANameAddedTwiceFailsUnlessReplaced)
{
    const fs::path archive = gs::test::makeTempDir("twice") / "a.zip";
    const std::string first = "first", second = "second", third = "third";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    EXPECT_TRUE(writer.addFileFromMemory("a.qvp", first.data(), first.size(), false));
    const std::string log = gs::test::captureLog(
        [&] { EXPECT_FALSE(writer.addFileFromMemory("a.qvp", second.data(), second.size(), false)); });
    EXPECT_NE(log.find("ERROR: Could not add file a.qvp to archive, zip_file_add failed - "), std::string::npos) << log;
    EXPECT_TRUE(writer.addFileFromMemory("a.qvp", third.data(), third.size(), true));
    ASSERT_TRUE(writer.close());
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    ASSERT_EQ(reader.getEntries().size(), 1u);
    EXPECT_EQ(entryText(reader, "a.qvp"), "third");
}

// Packing commits in batches and frees each batch's buffers afterwards.
TEST(ZipWriter, CommitsKeepEveryEntryOnce)
{
    const fs::path archive = gs::test::makeTempDir("batches") / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<std::string> contents;
        for (int i = 0; i < 100; ++i) contents.push_back("file " + std::to_string(batch * 100 + i));
        for (const std::string& content : contents)
            ASSERT_TRUE(writer.addFileFromMemory(content + ".qvp", content.data(), content.size(), false));
        ASSERT_TRUE(writer.commit());
    }  // each batch's contents are freed here, after its commit
    ASSERT_TRUE(writer.close());
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    std::set<std::string> names;
    for (const auto& entry : reader.getEntries()) names.insert(entry.path.string());
    EXPECT_EQ(reader.getEntries().size(), 300u);
    EXPECT_EQ(names.size(), 300u);
    EXPECT_EQ(entryText(reader, "file 0.qvp"), "file 0");
    EXPECT_EQ(entryText(reader, "file 299.qvp"), "file 299");
}

// A failed close keeps the archive open; discarding it drops the caller's bytes and leaves no
// file behind (under AddressSanitizer a later read of freed bytes would show).
TEST(ZipWriter, AFailedCloseIsDiscardedCleanly)
{
    const fs::path folder = gs::test::makeTempDir("vanishing") / "sub";
    fs::create_directories(folder);
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(folder / "a.zip"));
    {
        const std::string content(1000, 'c');
        ASSERT_TRUE(writer.addFileFromMemory("a.qvp", content.data(), content.size(), false));
        fs::remove_all(folder);
        const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(writer.close()); });
        EXPECT_NE(log.find("ERROR: Can't close zip archive `" + (folder / "a.zip").string() + "'"), std::string::npos)
            << log;
        writer.discard();
    }
    EXPECT_FALSE(writer.close()) << "nothing open after the discard";
    EXPECT_TRUE(fs::is_empty(folder.parent_path()));
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsNotWritten)
{
    const fs::path archive = gs::test::makeTempDir("empty") / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    EXPECT_TRUE(writer.close());
    EXPECT_FALSE(fs::exists(archive));
}

TEST(ZipWriter, DroppingAnOpenWriterWritesTheArchive)
{
    const fs::path archive = gs::test::makeTempDir("dropped") / "a.zip";
    const std::string content = "abc";
    {
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(archive));
        ASSERT_TRUE(writer.addFileFromMemory("a.qvp", content.data(), content.size(), false));
    }
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    EXPECT_EQ(entryText(reader, "a.qvp"), "abc");
}

std::set<std::string> zwListing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

std::uint32_t zwCrc(const std::string& bytes)
{
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

// Bytes that deflate cannot shrink.
std::string zwNoise(std::size_t size, std::uint32_t seed)
{
    std::string noise(size, '\0');
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

// Entry i of a batch test: small entries, and large ones that do not compress, so that what the
// writer gathers before writing is passed over in both directions.
std::string zwContent(int i)
{
    if (i % 7 == 0) return zwNoise(300000, static_cast<std::uint32_t>(i + 1));
    std::string text = "entry " + std::to_string(i) + " ";
    text.resize(static_cast<std::size_t>(40 + i * 13), static_cast<char>('a' + i % 26));
    return text;
}

// Writes `count` entries, committing after each entry number in `commitsAfter` (a number twice:
// a commit with nothing added), then closes.
void zwWrite(const fs::path& archive, int count, const std::vector<int>& commitsAfter)
{
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    std::vector<std::string> held;
    held.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i <= count; ++i) {
        for (const int after : commitsAfter) {
            if (after != i) continue;
            ASSERT_TRUE(writer.commit()) << "after " << i;
            // What was given before is written: free it, so that a later read of it would show.
            for (std::string& bytes : held) std::string().swap(bytes);
        }
        if (i == count) break;
        held.push_back(zwContent(i));
        ASSERT_TRUE(writer.addFileFromMemory("d/e" + std::to_string(i) + ".bin", held.back().data(), held.back().size(),
                                             false));
    }
    ASSERT_TRUE(writer.close());
}

// However the entries are split into commits, the archive read back holds each once, with its
// bytes and CRC, is exactly as long as one written with a single close, and nothing else is left
// in its folder.
TEST(ZipWriter, CommitsWriteTheSameArchiveAsOneClose)
{
    const struct {
        const char* why;
        std::vector<int> commitsAfter;
    } cases[] = {
        {"no commit", {}},
        {"one commit", {12}},
        {"several commits", {5, 10, 15, 20}},
        {"a commit before anything was added", {0, 9}},
        {"commits with nothing added in between", {7, 7, 7, 14, 14}},
        {"a commit after the last entry", {24}},
    };
    constexpr int kCount = 24;
    const fs::path reference = gs::test::makeTempDir("reference") / "a.zip";
    zwWrite(reference, kCount, {});
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        const fs::path folder = gs::test::makeTempDir("commits");
        const fs::path archive = folder / "a.zip";
        zwWrite(archive, kCount, row.commitsAfter);
        EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"});
        EXPECT_EQ(fs::file_size(archive), fs::file_size(reference)) << "an entry written twice, or one lost";
        GS_FileArchive::ZIP::Reader reader;
        ASSERT_TRUE(reader.load(archive));
        ASSERT_EQ(reader.getEntries().size(), static_cast<std::size_t>(kCount));
        for (int i = 0; i < kCount; ++i) {
            const auto& entry = reader.getEntries()[static_cast<std::size_t>(i)];
            const std::string expected = zwContent(i);
            EXPECT_EQ(entry.path.generic_string(), "d/e" + std::to_string(i) + ".bin");
            EXPECT_EQ(entry.crc, zwCrc(expected)) << i;
            EXPECT_EQ(entryText(reader, entry.path.generic_string()), expected) << i;
        }
    }
}

// Commits of nothing write nothing, and until something is written the path stays free: a file
// another program puts there meanwhile is neither replaced nor removed by the close that fails.
TEST(ZipWriter, CommitsOfNothingLeaveThePathFree)
{
    const fs::path folder = gs::test::makeTempDir("nothing");
    const fs::path archive = folder / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    EXPECT_TRUE(writer.commit());
    EXPECT_TRUE(writer.commit());
    EXPECT_FALSE(fs::exists(archive));
    const std::string content = "abc";
    ASSERT_TRUE(writer.addFileFromMemory("a.qvp", content.data(), content.size(), false));
    gs::test::writeFile(archive, "theirs");
    const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(writer.commit()); });
    EXPECT_NE(log.find("ERROR: Can't close zip archive `" + archive.string() + "'"), std::string::npos) << log;
    writer.discard();
    EXPECT_EQ(gs::test::readFile(archive), "theirs");
    EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"});
}

// A commit that fails once earlier commits wrote the archive: nothing is left of the failed
// write, the archive stays open for a discard, and the discard removes what was written.
TEST(ZipWriter, AFailedCommitLeavesNothingOnceDiscarded)
{
    const fs::path folder = gs::test::makeTempDir("failing") / "sub";
    fs::create_directories(folder);
    const fs::path archive = folder / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    const std::string first = "first", second = "second";
    ASSERT_TRUE(writer.addFileFromMemory("a.qvp", first.data(), first.size(), false));
    ASSERT_TRUE(writer.commit());
    ASSERT_TRUE(fs::exists(archive));
    ASSERT_TRUE(writer.addFileFromMemory("b.qvp", second.data(), second.size(), false));
    // The written archive vanishes with its folder: the commit cannot keep its entries.
    const fs::path moved = folder.parent_path() / "moved";
    fs::rename(folder, moved);
    const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(writer.commit()); });
    EXPECT_NE(log.find("ERROR: Can't close zip archive `" + archive.string() + "'"), std::string::npos) << log;
    EXPECT_EQ(zwListing(moved), std::set<std::string>{"a.zip"}) << "no temporary left by the failed write";
    fs::rename(moved, folder);
    writer.discard();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(writer.close()) << "nothing open after the discard";
}

// The written archive changed under the writer between commits. Replaced or removed, the file
// the writer read is still open: the next commit keeps its entries from there. Cut short, the
// next commit cannot keep what it wrote and says so. Either way no temporary is left, and the
// discard leaves nothing.
TEST(ZipWriter, AnArchiveChangedBetweenCommitsIsWrittenWholeOrRefused)
{
    const struct {
        const char* why;
        void (*change)(const fs::path&);
        bool committed;
    } cases[] = {
        {"removed", [](const fs::path& archive) { fs::remove(archive); }, true},
        {"replaced",
         [](const fs::path& archive) {
             fs::remove(archive);
             gs::test::writeFile(archive, zwNoise(400000, 99));
         },
         true},
        {"cut short", [](const fs::path& archive) { fs::resize_file(archive, 10); }, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        const fs::path folder = gs::test::makeTempDir("changed");
        const fs::path archive = folder / "a.zip";
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(archive));
        // Larger than what the source reads ahead, so that the cut part is read again.
        const std::string first = zwContent(7), second = zwContent(4);
        ASSERT_TRUE(writer.addFileFromMemory("a.bin", first.data(), first.size(), false));
        ASSERT_TRUE(writer.commit());
        ASSERT_TRUE(writer.addFileFromMemory("b.bin", second.data(), second.size(), false));
        row.change(archive);
        const std::string log = gs::test::captureLog([&] { EXPECT_EQ(writer.commit(), row.committed); });
        if (row.committed) {
            EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"});
            GS_FileArchive::ZIP::Reader reader;
            ASSERT_TRUE(reader.load(archive));
            EXPECT_EQ(entryText(reader, "a.bin"), first);
            EXPECT_EQ(entryText(reader, "b.bin"), second);
        } else {
            EXPECT_NE(log.find("ERROR: Can't close zip archive `" + archive.string() + "'"), std::string::npos) << log;
            EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"}) << "no temporary left by the failed write";
        }
        writer.discard();
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A write that breaks off (past the process's file size limit) in the middle of a commit: the
// temporary goes at once, the archive of the earlier commit stays as it was until the discard.
GS_CHILD_SCENARIO(ZipCommitWriteBreaks)
{
    const fs::path folder = gs::test::makeTempDir("limit");
    const fs::path archive = folder / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    if (!writer.open(archive)) return 10;
    const std::string small = "small";
    if (!writer.addFileFromMemory("a.qvp", small.data(), small.size(), false) || !writer.commit()) return 11;
    // Twice what the limit allows, deflated or not.
    const std::string noise = zwNoise(2u << 20, 12345);
    if (!writer.addFileFromMemory("b.bin", noise.data(), noise.size(), false)) return 12;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1u << 20, 1u << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
    bool committed = true;
    const std::string log = gs::test::captureLog([&] { committed = writer.commit(); });
    if (committed) return 14;
    if (log.find("ERROR: Can't close zip archive `" + archive.string() + "'") == std::string::npos) return 15;
    if (zwListing(folder) != std::set<std::string>{"a.zip"}) return 16;
    {
        GS_FileArchive::ZIP::Reader reader;
        if (!reader.load(archive) || reader.getEntries().size() != 1 || entryText(reader, "a.qvp") != small) return 17;
    }
    writer.discard();
    if (!fs::is_empty(folder)) return 18;
    return 0;
}

TEST(ZipWriter, AWriteBrokenInACommitLeavesNoTemporary)
{
    const gs::test::ChildResult result = gs::test::runChild("ZipCommitWriteBreaks");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
