#include "archives/GS_FSEventObserver.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ev = gs::plat::fsevents;
using GS_FilesystemObserver::FileEvent;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kFile = ev::kItemIsFile;
constexpr std::uint32_t kDir = ev::kItemIsDir;
constexpr std::uint32_t kXattr = 0x8000;

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The classified events as lines, paths relative to `root`.
Lines describe(const std::vector<FileEvent>& events, const std::string& root)
{
    static const char* kinds[] = {"created", "removed", "modified", "renamed", "moved", "dropped"};
    const auto rel = [&root](const std::string& path) { return path.substr(root.size() + 1); };
    Lines lines;
    for (const FileEvent& event : events) {
        if (event.kind == FileEvent::Dropped) continue;
        std::string line = std::string(kinds[event.kind]) + " " + rel(event.path);
        if (event.hasNewPath) line += " > " + rel(event.newPath);
        lines.push_back(line + (event.isFolder ? " /" : ""));
    }
    return lines;
}

// A batch of raw events with their flags becomes the listener calls the desktop's semantics give.
TEST(FileEventClassify, Batches)
{
    const fs::path rootPath = gs::test::makeTempDir("classify");
    const std::string root = rootPath.string();
    writeText(rootPath / "full.qvp", "abc");
    writeText(rootPath / "empty.qvp", "");
    writeText(rootPath / "A" / "moved.qvp", "abc");
    writeText(rootPath / "renamed.qvp", "abc");
    writeText(rootPath / "B" / "other.qvp", "abc");
    fs::create_directories(rootPath / "Folder");
    const auto at = [&root](const std::string& name) { return root + "/" + name; };
    const struct {
        const char* why;
        std::vector<ev::RawEvent> batch;
        Lines calls;
        bool rescan;
        const char* log;
    } cases[] = {
        {"a new file", {{at("full.qvp"), ev::kItemCreated | kFile}}, {"created full.qvp"}, false, ""},
        {"a new empty file", {{at("empty.qvp"), ev::kItemCreated | kFile}}, {}, false, ""},
        {"a new empty file written", {{at("empty.qvp"), ev::kItemCreated | ev::kItemModified | kFile}}, {}, false,
         "possible problem observing 1 new files: written to, and empty when observed."},
        {"created, then modified", {{at("full.qvp"), ev::kItemCreated | kFile}, {at("full.qvp"), ev::kItemModified | kFile}},
         {"created full.qvp"}, false, ""},
        {"a new folder", {{at("Folder"), ev::kItemCreated | kDir}}, {"created Folder /"}, false, ""},
        // Created and removed in one batch: what is there when the batch is read decides.
        {"created and gone again", {{at("gone.qvp"), ev::kItemCreated | ev::kItemRemoved | kFile}}, {"removed gone.qvp"},
         false, ""},
        {"deleted and written again", {{at("full.qvp"), ev::kItemCreated | ev::kItemRemoved | ev::kItemModified | kFile}},
         {"created full.qvp"}, false, ""},
        {"deleted and made again, still empty", {{at("empty.qvp"), ev::kItemCreated | ev::kItemRemoved | kFile}}, {},
         false, ""},
        {"a folder deleted and made again", {{at("Folder"), ev::kItemCreated | ev::kItemRemoved | kDir}},
         {"created Folder /"}, false, ""},
        {"a file that vanished before it was read", {{at("gone.qvp"), ev::kItemCreated | kFile}}, {}, false,
         "1 new files went away before they were observed."},
        {".DS_Store", {{at(".DS_Store"), ev::kItemCreated | kFile}}, {}, false, ""},
        {"extended attributes only", {{at("full.qvp"), kXattr | kFile}}, {}, false, ""},
        {"removed and modified", {{at("x.qvp"), ev::kItemRemoved | kFile}, {at("full.qvp"), ev::kItemModified | kFile}},
         {"removed x.qvp", "modified full.qvp"}, false, ""},
        {"a rename within a folder", {{at("old.qvp"), ev::kItemRenamed | kFile}, {at("renamed.qvp"), ev::kItemRenamed | kFile}},
         {"renamed old.qvp > renamed.qvp"}, false, ""},
        {"a move between folders", {{at("B/moved.qvp"), ev::kItemRenamed | kFile}, {at("A/moved.qvp"), ev::kItemRenamed | kFile}},
         {"moved B/moved.qvp > A/moved.qvp"}, false, ""},
        {"renamed and moved at once",
         {{at("A/x.qvp"), ev::kItemRenamed | kFile}, {at("B/other.qvp"), ev::kItemRenamed | kFile}}, {}, true,
         "ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!"},
        {"moved in from outside", {{at("renamed.qvp"), ev::kItemRenamed | kFile}}, {"created renamed.qvp"}, false, ""},
        {"moved out", {{at("away.qvp"), ev::kItemRenamed | kFile}}, {"removed away.qvp"}, false, ""},
        {"a replacing write through a temporary file",
         {{at(".renamed.qvp.77.0.tmp"), ev::kItemCreated | ev::kItemModified | ev::kItemRenamed | kFile},
          {at("renamed.qvp"), ev::kItemRenamed | kFile}},
         {"renamed .renamed.qvp.77.0.tmp > renamed.qvp"}, false, ""},
        {"a temporary file written", {{at(".full.qvp.77.1.tmp"), ev::kItemCreated | ev::kItemModified | kFile}}, {},
         false, ""},
        {"the queue overflowed", {{root, ev::kMustScanSubDirs}}, {}, true, "MustScanSubDirs"},
        {"the root went away", {{root, ev::kRootChanged | kDir}}, {}, true, "RootChanged, ItemIsDir"},
    };
    for (const auto& each : cases) {
        bool rescan = false;
        std::vector<FileEvent> events;
        const std::string log = gs::test::captureLog(
            [&] { events = GS_FilesystemObserver::detail::classifyEvents(each.batch, {}, rescan); });
        EXPECT_EQ(describe(events, root), each.calls) << each.why;
        EXPECT_EQ(rescan, each.rescan) << each.why;
        EXPECT_NE(log.find(each.log), std::string::npos) << each.why << ": " << log;
    }
}

