#include "archives/GS_SoundSetUnpack.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/archives/WorkerRun.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::PackThreadContext;
using GS_FileArchive::Progress;
using GS_FileArchive::ThreadContext;
using gs::test::ZipEntrySpec;

std::string upRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void upWrite(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every item below `root` with its content (folders as "/", anything else "?").
std::map<std::string, std::string> upSnapshot(const fs::path& root)
{
    std::map<std::string, std::string> items;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        items[name] = it->is_symlink() ? "?" : it->is_directory() ? "/" : (it->is_regular_file() ? upRead(it->path()) : "?");
    }
    return items;
}

struct UpRun {
    std::string log;
    std::string lastMessage;
    std::string threadName;
    bool aborted = false;
    std::int32_t total = -1;
    std::int32_t finalState = -1;
    int questions = 0;
};

// Runs the worker on its own thread; the pump stands in for the receiver's timer and answers
// the question with `answer`.
UpRun upUnpack(const std::vector<fs::path>& sources, const std::string& answer,
               const std::optional<fs::path>& destination = std::nullopt)
{
    UpRun run;
    auto context = std::make_shared<PackThreadContext>();
    context->askReplace = [&run, answer](const std::string& message, const std::string& informative,
                                         const std::vector<std::string>& buttons) {
        ++run.questions;
        EXPECT_NE(message.find("already exist in the location."), std::string::npos);
        EXPECT_EQ(informative, "What to do?");
        EXPECT_EQ(buttons, (std::vector<std::string>{"Replace", "Skip"}));
        return answer;
    };
    auto progress = std::make_shared<Progress>();
    run.log = gs::test::captureLog([&] {
        run.threadName = gs::test::runOnWorker(*context, [sources, destination, progress, context] {
            GS_FileArchive::unpackThreadMain(sources, destination, GS_FileArchive::Verbose::Quiet, progress, context);
        });
    });
    run.lastMessage = progress->getLastMessage();
    run.aborted = progress->isAborted();
    run.total = progress->getTotal();
    run.finalState = context->state.load();
    return run;
}

std::vector<ZipEntrySpec> upSet()
{
    return {
        {"config.json", R"({"title": "Pads"})"},
        {"Presets/", "", 0, false, false, true},
        {"Presets/Pads/BankA/a.qvp", "A"},
        {"Presets/Pads/BankA/empty.qvp", ""},
        {"Documentation/Manual.pdf", "PDF"},
    };
}

TEST(SoundSetUnpack, PairsTakeTheNameWithTwoExtensionsRemoved)
{
    struct Case {
        const char* source;
        std::optional<fs::path> folder;
        const char* destination;
    };
    const Case cases[] = {
        {"/Sets/Pads.nolt-soundset", std::nullopt, "/Sets/Pads"},
        {"/Sets/Pads.old.nolt-soundset", std::nullopt, "/Sets/Pads"},
        {"/Sets/Pads.old.zip", std::nullopt, "/Sets/Pads"},
        {"/Sets/Pads.nolt-soundset", fs::path("/Out"), "/Out/Pads"},
        {"/Sets/Pads.v1.2.nolt-soundset", std::nullopt, "/Sets/Pads.v1"},
    };
    for (const Case& c : cases) {
        const auto pairs = GS_FileArchive::unpackPairs({c.source}, c.folder);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].first, fs::path(c.source));
        EXPECT_EQ(pairs[0].second, fs::path(c.destination)) << c.source;
    }
}

// An archive unpacks whole into the folder beside it, through a temporary that does not stay.
TEST(SoundSetUnpack, AnArchiveBecomesTheFolderBesideIt)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    gs::test::writeZip(sets / "Pads.nolt-soundset", upSet());
    const UpRun run = upUnpack({sets / "Pads.nolt-soundset"}, "Skip");
    EXPECT_EQ(run.questions, 0);
    EXPECT_TRUE(run.aborted);
    EXPECT_EQ(run.finalState, ThreadContext::Finished);
    EXPECT_EQ(run.threadName, "unpack-soundarc");
    EXPECT_EQ(run.total, 1);
    EXPECT_EQ(run.lastMessage, "soundset 'Pads' unpacked") << run.log;
    EXPECT_NE(run.log.find("unpacking '" + (sets / "Pads.nolt-soundset").string() + "' into '" + (sets / "Pads").string() + "'."),
              std::string::npos)
        << run.log;
    const std::map<std::string, std::string> expected{
        {"Pads.nolt-soundset", upRead(sets / "Pads.nolt-soundset")},
        {"Pads", "/"},
        {"Pads/config.json", R"({"title": "Pads"})"},
        {"Pads/Presets", "/"},
        {"Pads/Presets/Pads", "/"},
        {"Pads/Presets/Pads/BankA", "/"},
        {"Pads/Presets/Pads/BankA/a.qvp", "A"},
        {"Pads/Presets/Pads/BankA/empty.qvp", ""},
        {"Pads/Documentation", "/"},
        {"Pads/Documentation/Manual.pdf", "PDF"},
    };
    EXPECT_EQ(upSnapshot(sets), expected) << "an empty file stays a file, and no temporary is left";
    EXPECT_EQ(fs::status(sets / "Pads").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}

