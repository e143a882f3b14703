#include "archives/GS_ThreadContext.h"

#include "archives/GS_FileArchive.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::ThreadContext;

std::string tcRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main side as the receiver's timer runs it: answers and, at the end, joins; between its
// steps it waits for the worker's next one. Records each state it finds and each answer.
std::vector<std::int32_t> tcPump(ThreadContext& context)
{
    std::vector<std::int32_t> seen;
    for (;;) {
        context.waitForRequestOrFinish();
        seen.push_back(context.state.load());
        if (context.answerRequest()) seen.push_back(ThreadContext::Answered);  // set by the answer itself
        else if (context.joinIfFinished()) break;
    }
    return seen;
}

// A worker that asks twice gets two answers, each run on the main side, and its last state is
// Finished; the main side joins it.
TEST(WorkerContext, AskingTwiceGetsTwoAnswers)
{
    auto context = std::make_shared<ThreadContext>();
    std::vector<int> answers;
    const auto mainThread = std::this_thread::get_id();
    std::vector<bool> onMain;
    context->start([context, &answers, &onMain, mainThread] {
        for (int i = 1; i <= 2; ++i) {
            context->runOnMainThread([&, i] {
                onMain.push_back(std::this_thread::get_id() == mainThread);
                context->overwriteMode = i;
            });
            answers.push_back(context->overwriteMode);
        }
        context->markFinished();
    });
    const std::vector<std::int32_t> seen = tcPump(*context);
    EXPECT_EQ(answers, (std::vector<int>{1, 2}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
    // The pump wakes for every Asking (the worker waits for it) and every Answered is its own.
    const std::vector<std::int32_t> expected{ThreadContext::Asking, ThreadContext::Answered, ThreadContext::Asking,
                                             ThreadContext::Answered, ThreadContext::Finished};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(context->worker.joinable());
}

// An answer given before the worker begins to wait still releases it: the worker finds Answered
// when it re-checks under the lock.
TEST(WorkerContext, AnAnswerBeforeTheWaitIsNotLost)
{
    for (int round = 0; round < 50; ++round) {
        auto context = std::make_shared<ThreadContext>();
        context->start([context] {
            context->runOnMainThread([context] { context->overwriteMode = ThreadContext::Skip; });
            context->markFinished();
        });
        // Answer as early as possible: spin until Asking shows, then answer at once.
        while (!context->answerRequest() && context->state.load() != ThreadContext::Finished) std::this_thread::yield();
        while (!context->joinIfFinished()) std::this_thread::yield();
        EXPECT_EQ(context->overwriteMode, ThreadContext::Skip);
    }
}

// A context whose worker never started joins nothing; one dropped on its own worker detaches
// instead of joining itself (joining would throw there and end the program).
TEST(WorkerContext, DestructionNeverJoinsItself)
{
    { ThreadContext idle; }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        auto context = std::make_shared<ThreadContext>();
        ThreadContext* raw = context.get();
        raw->start([context = std::move(context), &done]() mutable {
            context.reset();  // the last share, on the worker itself
            done.set_value();
        });
    }
    finished.wait();
}

// The progress record keeps what it is given, ends once and for all, and has a text from the
// start.
TEST(WorkerProgress, StoresValuesAsGivenAndStaysEnded)
{
    GS_FileArchive::Progress progress;
    EXPECT_EQ(progress.getLastMessage(), "");
    EXPECT_EQ(progress.getProgress(), 0.0f);
    progress.setLastMessage("a");
    progress.setProgress(250.0f);
    progress.setCount(3, 7);
    progress.abort();
    progress.setProgress(-4.0f);
    progress.setCurrent(5);
    progress.setTotal(9);
    EXPECT_TRUE(progress.isAborted());
    EXPECT_EQ(progress.getProgress(), -4.0f);
    EXPECT_EQ(progress.getCurrent(), 5);
    EXPECT_EQ(progress.getTotal(), 9);
    EXPECT_EQ(progress.getLastMessage(), "a");
}

// Verify logs: where they go, what they hold (texts as they stand), and which are opened.
TEST(WorkerContext, VerifyLogsAreWrittenBesideTheirPathsAndFailuresOpened)
{
    const struct {
        const char* path;
        const char* log;
    } names[] = {
        {"/Sets/Pads/", "/Sets/Pads.nolt-soundset-log.txt"},
        {"/Sets/Pads", "/Sets/Pads.nolt-soundset-log.txt"},
        {"/Sets/Pads.nolt-soundset", "/Sets/Pads.nolt-soundset.nolt-soundset-log.txt"},
    };
    for (const auto& n : names) EXPECT_EQ(GS_FileArchive::verifyLogPath(n.path), fs::path(n.log)) << n.path;

    GS_FileArchive::VerifyResult failing{"/S/Bad", {"missing {}", "wrong type"}, {"title: Bad"}};
    EXPECT_EQ(GS_FileArchive::verifyReport(failing),
              "verify for path /S/Bad reported 2 problem(s):\n\nmissing {}\nwrong type\n\n\nmanifest:\n\ntitle: Bad\n");
    GS_FileArchive::VerifyResult passing{"/S/Good", {}, {"a", "b"}};
    EXPECT_EQ(GS_FileArchive::verifyReport(passing), "verify for path /S/Good passed.\n\nmanifest:\n\na\nb\n");

    const fs::path root = gs::test::makeTempDir("verify");
    fs::create_directories(root / "Good");
    fs::create_directories(root / "Bad");
    std::ofstream(root / "Good.nolt-soundset-log.txt") << "an older, longer log that must go entirely";
    for (const std::int32_t verifyOnly : {0, 1}) {
        gs::test::OpenRecorder opened;
        GS_FileArchive::VerifyThreadContext context;
        context.verifyOnly = verifyOnly;
        context.results = {{root / "Good/", {}, {"n"}}, {root / "Bad", {"p {}"}, {}}};
        context.finalize();
        EXPECT_EQ(tcRead(root / "Good.nolt-soundset-log.txt"), GS_FileArchive::verifyReport(context.results[0]));
        EXPECT_EQ(tcRead(root / "Bad.nolt-soundset-log.txt"), GS_FileArchive::verifyReport(context.results[1]));
        std::vector<std::string> expected;
        if (verifyOnly == 1) expected.push_back("document " + (root / "Good.nolt-soundset-log.txt").string());
        expected.push_back("document " + (root / "Bad.nolt-soundset-log.txt").string());
        EXPECT_EQ(opened.opened, expected) << "verifyOnly " << verifyOnly;
    }
}

}  // namespace
