/*
 * Tests the folder walk that feeds a scan and the rebuild of the folder cache. SetUp lays out a
 * tree under root with presets in several formats, names the walk must drop, an empty file, a
 * folder the owner cannot list, and directory links that loop back to the root, point above it or
 * lead into kernel file systems. The first test walks it with scanDirectory and checks which files
 * become pending and which folders get nodes. The second puts a CountingObserver in place of the
 * real one to check when recreateFolderCache restarts the observer, stores the tree and declines
 * to run.
 */
#include "tests/presets/PresetDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

namespace bfs = boost::filesystem;

// Observer stub that only counts restarts into a counter the test owns; restart reports failure
// while fail is set, so a test can make the observer refuse without a real file-system watch.
class CountingObserver : public GS_FilesystemObserver::Observer {
public:
    bool observe(const std::vector<std::string>&) override { return true; }
    bool stop() override { return true; }
    void addListener(GS_FilesystemObserver::Listener*) override {}
    void removeListener(GS_FilesystemObserver::Listener*) override {}
    bool restart() override
    {
        // restarts must point at a counter before anything can call restart, because it is
        // dereferenced unchecked.
        ++*restarts;
        return !fail;
    }
    int* restarts = nullptr;
    bool fail = false;
};

class FolderWalk : public gs::test::PresetDatabaseFixture {
protected:
    void SetUp() override
    {
        PresetDatabaseFixture::SetUp();
        bfs::create_directories(root / "Bass" / "Sub");
        bfs::create_directories(root / ".hidden");
        bfs::create_directories(root / "Locked");
        // Of these, the test below expects only Warm.qvp, y.fxp, a.aupreset, h.qvp and the
        // vstpreset to be taken. The dot-underscore copy, default.qvp, the upper-case name, .nksf,
        // .txt and the file in Locked are all dropped.
        for (const char* name : {"Pads/Warm.qvp", "Pads/._Warm.qvp", "Pads/default.qvp", "Pads/PAD.QVP", "Pads/x.nksf",
                                 "Pads/y.fxp", "Pads/z.txt", "Bass/Sub/a.aupreset", ".hidden/h.qvp", "Locked/l.qvp",
                                 "Pads/100%s {x}.vstpreset"})
            preset(name, "#cm=main\n");
        preset("Pads/Empty.qvp", "");
        // Links the walk leaves out: to the root, above it (its presets again), into the kernel's
        // file systems (told by their type; these two have no links of their own, so that a walk
        // that follows them still ends).
        bfs::create_directory_symlink(root, root / "Pads" / "loop");
        bfs::create_directory_symlink(folder, root / "Pads" / "home");
        // A kernel folder is linked only where it exists, so linksLeftOut starts at 2 for loop and
        // home and grows by one for each kernel folder found.
        for (const char* kernel : {"/proc/sys", "/sys/fs"})
            if (bfs::is_directory(kernel)) {
                bfs::create_directory_symlink(kernel, root / "Bass" / bfs::path(kernel).filename());
                ++linksLeftOut;
            }
        // 0300 gives the owner write and search but not read, so Locked cannot be listed; TearDown
        // restores 0700 so the folder can be removed afterwards.
        bfs::permissions(root / "Locked", bfs::perms(0300));
    }

    void TearDown() override { bfs::permissions(root / "Locked", bfs::perms(0700)); }

    int linksLeftOut = 2;

    // Flattens the tree into a set of dbPath values, so the comparisons below ignore order and
    // repeated paths.
    std::set<std::string> dbPaths(const GS_Presets::FolderCacheNode& node)
    {
        std::set<std::string> paths{node.dbPath};
        for (const auto& child : node.children) paths.merge(dbPaths(child));
        return paths;
    }
};

