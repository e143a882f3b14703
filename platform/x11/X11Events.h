#pragma once
// X events of the editor's X11 window turned into the headless window system's events, so the
// host view takes them as it takes a desktop's.
//
// Pixels become points (device pixels divided by the window's backing scale) and the top-left
// origin becomes the window's bottom-left one: an X pixel (x, y) lies at (x / scale,
// height − y / scale). Buttons 1, 3 and 2 are the left, right and other button; 4 and 5 scroll
// up and down (deltaY +1, −1), 6 and 7 left and right (deltaX +1, −1), each press one step, their
// releases nothing. Motion with a button held is that button's drag. Entering and leaving are
// moves to where the pointer crossed: the window works out crossings of its tracking rectangles
// from the pointer's location. Shift, Control, Mod1 (Alt) and Mod4 (Super) are the Shift,
// Command, Option and Control flags: Control is the key Linux users press where a Mac's press
// Command. A key's characters come from the keysym the keyboard
// mapping gives it (the second column with Shift, or for a letter with Caps Lock); keys without
// a character carry the desktop's virtual key code (arrows 123–126 and the like), and Return,
// Tab, Backspace and Escape both, as the desktop sends them. Expose and configure events are no
// window events: they come back as the area to send again and the window's new size. Focus
// coming and going is the window becoming key and resigning; the focus passing between windows
// inside ours, or to where the pointer is, or moving for a keyboard grab and back, changes
// nothing.
//
// Thread: the presenter's (the host's GUI thread).

#include "platform/appkit/Window.h"
#include "platform/x11/X11Presenter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace gs::plat::appkit {

// The type of an event off the wire, without the bit that marks one another client sent; 0 for
// anything shorter than an event.
inline std::uint8_t x11EventType(std::span<const std::uint8_t> raw) { return raw.size() >= 32 ? raw[0] & 0x7F : 0; }
// An event off the wire as its XCB record; `raw` holds a whole event (32 bytes).
template <typename Wire>
Wire x11EventAs(std::span<const std::uint8_t> raw)
{
    Wire wire;
    std::memcpy(&wire, raw.data(), sizeof wire);
    return wire;
}
// A ChangeProperty request's header: what a property's value sent in one request leaves room
// for below the server's request limit.
inline constexpr std::size_t kX11ChangePropertyHeaderBytes = 24;

// The modifier flags of an X event's key-and-button state (Control is Command, Mod1 Option,
// Mod4 Control).
std::uint32_t modifierFlagsOf(std::uint16_t state);

struct X11Translated {
    enum class Kind {
        ignored,  // nothing for the editor
        event,    // `event` is to be posted to the window
        exposed,  // `area` of the window is to be sent again
        resized,  // the window's size is now area.width × area.height pixels
        focusIn,  // the window has the keyboard: it is to become the key window
        focusOut, // the window lost the keyboard: it is to resign being the key window
    };
    Kind kind = Kind::ignored;
    Event event;
    PixelRect area;
};

class X11EventTranslator {
public:
    // Two presses of one button count as a double click within this time and distance.
    static constexpr std::uint32_t kMultiClickMilliseconds = 500;
    static constexpr std::int32_t kMultiClickPixels = 4;

    explicit X11EventTranslator(X11KeyboardMapping keyboard = {}) : keyboard_(std::move(keyboard)) {}

    // Translates one X event as it comes off the wire (32 bytes; anything shorter is ignored) for
    // a window whose content is `contentHeight` points high at `backingScale` pixels a point.
    X11Translated translate(std::span<const std::uint8_t> raw, double backingScale, double contentHeight);

    // Translates for `window` and posts the event to it, if there is one; a change of focus
    // makes the window key or lets it resign.
    X11Translated deliver(std::span<const std::uint8_t> raw, Window& window);

private:
    std::uint32_t keysymOf(std::uint8_t keycode, std::uint16_t state) const;

    X11KeyboardMapping keyboard_;
    // The last press, for counting clicks.
    std::uint8_t lastButton_ = 0;
    std::uint32_t lastTime_ = 0;
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    std::int32_t clicks_ = 0;
};

}  // namespace gs::plat::appkit
