#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::plat::RunLoop;
using gs::plat::RunLoopTimer;
namespace ManualClock = gs::plat::ManualClock;

constexpr std::uint64_t kMs = 1'000'000;

// Every tick's time on the manual clock.
struct TickLog {
    std::vector<std::uint64_t> times;
    static void record(RunLoopTimer*, void* info)
    {
        static_cast<TickLog*>(info)->times.push_back(gs::plat::monotonicNanoseconds());
    }
};

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override { ManualClock::install(1000 * kMs); }
    void TearDown() override { ManualClock::uninstall(); }

    std::uint64_t start() const { return 1000 * kMs; }
};

TEST_F(RunLoopTest, EachThreadHasItsOwnLoop)
{
    std::shared_ptr<RunLoop> mine = RunLoop::current();
    EXPECT_EQ(RunLoop::current(), mine);
    EXPECT_TRUE(mine->isOwner());

    std::shared_ptr<RunLoop> theirs;
    std::int32_t pumpedWithoutLoop = -1;
    std::thread other([&] {
        pumpedWithoutLoop = RunLoop::pumpIfOwner();  // must not create a loop
        theirs = RunLoop::current();
    });
    other.join();
    EXPECT_EQ(pumpedWithoutLoop, 0);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_FALSE(theirs->isOwner());
}

TEST_F(RunLoopTest, TicksEveryIntervalOfLoopTimeTheFirstAtOnce)
{
    // Guards the grid of a 50 ms timer as runUntil moves the manual clock.
    struct Case {
        std::uint64_t deadline;  // after the start
        std::size_t ticks;       // fired by then, a tick at the deadline included
    } cases[] = {{0, 1}, {50 * kMs - 1, 1}, {50 * kMs, 2}, {999 * kMs, 20}, {1000 * kMs, 21}};

    for (const Case& c : cases) {
        ManualClock::install(start());
        TickLog log;
        RunLoopTimer timer(start(), 0.05, &TickLog::record, &log);
        auto loop = RunLoop::current();
        ASSERT_TRUE(loop->addTimer(&timer));
        EXPECT_EQ(loop->runUntil(start() + c.deadline), static_cast<std::int32_t>(c.ticks));
        ASSERT_EQ(log.times.size(), c.ticks) << c.deadline;
        for (std::size_t i = 0; i < log.times.size(); ++i) EXPECT_EQ(log.times[i], start() + i * 50 * kMs);
        EXPECT_EQ(ManualClock::now(), start() + c.deadline);
        EXPECT_TRUE(loop->removeTimer(&timer));
    }
}

TEST_F(RunLoopTest, LateTicksMergeIntoOneAndKeepTheGrid)
{
    TickLog log;
    RunLoopTimer timer(start(), 0.05, &TickLog::record, &log);
    auto loop = RunLoop::current();
    loop->addTimer(&timer);

    ManualClock::advanceBy(175 * kMs);  // three and a half intervals late
    EXPECT_EQ(loop->runPending(), 1);
    EXPECT_EQ(timer.nextFireTime(), start() + 200 * kMs);
    EXPECT_EQ(loop->runPending(), 0);  // nothing is due twice
    ManualClock::advanceTo(start() + 200 * kMs);
    EXPECT_EQ(RunLoop::pumpIfOwner(), 1);
    EXPECT_EQ(log.times.size(), 2u);
    loop->removeTimer(&timer);
}

// A pass returns early while no tick is due: the loop's earliest tick must follow every timer
// that comes, goes or fires, also when another thread adds it, or a tick is missed.
TEST_F(RunLoopTest, TheEarliestTickFollowsTheTimersThatComeAndGo)
{
    TickLog slowLog, fastLog;
    RunLoopTimer slow(start() + 100 * kMs, 1.0, &TickLog::record, &slowLog);
    RunLoopTimer fast(start() + 10 * kMs, 0.02, &TickLog::record, &fastLog);
    auto loop = RunLoop::current();
    loop->addTimer(&slow);
    std::thread([&] { EXPECT_TRUE(loop->addTimer(&fast)); }).join();  // earlier than the loop's earliest

    struct Step {
        std::uint64_t at;  // after the start
        std::int32_t fired;
    } steps[] = {{9 * kMs, 0}, {10 * kMs, 1}, {29 * kMs, 0}, {30 * kMs, 1}, {100 * kMs, 2}};
    for (const Step& s : steps) {
        ManualClock::advanceTo(start() + s.at);
        EXPECT_EQ(RunLoop::pumpIfOwner(), s.fired) << s.at / kMs << " ms";
    }
    EXPECT_EQ(fastLog.times.size(), 3u);  // the ticks at 50, 70 and 90 ms merged into one
    EXPECT_EQ(slowLog.times.size(), 1u);

    // The earliest goes: the other one's tick is the loop's earliest again.
    ASSERT_TRUE(loop->removeTimer(&fast));
    ManualClock::advanceTo(start() + 1099 * kMs);
    EXPECT_EQ(loop->runPending(), 0);
    ManualClock::advanceTo(start() + 1100 * kMs);
    EXPECT_EQ(loop->runPending(), 1);
    EXPECT_EQ(slowLog.times.size(), 2u);
    loop->removeTimer(&slow);
}

