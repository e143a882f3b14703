// The wire paint worker: a Wire In's request, the runs installed on the editor thread, the
// queue's one job per Wire In, the stop on message kEditorCloses and its restart, and Wire Ins destroyed
// while their jobs are queued or rendered. These cases are the race check of the
// ThreadSanitizer run (label "threads"). Each wait for the worker runs the editor's run loop
// until the posted result has been installed, bounded by a generous deadline.
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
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
using gs::test::fillPattern;
using gs::test::makeContext;
using gs::test::sameBytes;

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

// Composites `runs` as a cached cable was composited before its runs were drawn straight:
// copied into a cleared context of the whole box, which is then drawn into `target`.
void compositeOverTheBox(const GS_ViewCompressedImageData& runs, const GS_Rect& box, GS_Context& target)
{
    auto scratch = makeContext(static_cast<int>(box.width), static_cast<int>(box.height));
    runs.copyInto(scratch->getBuffer(), scratch->getWidth(), scratch->getHeight(), scratch->getPixelRowLength());
    scratch->drawContext(&target, box, 0);
}

}  // namespace

// The worker's runs of shaded cables composited straight into a screen give the bytes of the
// composite over each cable's whole box, over a patterned screen: straight, steep and crossing
// cables, cables running off the screen, opaque and translucent colours, whole and clipped
// repaints, a moved origin.
TEST(CachedCable, RunsDrawnStraightGiveTheBytesOfTheBoxComposite)
{
    struct Cable {
        vec2 from, to;
    };
    struct Layout {
        const char* name;
        std::vector<Cable> cables;
    };
    const Layout layouts[] = {
        {"long and shallow", {{{40, 180}, {600, 200}}}},
        {"steep", {{{300, 20}, {330, 380}}}},
        {"vertical", {{{200, 30}, {200, 350}}}},
        {"crossing", {{{50, 50}, {550, 350}}, {{550, 60}, {60, 340}}, {{300, 40}, {310, 370}}}},
        {"off the screen", {{{-60, 100}, {700, 300}}, {{600, 350}, {620, 460}}}},
    };
    struct Colour {
        const char* name;
        float rgba[4];
        std::int32_t transparency;
    };
    const Colour colours[] = {
        {"opaque, solid", {1.0f, 0.53f, 0.0f, 1.0f}, 0},
        {"translucent, x-ray", {0.2f, 0.6f, 1.0f, 0.55f}, 2},
    };
    struct Screen {
        const char* name;
        vec2 origin;
        GS_Rect clip;  // width 0: the whole screen
    };
    const Screen screens[] = {
        {"whole", {0, 0}, {}},
        {"repaint of a small rectangle", {0, 0}, {250, 150, 60, 50}},
        {"repaint of a strip at the edge", {0, 0}, {0, 300, 640, 100}},
        {"moved origin", {-7, 3}, {}},
    };
    for (const Layout& layout : layouts)
        for (const Colour& colour : colours) {
            // The worker's results for this layout, as its jobs are rendered.
            std::vector<GS_ViewCompressedImageData> images(layout.cables.size());
            std::vector<GS_Rect> boxes;
            for (std::size_t k = 0; k < layout.cables.size(); ++k) {
                PaintWireJob job;
                computeWireCurve(job.points, layout.cables[k].from, layout.cables[k].to, job.pointCount);
                job.rectangle = wirePointsBox(job.points, job.pointCount, 8);
                std::copy(std::begin(colour.rgba), std::end(colour.rgba), job.colour);
                job.width = wireWidthOfWeight(kWireWeightNatural);
                job.look.transparency = colour.transparency;
                ASSERT_TRUE(renderPaintWireJob(job, images[k]));
                ASSERT_FALSE(images[k].runs.empty());
                boxes.push_back(job.rectangle);
            }
            for (const Screen& screen : screens) {
                SCOPED_TRACE(std::string(layout.name) + ", " + colour.name + ", " + screen.name);
                auto straight = makeContext(640, 400);
                auto composite = makeContext(640, 400);
                for (GS_Context* c : {static_cast<GS_Context*>(straight.get()), static_cast<GS_Context*>(composite.get())}) {
                    fillPattern(*c);
                    c->setOrigin(screen.origin.x, screen.origin.y);
                    if (screen.clip.width > 0) c->setClipRect(screen.clip);
                }
                for (std::size_t k = 0; k < images.size(); ++k) {
                    const GS_Rect& box = boxes[k];
                    EXPECT_TRUE(images[k].drawRunsStraight(straight.get(), box, static_cast<std::int32_t>(box.width),
                                                           static_cast<std::int32_t>(box.height)));
                    compositeOverTheBox(images[k], box, *composite);
                }
                EXPECT_TRUE(sameBytes(*straight, *composite)) << gs::test::dumpContext(*straight, "cable straight")
                                                              << " " << gs::test::dumpContext(*composite, "cable composite");
            }
        }
}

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
    // The worker, started before, logs its end while the kill waits for it.
    std::string log = gs::test::captureLogOfAllThreads([] { killWirePaintWorker(); });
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

// Message kEditorCloses (an editor closes) stops the worker and drops that editor's jobs; the next
// request starts it again.
TEST_F(WirePaintWorker, MessageOfTheClosingEditorStopsTheWorker)
{
    GS_View_WireIn* w = wireIn({300, 200, 24, 24});
    captureLog([] { holdWirePaintWorker(true); });
    request(w);
    EXPECT_EQ(getSizeOfPaintWireJobQueue(), 1);
    const std::string log = captureLog([&] { viewMan->getRootControl()->sendToHost(0x800, GS_Message::kEditorCloses, 0, nullptr); });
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

// A Wire In draws its cached cable with the bytes of the composite over the cable's box on
// every screen: straight into a plain or clipped one (allocating nothing), through its scratch
// context into a scaled one.
TEST_F(WirePaintWorker, DrawingFromTheCacheGivesTheBytesOfTheBoxComposite)
{
    GS_View_WireIn* w = wireIn({300, 200, 24, 24});
    request(w);
    captureLog([&] { ASSERT_TRUE(runLoopUntil([&] { return !w->isPaintPending(); })); });
    ASSERT_TRUE(w->isCacheValid());
    GS_Rect box;
    w->getRect(&box);
    const struct {
        const char* name;
        float scale;
        GS_Rect clip;  // width 0: the whole screen
    } screens[] = {
        {"whole", 1, {}},
        {"repaint across the cable", 1, {box.x + 10, box.y + box.height / 2, box.width, 20}},
        {"twice the scale", 2, {}},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        auto drawn = makeContext(500, 400);
        auto composite = makeContext(500, 400);
        for (GS_Context* c : {static_cast<GS_Context*>(drawn.get()), static_cast<GS_Context*>(composite.get())}) {
            fillPattern(*c);
            c->setScale(screen.scale);
            if (screen.clip.width > 0) c->setClipRect(screen.clip);
        }
        compositeOverTheBox(w->getPaintCache(), box, *composite);
        const GS_Rect dirty = screen.clip.width > 0 ? screen.clip : GS_Rect{0, 0, 500, 400};
        const long before = gs::test::allocationCount.load();
        gs::test::countingAllocations = screen.scale == 1;
        w->drawOnTop(drawn.get(), dirty);
        gs::test::countingAllocations = false;
        if (screen.scale == 1) {
            EXPECT_EQ(gs::test::allocationCount.load(), before);
        }
        EXPECT_TRUE(w->isDrawnFromCache());
        EXPECT_TRUE(sameBytes(*drawn, *composite)) << gs::test::dumpContext(*drawn, std::string("wire in ") + screen.name);
    }
}
