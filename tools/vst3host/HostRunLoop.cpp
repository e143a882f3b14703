/*
 * Implements the host's run loop and the plug frame that offers it. Registrations live in two
 * vectors of entries; each entry holds one reference to its handler and carries a serial from one
 * shared counter that is never reused. runOnce polls a snapshot of the live descriptors, then
 * looks up each ready or due entry again by serial before calling it. That way, entries that
 * earlier callbacks in the same pass removed are skipped, and timers they added wait for the next
 * pass. Unregistering and clear take entries out before releasing handlers, and CallGuard keeps
 * the handler being called alive.
 */
#include "tools/vst3host/HostRunLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

namespace gs::vst3host {

namespace {

std::uint64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Folds seconds and nanoseconds into milliseconds; e.g. 3 s plus 2,500,000 ns gives 3002.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// Holds a reference for the length of one callback, so that a handler that unregisters
// itself (dropping the loop's reference) is not destroyed while it is still running.
template <typename Handler>
class CallGuard {
public:
    explicit CallGuard(Handler* handler) : handler(handler) { handler->addRef(); }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    ~CallGuard() { handler->release(); }

private:
    Handler* handler;
};

}  // namespace

HostRunLoop::HostRunLoop() : HostRunLoop(monotonicMilliseconds) {}

// An empty clock falls back to the monotonic one, so clock() can always be called.
HostRunLoop::HostRunLoop(Clock clock) : clock(clock ? std::move(clock) : Clock(monotonicMilliseconds)) {}

HostRunLoop::~HostRunLoop()
{
    // Clearing here returns each handler's reference when the loop goes away.
    clear();
}

vst3::tresult HostRunLoop::queryInterface(const vst3::TUID iid, void** object)
{
    if (object == nullptr) return vst3::kInvalidArgument;
    if (vst3::answerInterface<vst3::IRunLoop>(iid, object, this)) return vst3::kResultOk;
    return FObject::queryInterface(iid, object);
}

vst3::tresult HostRunLoop::registerEventHandler(vst3::IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0) return vst3::kInvalidArgument;
    // Counts as a duplicate only when both handler and descriptor match; one handler may watch
    // several descriptors, each with its own entry.
    const bool known = std::any_of(events.begin(), events.end(),
                                   [&](const EventEntry& e) { return e.handler == handler && e.fd == fd; });
    if (known) return vst3::kResultFalse;
    handler->addRef();
    events.push_back({nextSerial++, handler, fd, false});
    return vst3::kResultOk;
}

vst3::tresult HostRunLoop::unregisterEventHandler(vst3::IEventHandler* handler)
{
    if (handler == nullptr) return vst3::kInvalidArgument;
    // Take the entries out first: a release may destroy a handler whose destructor calls
    // back into this loop.
    std::vector<vst3::IEventHandler*> dropped;
    for (auto it = events.begin(); it != events.end();) {
        if (it->handler == handler) {
            dropped.push_back(it->handler);
            // erase returns the next iterator, so the scan continues without skipping an entry.
            it = events.erase(it);
        } else {
            ++it;
        }
    }
    // Releases happen only after the vector is settled, so a destructor that calls back into the
    // loop sees a consistent state.
    for (vst3::IEventHandler* h : dropped) h->release();
    return dropped.empty() ? vst3::kResultFalse : vst3::kResultOk;
}

vst3::tresult HostRunLoop::registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds)
{
    if (handler == nullptr || milliseconds == 0) return vst3::kInvalidArgument;
    const bool known =
        std::any_of(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.handler == handler; });
    if (known) return vst3::kResultFalse;
    handler->addRef();
    // The first due time is one interval from now; e.g. at clock 1000 with 16 ms, the timer is due
    // at 1016.
    timers.push_back({nextSerial++, handler, milliseconds, clock() + milliseconds, 0});
    return vst3::kResultOk;
}

vst3::tresult HostRunLoop::unregisterTimer(vst3::ITimerHandler* handler)
{
    if (handler == nullptr) return vst3::kInvalidArgument;
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.handler == handler; });
    if (it == timers.end()) return vst3::kResultFalse;
    // The entry is erased before the release, so a handler that the release destroys finds no
    // entry of its own.
    timers.erase(it);
    handler->release();
    return vst3::kResultOk;
}

void HostRunLoop::clear()
{
    std::vector<vst3::IEventHandler*> droppedEvents;
    std::vector<vst3::ITimerHandler*> droppedTimers;
    for (const EventEntry& e : events) droppedEvents.push_back(e.handler);
    for (const TimerEntry& t : timers) droppedTimers.push_back(t.handler);
    events.clear();
    timers.clear();
    for (vst3::IEventHandler* h : droppedEvents) h->release();
    for (vst3::ITimerHandler* h : droppedTimers) h->release();
}

std::int64_t HostRunLoop::millisecondsToNextTimer() const
{
    if (timers.empty()) return -1;
    std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
    for (const TimerEntry& t : timers) earliest = std::min(earliest, t.due);
    const std::uint64_t now = clock();
    // A late timer gives 0, never a negative wait.
    return earliest <= now ? 0 : static_cast<std::int64_t>(earliest - now);
}

void HostRunLoop::restartFiringCounts()
{
    for (TimerEntry& t : timers) t.firings = 0;
}

