#include "GlimmersetFrame/GS_FileView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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
    // Guards lengths at and around the page size, bytes a text reader would stop at, and the
    // last file read into memory against the first one mapped.
    const std::string contents[] = {
        "x",
        std::string("a\0b\r\n\xff", 6),
        std::string(4096, 'p'),
        std::string(4097, 'q') + "end",
        std::string(GS_FileView::kMapFromSize - 1, 'r'),
        std::string(GS_FileView::kMapFromSize, 's'),
        std::string(GS_FileView::kMapFromSize + 1, 't'),
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        const fs::path file = dir / "file.bin";
        writeFile(file, content);
        const std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(file.string(), GS_FileView::kPresetFileCap);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->size(), content.size());
        EXPECT_EQ(bytesOf(*view), content);

        fs::remove(file);
        EXPECT_EQ(bytesOf(*view), content);  // the mapping keeps the removed file's bytes
    }
}

// A file below the mapping size is read whole: another program that cuts it short or
// rewrites it afterwards changes nothing in the view (reading a mapping past a cut faults).
TEST(FileMap, ASmallFileIsReadSoChangesAfterwardsNeverReachTheView)
{
    const fs::path file = makeTempDir("view-small") / "preset.qvp";
    const std::string content = "#pgm=Warm\n" + std::string(700, 'w');
    writeFile(file, content);
    const std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(file.string(), GS_FileView::kPresetFileCap);
    ASSERT_NE(view, nullptr);
    fs::resize_file(file, 0);
    EXPECT_EQ(bytesOf(*view), content);
    {
        std::fstream rewrite(file, std::ios::in | std::ios::out | std::ios::binary);
        rewrite << std::string(content.size(), 'x');
    }
    EXPECT_EQ(bytesOf(*view), content);
}

TEST(FileMap, AnythingButACappedRegularFileIsRefusedAtOnceWithALogLine)
{
    const fs::path dir = makeTempDir("view-fail");
    const fs::path outside = makeTempDir("view-outside") / "elsewhere.txt";
    writeFile(outside, "not ours");
    writeFile(dir / "empty", "");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(outside, dir / "link");
    fs::create_symlink("/dev/zero", dir / "link-to-zero");
    constexpr std::uint64_t kCap = 1000;
    {
        std::ofstream sparse(dir / "sparse", std::ios::binary);
    }
    fs::resize_file(dir / "sparse", kCap + 1);
    // Guards each way opening must fail without blocking or reading: nothing there, nothing
    // to map, not a file, a pipe with no writer, an endless device, a link out, a file past
    // the cap.
    const struct {
        fs::path path;
        const char* errorText;
    } cases[] = {
        {dir / "missing", "not found"},
        {dir / "empty" / "below", "not found"},
        {dir / "empty", "the file is empty"},
        {dir / "folder", "not a regular file"},
        {dir / "pipe", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir / "link", "a symbolic link"},
        {dir / "link-to-zero", "a symbolic link"},
        {dir / "sparse", "larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::unique_ptr<GS_FileView::Buffer::Impl> view;
        const std::string log = captureLog([&] { view = GS_FileView::FileMap::Impl::load(c.path.string(), kCap); });
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(log, "ERROR: FileMap::Impl::load " + c.path.string() + " failed - " + c.errorText + ".\n");
    }

    // The cap itself is allowed.
    fs::resize_file(dir / "sparse", kCap);
    const std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load((dir / "sparse").string(), kCap);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), kCap);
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