TEST_F(FolderWalk, CollectsVisiblePresetFiles)
{
    GS_Presets::FolderCacheNode top;
    std::string log = gs::test::captureLog([&] {
        impl->scanDirectory(top, root, "/User", root.string(), "/User", true, top);
    });
    std::set<std::string> files;
    for (const auto& pending : impl->pendingFiles) {
        // One key holds the folder's dbPath, the file name and the format number, so a single set
        // comparison checks both where each file landed and which format it was given.
        files.insert(pending.dbPath + "/" + pending.fsPath.filename().string() + ":" + std::to_string(pending.format));
        EXPECT_EQ(pending.last, 1700000000);
    }
    EXPECT_EQ(files, (std::set<std::string>{"/User/Pads/Warm.qvp:1", "/User/Pads/y.fxp:4", "/User/Bass/Sub/a.aupreset:3",
                                            "/User/.hidden/h.qvp:1", "/User/Pads/100%s {x}.vstpreset:5"}));
    EXPECT_EQ(impl->scanSkips.empty, 1) << "counted for the scan's one line, not logged";
    EXPECT_EQ(log.find("Empty.qvp"), std::string::npos) << log;
    EXPECT_NE(log.find("skipping scanning file " + (root / "Pads/x.nksf").string() + "\n"), std::string::npos) << log;

    // Six nodes: the top, the root and the four folders that can be listed, with Locked and every
    // link left out.
    EXPECT_EQ(dbPaths(top), (std::set<std::string>{"/", "/User", "/User/Pads", "/User/Bass", "/User/Bass/Sub", "/User/.hidden"}))
        << "no node for the links nor for a folder the owner cannot read";
    EXPECT_EQ(impl->scanLinksLeftOut, linksLeftOut) << "counted for the scan's one line";
    ASSERT_EQ(top.children.size(), 1u);
    // Comparing canonical paths means a root given through a link or in another spelling still
    // matches.
    EXPECT_EQ(top.children[0].canonicalPath, bfs::canonical(root));
}

TEST_F(FolderWalk, RecreatingTheCacheStoresItForEveryProcess)
{
    int restarts = 0;
    auto observer = std::make_unique<CountingObserver>();
    observer->restarts = &restarts;
    CountingObserver* double_ = observer.get();
    impl->observer = std::move(observer);

    // A first rebuild writes one dirCache row per walked folder (six), makes both in-memory trees
    // ready and alike, restarts the observer once and raises dbcc to 1.
    ASSERT_TRUE(impl->recreateFolderCache());
    EXPECT_TRUE(impl->pendingFiles.empty()) << "folders only";
    EXPECT_TRUE(impl->mainFolderCacheReady);
    EXPECT_TRUE(impl->storedFolderCacheReady);
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM dirCache;"), 6);
    EXPECT_EQ(dbPaths(impl->storedFolderCache), dbPaths(impl->mainFolderCache));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(impl->connection.queryInt("SELECT dbcc FROM globals;"), 1);

    // With restart failing, the rebuild still returns true and raises dbcc; the failure shows only
    // as the two logged lines, matched here word for word.
    double_->fail = true;
    const std::string log = gs::test::captureLog([&] { EXPECT_TRUE(impl->recreateFolderCache()); });
    EXPECT_EQ(log, "ERROR: during update of filesystem obsercer: the preset folders are not watched\n"
                   "       browser database will require manual updates.\n");
    EXPECT_EQ(impl->connection.queryInt("SELECT dbcc FROM globals;"), 2) << "the rebuild completes";

    // restarts already stands at 2 because the failed restart was counted too; inside a batch the
    // rebuild succeeds without restarting.
    impl->inEventBatch = true;
    EXPECT_TRUE(impl->recreateFolderCache());
    EXPECT_EQ(restarts, 2) << "nothing inside a batch of events";
    impl->inEventBatch = false;

    // Holding the mutex that a scan holds makes recreateFolderCache answer false instead of
    // waiting; the guard keeps it held until the test ends.
    std::lock_guard<std::mutex> scanning(impl->mutex);
    EXPECT_FALSE(impl->recreateFolderCache()) << "the scan holds the caches: ask again later";
}

}  // namespace
