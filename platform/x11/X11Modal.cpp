/*
 * Shared turns of the modal popups' nested loops. decodePopupEvent and followModifiersOf read raw
 * 32-byte wire events as held by the presenter, and keysymOfKeycode looks keys up in a mapping
 * from X11Presenter::keyboardMapping. A loop turn calls pumpModalEvents, which hands queued events
 * to the taker and checks for a lost display, a gone window or new X errors. Then it calls
 * waitForDisplay, which blocks briefly so that observers run at least every kWaitMilliseconds.
 * followHeldModifiers seeds the modifier flags once when a popup opens.
 */
#include "platform/x11/X11Modal.h"

#include "platform/appkit/Window.h"
#include "platform/x11/X11Events.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gs::plat::appkit {

namespace {

// How long a modal loop waits for the display before the observers run again.
constexpr int kWaitMilliseconds = 20;

// The modifier flag a modifier key stands for (as modifierFlagsOf maps the state); 0 for other
// keys.
std::uint32_t modifierOfKey(std::uint32_t keysym)
{
    switch (keysym) {
    case 0xffe1: case 0xffe2: return kShiftKey;      // Shift
    case 0xffe3: case 0xffe4: return kCommandKey;    // Control
    case 0xffe9: case 0xffea: return kOptionKey;     // Alt
    case 0xffeb: case 0xffec: return kControlKey;    // Super
    default: return 0;
    }
}

}  // namespace

X11PopupEvent decodePopupEvent(std::span<const std::uint8_t> raw)
{
    using Kind = X11PopupEvent::Kind;
    X11PopupEvent event;
    // Too short for an event: answered as Kind::other with window 0.
    if (raw.size() < 32) return event;
    // The high bit marks an event another client sent; clearing it decodes such events like the
    // server's own.
    const std::uint8_t type = raw[0] & 0x7F;
    if (type == XCB_EXPOSE) {
        xcb_expose_event_t expose;
        std::memcpy(&expose, raw.data(), sizeof expose);
        event.kind = Kind::exposed;
        event.window = expose.window;
    } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
        // Both name the window concerned at the same place.
        xcb_unmap_notify_event_t gone;
        std::memcpy(&gone, raw.data(), sizeof gone);
        event.kind = Kind::gone;
        event.window = gone.window;
    } else if (type >= XCB_KEY_PRESS && type <= XCB_MOTION_NOTIFY) {
        // Key, button and motion events share one layout.
        xcb_key_press_event_t input;
        std::memcpy(&input, raw.data(), sizeof input);
        // Indexed by the core event codes, which run in this order from key press to motion
        // notify.
        constexpr Kind kinds[] = {Kind::keyPress, Kind::keyRelease, Kind::buttonPress, Kind::buttonRelease, Kind::motion};
        event.kind = kinds[type - XCB_KEY_PRESS];
        event.window = input.event;
        event.detail = input.detail;
        event.rootX = input.root_x;
        event.rootY = input.root_y;
        event.time = input.time;
    }
    return event;
}

std::uint32_t keysymOfKeycode(const X11KeyboardMapping& keyboard, std::uint8_t keycode)
{
    if (keyboard.keysymsPerKeycode == 0 || keycode < keyboard.firstKeycode) return 0;
    // With firstKeycode 8 and 4 keysyms a keycode, keycode 10 starts at index 8, its unshifted
    // keysym.
    const std::size_t at = static_cast<std::size_t>(keycode - keyboard.firstKeycode) * keyboard.keysymsPerKeycode;
    // A keycode past the mapping's end answers 0.
    return at < keyboard.keysyms.size() ? keyboard.keysyms[at] : 0;
}

void followModifiersOf(const X11KeyboardMapping& keyboard, std::span<const std::uint8_t> raw)
{
    if (raw.size() < 32) return;
    const std::uint8_t type = raw[0] & 0x7F;
    if (type < XCB_KEY_PRESS || type > XCB_MOTION_NOTIFY) return;
    xcb_key_press_event_t input;
    std::memcpy(&input, raw.data(), sizeof input);
    std::uint32_t flags = modifierFlagsOf(input.state);
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // For a key that is not a modifier, own is 0 and the state's flags stand unchanged.
        const std::uint32_t own = modifierOfKey(keysymOfKeycode(keyboard, input.detail));
        // Example: pressing Shift while Control is held gives Command and Shift; releasing Shift
        // leaves Command.
        flags = type == XCB_KEY_PRESS ? flags | own : flags & ~own;
    }
    setCurrentModifierFlags(flags);
}

void followHeldModifiers(X11Presenter& presenter, std::uint32_t window)
{
    xcb_connection_t* connection = presenter.connection();
    if (connection == nullptr) return;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr);
    // No reply leaves the current flags as they were.
    if (reply == nullptr) return;
    setCurrentModifierFlags(modifierFlagsOf(reply->mask));
    std::free(reply);
}

bool pumpModalEvents(X11Presenter& presenter, const X11Presenter::EventTaker& take, std::uint32_t errorsBefore,
                     const char* who)
{
    const bool alive = presenter.pumpEventsFor(take);
    // windowGone is set by the read inside pumpEventsFor, so it is checked after the pump.
    if (!alive || presenter.windowGone()) {
        std::fprintf(stderr, "%s: dismissed: the display or the editor's window has gone\n", who);
        return false;
    }
    if (presenter.errorCount() != errorsBefore) {
        std::fprintf(stderr, "%s: dismissed after an X error\n", who);
        return false;
    }
    return true;
}

void waitForDisplay(X11Presenter& presenter)
{
    xcb_connection_t* connection = presenter.connection();
    if (connection == nullptr) return;
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    // The result is ignored: a ready display and a timeout both end the wait, and the caller's
    // next turn reads whatever came.
    poll(&watched, 1, kWaitMilliseconds);
}

}  // namespace gs::plat::appkit
