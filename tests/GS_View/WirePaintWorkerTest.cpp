// The wire paint worker: a Wire In's request, the runs installed on the editor thread, the
// queue's one job per Wire In, the stop on message 199 and its restart, and Wire Ins destroyed
// while their jobs are queued or rendered. These cases are the race check of the
// ThreadSanitizer run (label "threads"). Each wait for the worker runs the editor's run loop
// until the posted result has been installed, bounded by a generous deadline.
#include "GS_View/Controls/GS_View_WireIn.h"
#include "GS_View/Controls/GS_View_WireOut.h"
#include "GS_View/Controls/GS_WirePaintWorker.h"
#include "GS_View/Controls/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// Runs the editor's run loop until `done` holds; false after 30 s (a generous bound for the
// sanitizer builds).
bool runLoopUntil(const std::function<bool()>& done)
{
    const std::uint64_t deadline = gs::plat::monotonicNanoseconds() + 30'000'000'000ull;
    while (!done()) {
        if (gs::plat::monotonicNanoseconds() > deadline) return false;
        gs::plat::RunLoop::current()->runUntil(gs::plat::monotonicNanoseconds() + 2'000'000);
    }
    return true;
}

// Whether a thread of this process carries `name` (cut to 15 bytes by the system).
bool threadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

bool sameRuns(const GS_ViewCompressedImageData& a, const GS_ViewCompressedImageData& b)
{
    if (a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const GS_ViewPixelRun& x = *a.runs[i];
        const GS_ViewPixelRun& y = *b.runs[i];
        if (x.x != y.x || x.row != y.row || x.length != y.length ||
            std::memcmp(x.pixels.get(), y.pixels.get(), static_cast<std::size_t>(x.length) * 4) != 0)
            return false;
    }
    return true;
}

}  // namespace

// An editor with a wire parameter (values "none", "LFO", "Env"), the Wire Out "Wire@LFO" and
// Wire Ins placed on demand; the weight "natural", whose settled wires are drawn from the cache.
class WirePaintWorker : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        wire = view->addParameter(module, "Wire", "Wire", k_int, 0, 2, 0);
        view->names[wire] = {"none", "LFO", "Env"};
        savedWeight = currentWireWeight;
        currentWireWeight = kWireWeightNatural;
        source = place<GS_View_WireOut>("Wire Out", {40, 40, 24, 24});
        captureLog([&] { source->setName("Wire@LFO"); });
    }
    void TearDown() override
    {
        captureLog([&] {
            holdWirePaintWorker(false);
            killWirePaintWorker();
        });
        ControlFixture::TearDown();
        currentWireWeight = savedWeight;
        EXPECT_EQ(getSizeOfPaintWireJobQueue(), 0);
        EXPECT_EQ(WireCacheUpdater::instanceCount.load(), 0);
    }

    // A Wire In at `rect` whose wire parameter shows `value`, then registered (as the boss
    // does once the view is initialised), so that the cases make every request themselves.
    GS_View_WireIn* wireIn(GS_Rect rect, float value = 1)
    {
        auto* w = place<GS_View_WireIn>("Wire In", rect, wire);
        captureLog([&] {
            w->setParameterValue(0, &value);
            w->setRegistered(true);
        });
        return w;
    }

    std::string request(GS_View_WireIn* w)
    {
        return captureLog([&] { w->startWirePaintWorker(); });
    }

    std::int32_t wire = 0;
    std::int32_t savedWeight = 1;
    GS_View_WireOut* source = nullptr;
};

