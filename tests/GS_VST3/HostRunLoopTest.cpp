// The test host's Linux run loop and frame as a plug view meets them: a view finds the loop
// through its frame, registers a descriptor and a timer, is called back by the loop's passes,
// may unregister from inside its callbacks, and every reference it lends the loop comes back.

#include "platform/vst3/LinuxRunLoop.h"
#include "platform/vst3/PlugView.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostRunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::vst3host::HostPlugFrame;
using gs::vst3host::HostRunLoop;
using gs::vst3host::Owned;

std::vector<unsigned char> bytesOf(const FUID& id)
{
    return std::vector<unsigned char>(id.bytes, id.bytes + 16);
}

// A host compares these 16 bytes; each word is stored most significant byte first.
TEST(LinuxRunLoopInterfaces, IdsAreTheHostsBytes)
{
    EXPECT_EQ(bytesOf(IEventHandler::iid), (std::vector<unsigned char>{0x56, 0x1E, 0x65, 0xC9, 0x13, 0xA0, 0x49, 0x6F,
                                                                       0x81, 0x3A, 0x2C, 0x35, 0x65, 0x4D, 0x79, 0x83}));
    EXPECT_EQ(bytesOf(ITimerHandler::iid), (std::vector<unsigned char>{0x10, 0xBD, 0xD9, 0x4F, 0x41, 0x42, 0x47, 0x74,
                                                                       0x82, 0x1F, 0xAD, 0x8F, 0xEC, 0xA7, 0x2C, 0xA9}));
    EXPECT_EQ(bytesOf(IRunLoop::iid), (std::vector<unsigned char>{0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                                                                  0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89}));
    EXPECT_STREQ(kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID");
}

// Records which method a call through the host's view of the table reached.
class SlotProbe : public IRunLoop {
public:
    tresult queryInterface(const TUID, void**) override { return note("queryInterface"); }
    uint32 addRef() override { return static_cast<uint32>(note("addRef")); }
    uint32 release() override { return static_cast<uint32>(note("release")); }
    tresult registerEventHandler(IEventHandler*, int fd) override { return note("registerEventHandler", fd); }
    tresult unregisterEventHandler(IEventHandler*) override { return note("unregisterEventHandler"); }
    tresult registerTimer(ITimerHandler*, uint64 ms) override { return note("registerTimer", static_cast<int>(ms)); }
    tresult unregisterTimer(ITimerHandler*) override { return note("unregisterTimer"); }

    std::string last;
    int argument = -1;

private:
    tresult note(const char* name, int value = -1)
    {
        last = name;
        argument = value;
        return 40;
    }
};

// A host built from another set of headers calls by slot: the table must hold FUnknown's three
// methods and then the loop's four in their published order, taking (this, arguments...).
TEST(LinuxRunLoopInterfaces, MethodsSitInThePublishedSlots)
{
    SlotProbe probe;
    IRunLoop* loop = &probe;
    void* const* table = *reinterpret_cast<void* const* const*>(loop);
    using WithFd = tresult (*)(IRunLoop*, IEventHandler*, int);
    using WithHandler = tresult (*)(IRunLoop*, void*);
    using WithMs = tresult (*)(IRunLoop*, ITimerHandler*, uint64);
    const auto slot = [&](int index, auto type) {
        decltype(type) function = nullptr;
        std::memcpy(&function, &table[index], sizeof function);
        return function;
    };
    slot(3, WithFd{})(loop, nullptr, 17);
    EXPECT_EQ(probe.last, "registerEventHandler");
    EXPECT_EQ(probe.argument, 17);
    slot(4, WithHandler{})(loop, nullptr);
    EXPECT_EQ(probe.last, "unregisterEventHandler");
    slot(5, WithMs{})(loop, nullptr, 33);
    EXPECT_EQ(probe.last, "registerTimer");
    EXPECT_EQ(probe.argument, 33);
    slot(6, WithHandler{})(loop, nullptr);
    EXPECT_EQ(probe.last, "unregisterTimer");
    slot(2, WithHandler{})(loop, nullptr);
    EXPECT_EQ(probe.last, "release");
}

// A time the test moves by hand; the loop never reads the real clock.
struct ManualClock {
    std::uint64_t now = 1000;
    HostRunLoop::Clock function()
    {
        return [this] { return now; };
    }
};

// A pipe whose ends close with the test.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends.data()), 0); }
    ~Pipe()
    {
        for (int& end : ends)
            if (end >= 0) ::close(end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return ends[0]; }
    void signal() const { ASSERT_EQ(::write(ends[1], "x", 1), 1); }
    void drain() const
    {
        char byte = 0;
        ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    }
    void closeReadEnd() { ::close(std::exchange(ends[0], -1)); }

    std::array<int, 2> ends{-1, -1};
};

// A plug view as a plug-in writes one for Linux hosts: on attach it finds the loop through its
// frame and registers its window connection's descriptor and its frame timer; on removal it
// unregisters both. `onEvent`/`onTick` let a test act from inside a callback.
class FakeView : public FObject, public IPlugView, public IEventHandler, public ITimerHandler {
public:
    FakeView(int fd, bool* destroyed) : fd(fd), destroyed(destroyed) {}
    ~FakeView() override
    {
        if (destroyed != nullptr) *destroyed = true;
    }

    tresult queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        if (answerInterface<IPlugView>(iid, object, this)) return kResultOk;
        if (answerInterface<IEventHandler>(iid, object, this)) return kResultOk;
        if (answerInterface<ITimerHandler>(iid, object, this)) return kResultOk;
        return FObject::queryInterface(iid, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult attached(void*, FIDString) override
    {
        loop = gs::vst3host::queryInterface<IRunLoop>(frame);
        if (!loop) return kResultFalse;
        if (loop->registerEventHandler(this, fd) != kResultOk) return kResultFalse;
        if (loop->registerTimer(this, 16) != kResultOk) return kResultFalse;
        return kResultOk;
    }
    tresult removed() override
    {
        if (!loop) return kResultFalse;
        loop->unregisterEventHandler(this);
        loop->unregisterTimer(this);
        loop.reset();
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultOk; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override
    {
        *size = {0, 0, 1200, 600};
        return kResultOk;
    }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* newFrame) override
    {
        frame = newFrame;  // a host's frame outlives the views it is set on
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

    void onFDIsSet(int readyFd) override
    {
        fdCalls.push_back(readyFd);
        if (onEvent) onEvent();
    }
    void onTimer() override
    {
        ++ticks;
        if (onTick) onTick();
    }

    IRunLoop* runLoop() const { return loop.get(); }

    std::vector<int> fdCalls;
    int ticks = 0;
    std::function<void()> onEvent;
    std::function<void()> onTick;

private:
    int fd;
    bool* destroyed;
    IPlugFrame* frame = nullptr;
    Owned<IRunLoop> loop;
};

class HostRunLoopTest : public ::testing::Test {
protected:
    HostRunLoopTest()
        : loop(new HostRunLoop(clock.function())), frame(new HostPlugFrame(loop.get())),
          view(new FakeView(pipe.readEnd(), nullptr))
    {
        view->setFrame(frame.get());
    }

    ManualClock clock;
    Pipe pipe;
    Owned<HostRunLoop> loop;
    Owned<HostPlugFrame> frame;
    Owned<FakeView> view;
};

TEST_F(HostRunLoopTest, ViewFindsTheLoopAndIsCalledForItsDescriptorAndTimer)
{
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x3a00007}), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    EXPECT_EQ(static_cast<void*>(view->runLoop()), static_cast<void*>(static_cast<IRunLoop*>(loop.get())));
    EXPECT_EQ(loop->eventHandlerCount(), 1u);
    EXPECT_EQ(loop->timerCount(), 1u);

    // Nothing readable, nothing due.
    EXPECT_EQ(loop->runOnce(0), 0);
    EXPECT_TRUE(view->fdCalls.empty());
    EXPECT_EQ(view->ticks, 0);
    EXPECT_EQ(loop->millisecondsToNextTimer(), 16);

    pipe.signal();
    EXPECT_EQ(loop->runOnce(0), 1);
    EXPECT_EQ(view->fdCalls, std::vector<int>{pipe.readEnd()});
    pipe.drain();
    EXPECT_EQ(loop->runOnce(0), 0) << "a drained descriptor is not reported again";

    clock.now += 15;
    EXPECT_EQ(loop->runOnce(0), 0);
    clock.now += 1;
    EXPECT_EQ(loop->runOnce(0), 1);
    EXPECT_EQ(view->ticks, 1);
    EXPECT_EQ(loop->millisecondsToNextTimer(), 16) << "the next tick keeps the period";

    // A loop left unrun for many periods fires once, then resumes the period from now.
    clock.now += 16 * 10;
    EXPECT_EQ(loop->runOnce(0), 1);
    EXPECT_EQ(view->ticks, 2);
    EXPECT_EQ(loop->millisecondsToNextTimer(), 16);

    // Descriptor and timer in one pass.
    pipe.signal();
    clock.now += 16;
    EXPECT_EQ(loop->runOnce(0), 2);
    pipe.drain();

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(loop->eventHandlerCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);
    pipe.signal();
    clock.now += 100;
    EXPECT_EQ(loop->runOnce(0), 0) << "nothing is called after removal";
}

// The wait itself: a pass blocks until the descriptor turns readable or the timeout ends,
// and is cut short by a due timer.
TEST_F(HostRunLoopTest, PassWaitsForTheDescriptorButNotPastADueTimer)
{
    Owned<HostRunLoop> realTime(new HostRunLoop());
    Owned<FakeView> other(new FakeView(pipe.readEnd(), nullptr));
    ASSERT_EQ(realTime->registerEventHandler(other.get(), pipe.readEnd()), kResultOk);
    pipe.signal();
    EXPECT_EQ(realTime->runOnce(10000), 1) << "a readable descriptor ends the wait at once";
    pipe.drain();
    ASSERT_EQ(realTime->registerTimer(other.get(), 1), kResultOk);
    int calls = 0;
    for (int pass = 0; pass < 100 && other->ticks == 0; ++pass) calls += realTime->runOnce(10000);
    EXPECT_EQ(other->ticks, 1) << "the wait is shortened to the timer";
    EXPECT_EQ(calls, 1);
    realTime->clear();
}

// A callback may unregister itself or another handler; the loop calls only what is still
// registered and keeps a self-unregistering handler alive until its call returns.
TEST_F(HostRunLoopTest, UnregisteringFromInsideCallbacks)
{
    struct Case {
        const char* name;
        bool fromTimer;     // act inside onTimer, else inside onFDIsSet
        bool unregisterTimer;
        bool unregisterEvents;
    };
    const Case cases[] = {
        {"timer drops itself", true, true, false},
        {"timer drops the descriptor", true, false, true},
        {"descriptor handler drops itself", false, false, true},
        {"descriptor handler drops the timer due in the same pass", false, true, false},
        {"descriptor handler drops both", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        Pipe local;
        auto* fake = new FakeView(local.readEnd(), &destroyed);
        fake->setFrame(frame.get());
        ASSERT_EQ(fake->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
        IRunLoop* host = fake->runLoop();
        const auto act = [&] {
            if (c.unregisterTimer) {
                EXPECT_EQ(host->unregisterTimer(fake), kResultOk);
            }
            if (c.unregisterEvents) {
                EXPECT_EQ(host->unregisterEventHandler(fake), kResultOk);
            }
        };
        (c.fromTimer ? fake->onTick : fake->onEvent) = act;
        // Drop ours: only the loop's references keep the view alive now.
        fake->release();
        ASSERT_FALSE(destroyed);

        local.signal();
        clock.now += 16;
        loop->runOnce(0);
        // The drop happens in the pass; the second half of the pass must not reach a dropped
        // handler. With both dropped the view is gone now; otherwise it waits for cleanup.
        if (c.unregisterTimer && c.unregisterEvents) {
            EXPECT_TRUE(destroyed) << "the last reference went when the callback returned";
        } else {
            ASSERT_FALSE(destroyed);
            const bool timerLeft = !c.unregisterTimer;
            EXPECT_EQ(loop->timerCount(), timerLeft ? 1u : 0u);
            EXPECT_EQ(loop->eventHandlerCount(), c.unregisterEvents ? 0u : 1u);
            EXPECT_EQ(fake->ticks, c.unregisterTimer && !c.fromTimer ? 0 : 1)
                << "a timer dropped earlier in the pass is not called";
            EXPECT_EQ(fake->fdCalls.size(), 1u);
            fake->onEvent = nullptr;
            fake->onTick = nullptr;
            loop->clear();
            EXPECT_TRUE(destroyed) << "clearing the loop returns its references";
        }
    }
}

TEST_F(HostRunLoopTest, RegistrationsAreCheckedAndAnswered)
{
    FakeView& v = *view;
    EXPECT_EQ(loop->registerEventHandler(nullptr, pipe.readEnd()), kInvalidArgument);
    EXPECT_EQ(loop->registerEventHandler(&v, -1), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(nullptr, 10), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(&v, 0), kInvalidArgument);
    EXPECT_EQ(loop->unregisterEventHandler(nullptr), kInvalidArgument);
    EXPECT_EQ(loop->unregisterTimer(nullptr), kInvalidArgument);
    EXPECT_EQ(loop->unregisterEventHandler(&v), kResultFalse) << "never registered";
    EXPECT_EQ(loop->unregisterTimer(&v), kResultFalse) << "never registered";
    EXPECT_EQ(v.getRefCount(), 1) << "refused calls hold nothing";

    Pipe second;
    EXPECT_EQ(loop->registerEventHandler(&v, pipe.readEnd()), kResultOk);
    EXPECT_EQ(loop->registerEventHandler(&v, pipe.readEnd()), kResultFalse) << "the same descriptor twice";
    EXPECT_EQ(loop->registerEventHandler(&v, second.readEnd()), kResultOk) << "a second descriptor";
    EXPECT_EQ(loop->registerTimer(&v, 10), kResultOk);
    EXPECT_EQ(loop->registerTimer(&v, 20), kResultFalse) << "one timer per handler";
    EXPECT_EQ(v.getRefCount(), 4) << "one reference per registration";

    second.signal();
    pipe.signal();
    EXPECT_EQ(loop->runOnce(0), 2);
    EXPECT_EQ(v.fdCalls.size(), 2u);
    EXPECT_NE(v.fdCalls[0], v.fdCalls[1]) << "each descriptor is named to its handler";

    EXPECT_EQ(loop->unregisterEventHandler(&v), kResultOk);
    EXPECT_EQ(loop->eventHandlerCount(), 0u) << "unregistering drops every descriptor of the handler";
    EXPECT_EQ(loop->unregisterTimer(&v), kResultOk);
    EXPECT_EQ(loop->unregisterTimer(&v), kResultFalse);
    EXPECT_EQ(v.getRefCount(), 1);
}

// A descriptor closed behind the loop's back must not make every pass return at once forever:
// it is logged once and no longer watched, and its handler can still unregister.
TEST_F(HostRunLoopTest, ClosedDescriptorIsLoggedAndDropped)
{
    Pipe local;
    ASSERT_EQ(loop->registerEventHandler(view.get(), local.readEnd()), kResultOk);
    // Capture first: the capture's own file would otherwise take the freed descriptor number.
    testing::internal::CaptureStderr();
    local.closeReadEnd();
    EXPECT_EQ(loop->runOnce(0), 0);
    EXPECT_EQ(loop->runOnce(0), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is not open; no longer watched"), std::string::npos) << log;
    EXPECT_EQ(log.find("no longer watched"), log.rfind("no longer watched")) << "logged once: " << log;
    EXPECT_TRUE(view->fdCalls.empty());
    EXPECT_EQ(loop->unregisterEventHandler(view.get()), kResultOk);
    EXPECT_EQ(view->getRefCount(), 1);
}

// A frame without a loop offers none, and the view refuses to attach; a frame with one hands
// out the loop with a reference the caller owns. Frames still answer their own interface and
// record size requests.
TEST_F(HostRunLoopTest, FrameAnswersTheLoopOnlyWhenItHasOne)
{
    Owned<HostPlugFrame> bare(new HostPlugFrame(nullptr));
    void* object = reinterpret_cast<void*>(std::uintptr_t{1});
    EXPECT_EQ(bare->queryInterface(IRunLoop::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    Owned<PlugFrameRecorder> older(new PlugFrameRecorder());
    EXPECT_FALSE(gs::vst3host::queryInterface<IRunLoop>(older->unknown())) << "today's recorder has no loop either";

    bool destroyed = false;
    Owned<FakeView> refused(new FakeView(pipe.readEnd(), &destroyed));
    refused->setFrame(bare.get());
    EXPECT_EQ(refused->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(refused->getRefCount(), 1);

    EXPECT_EQ(loop->getRefCount(), 2) << "the test's and the frame's";
    {
        Owned<IRunLoop> asked = gs::vst3host::queryInterface<IRunLoop>(frame->unknown());
        ASSERT_TRUE(asked);
        EXPECT_EQ(loop->getRefCount(), 3);
        Owned<IPlugFrame> self = gs::vst3host::queryInterface<IPlugFrame>(frame->unknown());
        EXPECT_TRUE(self);
    }
    EXPECT_EQ(loop->getRefCount(), 2);

    ViewRect size{0, 0, 1200, 600};
    EXPECT_EQ(frame->resizeView(view.get(), &size), kResultOk);
    ASSERT_EQ(frame->resizes.size(), 1u);
    EXPECT_EQ(frame->resizes[0].size.getWidth(), 1200);
    EXPECT_EQ(frame->resizeView(view.get(), nullptr), kInvalidArgument);
}

// A host that waits for a number of a view's frames reads the fewest callbacks any timer has
// had since it restarted the counts: a timer registered later, or one of a longer period, holds
// the count back, and ticks that a late loop merges count once.
TEST_F(HostRunLoopTest, FiringsAreCountedPerTimerFromARestart)
{
    EXPECT_EQ(loop->fewestFirings(), 0u) << "without timers";
    ASSERT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    for (int pass = 0; pass < 3; ++pass) {
        clock.now += 16;
        loop->runOnce(0);
    }
    EXPECT_EQ(loop->fewestFirings(), 3u);

    Owned<FakeView> slower(new FakeView(pipe.readEnd(), nullptr));
    ASSERT_EQ(loop->registerTimer(slower.get(), 32), kResultOk);
    EXPECT_EQ(loop->fewestFirings(), 0u) << "the timer registered last has not fired yet";
    loop->restartFiringCounts();
    for (int pass = 0; pass < 4; ++pass) {
        clock.now += 16;
        loop->runOnce(0);
    }
    EXPECT_EQ(view->ticks, 7);
    EXPECT_EQ(slower->ticks, 2);
    EXPECT_EQ(loop->fewestFirings(), 2u);

    clock.now += 16 * 10;
    loop->runOnce(0);
    EXPECT_EQ(loop->fewestFirings(), 3u) << "a late pass fires each timer once";
    loop->restartFiringCounts();
    EXPECT_EQ(loop->fewestFirings(), 0u);
    EXPECT_EQ(loop->unregisterTimer(slower.get()), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
}

// A loop that goes away first returns every reference it held; a frame keeps its loop alive.
TEST_F(HostRunLoopTest, ReferencesBalanceWhateverGoesFirst)
{
    ASSERT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->getRefCount(), 3) << "ours, the descriptor's and the timer's";
    EXPECT_EQ(loop->getRefCount(), 3) << "the test's, the frame's and the view's";

    // The host drops its own loop reference first: the frame and the view keep it working.
    HostRunLoop* raw = loop.get();
    loop.reset();
    pipe.signal();
    EXPECT_EQ(raw->runOnce(0), 1);
    pipe.drain();
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->getRefCount(), 1);
    EXPECT_EQ(raw->getRefCount(), 1) << "only the frame's";

    // Registrations left behind when a loop is destroyed are released with it.
    bool destroyed = false;
    auto* leftover = new FakeView(pipe.readEnd(), &destroyed);
    {
        Owned<HostRunLoop> shortLived(new HostRunLoop(clock.function()));
        ASSERT_EQ(shortLived->registerEventHandler(leftover, pipe.readEnd()), kResultOk);
        ASSERT_EQ(shortLived->registerTimer(leftover, 5), kResultOk);
        leftover->release();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace
