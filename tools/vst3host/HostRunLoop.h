#pragma once
// The test host's GUI-thread loop as a Linux host offers it to a plug view: the view
// registers descriptors to watch and timers through IRunLoop, and the host's thread runs
// `runOnce` (poll on the descriptors, then the due timers). HostPlugFrame is the frame the
// host hands the view; it answers IRunLoop with its loop and records size requests.
//
// Each registration holds one reference to its handler, dropped when it is unregistered or
// the loop goes away. A handler may unregister itself or any other handler from inside a
// callback: a pass calls only what is still registered when its turn comes, and keeps the
// handler it is calling alive until the call returns.
//
// THREADS: the host's GUI thread only, for registrations and runOnce alike.

#include "platform/vst3/LinuxRunLoop.h"
#include "platform/vst3/PlugView.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace gs::vst3host {

class HostRunLoop : public vst3::FObject, public vst3::IRunLoop {
public:
    // Monotonic milliseconds; tests pass a clock of their own.
    using Clock = std::function<std::uint64_t()>;

    HostRunLoop();
    explicit HostRunLoop(Clock clock);
    ~HostRunLoop() override;

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    // kInvalidArgument without a handler or with a negative descriptor; kResultFalse when
    // the handler already watches that descriptor.
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    // Drops every descriptor of the handler; kResultFalse when it watches none.
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    // First due `milliseconds` from now, then every `milliseconds`. kInvalidArgument without
    // a handler or for 0 ms (it would never let the loop wait); kResultFalse when the handler
    // already has a timer.
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    // kResultFalse when the handler has no timer.
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // One pass: waits at most `timeoutMs` (0: not at all; shortened to the next timer) for a
    // watched descriptor, calls the handlers of the readable ones, then every due timer once
    // (ticks missed while the loop was not run merge into one). A descriptor that is no longer
    // open is logged once and not watched again. Answers the callbacks made.
    int runOnce(int timeoutMs);
    // Drops every registration.
    void clear();

    std::size_t eventHandlerCount() const noexcept { return events.size(); }
    std::size_t timerCount() const noexcept { return timers.size(); }
    // Milliseconds until the earliest timer is due (0 when one is late); -1 without timers.
    std::int64_t millisecondsToNextTimer() const;
    // Every timer counts its callbacks; a host that waits for a number of a view's frames
    // (rather than a time, which a loaded machine stretches) starts the counts from 0 and
    // reads the fewest of them (0 without timers).
    void restartFiringCounts();
    std::uint64_t fewestFirings() const;

private:
    struct EventEntry {
        std::uint64_t serial;
        vst3::IEventHandler* handler;  // one reference held
        int fd;
        bool stale;  // the descriptor was closed under us; no longer polled
    };
    struct TimerEntry {
        std::uint64_t serial;
        vst3::ITimerHandler* handler;  // one reference held
        std::uint64_t interval;
        std::uint64_t due;
        std::uint64_t firings;
    };

    TimerEntry* findTimer(std::uint64_t serial);

    Clock clock;
    std::vector<EventEntry> events;
    std::vector<TimerEntry> timers;
    std::uint64_t nextSerial = 1;
};

// The frame a Linux host hands a plug view: resize requests recorded as PlugFrameRecorder
// does, and IRunLoop answered with `loop` when there is one (a reference is held).
class HostPlugFrame : public vst3::PlugFrameRecorder {
public:
    // What a host with a window does with a size the view asks for: its window takes the size
    // and the view is told through onSize. False refuses the size.
    using ResizeAnswer = std::function<bool(vst3::IPlugView* view, vst3::ViewRect& size)>;

    explicit HostPlugFrame(HostRunLoop* loop);
    ~HostPlugFrame() override;

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    // Records the request, then lets the answer (when set) carry it out; kResultFalse when the
    // answer refuses.
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    void answerResizes(ResizeAnswer answer) { resizeAnswer = std::move(answer); }

private:
    HostRunLoop* loop;
    ResizeAnswer resizeAnswer;
};

}  // namespace gs::vst3host