TEST_F(RunLoopTest, TimersFireInTheOrderOfTheirTicksAndAOneShotLeaves)
{
    std::vector<int> order;
    struct Tag {
        std::vector<int>* order;
        int id;
        static void fire(RunLoopTimer*, void* info)
        {
            auto* tag = static_cast<Tag*>(info);
            tag->order->push_back(tag->id);
        }
    } late{&order, 2}, early{&order, 1};
    RunLoopTimer repeating(start() + 20 * kMs, 0.05, &Tag::fire, &late);
    RunLoopTimer once(start() + 10 * kMs, 0.0, &Tag::fire, &early);
    auto loop = RunLoop::current();
    loop->addTimer(&repeating);
    loop->addTimer(&once);

    loop->runUntil(start() + 150 * kMs);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2, 2}));
    EXPECT_FALSE(loop->contains(&once));
    EXPECT_TRUE(loop->contains(&repeating));
    EXPECT_FALSE(loop->removeTimer(&once));
    EXPECT_TRUE(loop->removeTimer(&repeating));
    EXPECT_EQ(loop->timerCount(), 0);

    // A one-shot timer that left is moved to a later tick and added again; a timer in a loop
    // keeps its tick.
    order.clear();
    ASSERT_TRUE(once.setNextFireTime(start() + 200 * kMs));
    loop->addTimer(&once);
    EXPECT_FALSE(once.setNextFireTime(start() + 150 * kMs));
    loop->runUntil(start() + 199 * kMs);
    EXPECT_TRUE(order.empty());
    loop->runUntil(start() + 200 * kMs);
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST_F(RunLoopTest, OnlyTheOwnerThreadRunsTheLoop)
{
    TickLog log;
    RunLoopTimer timer(start(), 0.05, &TickLog::record, &log);
    auto loop = RunLoop::current();
    loop->addTimer(&timer);

    std::int32_t firedElsewhere = -1;
    std::thread other([&] { firedElsewhere = loop->runPending() + loop->runUntil(start() + kMs); });
    other.join();
    EXPECT_EQ(firedElsewhere, 0);
    EXPECT_TRUE(log.times.empty());
    EXPECT_EQ(loop->runPending(), 1);
    loop->removeTimer(&timer);
}

TEST_F(RunLoopTest, ATimerAddedTwiceIsKeptOnce)
{
    TickLog log;
    RunLoopTimer timer(start(), 0.05, &TickLog::record, &log);
    auto loop = RunLoop::current();
    EXPECT_TRUE(loop->addTimer(&timer));
    EXPECT_FALSE(loop->addTimer(&timer));
    EXPECT_EQ(loop->timerCount(), 1);
    loop->removeTimer(&timer);
}

TEST_F(RunLoopTest, ACallbackMayRemoveItsOwnTimer)
{
    struct SelfRemoving {
        std::shared_ptr<RunLoop> loop;
        RunLoopTimer* timer = nullptr;
        int ticks = 0;
        static void fire(RunLoopTimer* timer, void* info)
        {
            auto* self = static_cast<SelfRemoving*>(info);
            ++self->ticks;
            EXPECT_TRUE(self->loop->removeTimer(timer));
        }
    } self;
    self.loop = RunLoop::current();
    RunLoopTimer timer(start(), 0.05, &SelfRemoving::fire, &self);
    self.loop->addTimer(&timer);

    self.loop->runUntil(start() + 500 * kMs);
    EXPECT_EQ(self.ticks, 1);
    EXPECT_EQ(self.loop->timerCount(), 0);
}

