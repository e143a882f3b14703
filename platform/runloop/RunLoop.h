#pragma once
// A run loop per thread, holding timers that fire only when the loop is run on its own
// thread. It stands in for the system run loop that drives the engine's 20 Hz timer and the
// editor's frame timer.
//
// Nothing runs by itself: the owner thread runs the loop explicitly (runPending, runUntil),
// or cheaply at the top of every main-thread entry (pumpIfOwner). A timer that is late by
// several intervals fires once and then keeps its grid: late ticks merge into one.
//
// A timer is removed from the loop it was added to, so keep the loop pointer. Removal works
// from any thread and from inside the timer's own callback. When another thread is running
// the timer's callback at that moment, removal waits until the callback has returned, so the
// callback's context may be deleted right after removeTimer returns.
//
// Tasks posted from any thread run on the owner thread, in the order they were posted, the
// next time the loop runs (runPending, runUntil, pumpIfOwner). A task posted to a loop whose
// owner never runs it again is destroyed with the loop, unrun.
//
// Observers hear the loop's activities; only "before waiting" exists here: runUntil tells them
// each time it is about to wait for the next tick or task, and a nested loop that tracks the
// pointer (a menu being shown) tells them itself through runObservers. They live on the owner
// thread: added, removed, run and destroyed there.
//
// A pass that finds nothing posted and no tick due returns before it takes the lock or looks
// at a timer: the loop keeps its earliest tick, and the ticks of its timers side by side, so
// that the many calls between two ticks (every main-thread entry of a host pumps) cost little.
//
// Times are nanoseconds of the monotonic clock (platform/machine/MonotonicClock.h); tests
// install the ManualClock and let runUntil move it from tick to tick, without sleeping.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gs::plat {

class RunLoop;
class RunLoopTimer;
class RunLoopObserver;

// Called on the loop's owner thread with the timer and the context it was created with.
using RunLoopTimerCallback = void (*)(RunLoopTimer* timer, void* info);

class alignas(64) RunLoopTimer {
public:
    // A timer that first fires at `firstFire` (monotonic nanoseconds) and then every
    // `intervalSeconds`; an interval of 0 or less fires once and leaves the loop. [any thread]
    RunLoopTimer(std::uint64_t firstFire, double intervalSeconds, RunLoopTimerCallback callback, void* info);
    // Leaves its loop first when it is still in one (see RunLoop::removeTimer). [any thread]
    ~RunLoopTimer();

    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // The time of the next tick. [the loop's owner thread, or any thread while the timer
    // is in no loop]
    std::uint64_t nextFireTime() const noexcept { return nextFire; }
    std::uint64_t intervalNanoseconds() const noexcept { return interval; }
    // Moves the next tick of a timer that is in no loop, so that a one-shot timer can be
    // added again for a later time; false (nothing moved) while it is in a loop. The caller
    // keeps other threads from adding the timer meanwhile. [any thread]
    bool setNextFireTime(std::uint64_t time) noexcept;

private:
    friend class RunLoop;

    std::uint64_t nextFire;          // written under the loop's lock
    const std::uint64_t interval;    // 0: one tick only
    const RunLoopTimerCallback callback;
    void* const info;
    std::weak_ptr<RunLoop> ownerLoop;  // the loop it was last added to
    std::atomic<bool> scheduled{false};
    std::int32_t activeCallbacks = 0;  // callbacks running now, under the loop's lock
};

// The activities an observer can ask for, as bits (the desktop's numbering).
enum RunLoopActivity : std::uint32_t {
    kRunLoopBeforeWaiting = 1u << 5,
};

// Called on the loop's owner thread with the observer, the activity and its context.
using RunLoopObserverCallback = void (*)(RunLoopObserver* observer, std::uint32_t activity, void* info);

class RunLoopObserver {
public:
    // An observer of the `activities` bits; a repeating one stays in its loop until removed,
    // another leaves it after its first call. Lower `order` runs first. [owner thread]
    RunLoopObserver(std::uint32_t activities, bool repeats, std::int32_t order, RunLoopObserverCallback callback,
                    void* info);
    // Leaves its loop first when it is still in one. [the loop's owner thread]
    ~RunLoopObserver();

    RunLoopObserver(const RunLoopObserver&) = delete;
    RunLoopObserver& operator=(const RunLoopObserver&) = delete;

    std::uint32_t activities() const noexcept { return activities_; }
    bool repeats() const noexcept { return repeats_; }
    std::int32_t order() const noexcept { return order_; }

private:
    friend class RunLoop;

    const std::uint32_t activities_;
    const bool repeats_;
    const std::int32_t order_;
    const RunLoopObserverCallback callback;
    void* const info;
    std::weak_ptr<RunLoop> ownerLoop;
};