// The worker renders the shaded outline exactly as a direct paint into a context of the job's
// area, and the runs are installed on the editor thread: cache valid, not drawn yet, no longer
// pending.
TEST_F(WirePaintWorker, ARequestFillsTheCacheAsADirectPaintWould)
{
    GS_View_WireIn* w = wireIn({300, 200, 24, 24});
    ASSERT_EQ(w->getSource(), source);
    ASSERT_NE(source->getWireColour(), nullptr);

    std::string log = request(w);
    EXPECT_TRUE(contains(log, "start new WireCacheUpdater thread")) << log;
    EXPECT_TRUE(contains(log, "WireCacheUpdater count: 1")) << log;
    EXPECT_TRUE(w->isPaintPending());
    log += captureLog([&] { ASSERT_TRUE(runLoopUntil([&] { return !w->isPaintPending(); })); });
    EXPECT_TRUE(w->isCacheValid());
    EXPECT_FALSE(w->isDrawnFromCache());
    EXPECT_EQ(WireCacheUpdater::instanceCount.load(), 1);
    EXPECT_TRUE(threadNamed("nolt wire paint"));

    GS_Rect area;
    w->getRect(&area);
    GS_PixelContext direct;
    direct.setSize(static_cast<std::int32_t>(area.width), static_cast<std::int32_t>(area.height));
    direct.setOrigin(-area.x, -area.y);
    vec2* points = nullptr;
    std::int32_t count = 0;
    w->getWirePoints(points, count);
    GS_Colour* colour = source->getWireColour();
    paintWireUsingFillPath(&direct, points, count, colour, true, 3.0f);
    GS_ViewCompressedImageData expected;
    expected.compress(&direct);
    EXPECT_FALSE(expected.runs.empty());
    EXPECT_TRUE(sameRuns(w->getPaintCache(), expected));
    EXPECT_FALSE(contains(log, "Error! the queue is empty")) << log;

    // Drawn from the cache once installed.
    captureLog([&] { w->drawOnTop(viewMan->getContext(), area); });
    EXPECT_TRUE(w->isDrawnFromCache());
}

TEST_F(WirePaintWorker, KillingStopsTheWorkerAndTheNextRequestStartsAnother)
{
    GS_View_WireIn* w = wireIn({300, 200, 24, 24});
    request(w);
    captureLog([&] { ASSERT_TRUE(runLoopUntil([&] { return !w->isPaintPending(); })); });
    std::string log = captureLog([] { killWirePaintWorker(); });
    EXPECT_TRUE(contains(log, "killing wirePaintWorker thread")) << log;
    EXPECT_TRUE(contains(log, "WirePaintWorker killed")) << log;
    EXPECT_TRUE(contains(log, "WireCacheUpdater interrupted")) << log;
    EXPECT_EQ(WireCacheUpdater::instanceCount.load(), 0);
    EXPECT_FALSE(isWirePaintWorkerRunning());
    EXPECT_EQ(captureLog([] { killWirePaintWorker(); }), "") << "no worker: nothing logged";

    log = request(w);
    EXPECT_TRUE(contains(log, "start new WireCacheUpdater thread")) << log;
    captureLog([&] { ASSERT_TRUE(runLoopUntil([&] { return !w->isPaintPending(); })); });
    EXPECT_EQ(WireCacheUpdater::instanceCount.load(), 1);
}

// At most one job per Wire In: a newer request replaces the queued one and goes to the end.
TEST_F(WirePaintWorker, ANewerRequestReplacesTheQueuedOneAtTheEnd)
{
    GS_View_WireIn* first = wireIn({300, 200, 24, 24});
    GS_View_WireIn* second = wireIn({200, 250, 24, 24});
    captureLog([] { holdWirePaintWorker(true); });
    request(first);
    request(second);
    captureLog([&] {
        first->moveBy(false, false, 20, 60);
        first->boundsChanged();
    });
    request(first);
    EXPECT_EQ(getSizeOfPaintWireJobQueue(), 2);
    std::unique_ptr<PaintWireJob> front = popPaintWireJob();
    std::unique_ptr<PaintWireJob> back = popPaintWireJob();
    ASSERT_TRUE(front && back);
    EXPECT_EQ(front->wireIn, second->getSerial());
    EXPECT_EQ(back->wireIn, first->getSerial());
    vec2* points = nullptr;
    std::int32_t count = 0;
    first->getWirePoints(points, count);
    EXPECT_EQ(back->pointCount, count);
    EXPECT_EQ(back->points[count - 1], points[count - 1]) << "the later state";
    EXPECT_EQ(back->width, 3.0f);
    const std::string log = captureLog([] { EXPECT_EQ(popPaintWireJob(), nullptr); });
    EXPECT_TRUE(contains(log, "Error! the queue is empty")) << "only a caller that did not count sees it";
}

