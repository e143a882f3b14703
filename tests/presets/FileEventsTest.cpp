// File-system events applied to the rows: files created, changed, renamed, moved and removed,
// folders created and removed, events blocked by a scan and made good after it, and events the
// database must not act on (no lock, outside the roots, files that cannot be read).

#include "archives/GS_FSEventObserver.h"
#include "platform/machine/MonotonicClock.h"
#include "tests/presets/PresetScanFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using gs::test::PresetScanFixture;
namespace bfs = boost::filesystem;
using Heard = std::vector<std::string>;

constexpr const char* ours = "#GS=Quorivane\n#cm=main\n";

class FileEvents : public PresetScanFixture {
protected:
    std::string tagDefinition() const override { return PresetDatabaseFixture::tagDefinition(); }

    // One batch as the observer delivers it; answers what the delegates heard.
    template <typename Events>
    Heard batch(Events&& events, bool rescan = false)
    {
        recorder.heard.clear();
        impl->beginEvents();
        events();
        impl->endEvents(rescan);
        return recorder.heard;
    }
    std::string text(const char* header) { return std::string("/*@Meta\n") + header + "\n*/\n" + ours; }
    std::string pathOf(const std::string& relative) { return (root / relative).string(); }
};

TEST_F(FileEvents, PresetFilesAreFollowedRowByRow)
{
    makeReady();
    const std::string pad = preset("Pads/Pad.qvp", text("Categories:\n'Pads:Soft'")).string();
    EXPECT_EQ(batch([&] { impl->fileCreated(pad, 0); }), (Heard{"presets", "list"}));
    const std::int64_t id = idOf("Pad");
    ASSERT_GE(id, 0);
    impl->setFavourite(id, 2);
    // A second report of the same file, another module's preset and a sound set add nothing.
    preset("Pads/Other.qvp", "#cm=Tuning\n");
    preset("Pads/Set.nolt-soundset", "x");
    batch([&] {
        impl->fileCreated(pad, 0);
        impl->fileCreated(pathOf("Pads/Other.qvp"), 0);
        impl->fileCreated(pathOf("Pads/Set.nolt-soundset"), 0);
    });
    EXPECT_EQ(rows(), 1);

    struct Step {
        const char* why;
        std::function<void()> change;  // on disk, then the event
        const char* name;              // the row afterwards: name in folder, or "" for none
        const char* folder;
        bool sameID;  // the row keeps the first ID (checked only when set)
        IDs tags;
    };
    const Step steps[] = {
        {"a file deleted and written again within one batch arrives created and is read again under its ID",
         [&] {
             bfs::remove(pad);
             preset("Pads/Pad.qvp", text("Description:\n'again'"));
             impl->fileCreated(pad, 0);
         },
         "Pad", "/User/Pads", true, {2}},
        {"a changed file is read again under its ID and keeps its mark",
         [&] {
             preset("Pads/Pad.qvp", text("Categories:\n'Bass:Sub'"));
             impl->fileModified(pad, 0);
         },
         "Pad", "/User/Pads", true, {2, tag("Sub")}},
        {"a file emptied mid-write keeps its row and marks",
         [&] {
             preset("Pads/Pad.qvp", "");
             impl->fileModified(pad, 0);
         },
         "Pad", "/User/Pads", true, {2, tag("Sub")}},
        {"a rename in the folder renames the row",
         [&] {
             preset("Pads/Pad.qvp", text("Categories:\n'Bass:Sub'"));
             bfs::rename(pad, pathOf("Pads/Lead.qvp"));
             impl->fileRenamed(pad, pathOf("Pads/Lead.qvp"), 0);
         },
         "Lead", "/User/Pads", true, {2, tag("Sub")}},
        {"a move with a new name follows folder and name",
         [&] {
             bfs::create_directories(root / "Bass");
             bfs::rename(pathOf("Pads/Lead.qvp"), pathOf("Bass/Low.qvp"));
             impl->fileMoved(pathOf("Pads/Lead.qvp"), pathOf("Bass/Low.qvp"), 0);
         },
         "Low", "/User/Bass", true, {2, tag("Sub")}},
        {"a rename to another format is a removal and a creation",
         [&] {
             bfs::rename(pathOf("Bass/Low.qvp"), pathOf("Bass/Low.fxp"));
             impl->fileRenamed(pathOf("Bass/Low.qvp"), pathOf("Bass/Low.fxp"), 0);
         },
         "Low", "/User/Bass", false, {}},
        {"a removed file takes its row",
         [&] {
             bfs::remove(pathOf("Bass/Low.fxp"));
             impl->fileRemoved(pathOf("Bass/Low.fxp"), 0);
         },
         "", "", false, {}},
        {"a file created empty gets its row from the write that follows",
         [&] {
             preset("Bass/New.qvp", "");
             impl->fileCreated(pathOf("Bass/New.qvp"), 0);
             preset("Bass/New.qvp", text("Description:\n'new'"));
             impl->fileModified(pathOf("Bass/New.qvp"), 0);
         },
         "New", "/User/Bass", false, {}},
    };
    for (const Step& step : steps) {
        batch(step.change);
        if (*step.name == '\0') {
            EXPECT_EQ(rows(), 0) << step.why;
            continue;
        }
        ASSERT_EQ(rows(), 1) << step.why;
        EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", step.name), step.folder) << step.why;
        if (step.sameID) {
            EXPECT_EQ(idOf(step.name), id) << step.why;
        }
        EXPECT_EQ(tagsOf(idOf(step.name)), step.tags) << step.why;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagMap;"), 0) << "no marks left behind for a later preset";
    // Removing a file without a row still tells the lists.
    EXPECT_EQ(batch([&] { impl->fileRemoved(pathOf("Pads/Never.qvp"), 0); }), (Heard{"presets", "list"}));
}

TEST_F(FileEvents, AReplacingWriteArrivesAsOneRenameAndUpdatesTheRowOnce)
{
    const bfs::path pad = preset("Pads/Pad.qvp", text("Description:\n'old words'"));
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    ASSERT_NE(impl->observer, nullptr);
    const std::int64_t id = idOf("Pad");
    impl->setFavourite(id, 1);
    const std::int64_t counter = count("SELECT dbcc FROM globals;");

    // Another process of ours replaces the file (this process's own replacing writes are not
    // echoed by the observer): a hidden temporary file renamed over it.
    const bfs::path temporary = pad.parent_path() / ".Pad.qvp.999999.0.tmp";
    gs::test::writeFile(temporary.string(), text("Description:\n'new words'"));
    bfs::rename(temporary, pad);
    recorder.heard.clear();
    deliverEvents();
    EXPECT_EQ(recorder.heard, Heard{"presets"});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(idOf("Pad"), id);
    EXPECT_EQ(column("SELECT desc FROM presets WHERE name=?1;", "Pad"), "new words");
    EXPECT_EQ(impl->getFavourite(id), std::optional<std::int32_t>(1));
    EXPECT_EQ(count("SELECT dbcc FROM globals;"), counter + 1) << "one deletion and one insertion, counted once";
}

// A file deleted and written again between two batches of the observer arrives as one event
// flagged both created and removed; what is on disk when the batch is read decides it. A file a
// scan gave no row (it was empty then, as one that was gone) gets its row; one that has a row is
// read again under its identifier and keeps its mark; one gone again loses its row.
TEST_F(FileEvents, FilesDeletedAndWrittenAgainWithinOneBatchEndAsOnDisk)
{
    const bfs::path missed = preset("Pads/Missed.qvp", "");
    const bfs::path kept = preset("Pads/Kept.qvp", text("Description:\n'old words'"));
    const bfs::path gone = preset("Pads/Gone.qvp", text("Description:\n'gone'"));
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    ASSERT_NE(impl->observer, nullptr);
    ASSERT_EQ(idOf("Missed"), -1);
    const std::int64_t id = idOf("Kept");
    impl->setFavourite(id, 1);

    for (const bfs::path& path : {missed, kept, gone}) bfs::remove(path);
    preset("Pads/Missed.qvp", text("Description:\n'found'"));
    preset("Pads/Kept.qvp", text("Description:\n'new words'"));
    preset("Pads/Gone.qvp", text("Description:\n'back for a moment'"));
    bfs::remove(gone);
    deliverEvents();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(column("SELECT desc FROM presets WHERE name=?1;", "Missed"), "found");
    EXPECT_EQ(idOf("Kept"), id);
    EXPECT_EQ(column("SELECT desc FROM presets WHERE name=?1;", "Kept"), "new words");
    EXPECT_EQ(impl->getFavourite(id), std::optional<std::int32_t>(1));
    EXPECT_EQ(idOf("Gone"), -1);
}

TEST_F(FileEvents, FoldersCreatedAndRemoved)
{
    makeReady();
    bfs::create_directories(root / "New/Deep");
    preset("New/Deep/Copied.qvp", text("Categories:\n'Pads:Soft'"));
    EXPECT_EQ(batch([&] { impl->fileCreated(pathOf("New"), 1); }), (Heard{"folders true", "state 2"}));
    // The created folder is scanned for the files copied into it.
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", "Copied"), "/User/New/Deep");
    EXPECT_EQ(recorder.heard.back(), "state 6");

    bfs::remove_all(root / "New");
    EXPECT_EQ(batch([&] { impl->fileRemoved(pathOf("New"), 1); }), (Heard{"folders true", "list"}));
    EXPECT_EQ(rows(), 0);
}

// Every reading of this clock moves it on by a millisecond, so that a walk which looks at the
// clock after each entry gets a handful of entries per share of a tick.
std::uint64_t steppingClock() noexcept
{
    gs::plat::ManualClock::advanceBy(1'000'000);
    return gs::plat::ManualClock::now();
}

// A rebuild of the folder cache walks for at most its share of each tick: the batch's end and
// every timer tick after it move the clock by little more than that share, the caches keep the
// last complete tree meanwhile, and the tree stored at the end is the one a rebuild in one piece
// stores, told to the delegates once and counted once. The observer then watches, from the
// walked folders, what a fresh listing watches (a linked folder and what lies below it not).
TEST_F(FileEvents, AFolderCacheRebuildIsWalkedInSlicesOfTheTick)
{
    makeReady();
    for (int bank = 0; bank < 4; ++bank) {
        bfs::create_directories(root / fmt::format("Bank {}/Sub", bank));
        for (int file = 0; file < 25; ++file) preset(fmt::format("Bank {}/Sub/Pad {}.qvp", bank, file), ours);
    }
    impl->timerTick();  // Ready reported, the observer made
    ASSERT_TRUE(impl->recreateFolderCache());
    const auto cached = [&] { return impl->queryStrings({"SELECT level || ' ' || dbPath FROM dirCache;"}); };
    const std::vector<std::string> before = cached();
    const std::int64_t counter = count("SELECT dbcc FROM globals;");
    bfs::create_directories(root / "Bank 4");
    bfs::create_directory_symlink(root / "Bank 0", root / "Linked");

    gs::plat::setClockSource(&steppingClock);
    constexpr std::uint64_t share = GS_Presets::Database::Impl::folderRebuildShareNs;
    std::uint64_t start = gs::plat::ManualClock::now();
    Heard heard = batch([&] {}, true);
    std::uint64_t longest = gs::plat::ManualClock::now() - start;
    int ticks = 1;
    while (impl->folderCacheRebuildOwed && ticks < 1000) {
        EXPECT_EQ(cached(), before) << "the stored tree stays until the new one is walked";
        EXPECT_TRUE(impl->storedFolderCacheReady);
        start = gs::plat::ManualClock::now();
        recorder.heard.clear();
        impl->timerTick();
        longest = std::max(longest, gs::plat::ManualClock::now() - start);
        heard.insert(heard.end(), recorder.heard.begin(), recorder.heard.end());
        ++ticks;
    }
    gs::plat::ManualClock::install(gs::plat::ManualClock::now());

    EXPECT_LE(longest, share + 4'000'000) << "a few readings beyond the share";
    EXPECT_GT(ticks, 10) << "over a hundred entries, a handful per tick";
    EXPECT_EQ(heard, Heard{"folders true"});
    const std::vector<std::string> sliced = cached();
    EXPECT_NE(std::find(sliced.begin(), sliced.end(), "2 /User/Bank 4"), sliced.end());
    EXPECT_EQ(count("SELECT dbcc FROM globals;"), counter + 1);
    auto* watching = dynamic_cast<GS_FilesystemObserver::FSEventObserver*>(impl->observer.get());
    ASSERT_NE(watching, nullptr);
    const std::size_t walkedWatches = watching->watchCount();
    watching->restart();
    EXPECT_EQ(walkedWatches, watching->watchCount());
    EXPECT_EQ(walkedWatches, 11u) << "the root, Pads, four banks with their Sub and Bank 4";
    ASSERT_TRUE(impl->recreateFolderCache());
    EXPECT_EQ(cached(), sliced) << "the same tree as a rebuild in one piece";
}

TEST_F(FileEvents, EventsDuringAScanAreBlockedAndMadeGoodOnce)
{
    makeReady();
    ASSERT_EQ(impl->startScan(false, true, 0), 0);  // slow: it waits until stopped
    const std::string pad = preset("Pads/Pad.qvp", text("Categories:\n'Pads:Soft'")).string();
    const std::string blocked = gs::test::captureLog([&] { batch([&] { impl->fileCreated(pad, 0); }); });
    EXPECT_NE(blocked.find("-creation of '" + pad + "' blocked."), std::string::npos) << blocked;
    EXPECT_NE(blocked.find("NOTE: file system changes blocked by database scan."), std::string::npos) << blocked;
    EXPECT_TRUE(impl->rescanPending);
    impl->stopScan();

    const std::string log = gs::test::captureLog([&] { ASSERT_TRUE(tickUntilReady()); });
    EXPECT_FALSE(impl->rescanPending);
    EXPECT_EQ(idOf("Pad"), 0);
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), "folders true"), recorder.heard.end());
    const std::size_t first = log.find("preset scan completed");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("preset scan completed", first + 1), std::string::npos) << "one rescan";
}

