/*
 * Tests packing sound-set folders and existing archives into ".nolt-soundset" archives. Small
 * helpers read and write files, list a folder and load an archive's entries, and pkPack runs
 * packFolders on a worker thread. Its askReplace callback counts and checks each replace question
 * and returns a fixed answer, and pkPack then snapshots the progress and the context's final
 * state. The tests cover archive naming, hidden entries, a low descriptor limit in a child
 * process, repacking an archive, the one-time replace question, failed pairs, files left out and
 * cancelling during the question.
 */
#include "archives/GS_SoundSetPack.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/archives/WorkerRun.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::PackThreadContext;
using GS_FileArchive::Progress;
using GS_FileArchive::ThreadContext;

std::string pkRead(const fs::path& path)
{
    // Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string,
    // since the stream buffer yields nothing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void pkWrite(const fs::path& path, const std::string& text)
{
    // Parent folders are created first, so a test can write a deeply nested file in one call; an
    // existing file is overwritten.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> pkListing(const fs::path& folder)
{
    // Only direct children are listed, as a sorted set, so comparisons ignore order and catch any
    // leftover temporary beside the sources.
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

// The entries of an archive with their contents (folders as "/").
std::map<std::string, std::string> pkArchive(const fs::path& path)
{
    GS_FileArchive::ZIP::Reader reader;
    // EXPECT rather than ASSERT: a failed load still returns, with an empty map, and the
    // comparison that follows shows the difference.
    EXPECT_TRUE(reader.load(path)) << path;
    std::map<std::string, std::string> entries;
    for (const auto& entry : reader.getEntries()) {
        if (entry.isDirectory) {
            // Directory entries map to "/" so expected maps can name folders, including empty
            // ones, next to files.
            entries[entry.path.generic_string()] = "/";
            continue;
        }
        const auto bytes = reader.loadEntry(entry.path);
        // An entry that cannot be loaded is recorded as "?" so it fails the comparison visibly
        // instead of stopping the test.
        entries[entry.path.generic_string()] = bytes ? std::string(bytes->data(), bytes->size()) : "?";
    }
    return entries;
}

// Snapshot of one pack job: the captured log, the progress values after the job, the worker's
// thread name, the context's final state and how many replace questions were asked.
struct PkRun {
    std::string log;
    std::string lastMessage;
    std::string threadName;
    std::int32_t current = -1;
    std::int32_t total = -1;
    bool aborted = false;
    std::int32_t finalState = -1;
    int questions = 0;
};

// Packs on a worker thread with a pump standing in for the receiver's timer; `onQuestion` runs
// on the pump's thread when the question is asked, before it is answered `answer`.
PkRun pkPack(const std::vector<fs::path>& sources, const std::string& answer,
             GS_FileArchive::Verbose verbose = GS_FileArchive::Verbose::Quiet,
             const std::function<void()>& onQuestion = {})
{
    PkRun run;
    // The callback captures `run` by reference; this holds because runOnWorker returns only after
    // the worker is done, before `run` is returned.
    auto context = std::make_shared<PackThreadContext>();
    context->askReplace = [&](const std::string& message, const std::string& informative,
                              const std::vector<std::string>& buttons) {
        ++run.questions;
        // Every question is checked for its wording and its two buttons, so any change to the
        // dialog text fails here.
        EXPECT_NE(message.find("already exist in the location."), std::string::npos);
        EXPECT_EQ(informative, "What to do?");
        EXPECT_EQ(buttons, (std::vector<std::string>{"Replace", "Skip"}));
        if (onQuestion) onQuestion();
        return answer;
    };
    auto progress = std::make_shared<Progress>();
    run.log = gs::test::captureLog([&] {
        // The worker lambda copies the sources and shares the progress and context through their
        // shared pointers.
        run.threadName = gs::test::runOnWorker(*context, [sources, verbose, progress, context] {
            GS_FileArchive::packFolders(GS_FileArchive::Type::SoundSet, sources, std::nullopt, verbose, progress, context);
        });
    });
    // Read after the worker has returned, so these are the end values of the whole job.
    run.lastMessage = progress->getLastMessage();
    run.current = progress->getCurrent();
    run.total = progress->getTotal();
    run.aborted = progress->isAborted();
    run.finalState = context->state.load();
    return run;
}

TEST(SoundSetPack, PairsAndArchivePathsIgnoreATrailingSeparator)
{
    // Checks only the pairing and naming functions; no archive is written.
    const fs::path sets = gs::test::makeTempDir("sets");
    fs::create_directories(sets / "Pads");
    struct Case {
        fs::path source;
        std::optional<fs::path> folder;
        fs::path archive;
    };
    // A path ending in a separator has an empty filename, so the second case checks it still gives
    // "Pads.nolt-soundset"; a ".zip" source takes its stem; a given folder puts the archive there
    // instead of beside the source.
    const Case cases[] = {
        {sets / "Pads", std::nullopt, sets / "Pads.nolt-soundset"},
        {fs::path((sets / "Pads").string() + "/"), std::nullopt, sets / "Pads.nolt-soundset"},
        {sets / "Old.zip", std::nullopt, sets / "Old.nolt-soundset"},
        {sets / "Pads", fs::path("/Out/"), "/Out/Pads.nolt-soundset"},
    };
    for (const Case& c : cases) {
        const auto pairs = GS_FileArchive::packPairs({c.source}, c.folder);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(GS_FileArchive::packArchivePath(pairs[0], ".nolt-soundset"), c.archive) << c.source;
    }
}

// Two folders become two archives beside them, without hidden files or folders.
TEST(SoundSetPack, FoldersBecomeArchivesBesideThemWithoutHiddenEntries)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    for (const char* name : {"Pads", "Keys"}) {
        // Each set gets a visible file, a nested preset, a hidden file, a hidden folder, a hidden
        // file below Presets and an empty folder.
        pkWrite(sets / name / "config.json", std::string("{\"title\": \"") + name + "\"}");
        pkWrite(sets / name / "Presets" / name / "Bank" / "a.qvp", name);
        pkWrite(sets / name / ".DS_Store", "finder");
        pkWrite(sets / name / ".git" / "config", "git");
        pkWrite(sets / name / "Presets" / ".hidden.qvp", "hidden");
        fs::create_directories(sets / name / "Empty");
    }
    // Keys is given with a trailing separator; the answer is never used because no archive exists
    // yet, hence no question.
    const PkRun run = pkPack({sets / "Pads", fs::path((sets / "Keys").string() + "/")}, "Skip");
    EXPECT_EQ(run.questions, 0);
    EXPECT_EQ(run.total, 2);
    EXPECT_EQ(run.current, 2);
    EXPECT_TRUE(run.aborted);
    EXPECT_EQ(run.finalState, ThreadContext::Finished);
    EXPECT_EQ(run.threadName, "pack-archive");
    // The last message names the last pair packed.
    EXPECT_EQ(run.lastMessage, "soundset 'Keys' packed") << run.log;
    EXPECT_EQ(pkListing(sets), (std::set<std::string>{"Pads", "Keys", "Pads.nolt-soundset", "Keys.nolt-soundset"}));
    for (const std::string name : {"Pads", "Keys"}) {
        // Every folder appears as its own entry, the empty folder is kept and none of the hidden
        // entries appear.
        const std::map<std::string, std::string> expected{
            {"config.json", "{\"title\": \"" + name + "\"}"},
            {"Empty", "/"},
            {"Presets", "/"},
            {"Presets/" + name, "/"},
            {"Presets/" + name + "/Bank", "/"},
            {"Presets/" + name + "/Bank/a.qvp", name},
        };
        EXPECT_EQ(pkArchive(sets / (name + ".nolt-soundset")), expected);
    }
    // Quiet: only the one line per pair.
    EXPECT_NE(run.log.find("packing '" + (sets / "Pads").string() + "' into '" + (sets / "Pads.nolt-soundset").string() + "'"),
              std::string::npos);
    // Quiet verbosity means no per-entry "pack: adding" lines.
    EXPECT_EQ(run.log.find("pack: adding"), std::string::npos);
}

// 10,000 files packed under a limit of 64 open descriptors: the close opens each file only
// while it writes it. Run in a child, whose descriptor limit the test may lower.
GS_CHILD_SCENARIO(PackManyFilesInFewDescriptors)
{
    // i / 100 spreads the files over folders "Bank 0" to "Bank 99", 100 files each.
    constexpr int kFiles = 10'000;
    const fs::path sets = gs::test::makeTempDir("sets");
    for (int i = 0; i < kFiles; ++i)
        pkWrite(sets / "Big" / ("Bank " + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt"), std::to_string(i));
    // The limit is lowered only after the files are written, so the setup itself is not held to 64
    // descriptors; a lowered hard limit cannot be raised again, which is why this runs in a child.
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    auto progress = std::make_shared<Progress>();
    auto context = std::make_shared<PackThreadContext>();
    const std::string log = gs::test::captureLog([&] {
        // Called directly on this thread with one pair of source folder and output folder.
        GS_FileArchive::pack(GS_FileArchive::Type::SoundSet, {{sets / "Big", sets}}, GS_FileArchive::Verbose::Quiet,
                             progress, context);
    });
    // Each check returns its own exit code from 10 to 16, so the parent's failure shows which step
    // went wrong.
    if (log.find("ERROR") != std::string::npos) {
        std::fputs(log.c_str(), stderr);
        return 11;
    }
    if (progress->getProgress() < 99.0f) return 12;
    GS_FileArchive::ZIP::Reader reader;
    if (!reader.load(sets / "Big.nolt-soundset")) return 13;
    std::size_t files = 0;
    for (const auto& entry : reader.getEntries()) files += entry.isDirectory ? 0 : 1;
    if (files != kFiles) return 14;
    // Spot checks the first, a middle and the last file; for example 4321 lives at "Bank
    // 43/f4321.txt".
    for (const int i : {0, 4'321, kFiles - 1}) {
        const std::string name = "Bank " + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
        const auto bytes = reader.loadEntry(name);
        if (!bytes || std::string(bytes->data(), bytes->size()) != std::to_string(i)) return 15;
    }
    // Only the source and the new archive remain, so no temporary was left behind.
    if (pkListing(sets) != std::set<std::string>{"Big", "Big.nolt-soundset"}) return 16;
    return 0;
}

TEST(SoundSetPack, ManyFilesArePackedInFewDescriptors)
{
    // Runs the scenario above by name; its stderr, including any logged errors, is printed on
    // failure.
    const gs::test::ChildResult result = gs::test::runChild("PackManyFilesInFewDescriptors");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// An archive is packed from its entries: the new kind beside it holds the same folders and
// files.
TEST(SoundSetPack, AnArchiveIsPackedFromItsEntries)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    // The new archive must match this map entry for entry, so no folder entries are expected for
    // Presets/Old or Presets/Old/Bank, only the Presets entry written explicitly.
    const std::map<std::string, std::string> expected{
        {"config.json", "{\"title\": \"Old\"}"},
        {"Presets", "/"},
        {"Presets/Old/Bank/a.qvp", "a"},
        {"Documentation/read me.txt", "read me"},
    };
    {
        // Scoped so the writer is closed before the zip is packed.
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(sets / "Old.zip"));
        for (const auto& [name, content] : expected) {
            if (content == "/") ASSERT_TRUE(writer.addDirectory(name));
            else ASSERT_TRUE(writer.addFileFromMemory(name, content.data(), content.size(), false));
        }
        ASSERT_TRUE(writer.close());
    }
    const PkRun run = pkPack({sets / "Old.zip"}, "Skip");
    EXPECT_EQ(run.lastMessage, "soundset 'Old' packed") << run.log;
    EXPECT_EQ(pkArchive(sets / "Old.nolt-soundset"), expected);
    // The source zip stays beside the new archive.
    EXPECT_EQ(pkListing(sets), (std::set<std::string>{"Old.zip", "Old.nolt-soundset"}));
}

// An existing archive: the question comes once for the job. Skip keeps every old archive;
// Replace moves each to the Trash once the new one is written.
TEST(SoundSetPack, ExistingArchivesAreAskedAboutOnce)
{
    // Both answers are run against the same kind of setup, each in its own temp dir.
    for (const std::string answer : {"Skip", "Replace"}) {
        SCOPED_TRACE(answer);
        const fs::path sets = gs::test::makeTempDir("sets");
        for (const char* name : {"Pads", "Keys"}) {
            pkWrite(sets / name / "a.txt", "new");
            // The old archives hold plain text, so their bytes tell an old archive from a newly
            // written one.
            pkWrite(sets / (std::string(name) + ".nolt-soundset"), "old archive");
        }
        const PkRun run = pkPack({sets / "Pads", sets / "Keys"}, answer);
        // Two conflicting archives, yet only one question for the whole job.
        EXPECT_EQ(run.questions, 1);
        // Replace is expected to move old archives into the Trash "files" folder under
        // XDG_DATA_HOME.
        const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
        for (const std::string name : {"Pads", "Keys"}) {
            const fs::path archive = sets / (name + ".nolt-soundset");
            if (answer == "Skip") {
                EXPECT_EQ(pkRead(archive), "old archive");
                // Skip logs an error naming each skipped destination.
                EXPECT_NE(run.log.find("ERROR: pack failed, destination archive '" + archive.string() + "' already exists."),
                          std::string::npos);
            } else {
                EXPECT_EQ(pkArchive(archive), (std::map<std::string, std::string>{{"a.txt", "new"}}));
                EXPECT_EQ(pkRead(trash / (name + ".nolt-soundset")), "old archive");
            }
        }
        EXPECT_EQ(run.lastMessage, answer == "Skip" ? "packing 'Keys' aborted" : "soundset 'Keys' packed");
        // The listing is the same for both answers: neither leaves a temporary file.
        EXPECT_EQ(pkListing(sets), (std::set<std::string>{"Pads", "Keys", "Pads.nolt-soundset", "Keys.nolt-soundset"}))
            << "no temporary stays";
    }
}

// Failures leave no archive and no temporary, keep an existing archive as it was, and never
// report "packed"; the next pair is still packed.
TEST(SoundSetPack, AFailedPairLeavesNoArchive)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    // Vanish has an old archive and two files; Hidden has only a hidden file; Missing is never
    // created; Good is an ordinary set.
    pkWrite(sets / "Vanish" / "a.txt", "a");
    pkWrite(sets / "Vanish" / "b.txt", "b");
    pkWrite(sets / "Vanish.nolt-soundset", "old archive");
    pkWrite(sets / "Hidden" / ".only", "hidden");
    pkWrite(sets / "Good" / "g.txt", "g");
    // The question comes after the listing: a file removed then is gone when it is read.
    const PkRun run = pkPack({sets / "Vanish", sets / "Hidden", sets / "Missing", sets / "Good"}, "Replace",
                             GS_FileArchive::Verbose::Quiet, [&] { fs::remove(sets / "Vanish" / "b.txt"); });
    // The failed repack of Vanish must not have touched its old archive.
    EXPECT_EQ(pkRead(sets / "Vanish.nolt-soundset"), "old archive");
    EXPECT_NE(run.log.find("Error: could not get file 'b.txt' in archive '" + (sets / "Vanish.nolt-soundset").string() + "'."),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("ERROR: pack failed, could not get file 'b.txt'"), std::string::npos);
    // A folder whose only entries are hidden has nothing to pack.
    EXPECT_NE(run.log.find("ERROR: pack failed, nothing to pack in '" + (sets / "Hidden").string() + "'."),
              std::string::npos);
    // A path that is neither a folder nor an archive fails with this message.
    EXPECT_NE(run.log.find("ERROR: pack failed, source dir '" + (sets / "Missing").string() +
                           "' has not archive format or doesn't exists."),
              std::string::npos);
    // No archive for Hidden or Missing and no temporary from the failed Vanish.
    EXPECT_EQ(pkListing(sets), (std::set<std::string>{"Vanish", "Vanish.nolt-soundset", "Hidden", "Good", "Good.nolt-soundset"}));
    EXPECT_EQ(run.lastMessage, "soundset 'Good' packed");
    EXPECT_EQ(run.log.find("'Vanish' packed"), std::string::npos);
    // Failed pairs do not stop the job; it still ends Finished.
    EXPECT_EQ(run.finalState, ThreadContext::Finished);
}

// Files the folder reader leaves out are named in the end line, the first three with the reason
// and how many more; a pack that keeps none of the source's files but its manifest fails and
// leaves no archive. The large files are sparse: one byte over the entry limit costs no disk.
TEST(SoundSetPack, FilesLeftOutAreNamedInTheEndLine)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    // A file outside the set, used as the target of a symbolic link inside it.
    const fs::path outside = gs::test::makeTempDir("outside") / "private.txt";
    pkWrite(outside, "private");
    const auto tooLarge = [](const fs::path& path) {
        // The file is created empty, then extended to one byte past the entry limit.
        pkWrite(path, "");
        fs::resize_file(path, GS_FileArchive::kDefaultLimits.entryBytes + 1);
    };
    const std::string why = fmt::format("(larger than {} bytes)", GS_FileArchive::kDefaultLimits.entryBytes);
    // Case three leaves out four large files plus the link, five in all: three are named and the
    // rest are counted.
    const struct {
        const char* label;
        std::vector<std::string> large;  // besides config.json
        bool withPreset;
        bool withLink;
        std::string endLine;  // a trailing "…" stands for the names left out
        std::map<std::string, std::string> archive;  // empty: none written
    } cases[] = {
        {"the one file of the set too large", {"noise.bin"}, false, false,
         "packing 'Noise' aborted, 1 file left out: noise.bin " + why, {}},
        {"a preset beside it", {"noise.bin"}, true, false,
         "soundset 'Noise' packed, 1 file left out: noise.bin " + why, {{"config.json", "{}"}, {"a.qvp", "a"}}},
        {"more left out than are named", {"1.bin", "2.bin", "3.bin", "4.bin"}, true, true,
         "soundset 'Noise' packed, 5 files left out: …", {{"config.json", "{}"}, {"a.qvp", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty sets folder.
        fs::remove_all(sets);
        pkWrite(sets / "Noise" / "config.json", "{}");
        for (const std::string& name : c.large) tooLarge(sets / "Noise" / name);
        if (c.withPreset) pkWrite(sets / "Noise" / "a.qvp", "a");
        if (c.withLink) fs::create_symlink(outside, sets / "Noise" / "private.txt");
        const PkRun run = pkPack({sets / "Noise"}, "Replace");
        // A trailing "…" means only the prefix is compared; with five left out and three named,
        // the message must end " and 2 more".
        if (c.endLine.ends_with("…")) {
            EXPECT_TRUE(run.lastMessage.starts_with(c.endLine.substr(0, c.endLine.size() - std::string("…").size())))
                << run.lastMessage;
            EXPECT_TRUE(run.lastMessage.ends_with(" and 2 more")) << run.lastMessage;
        } else {
            EXPECT_EQ(run.lastMessage, c.endLine);
        }
        // A failed pack logs "nothing of '", a successful one a "packed, " line.
        EXPECT_NE(run.log.find(c.archive.empty() ? "ERROR: pack failed, nothing of '" : "' packed, "), std::string::npos)
            << run.log;
        // When the pack fails only the source folder remains: no archive and no temporary.
        if (c.archive.empty())
            EXPECT_EQ(pkListing(sets), std::set<std::string>{"Noise"});
        else
            EXPECT_EQ(pkArchive(sets / "Noise.nolt-soundset"), c.archive);
    }
}

// Closing the editor during the question answers it Skip: the old archive stays, nothing new.
TEST(SoundSetPack, CancellingAnswersThePendingQuestionWithSkip)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    pkWrite(sets / "Pads" / "a.txt", "a");
    pkWrite(sets / "Pads.nolt-soundset", "old archive");
    auto context = std::make_shared<PackThreadContext>();
    auto progress = std::make_shared<Progress>();
    gs::test::captureLog([&] {
        // Started directly rather than through pkPack, so the test thread can act while the
        // question is pending.
        context->start([sets, progress, context] {
            GS_FileArchive::packFolders(GS_FileArchive::Type::SoundSet, {sets / "Pads"}, std::nullopt,
                                        GS_FileArchive::Verbose::Quiet, progress, context);
        });
        // Blocks until the worker asks its question or ends.
        context->waitForRequestOrFinish();
        // Supplies Skip as the answer to the pending question and waits for the worker to finish.
        context->cancelAndJoin(ThreadContext::Skip);
    });
    // After the cancel the job still ends Finished, but marked aborted.
    EXPECT_EQ(context->state.load(), ThreadContext::Finished);
    EXPECT_TRUE(progress->isAborted());
    EXPECT_EQ(pkRead(sets / "Pads.nolt-soundset"), "old archive");
    EXPECT_EQ(pkListing(sets), (std::set<std::string>{"Pads", "Pads.nolt-soundset"}));
}

}  // namespace
