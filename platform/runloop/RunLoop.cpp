#include "platform/runloop/RunLoop.h"

#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/ManualClock.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace gs::plat {

namespace {

// The loop of this thread, once asked for.
thread_local std::shared_ptr<RunLoop> threadLoop;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::uint64_t toNanoseconds(double seconds)
{
    if (!(seconds > 0.0)) return 0;
    const double nanoseconds = seconds * 1e9;
    if (nanoseconds >= 1.8e19) return kNever;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(nanoseconds + 0.5));
}

}  // namespace

// --- RunLoopTimer ----------------------------------------------------------------------------

RunLoopTimer::RunLoopTimer(std::uint64_t firstFire, double intervalSeconds, RunLoopTimerCallback callbackFunction,
                           void* context)
    : nextFire(firstFire), interval(toNanoseconds(intervalSeconds)), callback(callbackFunction), info(context)
{
}

RunLoopTimer::~RunLoopTimer()
{
    if (std::shared_ptr<RunLoop> owner = ownerLoop.lock()) owner->removeTimer(this);
}

bool RunLoopTimer::setNextFireTime(std::uint64_t time) noexcept
{
    // No loop reads the tick of a timer it does not hold.
    if (scheduled.load()) return false;
    nextFire = time;
    return true;
}

// --- RunLoopObserver -------------------------------------------------------------------------

RunLoopObserver::RunLoopObserver(std::uint32_t activities, bool repeats, std::int32_t order,
                                 RunLoopObserverCallback callbackFunction, void* context)
    : activities_(activities), repeats_(repeats), order_(order), callback(callbackFunction), info(context)
{
}

RunLoopObserver::~RunLoopObserver()
{
    if (std::shared_ptr<RunLoop> owner = ownerLoop.lock()) owner->removeObserver(this);
}

// --- RunLoop ---------------------------------------------------------------------------------

std::shared_ptr<RunLoop> RunLoop::current()
{
    if (!threadLoop) threadLoop = std::make_shared<RunLoop>(std::this_thread::get_id());
    return threadLoop;
}

std::int32_t RunLoop::pumpIfOwner()
{
    return threadLoop ? threadLoop->runPending() : 0;
}

RunLoop::RunLoop(std::thread::id ownerThread) : owner(ownerThread), nextDue(kNever) {}

RunLoop::~RunLoop()
{
    for (RunLoopObserver* observer : observers) observer->ownerLoop.reset();
    // Every timer still here keeps a weak pointer only; it simply finds no loop any more.
    for (const Scheduled& entry : timers) entry.timer->scheduled.store(false);
}

bool RunLoop::addTimer(RunLoopTimer* timer)
{
    if (timer == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex);
    bool expected = false;
    if (!timer->scheduled.compare_exchange_strong(expected, true)) return false;
    timer->ownerLoop = weak_from_this();
    timers.push_back({timer->nextFire, 0, timer});
    noteEarliestTick();
    changed.notify_all();
    return true;
}

bool RunLoop::removeTimer(RunLoopTimer* timer)
{
    if (timer == nullptr) return false;
    std::unique_lock<std::mutex> lock(mutex);
    const auto place = find(timer);
    const bool found = place != timers.end();
    if (found) {
        timers.erase(place);
        timer->scheduled.store(false);
        noteEarliestTick();
    }
    // Inside its own callback the callback is the caller: waiting would never end.
    if (!isOwner()) {
        ++removalsWaiting;
        changed.wait(lock, [timer] { return timer->activeCallbacks == 0; });
        --removalsWaiting;
    }
    changed.notify_all();
    return found;
}

bool RunLoop::contains(const RunLoopTimer* timer) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return find(timer) != timers.end();
}

std::int32_t RunLoop::timerCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::int32_t>(timers.size());
}

std::vector<RunLoop::Scheduled>::iterator RunLoop::find(const RunLoopTimer* timer)
{
    return std::find_if(timers.begin(), timers.end(), [timer](const Scheduled& entry) { return entry.timer == timer; });
}

std::vector<RunLoop::Scheduled>::const_iterator RunLoop::find(const RunLoopTimer* timer) const
{
    return std::find_if(timers.begin(), timers.end(), [timer](const Scheduled& entry) { return entry.timer == timer; });
}

RunLoop::Scheduled* RunLoop::earliestDue(std::uint64_t now, std::uint64_t pass)
{
    Scheduled* earliest = nullptr;
    for (Scheduled& entry : timers) {
        if (entry.lastPass == pass || entry.nextFire > now) continue;
        if (earliest == nullptr || entry.nextFire < earliest->nextFire) earliest = &entry;
    }
    return earliest;
}

void RunLoop::noteEarliestTick()
{
    std::uint64_t earliest = kNever;
    for (const Scheduled& entry : timers) earliest = std::min(earliest, entry.nextFire);
    nextDue.store(earliest, std::memory_order_release);
}

