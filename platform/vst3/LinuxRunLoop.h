#pragma once
// The run loop a Linux host offers a plug view through its frame: the view hands it event
// handlers for file descriptors it wants watched (its window-system connection) and timers
// (its frame timer), and the host calls them back on its GUI thread. A view that shows itself
// in a host's X11 window asks for this platform type and finds the loop by querying the
// frame it was given for IRunLoop.
// THREADS: the host's GUI thread, both ways.

#include "platform/vst3/Unknown.h"

namespace gs::vst3 {

// The platform type of a host's X11 window: `attached`'s parent is then the window's id.
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Called by the host's run loop when a registered descriptor is readable.
class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(int fd) = 0;

    static constexpr FUID iid = FUID::fromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

protected:
    ~IEventHandler() = default;
};

// Called by the host's run loop each time a registered timer is due.
class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;

    static constexpr FUID iid = FUID::fromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

protected:
    ~ITimerHandler() = default;
};

// The host's loop. A registration holds a reference to its handler until it is unregistered;
// unregistering drops every registration of that handler.
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

    static constexpr FUID iid = FUID::fromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

protected:
    ~IRunLoop() = default;
};

}  // namespace gs::vst3
