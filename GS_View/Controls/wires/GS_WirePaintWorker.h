#pragma once
// The wire paint worker: the one background thread of the editor's controls. With the wire
// weight "natural", a connected cable is drawn from pixel runs that this thread renders with
// the per-pixel WireShader; a Wire In asks for them (GS_View_WireIn::startWirePaintWorker) and
// paints the cheaper unshaded cable meanwhile.
//
// A job is a full snapshot taken on the editor thread: the points, the colour's channels by
// value, the width, the transparency and the four shading floats, the area to render, the
// requesting Wire In's process-wide serial and its editor's run loop. The worker builds its
// own context of the area (origin at minus the area's corner, so that view coordinates land in
// it and the light falls as in a direct paint), renders, compresses into runs it owns and posts
// them to that run loop. There the runs are installed only if the Wire In with that serial
// still lives (GS_View_WireIn::installPaintResult). The worker never touches a control, a view
// manager, an object host or the tagged allocator.
//
// The queue holds at most one job per Wire In: a newer request replaces the queued one and
// goes to the end. Messages kEditorCloses (an editor closes) stop the worker and drop that editor's jobs;
// the next request starts a new worker. The library's exit entries stop it as well, so no
// thread is left for static destruction.
//
// THREADS: the queue functions and killWirePaintWorker run on the editor thread; the worker
// runs WireCacheUpdater. One mutex, the queue's, guards the jobs, the worker's handle and the
// test gate; it is held only to start the worker, replace, append, count and pop jobs, never
// while rendering. The idle wait is a 100 ms wait on the stop token that a new job also ends.

#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

class GS_ViewCompressedImageData;
class GS_ViewMan;

namespace gs::plat {
class RunLoop;
}

struct PaintWireJob {
    GS_ViewMan* viewMan = nullptr;  // the requesting editor: compared when it closes, never used
    std::uint64_t wireIn = 0;       // serial of the requesting Wire In
    std::shared_ptr<gs::plat::RunLoop> loop;
    std::int32_t pointCount = 0;
    float colour[4] = {};           // red, green, blue, alpha of the slot "Wire"
    vec2 points[kMaxWirePoints] = {};
    GS_Rect rectangle{};            // the Wire In's getRect: the area rendered
    float width = 9;                // by the weight: slim 7, line 3, hair 1, natural 3, else 9
    WireLook look;                  // transparency and shading
};

// The thread body. Its instances are counted, with one log line per construction, copy and
// destruction; starting a thread copies it, so the count settles at 1 while a worker runs.
class WireCacheUpdater {
public:
    WireCacheUpdater();
    WireCacheUpdater(const WireCacheUpdater& other);
    WireCacheUpdater& operator=(const WireCacheUpdater&) = delete;
    ~WireCacheUpdater();

    // Renders the queued jobs one after the other until stopped. [worker thread]
    void operator()(std::stop_token stop) const;

    static std::atomic<std::int32_t> instanceCount;
};

// Queues `job`, replacing a queued job of the same Wire In, and starts a worker when none
// runs ("start new WireCacheUpdater thread"). False when the thread cannot be started: logged
// once, nothing queued. [editor thread]
bool queuePaintWireJob(std::unique_ptr<PaintWireJob> job);
// The number of queued jobs, read under the queue mutex. [any thread]
std::int32_t getSizeOfPaintWireJobQueue();
// The front job, removed under the queue mutex; none (with a log line) on an empty queue.
// [any thread]
std::unique_ptr<PaintWireJob> popPaintWireJob();
// Stops and joins the worker ("killing wirePaintWorker thread", "WirePaintWorker killed");
// nothing without one. Queued jobs stay for the next worker. [editor thread]
void killWirePaintWorker();
// Drops the queued jobs of one Wire In, or of every Wire In of one editor. [editor thread]
void dropPaintWireJobsOf(std::uint64_t wireIn);
void dropPaintWireJobsOf(const GS_ViewMan* viewMan);
// Drops the queued jobs of the Wire Ins among `wireIns`, under one hold of the queue mutex, and
// answers the serials whose jobs it dropped. [editor thread]
std::vector<std::uint64_t> dropPaintWireJobsAmong(const std::vector<std::uint64_t>& wireIns);
bool isWirePaintWorkerRunning();
// Whether a job of this Wire In is queued. [any thread]
bool hasPaintWireJobOf(std::uint64_t wireIn);

// The body of one job: a context of the job's area, the shaded outline, the runs of what it
// painted into `out`. False when the area gets no buffer. [any thread]
bool renderPaintWireJob(const PaintWireJob& job, GS_ViewCompressedImageData& out);

// Tests only: a held worker takes no job from the queue until released (a stop still ends it).
void holdWirePaintWorker(bool held);