// Requests that queue nothing: a Wire In without a colour or without a source.
TEST_F(WirePaintWorker, NoColourOrNoSourceNeverBecomesPending)
{
    const struct {
        float value;
        bool dropColour;
        const char* why;
    } cases[] = {
        {0, false, "no wire: no source"},
        {2, false, "a value whose Wire Out does not exist"},
        {1, true, "a source but no colour"},
    };
    for (const auto& c : cases) {
        GS_View_WireIn* w = wireIn({300, 200, 24, 24}, c.value);
        if (c.dropColour) w->setWireColour(nullptr);
        EXPECT_EQ(request(w), "") << c.why;
        EXPECT_FALSE(w->isPaintPending()) << c.why;
        EXPECT_EQ(getSizeOfPaintWireJobQueue(), 0) << c.why;
    }
    EXPECT_FALSE(isWirePaintWorkerRunning());
}

// Message 199 (an editor closes) stops the worker and drops that editor's jobs; the next
// request starts it again.
TEST_F(WirePaintWorker, MessageOfTheClosingEditorStopsTheWorker)
{
    GS_View_WireIn* w = wireIn({300, 200, 24, 24});
    captureLog([] { holdWirePaintWorker(true); });
    request(w);
    EXPECT_EQ(getSizeOfPaintWireJobQueue(), 1);
    const std::string log = captureLog([&] { viewMan->getRootControl()->sendToHost(0x800, 199, 0, nullptr); });
    EXPECT_TRUE(contains(log, "killing wirePaintWorker thread")) << log;
    EXPECT_FALSE(isWirePaintWorkerRunning());
    EXPECT_EQ(getSizeOfPaintWireJobQueue(), 0);
    captureLog([] { holdWirePaintWorker(false); });
    EXPECT_TRUE(contains(request(w), "start new WireCacheUpdater thread"));
    captureLog([&] { ASSERT_TRUE(runLoopUntil([&] { return !w->isPaintPending(); })); });
    EXPECT_TRUE(w->isCacheValid());
}

// 50 Wire Ins, 1,000 requests, half of the Wire Ins destroyed in between (some with a job
// queued, some while theirs renders): no job of a destroyed one stays queued, its result is
// never installed, and every live one ends with a valid cache once the next frame has asked
// again.
TEST_F(WirePaintWorker, DestroyedWireInsLeaveNoJobBehind)
{
    std::vector<GS_View_WireIn*> wires;
    for (int i = 0; i < 50; ++i)
        wires.push_back(wireIn({100.0f + static_cast<float>(i % 10) * 25, 150.0f + static_cast<float>(i / 10) * 25, 24, 24}));
    std::vector<std::uint64_t> destroyed;
    std::string log = captureLog([&] {
        for (int r = 0; r < 1000; ++r) {
            if (GS_View_WireIn* w = wires[static_cast<std::size_t>(r % 50)]) w->startWirePaintWorker();
            if (r % 40 == 39) {
                // Every 40th request destroys an even-numbered Wire In, 25 in all, just after
                // a request of its own.
                GS_View_WireIn*& gone = wires[static_cast<std::size_t>(r / 40 * 2)];
                gone->startWirePaintWorker();
                const std::uint64_t serial = gone->getSerial();
                gone->detach();
                delete gone;
                gone = nullptr;
                destroyed.push_back(serial);
                EXPECT_FALSE(hasPaintWireJobOf(serial));
            }
            if (r % 8 == 0) gs::plat::RunLoop::current()->runPending();
        }
        // A destroyed Wire In stops the worker, leaving the others' jobs queued; the editor's
        // next frame asks again for every cable still pending, which starts a new worker.
        const GS_Rect everything{0, 0, 400, 300};
        for (GS_View_WireIn* w : wires)
            if (w != nullptr) w->drawOnTop(viewMan->getContext(), everything);
        ASSERT_TRUE(runLoopUntil([&] {
            for (GS_View_WireIn* w : wires)
                if (w != nullptr && w->isPaintPending()) return false;
            return getSizeOfPaintWireJobQueue() == 0;
        }));
    });
    EXPECT_EQ(destroyed.size(), 25u);
    for (const std::uint64_t serial : destroyed) EXPECT_EQ(GS_View_WireIn::findLive(serial), nullptr);
    for (GS_View_WireIn* w : wires) {
        if (w != nullptr) {
            EXPECT_TRUE(w->isCacheValid()) << w->getName();
        }
    }
    EXPECT_FALSE(contains(log, "Error! the queue is empty"));
}