// A batch spends a bounded share of the main thread's tick (the clock is the tests' manual
// one): once it has run past its share, its further events are left to one full scan on the
// scan thread, which makes them good.
TEST_F(FileEvents, ABatchPastItsShareOfTheTickLeavesTheRestToARescan)
{
    makeReady();
    std::vector<std::string> pads;
    for (int i = 0; i < 4; ++i) pads.push_back(preset(fmt::format("Pads/Pad {}.qvp", i), text("Categories:\n'Pads:Soft'")).string());
    const std::string log = gs::test::captureLog([&] {
        batch([&] {
            impl->fileCreated(pads[0], 0);
            gs::plat::ManualClock::advanceBy(GS_Presets::Database::Impl::eventBatchShareNs / 2);
            impl->fileCreated(pads[1], 0);
            gs::plat::ManualClock::advanceBy(GS_Presets::Database::Impl::eventBatchShareNs);
            impl->fileCreated(pads[2], 0);
            impl->fileCreated(pads[3], 0);
        });
    });
    EXPECT_GE(idOf("Pad 0"), 0);
    EXPECT_GE(idOf("Pad 1"), 0);
    EXPECT_EQ(idOf("Pad 2"), -1) << "past the share: not read on the main thread";
    EXPECT_EQ(idOf("Pad 3"), -1);
    const std::string note = "NOTE: file system changes beyond this tick's share are left to a rescan.";
    ASSERT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << "one line per batch";
    EXPECT_NE(impl->state.load(), GS_Presets::Ready) << "the rescan started at the batch's end";

    ASSERT_TRUE(tickUntilReady());
    for (int i = 0; i < 4; ++i) EXPECT_GE(idOf(fmt::format("Pad {}", i)), 0) << i;
    // The next batch has a share of its own.
    const std::string later = preset("Pads/Later.qvp", text("Categories:\n'Pads:Soft'")).string();
    batch([&] { impl->fileCreated(later, 0); });
    EXPECT_GE(idOf("Later"), 0);
}

