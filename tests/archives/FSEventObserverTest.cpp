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
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ManualClock = gs::plat::ManualClock;
using GS_FilesystemObserver::FSEventObserver;
using Lines = std::vector<std::string>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kStart = 1000 * kMs;

// Writes every call as a line, paths relative to the observed root.
struct JournalListener : GS_FilesystemObserver::Listener {
    explicit JournalListener(std::string root) : root(std::move(root)) {}
    virtual ~JournalListener() = default;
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
    fs::create_directories(root / "fresh" / "inner");
    write(root / "fresh" / "inner" / "early.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "renamed old.qvp > renamed.qvp", "created fresh /", "created fresh/inner /",
                                  "created fresh/inner/early.qvp", "end"}));
    fs::rename(root / "gone.qvp", root / "sub" / "gone.qvp");
    EXPECT_EQ(runTo(2000), (Lines{"begin", "moved gone.qvp > sub/gone.qvp", "end"}));
    // Renamed and moved at once cannot be told from two unrelated changes.
    fs::rename(root / "sub" / "gone.qvp", root / "moved.qvp");
    EXPECT_EQ(runTo(3000), (Lines{"begin", "end rescan"}));
    // The new folders are watched from now on, and a folder moved away takes its watches along.
    write(root / "fresh" / "inner" / "late.qvp");
    EXPECT_EQ(runTo(4000), (Lines{"begin", "created fresh/inner/late.qvp", "end"}));
    fs::rename(root / "fresh", root / "sub" / "fresh");
    write(root / "sub" / "fresh" / "inner" / "later.qvp");
    EXPECT_EQ(runTo(5000), (Lines{"begin", "moved fresh > sub/fresh /", "created sub/fresh/inner/later.qvp", "end"}));
}

// Another process of ours (another plug-in instance) replaces a file through a hidden temporary
// one: the listeners see one rename onto the file. Our own replacing write is not echoed.
TEST_F(FSEventObserverTest, ReplacingWritesArriveAsOneRename)
{
    write(root / ".old.qvp.999999.0.tmp", "their content");
    fs::rename(root / ".old.qvp.999999.0.tmp", root / "old.qvp");
    const Lines batch = runTo(1000);
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[1], "renamed .old.qvp.999999.0.tmp > old.qvp");

    GS_FileReplace::replaceViaTemporary(boost::filesystem::path((root / "old.qvp").string()),
                                        [](const boost::filesystem::path& temporary) {
                                            write(fs::path(temporary.string()), "new content");
                                        });
    EXPECT_EQ(runTo(2000), Lines{});
}

TEST_F(FSEventObserverTest, OwnWritesAndRemovedListenersHearNothing)
{
    write(root / "old.qvp", "mine");
    gs::plat::fsevents::noteOwnWrite((root / "old.qvp").string());
    EXPECT_EQ(runTo(1000), Lines{});
    // The note is used up, and a note expires.
    write(root / "old.qvp", "theirs");
    EXPECT_EQ(runTo(2000), (Lines{"begin", "modified old.qvp", "end"}));
    write(root / "old.qvp", "mine again");
    gs::plat::fsevents::noteOwnWrite((root / "old.qvp").string());
    runTo(8000);
    write(root / "old.qvp", "theirs again");
    EXPECT_EQ(runTo(9000), (Lines{"begin", "modified old.qvp", "end"}));

    observer->removeListener(listener.get());
    write(root / "new.qvp");
    EXPECT_EQ(runTo(10000), Lines{});
}

