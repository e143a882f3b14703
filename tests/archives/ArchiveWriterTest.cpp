#include "archives/GS_FileArchive.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <algorithm>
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
    std::string log = gs::test::captureLog([&] { EXPECT_FALSE(closed.close()); });
    EXPECT_EQ(log, "") << "the close of a writer that is not open says nothing";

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

// Small entries, which the writer gathers before they reach the kernel, between large ones that
// pass the gathering: the archive read back holds each once, with its bytes and CRC, and nothing
// else is left in its folder.
TEST(ZipWriter, GatheredAndLargeWritesReadBackWithTheirCrc)
{
    constexpr int kCount = 24;
    const fs::path folder = gs::test::makeTempDir("gathered");
    const fs::path archive = folder / "a.zip";
    std::vector<std::string> contents;
    for (int i = 0; i < kCount; ++i) contents.push_back(zwContent(i));
    {
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(archive));
        for (int i = 0; i < kCount; ++i) {
            const std::string& bytes = contents[static_cast<std::size_t>(i)];
            ASSERT_TRUE(writer.addFileFromMemory("d/e" + std::to_string(i) + ".bin", bytes.data(), bytes.size(), false));
        }
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"});
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    ASSERT_EQ(reader.getEntries().size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const auto& entry = reader.getEntries()[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.path.generic_string(), "d/e" + std::to_string(i) + ".bin");
        EXPECT_EQ(entry.crc, zwCrc(contents[static_cast<std::size_t>(i)])) << i;
        EXPECT_EQ(entryText(reader, entry.path.generic_string()), contents[static_cast<std::size_t>(i)]) << i;
    }
}

// Until the close has written the archive the path stays free: a file another program puts
// there meanwhile is neither replaced nor removed by the close, which fails and leaves nothing.
TEST(ZipWriter, AFileAnotherProgramPutsAtThePathIsKept)
{
    const fs::path folder = gs::test::makeTempDir("theirs");
    const fs::path archive = folder / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    const std::string content = "abc";
    ASSERT_TRUE(writer.addFileFromMemory("a.qvp", content.data(), content.size(), false));
    gs::test::writeFile(archive, "theirs");
    const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(writer.close()); });
    EXPECT_NE(log.find("ERROR: Can't close zip archive `" + archive.string() + "'"), std::string::npos) << log;
    EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"}) << "no temporary left by the failed close";
    writer.discard();
    EXPECT_EQ(gs::test::readFile(archive), "theirs");
    EXPECT_EQ(zwListing(folder), std::set<std::string>{"a.zip"});
}

// A write that breaks off in the close (past the process's file size limit): the temporary
// goes at once, nothing is at the path, and the discard leaves nothing either.
GS_CHILD_SCENARIO(ZipCloseWriteBreaks)
{
    const fs::path folder = gs::test::makeTempDir("limit");
    const fs::path archive = folder / "a.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    if (!writer.open(archive)) return 10;
    const std::string small = "small";
    if (!writer.addFileFromMemory("a.qvp", small.data(), small.size(), false)) return 11;
    // Twice what the limit allows, deflated or not.
    const std::string noise = zwNoise(2u << 20, 12345);
    if (!writer.addFileFromMemory("b.bin", noise.data(), noise.size(), false)) return 12;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1u << 20, 1u << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
    bool closed = true;
    const std::string log = gs::test::captureLog([&] { closed = writer.close(); });
    if (closed) return 14;
    if (log.find("ERROR: Can't close zip archive `" + archive.string() + "'") == std::string::npos) return 15;
    if (!fs::is_empty(folder)) return 16;
    writer.discard();
    if (!fs::is_empty(folder)) return 17;
    return 0;
}