// Files deleted or emptied (mid-write) before their events are applied, as in a folder that
// changes fast, are counted in a line each per batch; a changed file that went or is empty keeps
// its row until its removal or its write arrives.
TEST_F(FileEvents, FilesGoneOrEmptyWhenTheirEventsAreAppliedAreCountedPerBatch)
{
    makeReady();
    const std::string pad = preset("Pads/Pad.qvp", text("Description:\n'pad'")).string();
    const std::string lead = preset("Pads/Lead.qvp", text("Description:\n'lead'")).string();
    batch([&] {
        impl->fileCreated(pad, 0);
        impl->fileCreated(lead, 0);
    });
    ASSERT_EQ(rows(), 2);
    bfs::remove(pad);
    preset("Pads/Lead.qvp", "");
    const std::string log = gs::test::captureLog([&] {
        batch([&] {
            for (int i = 0; i < 300; ++i) impl->fileCreated(pathOf(fmt::format("Pads/Gone {}.qvp", i)), 0);
            impl->fileModified(pad, 0);
            impl->fileModified(lead, 0);
        });
    });
    EXPECT_EQ(log, "301 preset files went away before their events were applied.\n"
                   "1 preset files were still empty when their events were applied.\n");
    EXPECT_EQ(rows(), 2);

    preset("Pads/Lead.qvp", text("Description:\n'written'"));
    const std::string later = gs::test::captureLog([&] {
        batch([&] {
            impl->fileModified(lead, 0);
            impl->fileRemoved(pad, 0);
        });
    });
    EXPECT_EQ(later, "") << "counted afresh per batch";
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column("SELECT desc FROM presets WHERE name=?1;", "Lead"), "written");
}