std::uint64_t HostRunLoop::fewestFirings() const
{
    if (timers.empty()) return 0;
    return std::min_element(timers.begin(), timers.end(), [](const TimerEntry& a, const TimerEntry& b) {
               return a.firings < b.firings;
           })->firings;
}

HostRunLoop::TimerEntry* HostRunLoop::findTimer(std::uint64_t serial)
{
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.serial == serial; });
    // Points into `timers` and stays valid only until the vector changes, so runOnce looks it up
    // again for each serial.
    return it == timers.end() ? nullptr : &*it;
}

int HostRunLoop::runOnce(int timeoutMs)
{
    // A negative timeout counts as 0. E.g. timeoutMs 100 with a timer due in 16 ms waits 16.
    int wait = std::max(timeoutMs, 0);
    const std::int64_t toTimer = millisecondsToNextTimer();
    if (toTimer >= 0) wait = static_cast<int>(std::min<std::int64_t>(wait, toTimer));

    // Poll a copy: callbacks may register and unregister while the results are handed out.
    std::vector<pollfd> watched;
    std::vector<std::uint64_t> serials;
    for (const EventEntry& e : events) {
        // Stale entries stay registered but are never polled again.
        if (e.stale) continue;
        watched.push_back({e.fd, POLLIN, 0});
        serials.push_back(e.serial);
    }
    int ready = 0;
    // Retries when a signal interrupts the wait. With no descriptors, poll simply sleeps for
    // `wait`, which still paces the timers.
    do {
        ready = poll(watched.data(), watched.size(), wait);
    } while (ready < 0 && errno == EINTR);
    // Any other failure is logged and treated as nothing ready, so due timers still run.
    if (ready < 0) {
        std::fprintf(stderr, "vst3host: the run loop could not wait for its descriptors (errno %d)\n", errno);
        ready = 0;
    }

    int calls = 0;
    for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
        const short got = watched[i].revents;
        if (got == 0) continue;
        // Results are matched back to entries by serial rather than by position, because earlier
        // callbacks may have erased or appended entries.
        const auto entry = std::find_if(events.begin(), events.end(),
                                        [&](const EventEntry& e) { return e.serial == serials[i]; });
        if (entry == events.end()) continue;  // unregistered by an earlier callback of this pass
        // A closed descriptor is logged, marked stale, and its handler is not called.
        if ((got & POLLNVAL) != 0) {
            std::fprintf(stderr, "vst3host: descriptor %d of a registered event handler is not open; no longer watched\n",
                         entry->fd);
            entry->stale = true;
            continue;
        }
        vst3::IEventHandler* handler = entry->handler;
        // Holds an extra reference so a handler that unregisters itself inside onFDIsSet survives
        // until the call returns.
        const CallGuard<vst3::IEventHandler> guard(handler);
        handler->onFDIsSet(watched[i].fd);
        ++calls;
    }

    // Due timers, each once; a timer registered by a callback of this pass waits for the next.
    const std::uint64_t now = clock();
    std::vector<std::uint64_t> due;
    for (const TimerEntry& t : timers) {
        // Due serials are collected before any handler runs, so timers registered during these
        // callbacks are not part of this pass.
        if (t.due <= now) due.push_back(t.serial);
    }
    for (const std::uint64_t serial : due) {
        TimerEntry* timer = findTimer(serial);
        if (timer == nullptr) continue;  // unregistered by an earlier callback
        timer->due += timer->interval;
        // Advances by one interval, and resyncs to now plus the interval if that is still past, so
        // missed ticks merge into one call. E.g. interval 10, due 100, now 135: 110 ≤ 135, so due
        // becomes 145.
        if (timer->due <= now) timer->due = now + timer->interval;
        ++timer->firings;
        vst3::ITimerHandler* handler = timer->handler;
        const CallGuard<vst3::ITimerHandler> guard(handler);
        handler->onTimer();
        ++calls;
    }
    return calls;
}

HostPlugFrame::HostPlugFrame(HostRunLoop* loop) : loop(loop)
{
    // Holds a reference, so the loop outlives the frame's use of it even if the host drops its own
    // reference first.
    if (loop != nullptr) loop->addRef();
}

HostPlugFrame::~HostPlugFrame()
{
    if (loop != nullptr) loop->release();
}

vst3::tresult HostPlugFrame::queryInterface(const vst3::TUID iid, void** object)
{
    if (object == nullptr) return vst3::kInvalidArgument;
    // An IRunLoop query is answered by the loop itself, so the view gets the loop's own interface
    // and reference; without a loop the query is refused.
    if (vst3::IRunLoop::iid.matches(iid)) {
        if (loop == nullptr) {
            *object = nullptr;
            return vst3::kNoInterface;
        }
        return loop->queryInterface(iid, object);
    }
    return PlugFrameRecorder::queryInterface(iid, object);
}

vst3::tresult HostPlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize)
{
    const vst3::tresult recorded = PlugFrameRecorder::resizeView(view, newSize);
    // The recorder's refusal, or a missing answer, stands as the result; otherwise the answer
    // receives the rectangle by reference and its yes or no decides.
    if (recorded != vst3::kResultOk || !resizeAnswer) return recorded;
    return resizeAnswer(view, *newSize) ? vst3::kResultOk : vst3::kResultFalse;
}

}  // namespace gs::vst3host