// Aligned to a cache line, as its timers are: a host's work between two frames pushes the loop
// out of the caches, and a due pass then waits for two lines of the loop and one of each timer.
class alignas(64) RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    // The calling thread's loop, created on first use. The thread and every timer added to
    // the loop keep it alive. [any thread: its own loop]
    static std::shared_ptr<RunLoop> current();

    // Runs the due timers of the calling thread's loop when the thread has one; a thread that
    // never asked for its loop pays one thread-local check. Answers the ticks fired.
    // [any thread]
    static std::int32_t pumpIfOwner();

    explicit RunLoop(std::thread::id owner);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Adds the timer; a timer that is already in a loop is left alone (false). The loop
    // keeps a pointer to it until removeTimer. [any thread]
    bool addTimer(RunLoopTimer* timer);
    // Takes the timer out of this loop; false when it is not in it. Waits while another
    // thread runs its callback; from inside the callback it returns at once. [any thread]
    bool removeTimer(RunLoopTimer* timer);
    // Whether the timer is in this loop. [any thread]
    bool contains(const RunLoopTimer* timer) const;
    std::int32_t timerCount() const;

    // Queues `task` to run on the owner thread the next time the loop runs; an empty task
    // is dropped. [any thread]
    void post(std::function<void()> task);
    // The tasks posted and not run yet. [any thread]
    std::int32_t postedCount() const;
    // Waits, running nothing, until at least `count` tasks are posted and not run yet (a test
    // that must see a worker's post before it lets the loop run). [any thread]
    void waitUntilPosted(std::int32_t count);

    // Runs the tasks posted before the call, then fires every timer whose tick is due now,
    // each at most once and in the order of their ticks. Answers the tasks run and ticks
    // fired; 0 on any thread but the owner. [owner thread]
    std::int32_t runPending();
    // Runs the loop until the monotonic clock reaches `deadline`: runs posted tasks and fires
    // each tick when it is due, in between it waits for the next tick or task (the ManualClock, when installed, is moved
    // there instead). A tick due exactly at the deadline fires. Answers the ticks fired; 0 on
    // any thread but the owner. [owner thread]
    std::int32_t runUntil(std::uint64_t deadline);

    // Adds the observer; false off the owner thread or when it is in a loop already.
    // [owner thread]
    bool addObserver(RunLoopObserver* observer);
    // Takes it out of this loop (also from inside its own callback); false when it is not in
    // it or off the owner thread. [owner thread]
    bool removeObserver(RunLoopObserver* observer);
    std::int32_t observerCount() const;
    // Tells the observers of `activity`, by order and then in the order they were added; an
    // observer removed by an earlier one is not told. Answers the observers told; 0 off the
    // owner thread. runUntil calls it before each wait; a nested tracking loop calls it
    // itself. [owner thread]
    std::int32_t runObservers(std::uint32_t activity);

    bool isOwner() const noexcept { return std::this_thread::get_id() == owner; }

private:
    // A timer in the loop with a copy of its next tick, so that finding the due one reads this
    // array rather than every timer.
    struct Scheduled {
        std::uint64_t nextFire;
        std::uint64_t lastPass;  // the runPending pass that fired it last
        RunLoopTimer* timer;
    };

    // The place of the timer in `timers`, or its end. [under the lock]
    std::vector<Scheduled>::iterator find(const RunLoopTimer* timer);
    std::vector<Scheduled>::const_iterator find(const RunLoopTimer* timer) const;
    // The due timer with the earliest tick that this pass has not fired, or none. [under the lock]
    Scheduled* earliestDue(std::uint64_t now, std::uint64_t pass);
    // Sets nextDue from the timers' ticks. [under the lock]
    void noteEarliestTick();

    // What a pass reads, in the two lines the loop begins with (see the class): the lock,
    // the owner, and what the pass looks at before it takes the lock (the earliest tick of the
    // timers, never without one, and whether tasks were posted; both written under the lock),
    // then what it reads under the lock.
    mutable std::mutex mutex;
    const std::thread::id owner;
    std::atomic<std::uint64_t> nextDue;
    std::atomic<bool> tasksPosted{false};
    std::int32_t removalsWaiting = 0;  // other threads waiting for a callback to return
    std::uint64_t passes = 0;
    std::vector<Scheduled> timers;
    std::vector<std::function<void()>> posted;  // in posting order
    std::condition_variable changed;  // a callback returned, or the timers or the tasks changed
    std::vector<RunLoopObserver*> observers;  // owner thread only; sorted by order, stable
};

}  // namespace gs::plat
