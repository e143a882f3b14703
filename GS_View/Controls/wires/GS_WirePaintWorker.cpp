/*
 * Runs the background thread that renders wire-paint jobs, and the queue that feeds it. The editor
 * thread queues one snapshot per Wire In serial; the worker takes jobs in order, renders each into
 * a pixel context, compresses the result into runs and hands them to the job's run loop for
 * GS_View_WireIn::installPaintResult. One mutex-guarded struct, reached through jobQueue(), holds
 * the deque, the worker handle and the hold flag. queuePaintWireJob starts the worker when none
 * runs, and killWirePaintWorker stops it; after a stop, the next queued job starts a fresh worker.
 */
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"

#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/ThreadName.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

// Live count of WireCacheUpdater objects, changed atomically by the constructors and the
// destructor.
std::atomic<std::int32_t> WireCacheUpdater::instanceCount{0};

namespace {

// Upper bound on one idle wait: wait_for also returns early on a stop request, or on a notify once
// a job is runnable, so the loop checks its state at least every 100 ms.
constexpr std::chrono::milliseconds kIdleWait{100};
// Pixels of the largest job rectangle whose buffer a thread keeps between jobs (4 MB).
constexpr float kKeptJobPixels = 1024.0f * 1024.0f;

struct PaintWireJobQueue {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<std::unique_ptr<PaintWireJob>> jobs;  // guarded by mutex
    std::unique_ptr<std::jthread> worker;            // guarded by mutex; editor thread writes
    bool held = false;                               // guarded by mutex
    bool startFailureLogged = false;                 // editor thread
};

PaintWireJobQueue& jobQueue()
{
    // Made at load time by the first request at the latest; the exit entries stop the worker
    // before this goes, and a worker left by a host that skipped them is stopped and joined here.
    static PaintWireJobQueue queue;
    return queue;
}

// Removes the queued jobs for which `matches` holds. [queue mutex held]
template <typename Match>
void eraseJobs(PaintWireJobQueue& queue, Match&& matches)
{
    // std::erase_if on a deque keeps the remaining jobs in their order, so replacing or dropping
    // jobs never reorders the others.
    std::erase_if(queue.jobs, [&](const std::unique_ptr<PaintWireJob>& job) { return matches(*job); });
}

}  // namespace

WireCacheUpdater::WireCacheUpdater()
{
    // fetch_add returns the previous count, hence the + 1: the first construction logs 1.
    GS_STD::printf("WireCacheUpdater count: %d", instanceCount.fetch_add(1) + 1);
}

WireCacheUpdater::WireCacheUpdater(const WireCacheUpdater&)
{
    GS_STD::printf("copy constructor WireCacheUpdater count: %d", instanceCount.fetch_add(1) + 1);
}

WireCacheUpdater::~WireCacheUpdater()
{
    GS_STD::printf("~WireCacheUpdater count: %d", instanceCount.fetch_sub(1) - 1);
}

void WireCacheUpdater::operator()(std::stop_token stop) const
{
    gs::plat::setCurrentThreadName("nolt wire paint");
    PaintWireJobQueue& queue = jobQueue();
    // Each pass takes at most one job under the mutex and renders it with the mutex released, so
    // queue calls on the editor thread never wait for a render.
    for (;;) {
        std::unique_ptr<PaintWireJob> job;
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            // A timeout or a stop request returns with the predicate possibly false, hence the
            // checks below. Stop is tested first, so on a stop the jobs still queued stay in the
            // deque for a later worker.
            queue.wake.wait_for(lock, stop, kIdleWait, [&] { return !queue.jobs.empty() && !queue.held; });
            if (stop.stop_requested()) break;
            // After a timeout with nothing runnable, or while held, the worker goes back to
            // waiting without popping.
            if (queue.jobs.empty() || queue.held) continue;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        auto runs = std::make_unique<GS_ViewCompressedImageData>();
        // A failed render still posts, with a null result, so installPaintResult hears back for
        // that serial either way.
        if (!renderPaintWireJob(*job, *runs)) runs.reset();
        // Only the serial crosses threads, never a pointer to the Wire In; installPaintResult
        // decides on the run loop's thread whether that Wire In still lives. The job itself is
        // destroyed at the end of this pass.
        const std::uint64_t serial = job->wireIn;
        job->loop->post([serial, result = std::shared_ptr<GS_ViewCompressedImageData>(std::move(runs))]() mutable {
            GS_View_WireIn::installPaintResult(serial, std::move(result));
        });
    }
    GS_STD::printf("WireCacheUpdater interrupted");
}