TEST_F(FSEventObserverTest, FoldersThatCannotBeWatchedAreLoggedAndLeftOut)
{
    const std::string missing = (root / "missing").string();
    const std::string tooLong = root.string() + "/" + std::string(300, 'n');
    std::string log = gs::test::captureLog([&] { EXPECT_TRUE(observer->observe({missing, tooLong, root.string()})); });
    EXPECT_EQ(log.find(missing), std::string::npos) << "a missing folder is left out quietly: " << log;
    EXPECT_NE(log.find("error during filterForDirs for path '" + tooLong + "': File name too long"), std::string::npos)
        << log;
    EXPECT_EQ(observer->watchCount(), 2u);
    write(root / "new.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "created new.qvp", "end"}));

    log = gs::test::captureLog([&] { EXPECT_FALSE(observer->observePath(missing)); });
    EXPECT_FALSE(observer->isRunning());
    write(root / "newer.qvp");
    EXPECT_EQ(runTo(2000), Lines{});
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

namespace {

struct ThrowingListener final : JournalListener {
    using JournalListener::JournalListener;
    void fileCreated(const std::string&, int) override { throw std::runtime_error("listener failed"); }
};

TEST_F(FSEventObserverTest, EveryListenerHearsEachBatchOnceDespiteFailures)
{
    ThrowingListener throwing(root.string());
    JournalListener second(root.string());
    observer->removeListener(listener.get());
    observer->addListener(&throwing);
    observer->addListener(listener.get());
    observer->addListener(listener.get());
    observer->addListener(&second);
    write(root / "new.qvp");
    Lines heard;
    const std::string log = gs::test::captureLog([&] { heard = runTo(1000); });
    EXPECT_NE(log.find("ERROR: Caught exception while handling file event [file '" + (root / "new.qvp").string() +
                       "' created.]: listener failed"),
              std::string::npos)
        << log;
    EXPECT_EQ(heard, (Lines{"begin", "created new.qvp", "end"})) << "added twice, called once";
    EXPECT_EQ(second.lines, heard);
    EXPECT_EQ(throwing.lines, (Lines{"begin", "end"}));
    observer->removeListener(&throwing);
    observer->removeListener(&second);
}

// A linked folder is watched where it leads and reported under the link; a link back into the
// tree is not watched twice.
TEST_F(FSEventObserverTest, LinkedFoldersAreFollowed)
{
    const fs::path outside = fs::canonical(gs::test::makeTempDir("outside"));
    fs::create_directory_symlink(outside, root / "Linked");
    fs::create_directory_symlink(root, root / "sub" / "Back");
    ASSERT_TRUE(observer->restart());
    EXPECT_EQ(observer->watchCount(), 3u) << "root, sub and the linked folder";
    write(outside / "there.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "created Linked/there.qvp", "end"}));
}

// Latency 0.0 still gathers for 50 ms, so that a new file arrives with its content.
TEST_F(FSEventObserverTest, ZeroLatencyGathersBriefly)
{
    FSEventObserver quick(0.0, false);
    JournalListener heard(root.string());
    quick.addListener(&heard);
    ASSERT_TRUE(quick.observePath(root.string()));
    write(root / "new.qvp");
    gs::plat::RunLoop::current()->runUntil(kStart + 49 * kMs);
    EXPECT_EQ(heard.lines, Lines{});
    gs::plat::RunLoop::current()->runUntil(kStart + 50 * kMs);
    EXPECT_EQ(heard.lines, (Lines{"begin", "created new.qvp", "end"}));
}

TEST_F(FSEventObserverTest, ARemovedRootAsksForARescan)
{
    fs::remove_all(root / "sub");
    fs::remove_all(root);
    const Lines batch = runTo(1000);
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(batch.back(), "end rescan");
}

// The kernel gives a user 128 inotify instances, shared with every other program: observers
// share the process's one.
TEST_F(FSEventObserverTest, ManyObserversShareOneInstance)
{
    std::vector<std::unique_ptr<FSEventObserver>> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(std::make_unique<FSEventObserver>(1.0, false));
        ASSERT_TRUE(many.back()->observePath(root.string())) << i;
    }
    int inotifyDescriptors = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error).string() == "anon_inode:inotify") ++inotifyDescriptors;
    }
    EXPECT_EQ(inotifyDescriptors, 1);
    many.clear();
    write(root / "new.qvp");
    EXPECT_EQ(runTo(1000), (Lines{"begin", "created new.qvp", "end"})) << "the shared watches stay for the others";
}