bool RunLoop::addObserver(RunLoopObserver* observer)
{
    if (observer == nullptr || !isOwner() || !observer->ownerLoop.expired()) return false;
    observer->ownerLoop = weak_from_this();
    // After every observer of the same order: equal orders run in the order they were added.
    const auto place = std::upper_bound(observers.begin(), observers.end(), observer,
                                        [](const RunLoopObserver* a, const RunLoopObserver* b) { return a->order_ < b->order_; });
    observers.insert(place, observer);
    return true;
}

bool RunLoop::removeObserver(RunLoopObserver* observer)
{
    if (observer == nullptr || !isOwner()) return false;
    const auto place = std::find(observers.begin(), observers.end(), observer);
    if (place == observers.end()) return false;
    observers.erase(place);
    observer->ownerLoop.reset();
    return true;
}

std::int32_t RunLoop::observerCount() const { return static_cast<std::int32_t>(observers.size()); }

std::int32_t RunLoop::runObservers(std::uint32_t activity)
{
    if (!isOwner()) return 0;
    // By copy, checking membership before each call: a callback may add or remove observers
    // (itself included) or delete one it removed.
    const std::vector<RunLoopObserver*> present = observers;
    std::int32_t told = 0;
    for (RunLoopObserver* observer : present) {
        if (std::find(observers.begin(), observers.end(), observer) == observers.end()) continue;
        if ((observer->activities_ & activity) == 0) continue;
        if (!observer->repeats_) removeObserver(observer);
        observer->callback(observer, activity, observer->info);
        ++told;
    }
    return told;
}

void RunLoop::post(std::function<void()> task)
{
    if (!task) return;
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(std::move(task));
    tasksPosted.store(true, std::memory_order_release);
    changed.notify_all();
}

std::int32_t RunLoop::postedCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::int32_t>(posted.size());
}

void RunLoop::waitUntilPosted(std::int32_t count)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return static_cast<std::int32_t>(posted.size()) >= count; });
}

std::int32_t RunLoop::runPending()
{
    if (!isOwner()) return 0;
    // A task posted or a timer added by another thread while this looks is met by the next pass,
    // as it would be had it come just after this one.
    if (!tasksPosted.load(std::memory_order_acquire) && monotonicNanoseconds() < nextDue.load(std::memory_order_acquire))
        return 0;
    std::unique_lock<std::mutex> lock(mutex);
    std::int32_t fired = 0;
    // Only the tasks posted so far: a task that posts again runs in the next pass, so a task
    // that keeps posting cannot hold the loop here.
    if (!posted.empty()) {
        std::vector<std::function<void()>> tasks;
        tasks.swap(posted);
        tasksPosted.store(false, std::memory_order_relaxed);
        lock.unlock();
        for (std::function<void()>& task : tasks) {
            task();
            ++fired;
        }
        tasks.clear();  // destroyed outside the lock: a task's captures may post or remove timers
        lock.lock();
    }
    const std::uint64_t pass = ++passes;
    for (;;) {
        const std::uint64_t now = monotonicNanoseconds();
        Scheduled* entry = earliestDue(now, pass);
        if (entry == nullptr) break;

        RunLoopTimer* timer = entry->timer;
        entry->lastPass = pass;
        if (timer->interval == 0) {
            timers.erase(timers.begin() + (entry - timers.data()));
            timer->scheduled.store(false);
        } else {
            // Late ticks merge: the next tick is the first one of the grid after now.
            const std::uint64_t steps = (now - timer->nextFire) / timer->interval + 1;
            const bool fits = steps <= (kNever - timer->nextFire) / timer->interval;
            timer->nextFire = fits ? timer->nextFire + steps * timer->interval : kNever;
            entry->nextFire = timer->nextFire;
        }
        noteEarliestTick();

        ++timer->activeCallbacks;
        lock.unlock();
        timer->callback(timer, timer->info);
        lock.lock();
        --timer->activeCallbacks;
        if (removalsWaiting > 0) changed.notify_all();
        ++fired;
    }
    return fired;
}

std::int32_t RunLoop::runUntil(std::uint64_t deadline)
{
    if (!isOwner()) return 0;
    std::int32_t fired = 0;
    for (;;) {
        fired += runPending();
        const std::uint64_t now = monotonicNanoseconds();
        if (now >= deadline) return fired;

        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!posted.empty()) continue;
        }
        // About to wait: the observers may still post work, which then runs first.
        runObservers(kRunLoopBeforeWaiting);
        std::unique_lock<std::mutex> lock(mutex);
        if (!posted.empty()) continue;
        const std::uint64_t next = std::min(nextDue.load(std::memory_order_relaxed), deadline);
        if (ManualClock::isInstalled()) {
            lock.unlock();
            ManualClock::advanceTo(next);
            continue;
        }
        if (next > now) changed.wait_for(lock, std::chrono::nanoseconds(next - now));
    }
}

}  // namespace gs::plat
