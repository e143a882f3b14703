#include "archives/GS_FileArchive.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