// Observers on two threads share the process's one inotify instance, and a worker thread notes
// its own writes while the observers drain: whichever thread reads the queue hands each tree its
// events, and each observer drops only the writes noted in its own folder.
TEST_F(FSEventObserverTest, ObserversOnTwoThreadsShareTheInstanceAndTheOwnWrites)
{
    const fs::path other = fs::canonical(gs::test::makeTempDir("observed-elsewhere"));
    constexpr int kFiles = 20;
    std::promise<void> watching, written;
    std::shared_future<void> writesDone = written.get_future().share();
    Lines heardThere;
    std::thread elsewhere([&] {
        FSEventObserver there(1.0, false);
        JournalListener journal(other.string());
        there.addListener(&journal);
        const bool observing = there.observePath(other.string());
        watching.set_value();
        writesDone.wait();
        if (observing) gs::plat::RunLoop::current()->runUntil(kStart + 3000 * kMs);
        heardThere = journal.lines;
    });
    watching.get_future().wait();
    std::thread worker([&] {
        for (int i = 0; i < kFiles; ++i)
            for (const fs::path& folder : {root, other}) {
                write(folder / fmt::format("mine {}.qvp", i), "ours");
                gs::plat::fsevents::noteOwnWrite((folder / fmt::format("mine {}.qvp", i)).string());
                write(folder / fmt::format("theirs {}.qvp", i), "theirs");
            }
        written.set_value();
    });
    writesDone.wait();
    // Each observer drains once per latency; with the other thread draining the shared queue
    // beside it, the batch may come a tick later, so three ticks are given. It still comes once.
    Lines heardHere;
    for (std::uint64_t ms : {1000u, 2000u, 3000u})
        for (std::string& line : runTo(ms)) heardHere.push_back(std::move(line));
    worker.join();
    elsewhere.join();

    Lines expected{"begin"};
    for (int i = 0; i < kFiles; ++i) expected.push_back(fmt::format("created theirs {}.qvp", i));
    expected.push_back("end");
    EXPECT_EQ(heardHere, expected);
    EXPECT_EQ(heardThere, expected);
}

}  // namespace

namespace {

// More folders than an observer watches: one line for the whole process, one rescan request
// per observer (not one per restart, which the listeners' rescan itself may cause), and never an
// exception into the timer.
GS_CHILD_SCENARIO(observersBeyondTheirFolderCap)
{
    ManualClock::install(kStart);
    const fs::path root = fs::canonical(gs::test::makeTempDir("observed"));
    constexpr std::size_t kCap = 20;
    for (std::size_t i = 0; i < kCap; ++i) fs::create_directory(root / std::to_string(i));
    JournalListener heard(root.string());
    FSEventObserver first(1.0, false), second(1.0, false);
    first.setCaps(kCap, GS_FilesystemObserver::kLinkDepthCap);
    second.setCaps(kCap, GS_FilesystemObserver::kLinkDepthCap);
    first.addListener(&heard);
    second.addListener(&heard);
    if (!first.observePath(root.string()) || !second.observePath(root.string())) return 11;
    if (first.watchCount() != kCap) return 12;
    gs::plat::RunLoop::current()->runUntil(kStart + 1000 * kMs);
    if (heard.lines != Lines{"begin", "end rescan", "begin", "end rescan"}) return 13;
    heard.lines.clear();
    if (!first.restart()) return 14;
    gs::plat::RunLoop::current()->runUntil(kStart + 3000 * kMs);
    if (!heard.lines.empty()) return 15;
    return 0;
}

TEST(FSEventObserverLimits, RefusedWatchingIsReportedOnceAndAsksForOneRescan)
{
    const auto result = gs::test::runChild("observersBeyondTheirFolderCap");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string line = "fs.inotify.max_user_watches";
    const std::size_t first = result.err.find(line);
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(line, first + 1), std::string::npos) << "once per process: " << result.err;
}

}  // namespace