TEST_F(FileEvents, EventsTheDatabaseMustNotApply)
{
    const std::string pad = preset("Pads/Pad.qvp", text("Categories:\n'Pads:Soft'")).string();
    impl->state = GS_Presets::Ready;
    // Without the lock: nothing happens and nothing is said.
    EXPECT_EQ(gs::test::captureLog([&] { batch([&] { impl->fileCreated(pad, 0); }); }), "");
    EXPECT_EQ(rows(), 0);

    makeReady();
    const std::string outside = (folder / "Elsewhere.qvp").string();
    gs::test::writeFile(outside, text(""));
    const std::string empty = preset("Pads/Empty.qvp", "").string();
    const std::string log = gs::test::captureLog([&] {
        batch([&] {
            impl->fileCreated(outside, 0);
            impl->fileCreated(empty, 0);
            impl->fileRemoved(folder.string(), 1);
            impl->fileCreated(pad, 0);
        });
    });
    EXPECT_EQ(rows(), 1) << log;
    EXPECT_NE(log.find("ignoring '" + folder.string() + "': outside the preset folders."), std::string::npos) << log;
    // A preset folder moved out of the roots is gone for the database.
    bfs::rename(root / "Pads", folder / "Pads");
    batch([&] { impl->fileMoved(pathOf("Pads"), (folder / "Pads").string(), 1); });
    EXPECT_EQ(rows(), 0);
}

}  // namespace
