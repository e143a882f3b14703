#include "archives/GS_FSEventObserver.h"

#include "GlimmersetFrame/GS_FileReplace.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/filesystem/path.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ManualClock = gs::plat::ManualClock;
using GS_FilesystemObserver::FSEventObserver;
using Lines = std::vector<std::string>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kStart = 1000 * kMs;

// Writes every call as a line, paths relative to the observed root.
struct JournalListener final : GS_FilesystemObserver::Listener {
    explicit JournalListener(std::string root) : root(std::move(root)) {}
    std::string rel(const std::string& path) const
    {
        return path.compare(0, root.size(), root) == 0 ? path.substr(root.size() + 1) : path;
    }
    void fileCreated(const std::string& p, int k) override { add("created " + rel(p), k); }
    void fileRemoved(const std::string& p, int k) override { add("removed " + rel(p), k); }
    void fileModified(const std::string& p, int k) override { add("modified " + rel(p), k); }
    void fileRenamed(const std::string& o, const std::string& n, int k) override
    {
        add("renamed " + rel(o) + " > " + rel(n), k);
    }
    void fileMoved(const std::string& o, const std::string& n, int k) override
    {
        add("moved " + rel(o) + " > " + rel(n), k);
    }
    void beginEvents() override { lines.push_back("begin"); }
    void endEvents(bool rescan) override { lines.push_back(rescan ? "end rescan" : "end"); }
    void add(const std::string& line, int kind) { lines.push_back(line + (kind ? " /" : "")); }
    std::string root;
    Lines lines;
};

void write(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
}

class FSEventObserverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ManualClock::install(kStart);
        root = fs::canonical(gs::test::makeTempDir("observed"));
        fs::create_directories(root / "sub");
        write(root / "old.qvp");
        write(root / "gone.qvp");
        observer = std::make_unique<FSEventObserver>(1.0, false);
        listener = std::make_unique<JournalListener>(root.string());
        observer->addListener(listener.get());
        observer->observe({root.string()});
    }
    void TearDown() override
    {
        observer.reset();
        ManualClock::uninstall();
    }
    // Runs the loop up to `ms` milliseconds after the start and answers what arrived since the
    // last call.
    Lines runTo(std::uint64_t ms)
    {
        gs::plat::RunLoop::current()->runUntil(kStart + ms * kMs);
        Lines arrived;
        arrived.swap(listener->lines);
        return arrived;
    }

    fs::path root;
    std::unique_ptr<FSEventObserver> observer;
    std::unique_ptr<JournalListener> listener;
};

TEST_F(FSEventObserverTest, ChangesArriveAsOneBatchAfterTheLatency)
{
    EXPECT_EQ(observer->watchCount(), 2u);
    write(root / "new.qvp");
    write(root / "old.qvp", "changed");
    fs::remove(root / "gone.qvp");
    write(root / "sub" / "deep.qvp");
    EXPECT_EQ(runTo(999), Lines{});
    EXPECT_EQ(runTo(1000), (Lines{"begin", "created new.qvp", "modified old.qvp", "removed gone.qvp",
                                  "created sub/deep.qvp", "end"}));
    EXPECT_EQ(runTo(3000), Lines{}) << "quiet ticks deliver nothing";
}

TEST_F(FSEventObserverTest, RenamesMovesAndNewFoldersAreFollowed)
{
    fs::rename(root / "old.qvp", root / "renamed.qvp");
    fs::rename(root / "gone.qvp", root / "sub" / "moved.qvp");
    fs::create_directories(root / "fresh" / "inner");
    write(root / "fresh" / "inner" / "early.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "renamed old.qvp > renamed.qvp", "moved gone.qvp > sub/moved.qvp",
                                  "created fresh /", "created fresh/inner /", "created fresh/inner/early.qvp",
                                  "end"}));
    // The new folders are watched from now on, and a folder moved away takes its watches along.
    write(root / "fresh" / "inner" / "late.qvp");
    fs::rename(root / "fresh", root / "sub" / "fresh");
    write(root / "sub" / "fresh" / "inner" / "later.qvp");
    EXPECT_EQ(runTo(2000), (Lines{"begin", "created fresh/inner/late.qvp", "moved fresh > sub/fresh /",
                                  "created sub/fresh/inner/later.qvp", "end"}));
}

TEST_F(FSEventObserverTest, ReplacingWritesArriveAsOneRename)
{
    GS_FileReplace::replaceViaTemporary(boost::filesystem::path((root / "old.qvp").string()),
                                        [](const boost::filesystem::path& temporary) {
                                            write(fs::path(temporary.string()), "new content");
                                        });
    const Lines batch = runTo(1000);
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[1].rfind("renamed .old.qvp.", 0), 0u) << batch[1];
    EXPECT_NE(batch[1].find(".tmp > old.qvp"), std::string::npos) << batch[1];
}

TEST_F(FSEventObserverTest, OwnWritesAndRemovedListenersHearNothing)
{
    GS_FilesystemObserver::noteOwnWrite((root / "old.qvp").string());
    write(root / "old.qvp", "mine");
    EXPECT_EQ(runTo(1000), Lines{});
    // The note expires.
    runTo(7000);
    write(root / "old.qvp", "theirs");
    EXPECT_EQ(runTo(8000), (Lines{"begin", "modified old.qvp", "end"}));

    observer->removeListener(listener.get());
    write(root / "new.qvp");
    EXPECT_EQ(runTo(9000), Lines{});
}

TEST_F(FSEventObserverTest, FoldersThatCannotBeWatchedAreLoggedAndLeftOut)
{
    const std::string missing = (root / "missing").string();
    const std::string log = gs::test::captureLog([&] { observer->observe({missing, root.string()}); });
    EXPECT_NE(log.find("could not watch " + missing + ": No such file or directory"), std::string::npos) << log;
    EXPECT_EQ(observer->watchCount(), 2u);
    write(root / "new.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "created new.qvp", "end"}));
}

TEST_F(FSEventObserverTest, AnOverflowingQueueAsksForARescan)
{
    // Each file gives two events; the kernel queues 16,384 by default.
    for (int i = 0; i < 9000; ++i) write(root / "sub" / fmt::format("f{}", i));
    const Lines batch = runTo(1000);
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(batch.back(), "end rescan");
}

}  // namespace