// With existing folders the question comes once per run and its answer holds for every pair:
// Skip leaves all three alone, Replace moves each old folder to the Trash once the new one is
// complete.
TEST(SoundSetUnpack, ExistingFoldersAreAskedAboutOnce)
{
    for (const std::string answer : {"Skip", "Replace"}) {
        SCOPED_TRACE(answer);
        const fs::path sets = gs::test::makeTempDir("sets");
        std::vector<fs::path> sources;
        for (const char* name : {"A", "B", "C"}) {
            gs::test::writeZip(sets / (std::string(name) + ".nolt-soundset"), upSet());
            upWrite(sets / name / "mine.txt", std::string("old ") + name);
            sources.push_back(sets / (std::string(name) + ".nolt-soundset"));
        }
        const UpRun run = upUnpack(sources, answer);
        EXPECT_EQ(run.questions, 1);
        EXPECT_EQ(run.finalState, ThreadContext::Finished);
        const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
        for (const char* name : {"A", "B", "C"}) {
            if (answer == "Skip") {
                EXPECT_EQ(upRead(sets / name / "mine.txt"), std::string("old ") + name);
                EXPECT_FALSE(fs::exists(sets / name / "config.json"));
                EXPECT_NE(run.log.find("ERROR: pack failed, destination archive '" + (sets / name).string() +
                                       "' already exists."),
                          std::string::npos);
            } else {
                EXPECT_FALSE(fs::exists(sets / name / "mine.txt"));
                EXPECT_EQ(upRead(sets / name / "Presets/Pads/BankA/a.qvp"), "A");
                EXPECT_EQ(upRead(trash / name / "mine.txt"), std::string("old ") + name);
            }
        }
        EXPECT_EQ(run.lastMessage, answer == "Skip" ? "unpacking 'C' aborted" : "soundset 'C' unpacked");
    }
}

// A Trash that cannot take the old folder skips the pair: the old folder stays as it was, and
// nothing of the new content is left anywhere.
TEST(SoundSetUnpack, AFailedTrashSkipsThePair)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    gs::test::writeZip(sets / "Pads.nolt-soundset", upSet());
    upWrite(sets / "Pads" / "mine.txt", "mine");
    // A file where the Trash folder would be: nothing can be moved there.
    upWrite(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash", "not a folder");
    const auto before = upSnapshot(sets);
    const UpRun run = upUnpack({sets / "Pads.nolt-soundset"}, "Replace");
    EXPECT_EQ(run.questions, 1);
    EXPECT_EQ(upSnapshot(sets), before);
    EXPECT_NE(run.log.find("could not move '" + (sets / "Pads").string() + "' to the Trash"), std::string::npos) << run.log;
    EXPECT_EQ(run.lastMessage, "unpacking 'Pads' aborted");
    EXPECT_EQ(run.finalState, ThreadContext::Finished);
}