// A folder that changes fast: new files deleted again before their batch is read, replaced by
// folders of the same name, or written and emptied again are counted in one line per kind and
// batch; a new file that is there but cannot be examined keeps its own line.
TEST(FileEventClassify, NewFilesGoneReplacedOrEmptiedAreCountedPerBatch)
{
    const fs::path rootPath = gs::test::makeTempDir("classify-gone");
    const std::string root = rootPath.string();
    writeText(rootPath / "full.qvp", "abc");
    fs::create_symlink("loop.qvp", rootPath / "loop.qvp");
    ASSERT_EQ(::mkfifo((rootPath / "pipe.qvp").c_str(), 0644), 0);
    std::vector<ev::RawEvent> batch;
    for (int i = 0; i < 500; ++i)
        batch.push_back({root + "/gone " + std::to_string(i) + ".qvp", ev::kItemCreated | kFile});
    batch.push_back({root + "/Gone folder/x.qvp", ev::kItemCreated | kFile});
    batch.push_back({root + "/full.qvp/x.qvp", ev::kItemCreated | kFile});
    for (int i = 0; i < 12; ++i) {
        const std::string folder = root + "/folder " + std::to_string(i) + ".qvp";
        fs::create_directory(folder);
        batch.push_back({folder, ev::kItemCreated | ev::kItemModified | ev::kItemRemoved | kFile | kDir});
    }
    for (int i = 0; i < 15; ++i) {
        const std::string emptied = root + "/emptied " + std::to_string(i) + ".qvp";
        writeText(emptied, "");
        batch.push_back({emptied, ev::kItemCreated | ev::kItemModified | kFile});
    }
    batch.push_back({root + "/loop.qvp", ev::kItemCreated | kFile});
    batch.push_back({root + "/pipe.qvp", ev::kItemCreated | kFile});
    batch.push_back({root + "/full.qvp", ev::kItemCreated | kFile});
    bool rescan = false;
    std::vector<FileEvent> events;
    const std::string log =
        gs::test::captureLog([&] { events = GS_FilesystemObserver::detail::classifyEvents(batch, {}, rescan); });
    EXPECT_EQ(describe(events, root), Lines{"created full.qvp"});
    EXPECT_FALSE(rescan);
    EXPECT_EQ(log, "possible problem observing '" + root + "/loop.qvp': error accessing file size - '" +
                       std::strerror(ELOOP) + "'.\n" + "possible problem observing '" + root +
                       "/pipe.qvp': error accessing file size - '" + std::strerror(ENOTSUP) + "'.\n" +
                       "502 new files went away before they were observed.\n"
                       "12 new files were replaced by folders before they were observed.\n"
                       "possible problem observing 15 new files: written to, and empty when observed.\n");
}

