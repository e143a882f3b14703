// The module's entries and exits around the editors' one background thread: a host may unload
// the module without closing an editor, so the last exit (ModuleExit on Linux, bundleExit
// where modules are bundles) stops the wire paint worker, and no thread is left running into
// the library's static destruction. An earlier exit leaves it running. Part of the race check
// of the ThreadSanitizer run.

#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();
extern "C" bool bundleEntry(void*);
extern "C" bool bundleExit();

namespace {

using gs::test::captureLog;

bool wirePaintThreadExists()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == "nolt wire paint") return true;
    }
    return false;
}

// A job the worker renders for a Wire In that does not exist: its result is dropped on
// arrival. Waits until the worker has taken it.
void startWorkerWithAJob()
{
    auto job = std::make_unique<PaintWireJob>();
    job->wireIn = 0xFEEDu;
    job->loop = gs::plat::RunLoop::current();
    job->pointCount = 2;
    job->points[0] = {2, 2};
    job->points[1] = {30, 20};
    job->rectangle = {0, 0, 40, 30};
    job->colour[0] = job->colour[3] = 1;
    captureLog([&] { ASSERT_TRUE(queuePaintWireJob(std::move(job))); });
    const std::uint64_t deadline = gs::plat::monotonicNanoseconds() + 30'000'000'000ull;
    while (getSizeOfPaintWireJobQueue() > 0 && gs::plat::monotonicNanoseconds() < deadline)
        gs::plat::RunLoop::current()->runUntil(gs::plat::monotonicNanoseconds() + 2'000'000);
}

}  // namespace

TEST(Vst3Threads, TheLastModuleExitStopsTheWirePaintWorker)
{
    const struct {
        bool (*enter)(void*);
        bool (*leave)();
        const char* why;
    } cases[] = {
        {&ModuleEntry, &ModuleExit, "ModuleEntry and ModuleExit"},
        {&bundleEntry, &bundleExit, "bundleEntry and bundleExit"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.enter(nullptr));
        ASSERT_TRUE(c.enter(nullptr));
        startWorkerWithAJob();
        EXPECT_TRUE(isWirePaintWorkerRunning()) << c.why;

        captureLog([&] { EXPECT_TRUE(c.leave()); });
        EXPECT_TRUE(isWirePaintWorkerRunning()) << c.why << ": an earlier exit leaves the worker";

        const std::string log = captureLog([&] { EXPECT_TRUE(c.leave()); });
        EXPECT_FALSE(isWirePaintWorkerRunning()) << c.why;
        EXPECT_NE(log.find("WirePaintWorker killed"), std::string::npos) << c.why << "\n" << log;
        EXPECT_EQ(WireCacheUpdater::instanceCount.load(), 0) << c.why;
        EXPECT_FALSE(wirePaintThreadExists()) << c.why << ": the thread has been joined";
        // The results posted before the stop find no Wire In.
        captureLog([] { gs::plat::RunLoop::current()->runUntil(gs::plat::monotonicNanoseconds() + 1'000'000); });
    }
}

// A host that exits once too often is refused, and the count stays whole: the next entry's exit
// is still the last one and stops the worker.
TEST(Vst3Threads, AnExitWithoutAnEntryIsRefused)
{
    captureLog([] { EXPECT_FALSE(ModuleExit()); });
    captureLog([] { EXPECT_FALSE(bundleExit()); });
    ASSERT_TRUE(ModuleEntry(nullptr));
    startWorkerWithAJob();
    captureLog([] { EXPECT_TRUE(ModuleExit()); });
    EXPECT_FALSE(isWirePaintWorkerRunning());
    captureLog([] { gs::plat::RunLoop::current()->runUntil(gs::plat::monotonicNanoseconds() + 1'000'000); });
}