TEST_F(RunLoopTest, RemovalFromAnotherThreadWaitsForTheRunningCallback)
{
    // A host that destroys an instance on another thread must never see the timer's callback
    // still running in the object it is about to delete.
    struct Blocking {
        std::promise<void> entered;
        std::shared_future<void> removerStarted;
        std::atomic<bool> finished{false};
        static void fire(RunLoopTimer*, void* info)
        {
            auto* self = static_cast<Blocking*>(info);
            self->entered.set_value();
            self->removerStarted.wait();
            for (int i = 0; i < 2000; ++i) std::this_thread::yield();  // give the remover time to arrive
            self->finished.store(true);
        }
    } blocking;
    std::promise<void> removerStarted;
    blocking.removerStarted = removerStarted.get_future().share();

    auto loop = RunLoop::current();
    RunLoopTimer timer(start(), 0.05, &Blocking::fire, &blocking);
    loop->addTimer(&timer);

    bool finishedWhenRemoved = false;
    std::thread remover([&, entered = blocking.entered.get_future()]() mutable {
        entered.wait();
        removerStarted.set_value();
        EXPECT_TRUE(loop->removeTimer(&timer));
        finishedWhenRemoved = blocking.finished.load();
    });
    EXPECT_EQ(loop->runPending(), 1);
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved);
    EXPECT_FALSE(loop->contains(&timer));
}

TEST_F(RunLoopTest, ADestroyedTimerLeavesItsLoop)
{
    auto loop = RunLoop::current();
    {
        TickLog log;
        RunLoopTimer timer(start(), 0.05, &TickLog::record, &log);
        loop->addTimer(&timer);
        EXPECT_EQ(loop->timerCount(), 1);
    }
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(loop->runUntil(start() + 200 * kMs), 0);
}

// Tasks posted from other threads run on the owner, in posting order, when the loop runs; a
// task that posts again runs in the next pass; another thread running the loop runs none.
TEST_F(RunLoopTest, PostedTasksRunOnTheOwnerInOrder)
{
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> offOwner{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                loop->post([&, t] {
                    if (std::this_thread::get_id() != owner) ++offOwner;
                    order.push_back(t);
                });
            EXPECT_EQ(loop->runPending(), 0);  // not the owner: nothing runs here
        });
    for (std::thread& poster : posters) poster.join();
    loop->post({});  // empty: dropped
    EXPECT_EQ(loop->postedCount(), 100);
    EXPECT_EQ(RunLoop::pumpIfOwner(), 100);
    EXPECT_EQ(order.size(), 100u);
    EXPECT_EQ(offOwner.load(), 0);

    int again = 0;
    loop->post([&] { loop->post([&] { ++again; }); });
    EXPECT_EQ(loop->runPending(), 1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(loop->runPending(), 1);
    EXPECT_EQ(again, 1);
}

// Observers hear "before waiting" each time runUntil is about to wait: between the ticks,
// not after the deadline; by order, then in the order added; a one-shot hears it once.
struct ObserverLog {
    std::vector<std::string> calls;
    struct Entry {
        ObserverLog* log;
        std::string name;
        gs::plat::RunLoopObserver* removeOnCall = nullptr;  // removed (and so not told) by this one
    };
    static void record(gs::plat::RunLoopObserver*, std::uint32_t activity, void* info)
    {
        auto* e = static_cast<Entry*>(info);
        EXPECT_EQ(activity, gs::plat::kRunLoopBeforeWaiting);
        e->log->calls.push_back(e->name + "@" + std::to_string((gs::plat::monotonicNanoseconds() - 1000 * kMs) / kMs));
        if (e->removeOnCall != nullptr) RunLoop::current()->removeObserver(e->removeOnCall);
    }
};

