#include "GlimmersetFrame/GS_FileView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using gs::test::captureLog;
using gs::test::makeTempDir;
using gs::test::writeFile;

namespace {

std::string bytesOf(const GS_FileView::Buffer::Impl& view)
{
    return std::string(view.data(), static_cast<std::size_t>(view.size()));
}

TEST(FileMap, ViewHoldsTheWholeFileAndOutlivesItsName)
{
    const fs::path dir = makeTempDir("view");
    // Guards lengths at and around the page size and bytes a text reader would stop at.
    const std::string contents[] = {
        "x",
        std::string("a\0b\r\n\xff", 6),
        std::string(4096, 'p'),
        std::string(4097, 'q') + "end",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        const fs::path file = dir / "file.bin";
        writeFile(file, content);
        const std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(file.string());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->size(), content.size());
        EXPECT_EQ(bytesOf(*view), content);

        fs::remove(file);
        EXPECT_EQ(bytesOf(*view), content);  // the mapping keeps the removed file's bytes
    }
}

TEST(FileMap, UnmappableFilesGiveNullAndALogLine)
{
    const fs::path dir = makeTempDir("view-fail");
    writeFile(dir / "empty", "");
    fs::create_directories(dir / "folder");
    // Guards each way opening can fail: nothing there, nothing to map, not a file.
    const struct {
        const char* name;
        const char* errorText;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"empty", "Invalid argument"},
        {"folder", "No such device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        std::unique_ptr<GS_FileView::Buffer::Impl> view;
        const std::string log = captureLog([&] { view = GS_FileView::FileMap::Impl::load(path.string()); });
        EXPECT_EQ(view, nullptr);
        const std::string prefix = "ERROR: FileMap::Impl::load " + path.string() + " failed - ";
        EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
        EXPECT_NE(log.find(c.errorText), std::string::npos) << log;
        EXPECT_NE(log.find(".\n"), std::string::npos) << log;
    }
}

TEST(BufferedView, LengthCountsOnlyValidBytes)
{
    // Guards that a view never reports more bytes than it owns.
    const struct {
        std::vector<char> bytes;
        std::uint64_t length;
        std::string expected;
    } cases[] = {
        {{'a', 'b', 'c', 'd'}, 4, "abcd"},
        {{'a', 'b', 'c', 'd'}, 2, "ab"},
        {{'a', 'b'}, 10, "ab"},
        {{'a', 'b'}, 0, ""},
        {{}, 0, ""},
        {{}, 5, ""},
    };
    for (const auto& c : cases) {
        const GS_FileView::Buffered::Impl view(c.bytes, c.length);
        EXPECT_EQ(view.size(), c.expected.size());
        EXPECT_EQ(bytesOf(view), c.expected);
    }
}

TEST(BufferedView, DataStaysWithTheMovedBuffer)
{
    std::vector<char> bytes(1000, 'z');
    const char* original = bytes.data();
    const std::unique_ptr<GS_FileView::Buffer::Impl> view =
        std::make_unique<GS_FileView::Buffered::Impl>(std::move(bytes), 1000);
    EXPECT_EQ(view->data(), original);  // no copy of the decompressed bytes
    EXPECT_EQ(view->size(), 1000u);
}

}  // namespace