TEST(FileEventClassify, FlagNames)
{
    const struct {
        std::uint32_t flags;
        const char* names;
        const char* log;
    } cases[] = {
        {0x10100, "ItemCreated, ItemIsFile", ""},
        {0x1, "MustScanSubDirs", ""},
        {0x400000, "ItemCloned", ""},
        {0x800100, "ItemCreated", "ERROR: flags 0b100000000000000100000000 contain unmapped flags 0x800000"},
    };
    for (const auto& each : cases) {
        std::string names;
        const std::string log = gs::test::captureLog([&] { names = GS_FilesystemObserver::describeEventFlags(each.flags); });
        EXPECT_EQ(names, each.names);
        EXPECT_NE(log.find(each.log), std::string::npos) << log;
    }
}

// Paths under a link's real folder are reported under the link, matched part by part.
TEST(FileEventClassify, LinkMapping)
{
    const GS_FilesystemObserver::detail::SymlinkMapping mapping{{"/data/Pads", "/presets/Link"}, {"/data", "/presets/Data"}};
    const struct {
        const char* path;
        const char* mapped;
    } cases[] = {
        {"/data/Pads/x.qvp", "/presets/Link/x.qvp"},
        {"/data/Pads", "/presets/Link"},
        {"/data/Pads2/x.qvp", "/presets/Data/Pads2/x.qvp"},
        {"/database/x.qvp", "/database/x.qvp"},
        {"/elsewhere/x.qvp", "/elsewhere/x.qvp"},
    };
    for (const auto& each : cases) EXPECT_EQ(GS_FilesystemObserver::detail::mapPath(each.path, mapping), each.mapped);
}

// The walk follows links to folders, enters each real folder once and keeps to its caps.
TEST(FileEventClassify, LinkWalk)
{
    const fs::path outside = gs::test::makeTempDir("outside");
    fs::create_directories(outside / "Inner");
    const fs::path root = fs::canonical(gs::test::makeTempDir("walked"));
    fs::create_directories(root / "A" / "B");
    fs::create_directory_symlink(outside, root / "Linked");
    fs::create_directory_symlink(root, root / "A" / "Back");
    fs::create_directory_symlink(root / "missing", root / "Broken");
    // Not followed: above the observed tree (it holds the tree again), into a kernel file system.
    fs::create_directory_symlink(root.parent_path(), root / "A" / "Up");
    if (fs::is_directory("/proc/sys")) fs::create_directory_symlink("/proc/sys", root / "Kernel");
    GS_FilesystemObserver::detail::SymlinkMapping mapping;
    const auto walk = GS_FilesystemObserver::detail::getSymLinkPathsAndUpdateMapping({root.string()}, mapping);
    EXPECT_EQ(walk.error, "");
    EXPECT_FALSE(walk.capped);
    Lines entered;
    for (const auto& folder : walk.folders)
        if (!folder.seenBefore) entered.push_back(fs::path(folder.path).lexically_relative(root).string());
    std::sort(entered.begin(), entered.end());
    EXPECT_EQ(entered, (Lines{".", "A", "A/B", "Linked", "Linked/Inner"})) << "the link back ends the descent";
    ASSERT_EQ(mapping.size(), 1u);
    EXPECT_EQ(mapping[0].first, fs::canonical(outside).string());
    EXPECT_EQ(mapping[0].second, (root / "Linked").string());

    mapping.clear();
    const auto capped = GS_FilesystemObserver::detail::getSymLinkPathsAndUpdateMapping({root.string()}, mapping, 100, 1);
    EXPECT_TRUE(capped.capped) << "one level deep only";
    mapping.clear();
    const auto few = GS_FilesystemObserver::detail::getSymLinkPathsAndUpdateMapping({root.string()}, mapping, 2, 64);
    EXPECT_TRUE(few.capped) << "two folders only";
}

}  // namespace