TEST_F(RunLoopTest, ObserversRunBeforeEachWaitByOrderAndOneShotsOnce)
{
    using gs::plat::RunLoopObserver;
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    ObserverLog log;
    ObserverLog::Entry late{&log, "late"}, early{&log, "early"}, once{&log, "once"}, other{&log, "other"};
    RunLoopObserver lateObserver(gs::plat::kRunLoopBeforeWaiting, true, 5, &ObserverLog::record, &late);
    RunLoopObserver earlyObserver(gs::plat::kRunLoopBeforeWaiting, true, -1, &ObserverLog::record, &early);
    RunLoopObserver onceObserver(gs::plat::kRunLoopBeforeWaiting, false, 5, &ObserverLog::record, &once);
    RunLoopObserver otherActivity(1u << 1, true, 0, &ObserverLog::record, &other);  // never "before waiting"
    ASSERT_TRUE(loop->addObserver(&lateObserver));
    ASSERT_TRUE(loop->addObserver(&earlyObserver));
    ASSERT_TRUE(loop->addObserver(&onceObserver));
    ASSERT_TRUE(loop->addObserver(&otherActivity));
    EXPECT_FALSE(loop->addObserver(&lateObserver));  // already in

    TickLog ticks;
    RunLoopTimer timer(start() + 10 * kMs, 0.010, &TickLog::record, &ticks);
    loop->addTimer(&timer);
    loop->runUntil(start() + 20 * kMs);
    // Waits at 0 (until the tick at 10) and at 10 (until 20); at 20 the deadline ends the run.
    const std::vector<std::string> expected{"early@0", "late@0", "once@0", "early@10", "late@10"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(loop->observerCount(), 3);
    loop->removeTimer(&timer);

    // Told explicitly (a nested tracking loop does this); the earlier one removes the later.
    log.calls.clear();
    early.removeOnCall = &lateObserver;
    EXPECT_EQ(loop->runObservers(gs::plat::kRunLoopBeforeWaiting), 1);
    EXPECT_EQ(log.calls, std::vector<std::string>{"early@20"});
    EXPECT_FALSE(loop->removeObserver(&lateObserver));

    // Only the owner adds, removes or runs them.
    std::thread([&] {
        EXPECT_FALSE(loop->addObserver(&lateObserver));
        EXPECT_FALSE(loop->removeObserver(&earlyObserver));
        EXPECT_EQ(loop->runObservers(gs::plat::kRunLoopBeforeWaiting), 0);
    }).join();
    EXPECT_EQ(loop->observerCount(), 2);
}

// An observer that posts work before the wait has it run at once, not after the wait; a
// destroyed observer leaves its loop.
TEST_F(RunLoopTest, WorkPostedByAnObserverRunsBeforeTheWait)
{
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    struct Poster {
        RunLoop* loop;
        std::vector<std::uint64_t> ran;
        static void post(gs::plat::RunLoopObserver*, std::uint32_t, void* info)
        {
            auto* p = static_cast<Poster*>(info);
            if (!p->ran.empty()) return;
            p->loop->post([p] { p->ran.push_back(gs::plat::monotonicNanoseconds()); });
        }
    } poster{loop.get(), {}};
    {
        gs::plat::RunLoopObserver observer(gs::plat::kRunLoopBeforeWaiting, true, 0, &Poster::post, &poster);
        loop->addObserver(&observer);
        loop->runUntil(start() + 50 * kMs);
        EXPECT_EQ(loop->observerCount(), 1);
    }
    EXPECT_EQ(poster.ran, std::vector<std::uint64_t>{start()});
    EXPECT_EQ(loop->observerCount(), 0);
}

// A task posted while the owner waits in runUntil wakes it (real clock). The task is posted
// once the owner is about to wait, and it ends the wait by moving the clock to the deadline: the
// loop returns only when the post woke it, and would wait for good otherwise (the test program's
// time-out then fails it).
TEST(RunLoopPost, WakesTheWaitingOwner)
{
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // A one-shot observer: it hears the first wait only.
    struct Waiting {
        std::promise<void> begun;
        static void tell(gs::plat::RunLoopObserver*, std::uint32_t, void* info)
        {
            static_cast<Waiting*>(info)->begun.set_value();
        }
    } waiting;
    gs::plat::RunLoopObserver observer(gs::plat::kRunLoopBeforeWaiting, false, 0, &Waiting::tell, &waiting);
    loop->addObserver(&observer);
    bool ran = false;
    std::thread poster([&, begun = waiting.begun.get_future()] {
        begun.wait();
        loop->post([&] {
            ran = true;
            ManualClock::install(kNever);
        });
    });
    loop->runUntil(kNever);
    ManualClock::uninstall();
    poster.join();
    EXPECT_TRUE(ran);
}

TEST(ManualClock, MovesOnlyForwardAndOnlyWhenTold)
{
    ManualClock::install(5000);
    EXPECT_EQ(gs::plat::monotonicNanoseconds(), 5000u);
    ManualClock::advanceTo(4000);
    EXPECT_EQ(gs::plat::monotonicNanoseconds(), 5000u);
    ManualClock::advanceBy(250);
    EXPECT_EQ(gs::plat::monotonicNanoseconds(), 5250u);
    ManualClock::uninstall();
    EXPECT_FALSE(ManualClock::isInstalled());
    EXPECT_NE(gs::plat::monotonicNanoseconds(), 5250u);
}

}  // namespace