TEST(ZipWriter, AWriteBrokenInTheCloseLeavesNothing)
{
    const gs::test::ChildResult result = gs::test::runChild("ZipCloseWriteBreaks");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Where a file added by path comes from decides who reads it: a file in a folder (also through
// a link), an entry inside an archive below the archive's path. What cannot be had is refused at
// once with one of two lines, and the archive holds only what was added.
TEST(ZipWriter, FilesAddedByPathComeFromFoldersAndArchives)
{
    const fs::path folder = gs::test::makeTempDir("sources");
    gs::test::writeFile(folder / "a.qvp", "alpha");
    fs::create_symlink(folder / "a.qvp", folder / "link.qvp");
    fs::create_directories(folder / "sub");
    gs::test::writeFile(folder / "notes.txt", "notes");
    gs::test::writeFile(folder / "Bad.zip", "not an archive");
    const fs::path set = folder / "Set.nolt-soundset";
    {
        GS_FileArchive::ZIP::Writer writer(".nolt-soundset");
        ASSERT_TRUE(writer.open(set));
        ASSERT_TRUE(writer.addDirectory("Presets"));
        ASSERT_TRUE(writer.addFileFromMemory("Presets/P/b.qvp", "beta", 4, false));
        ASSERT_TRUE(writer.close());
    }
    enum Refusal { Added, CouldNotLoad, NoReader };
    const struct {
        const char* why;
        fs::path source;
        Refusal refusal;
        const char* content;
    } cases[] = {
        {"a file in a folder", folder / "a.qvp", Added, "alpha"},
        {"a link to a file", folder / "link.qvp", Added, "alpha"},
        {"an entry of an archive", set / "Presets/P/b.qvp", Added, "beta"},
        {"a missing file", folder / "missing.qvp", CouldNotLoad, nullptr},
        {"a folder", folder / "sub", CouldNotLoad, nullptr},
        {"a file in a missing folder", folder / "missing" / "a.qvp", CouldNotLoad, nullptr},
        {"an entry the archive does not hold", set / "Presets/P/none.qvp", CouldNotLoad, nullptr},
        {"a folder entry of an archive", set / "Presets", CouldNotLoad, nullptr},
        {"an entry of a file that is no archive", folder / "Bad.zip" / "a.qvp", CouldNotLoad, nullptr},
        {"a path inside a plain file", folder / "notes.txt" / "a.qvp", NoReader, nullptr},
        {"an empty path", fs::path(), NoReader, nullptr},
    };
    const fs::path archive = folder / "out.zip";
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(archive));
    std::map<std::string, std::string> expected;
    int number = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        const std::string name = "e" + std::to_string(number++) + ".qvp";
        bool added = false;
        const std::string log = gs::test::captureLog([&] { added = writer.addFileFromPath(name, row.source, false); });
        EXPECT_EQ(added, row.refusal == Added);
        const std::string couldNotLoad =
            "ERROR: Could not add file " + name + " to archive, could not load file " + row.source.string() + ".";
        const std::string noReader =
            "ERROR: Could not add file " + name + " to archive, no reader for source file " + row.source.string() + ".";
        EXPECT_EQ(log.find(couldNotLoad) != std::string::npos, row.refusal == CouldNotLoad) << log;
        EXPECT_EQ(log.find(noReader) != std::string::npos, row.refusal == NoReader) << log;
        if (row.refusal == Added) expected[name] = row.content;
    }
    ASSERT_TRUE(writer.close());
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    std::map<std::string, std::string> written;
    for (const auto& entry : reader.getEntries()) written[entry.path.generic_string()] = entryText(reader, entry.path);
    EXPECT_EQ(written, expected);
}

// A file added by path is read by the close, as it is then: changed since it was added, the
// archive holds the change; gone, the close fails and leaves nothing, and the archive stays
// open for a discard.
TEST(ZipWriter, FilesAddedByPathAreReadByTheClose)
{
    const fs::path folder = gs::test::makeTempDir("late");
    const fs::path out = folder / "out";
    fs::create_directories(out);
    gs::test::writeFile(folder / "a.qvp", "before");
    gs::test::writeFile(folder / "b.qvp", "b");
    {
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(out / "changed.zip"));
        ASSERT_TRUE(writer.addFileFromPath("a.qvp", folder / "a.qvp", false));
        gs::test::writeFile(folder / "a.qvp", "after the add");
        ASSERT_TRUE(writer.close());
        GS_FileArchive::ZIP::Reader reader;
        ASSERT_TRUE(reader.load(out / "changed.zip"));
        EXPECT_EQ(entryText(reader, "a.qvp"), "after the add");
    }
    GS_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.open(out / "gone.zip"));
    ASSERT_TRUE(writer.addFileFromPath("a.qvp", folder / "a.qvp", false));
    ASSERT_TRUE(writer.addFileFromPath("b.qvp", folder / "b.qvp", false));
    fs::remove(folder / "b.qvp");
    const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(writer.close()); });
    EXPECT_NE(log.find("ERROR: Can't close zip archive `" + (out / "gone.zip").string() + "'"), std::string::npos) << log;
    EXPECT_EQ(zwListing(out), std::set<std::string>{"changed.zip"}) << "nothing left of the failed close";
    writer.discard();
    EXPECT_EQ(zwListing(out), std::set<std::string>{"changed.zip"});
}

// A watch sees the close come to the end of the archive, and can stop it: the stopped close
// fails and leaves nothing, and the archive, still open, is written by a close without watch.
TEST(ZipWriter, AWatchFollowsTheCloseAndCanStopIt)
{
    const fs::path folder = gs::test::makeTempDir("watched");
    std::vector<std::string> contents;
    for (int i = 0; i < 40; ++i) contents.push_back(zwContent(i));
    const auto fill = [&](GS_FileArchive::Writer& writer) {
        for (std::size_t i = 0; i < contents.size(); ++i)
            ASSERT_TRUE(writer.addFileFromMemory("e" + std::to_string(i), contents[i].data(), contents[i].size(), false));
    };

    GS_FileArchive::ZIP::Writer followed(".zip");
    ASSERT_TRUE(followed.open(folder / "followed.zip"));
    fill(followed);
    std::vector<double> seen;
    followed.watchClose([&seen](double written) {
        seen.push_back(written);
        return false;
    });
    ASSERT_TRUE(followed.close());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), 0.9);
    EXPECT_LE(seen.back(), 1.0);

    GS_FileArchive::ZIP::Writer stopped(".zip");
    ASSERT_TRUE(stopped.open(folder / "stopped.zip"));
    fill(stopped);
    stopped.watchClose([](double written) { return written > 0.5; });
    gs::test::captureLog([&] { EXPECT_FALSE(stopped.close()); });
    EXPECT_EQ(zwListing(folder), std::set<std::string>{"followed.zip"});
    stopped.watchClose({});
    ASSERT_TRUE(stopped.close());
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(folder / "stopped.zip"));
    EXPECT_EQ(reader.getEntries().size(), contents.size());
}

}  // namespace
