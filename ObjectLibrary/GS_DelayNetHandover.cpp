/*
 * Turns model codes and decimator requests into DelayNetModel and DelayNetDecimator records that
 * the audio thread picks up through slot hand-overs (takeNewModel, takeNewDecimator). apply and
 * buildDecimator build at once under buildLock. applyLater and buildDecimatorLater only store the
 * request in a slot or an atomic and post to a worker thread, which builds under the same lock.
 * The worker also zeroes spare rings handed over by clearSpareRingsLater and then offers them
 * again. requestsPosted and requestsBuilt count requests, so a caller can ask or wait until the
 * worker has caught up.
 */
#include "ObjectLibrary/GS_DelayNetHandover.h"

#include "GlimmersetFrame/GS_STD.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The worker yields to the host's threads: a model a few milliseconds late is inaudible.
constexpr int kWorkerNiceness = 10;

// Shared by every builder in the process, so the deferral message prints only once.
std::atomic<bool> deferralLogged{false};

}  // namespace

DelayNetModelBuilder::DelayNetModelBuilder()
{
    worker = std::thread(&DelayNetModelBuilder::runWorker, this);
}

DelayNetModelBuilder::~DelayNetModelBuilder()
{
    // Set before the wake, so the woken worker returns without handling any request still pending.
    stopping.store(true);
    wake.release();
    worker.join();
}

DelayNetModelCode DelayNetModelBuilder::apply(const char* code, std::size_t capacity)
{
    std::lock_guard<std::mutex> lock(buildLock);
    return build(code, capacity);
}

void DelayNetModelBuilder::applyLater(const char* code, std::size_t capacity) noexcept
{
    // Copies up to kCodeCapacity characters, stopping at a NUL. The rest of the slot is
    // zero-filled so no bytes of an earlier request remain.
    char* slot = requests[requestSlots.writeSlot()];
    const std::size_t n = std::min(capacity, kCodeCapacity);
    std::size_t i = 0;
    for (; i < n && code[i] != 0; ++i) slot[i] = code[i];
    for (; i < kCodeCapacity; ++i) slot[i] = 0;
    requestSlots.publish();
    post();
}

void DelayNetModelBuilder::post() noexcept
{
    requestsPosted.fetch_add(1);
    // Only the first request since the worker last woke raises the semaphore.
    if (!requestPending.exchange(true)) wake.release();
}

void DelayNetModelBuilder::buildDecimator(float ratio, float hostRate)
{
    std::lock_guard<std::mutex> lock(buildLock);
    publishDecimator(ratio, hostRate);
}

void DelayNetModelBuilder::buildDecimatorLater(float ratio, float hostRate) noexcept
{
    // Both floats are packed into one 64-bit atomic so the worker always reads a matching pair. A
    // newer request overwrites one not yet built.
    decimatorRequest.store((static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(ratio)) << 32) |
                           std::bit_cast<std::uint32_t>(hostRate));
    decimatorRequested.store(true);
    post();
}

const DelayNetDecimator* DelayNetModelBuilder::takeNewDecimator() noexcept
{
    return decimatorSlots.takeNew() ? &decimators[decimatorSlots.readSlot()] : nullptr;
}

void DelayNetModelBuilder::publishDecimator(float ratio, float hostRate)
{
    DelayNet::buildDecimator(decimators[decimatorSlots.writeSlot()], ratio, hostRate);
    decimatorSlots.publish();
}

const DelayNetModel* DelayNetModelBuilder::takeNewModel() noexcept
{
    return modelSlots.takeNew() ? &models[modelSlots.readSlot()] : nullptr;
}

void DelayNetModelBuilder::offerSpareRings() noexcept
{
    spareRings.store(kSpareOffered);
}

bool DelayNetModelBuilder::takeSpareRings() noexcept
{
    // Succeeds only from the offered state; while the rings are being cleared or are already
    // taken, this returns false.
    std::uint8_t offered = kSpareOffered;
    return spareRings.compare_exchange_strong(offered, kSpareTaken, std::memory_order_acquire);
}

void DelayNetModelBuilder::clearSpareRingsLater(DelayNetData& data) noexcept
{
    // Written before the release store, so the worker's acquire load of kSpareToClear also sees
    // this owner.
    spareOwner = &data;
    spareRings.store(kSpareToClear, std::memory_order_release);
    post();
}

bool DelayNetModelBuilder::workerIdle() const noexcept
{
    return requestsBuilt.load() == requestsPosted.load();
}

void DelayNetModelBuilder::waitUntilWorkerIdle() const noexcept
{
    // Loops because the worker may store a count still below the posted one, for requests posted
    // while it worked.
    for (std::uint32_t built = requestsBuilt.load(); built != requestsPosted.load(); built = requestsBuilt.load())
        requestsBuilt.wait(built);
}

DelayNetModelCode DelayNetModelBuilder::build(const char* code, std::size_t capacity)
{
    const DelayNetModelCode parsed = DelayNetModelCode::parse(code, capacity);
    DelayNetModel& model = models[modelSlots.writeSlot()];
    if (parsed.setUpNetwork) {
        model = DelayNetModel::setUp(&structureLine);
    } else {
        model = DelayNetModel();
        model.feedbackMode = parsed.feedbackMode;
        lengths.setSeed(parsed.seed);
        // The structure first: the lengths' ordering and the bridges use its groups.
        model.setStructure(parsed.routing, parsed.set, &structureLine);
        lengths.setDelays(model, parsed.law, parsed.order);
        model.setBridges(parsed.bridges);
    }
    modelSlots.publish();
    return parsed;
}

void DelayNetModelBuilder::runWorker()
{
    pthread_setname_np(pthread_self(), "FDN model");
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    for (;;) {
        wake.acquire();
        if (stopping.load()) return;
        // Cleared before the posted count is read, so a request posted after this point raises the
        // semaphore again and is not lost.
        requestPending.store(false);
        // Captured before the work; storing it later keeps workerIdle false for requests posted
        // during this pass.
        const std::uint32_t seen = requestsPosted.load();
        if (requestSlots.takeNew()) {
            if (!deferralLogged.exchange(true)) {
                GS_STD::printf("GS_DelayNetWorks: model codes set on the audio thread are built on a worker");
            }
            char code[kCodeCapacity];
            std::memcpy(code, requests[requestSlots.readSlot()], kCodeCapacity);
            std::lock_guard<std::mutex> lock(buildLock);
            build(code, kCodeCapacity);
        }
        if (decimatorRequested.exchange(false)) {
            const std::uint64_t pair = decimatorRequest.load();
            std::lock_guard<std::mutex> lock(buildLock);
            publishDecimator(std::bit_cast<float>(static_cast<std::uint32_t>(pair >> 32)),
                             std::bit_cast<float>(static_cast<std::uint32_t>(pair)));
        }
        if (spareRings.load(std::memory_order_acquire) == kSpareToClear) {
            DelayNet::clearSpareRings(*spareOwner);
            // Returns the rings to the offered state, so takeSpareRings can take them again.
            spareRings.store(kSpareOffered, std::memory_order_release);
        }
        requestsBuilt.store(seen);
        requestsBuilt.notify_all();
    }
}