bool renderPaintWireJob(const PaintWireJob& job, GS_ViewCompressedImageData& out)
{
    const GS_Rect& area = job.rectangle;
    // Sizes round up to whole pixels, so 10.2 by 3.0 gives an 11 by 3 context. The negated test
    // also rejects NaN, since every comparison with NaN is false.
    const float w = std::ceil(area.width), h = std::ceil(area.height);
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384)) return false;
    // The thread keeps one context for the cables of ordinary size, so that a job neither
    // allocates nor faults in fresh pages for its buffer; a larger one gets its own for the
    // job alone. Only a pointer lies in thread-local storage: a context would not fit the
    // static block a host's dlopen leaves the plug-in.
    static thread_local std::unique_ptr<GS_PixelContext> kept;
    std::unique_ptr<GS_PixelContext> large;
    // The boundary counts as ordinary: 1024 by 1024 uses the kept context, while 2000 by 600 (1.2
    // M pixels) gets a context freed on return.
    const bool ordinary = w * h <= kKeptJobPixels;
    if (ordinary && !kept) kept = std::make_unique<GS_PixelContext>();
    if (!ordinary) large = std::make_unique<GS_PixelContext>();
    GS_PixelContext& context = ordinary ? *kept : *large;
    context.setSize(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    // When setSize leaves no buffer for this size, the job fails and the worker posts a null
    // result.
    if (context.getBuffer() == nullptr) return false;
    // Needed because the kept context still holds the previous job's pixels.
    context.clear();
    // Maps the job's view coordinates onto the buffer: a point at (area.x + 3, area.y + 5) lands
    // on pixel (3, 5).
    context.setOrigin(-area.x, -area.y);
    GS_Colour colour;
    // The colour is rebuilt from channels copied into the job, so the worker never reads a colour
    // object of the editor.
    colour.setRGBA(job.colour[0], job.colour[1], job.colour[2], job.colour[3]);
    paintWireUsingFillPath(&context, job.points, job.pointCount, colour, true, job.width, job.look);
    out.clear();
    out.compress(&context);
    return true;
}

bool queuePaintWireJob(std::unique_ptr<PaintWireJob> job)
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (!queue.worker) {
        GS_STD::printf("start new WireCacheUpdater thread");
        try {
            // The jthread copies `updater`, so one start logs three lines (construct, copy,
            // destroy the local) and leaves the count at 1.
            const WireCacheUpdater updater;
            queue.worker = std::make_unique<std::jthread>(updater);
        } catch (const std::system_error& error) {
            if (!queue.startFailureLogged) GS_STD::printf("WireCacheUpdater thread not started: %s", error.what());
            queue.startFailureLogged = true;
            return false;
        }
    }
    const std::uint64_t serial = job->wireIn;
    // Removing the older job of the same serial before appending keeps at most one job per Wire In
    // and moves the newest request to the end.
    eraseJobs(queue, [&](const PaintWireJob& queued) { return queued.wireIn == serial; });
    queue.jobs.push_back(std::move(job));
    // Ends the worker's idle wait at once instead of after up to 100 ms.
    queue.wake.notify_all();
    return true;
}

std::int32_t getSizeOfPaintWireJobQueue()
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return static_cast<std::int32_t>(queue.jobs.size());
}

std::unique_ptr<PaintWireJob> popPaintWireJob()
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.jobs.empty()) {
        GS_STD::printf("Error! the queue is empty. please check this using getSizeOfPaintWireJobQueue before you call "
                       "this method");
        return nullptr;
    }
    std::unique_ptr<PaintWireJob> job = std::move(queue.jobs.front());
    queue.jobs.pop_front();
    return job;
}

void killWirePaintWorker()
{
    PaintWireJobQueue& queue = jobQueue();
    std::unique_ptr<std::jthread> worker;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        // The handle is taken out under the lock but joined outside it: the worker takes this
        // mutex on every pass, so joining while holding it could block forever.
        worker = std::move(queue.worker);
    }
    if (!worker || !worker->joinable()) return;
    GS_STD::printf("killing wirePaintWorker thread");
    // A stop request ends the worker's stoppable wait at once; the worker then leaves its loop
    // after any render in progress.
    worker->request_stop();
    worker->join();
    worker.reset();
    GS_STD::printf("WirePaintWorker killed");
}

void dropPaintWireJobsOf(std::uint64_t wireIn)
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    eraseJobs(queue, [&](const PaintWireJob& job) { return job.wireIn == wireIn; });
}

std::vector<std::uint64_t> dropPaintWireJobsAmong(const std::vector<std::uint64_t>& wireIns)
{
    std::vector<std::uint64_t> dropped;
    dropped.reserve(wireIns.size());
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    eraseJobs(queue, [&](const PaintWireJob& job) {
        // A linear search per queued job; since the queue holds one job per serial, each serial
        // appears at most once in the answer, in queue order rather than in the order of
        // `wireIns`.
        if (std::find(wireIns.begin(), wireIns.end(), job.wireIn) == wireIns.end()) return false;
        dropped.push_back(job.wireIn);
        return true;
    });
    return dropped;
}

void dropPaintWireJobsOf(const GS_ViewMan* viewMan)
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    eraseJobs(queue, [&](const PaintWireJob& job) { return job.viewMan == viewMan; });
}

bool isWirePaintWorkerRunning()
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.worker != nullptr;
}

bool hasPaintWireJobOf(std::uint64_t wireIn)
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return std::any_of(queue.jobs.begin(), queue.jobs.end(),
                       [&](const std::unique_ptr<PaintWireJob>& job) { return job->wireIn == wireIn; });
}

void holdWirePaintWorker(bool held)
{
    PaintWireJobQueue& queue = jobQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.held = held;
    // Notifies so that a released worker takes waiting jobs at once instead of after the idle
    // wait.
    queue.wake.notify_all();
}