// Sources that cannot be unpacked are refused with a line each, and the run still ends.
TEST(SoundSetUnpack, SourcesWithoutAPlaceOrAReaderAreRefused)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    gs::test::writeZip(sets / ".x.nolt-soundset", upSet());
    gs::test::writeZip(sets / "..nolt-soundset", upSet());
    upWrite(sets / "notes.txt", "text");
    upWrite(sets / "Broken.nolt-soundset", "not a zip");
    fs::create_directories(sets / "Folder.nolt-soundset");
    upWrite(sets / "Folder.nolt-soundset" / "config.json", "{}");
    struct Case {
        fs::path source;
        std::string line;
    };
    const Case cases[] = {
        {sets / ".x.nolt-soundset", "ERROR: unpack failed, no destination name for '" + (sets / ".x.nolt-soundset").string() + "'."},
        {sets / "..nolt-soundset", "ERROR: unpack failed, no destination name for '" + (sets / "..nolt-soundset").string() + "'."},
        {sets / "notes.txt", "ERROR: unpack failed, source path '" + (sets / "notes.txt").string() + "' has no reader."},
        {sets / "Broken.nolt-soundset",
         "ERROR: unpack failed, source path '" + (sets / "Broken.nolt-soundset").string() + "' could not be loaded."},
        {sets / "Folder.nolt-soundset",
         "ERROR: unpack failed, source path '" + (sets / "Folder.nolt-soundset").string() + "' is a folder, not an archive."},
    };
    const auto before = upSnapshot(sets);
    for (const Case& c : cases) {
        const UpRun run = upUnpack({c.source}, "Replace");
        EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
        EXPECT_EQ(run.questions, 0) << c.source;
        EXPECT_TRUE(run.aborted);
        EXPECT_EQ(run.finalState, ThreadContext::Finished);
        EXPECT_EQ(upSnapshot(sets), before) << c.source;
    }
    // A destination folder inside which the source lies is never the place to unpack to.
    fs::create_directories(sets / "In" / "Pads");
    gs::test::writeZip(sets / "In" / "Pads" / "Pads.nolt-soundset", upSet());
    const UpRun inside = upUnpack({sets / "In" / "Pads" / "Pads.nolt-soundset"}, "Replace", sets / "In");
    EXPECT_NE(inside.log.find("no destination name"), std::string::npos) << inside.log;
    EXPECT_TRUE(fs::exists(sets / "In" / "Pads" / "Pads.nolt-soundset"));
}

// Entries an attacker names to leave the destination stay out; the rest unpacks, and the run
// says how many failed. Nothing changes anywhere else in the sandbox.
TEST(SoundSetUnpack, HostileEntriesStayInside)
{
    const fs::path sets = gs::test::makeTempDir("deep") / "one" / "two";
    fs::create_directories(sets);
    gs::test::writeZip(sets / "Evil.nolt-soundset",
                       {
                           {"good.txt", "good"},
                           {"../../escape.txt", "out"},
                           {"/abs/x.txt", "abs"},
                           {"link", "/etc/passwd", 0120777},
                           {"sub/../../up.txt", "up"},
                       });
    const fs::path root = gs::test::sandboxRoot();
    auto before = upSnapshot(root);
    const UpRun run = upUnpack({sets / "Evil.nolt-soundset"}, "Skip");
    auto after = upSnapshot(root);
    const std::string inside = (sets / "Evil").lexically_relative(root).generic_string();
    EXPECT_EQ(after[inside + "/good.txt"], "good");
    for (auto it = after.begin(); it != after.end();)
        it = it->first == inside || it->first.rfind(inside + "/", 0) == 0 ? after.erase(it) : std::next(it);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.find("Trash") != std::string::npos || it->first.find(".cache") != std::string::npos ? after.erase(it) : std::next(it);
    for (auto it = before.begin(); it != before.end();)
        it = it->first.find("Trash") != std::string::npos || it->first.find(".cache") != std::string::npos ? before.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    EXPECT_EQ(upSnapshot(sets / "Evil"), (std::map<std::string, std::string>{{"good.txt", "good"}}));
    EXPECT_EQ(run.lastMessage.rfind("unpacking 'Evil' failed: ", 0), 0u) << run.lastMessage << run.log;
}

// Closing the editor while the question is open: the question is answered Skip without an
// alert, the worker ends, and nothing is written.
TEST(SoundSetUnpack, CancellingAnswersThePendingQuestionWithSkip)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    gs::test::writeZip(sets / "Pads.nolt-soundset", upSet());
    upWrite(sets / "Pads" / "mine.txt", "mine");
    const auto before = upSnapshot(sets);
    auto context = std::make_shared<PackThreadContext>();
    bool asked = false;
    context->askReplace = [&asked](const std::string&, const std::string&, const std::vector<std::string>&) {
        asked = true;
        return std::string("Replace");
    };
    auto progress = std::make_shared<Progress>();
    const std::string log = gs::test::captureLog([&] {
        context->start([sets, progress, context] {
            GS_FileArchive::unpackThreadMain({sets / "Pads.nolt-soundset"}, std::nullopt, GS_FileArchive::Verbose::Quiet,
                                             progress, context);
        });
        context->waitForRequestOrFinish();
        context->cancelAndJoin(ThreadContext::Skip);
    });
    EXPECT_FALSE(asked);
    EXPECT_FALSE(context->worker.joinable());
    EXPECT_EQ(context->state.load(), ThreadContext::Finished);
    EXPECT_TRUE(progress->isAborted());
    EXPECT_EQ(upSnapshot(sets), before) << log;
}

}  // namespace
