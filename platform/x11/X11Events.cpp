/*
 * Turns the display's raw 32-byte events into the editor's window events. translate reads the wire
 * struct that the event code picks. It maps pointer places from device pixels to window points,
 * and keys through the keyboard mapping to keysyms and then characters. It reports exposes and new
 * sizes as areas for the caller. deliver runs translate, then posts the event or makes the window
 * key or not key. The translator keeps the last press's button, time and place between calls, so
 * click counts hold only when presses reach it in the server's order.
 */
#include "platform/x11/X11Events.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace gs::plat::appkit {

namespace {

// Every core event on the wire is this long: translate refuses shorter spans and read asserts that
// its struct fits, so the copy never reads past the span.
constexpr std::size_t kWireEventBytes = 32;

// Keysyms with a fixed meaning to the editor, and what the desktop sends for them.
struct SpecialKey {
    std::uint32_t keysym;
    const char* characters;
    std::uint16_t keyCode;
};
// translate looks a keysym up here before characterOf, so these keys carry these characters and
// key codes rather than anything the keysym would type; entries with empty characters carry only
// their key code.
constexpr SpecialKey kSpecialKeys[] = {
    {0xFF0D, "\r", 36},    // Return
    {0xFF8D, "\x03", 76},  // keypad Enter
    {0xFF09, "\t", 48},    // Tab
    {0xFE20, "\t", 48},    // Tab with Shift (ISO_Left_Tab)
    {0xFF08, "\x7F", 51},  // Backspace: the desktop's Delete
    {0xFF1B, "\x1B", 53},  // Escape
    {0xFFFF, "", 117},     // Delete forward
    {0xFF50, "", 115},     // Home
    {0xFF57, "", 119},     // End
    {0xFF55, "", 116},     // Page Up
    {0xFF56, "", 121},     // Page Down
    {0xFF51, "", 123},     // Left
    {0xFF53, "", 124},     // Right
    {0xFF54, "", 125},     // Down
    {0xFF52, "", 126},     // Up
};

constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; characterOf passes only code
// points up to 0x10FFFF outside the surrogates, so each result is well formed. Example: U+00E9 is
// below 0x800 and gives 0xC3 0xA9.
std::string utf8(std::uint32_t codePoint)
{
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// The character a keysym types, or 0: Latin-1 keysyms are their code points, Unicode keysyms
// carry theirs above 0x01000000 (surrogates are no characters).
std::uint32_t characterOf(std::uint32_t keysym)
{
    // Keysyms 0x20..0x7E and 0xA0..0xFF equal their Latin-1 code points; 0x7F..0x9F are left out,
    // so no control character is typed.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    // Unicode keysyms are taken from base + 0x100 up, since lower code points come as Latin-1
    // keysyms. Example: keysym 0x010020AC gives U+20AC.
    if (keysym >= kUnicodeKeysymBase + 0x100 && keysym <= kUnicodeKeysymBase + 0x10FFFF) {
        const std::uint32_t codePoint = keysym - kUnicodeKeysymBase;
        if (codePoint < 0xD800 || codePoint > 0xDFFF) return codePoint;
    }
    return 0;
}

// Copies the bytes into the xcb struct instead of casting the span, so the span's alignment does
// not matter.
template <typename Wire>
Wire read(std::span<const std::uint8_t> raw)
{
    static_assert(sizeof(Wire) <= kWireEventBytes);
    Wire wire;
    std::memcpy(&wire, raw.data(), sizeof wire);
    return wire;
}

}  // namespace

// Caps Lock and the remaining modifier bits set no flag; Caps Lock only changes which keysym
// keysymOf picks.
std::uint32_t modifierFlagsOf(std::uint16_t state)
{
    std::uint32_t flags = 0;
    if ((state & XCB_MOD_MASK_SHIFT) != 0) flags |= kShiftKey;
    // Linux users press Control where a Mac's press Command (shortcuts, Command-click and
    // -drag); Super stands in for the Mac's Control, Alt for Option.
    if ((state & XCB_MOD_MASK_CONTROL) != 0) flags |= kCommandKey;
    if ((state & XCB_MOD_MASK_1) != 0) flags |= kOptionKey;
    if ((state & XCB_MOD_MASK_4) != 0) flags |= kControlKey;
    return flags;
}

// The mapping holds `per` keysyms for each keycode from firstKeycode up. Column 0 is the plain
// keysym and column 1 the shifted one, which falls back to plain when it is 0. A keycode below the
// table, or a row past its end, gives 0, which types nothing.
std::uint32_t X11EventTranslator::keysymOf(std::uint8_t keycode, std::uint16_t state) const
{
    const std::size_t per = keyboard_.keysymsPerKeycode;
    if (per == 0 || keycode < keyboard_.firstKeycode) return 0;
    const std::size_t row = static_cast<std::size_t>(keycode - keyboard_.firstKeycode) * per;
    if (row + per > keyboard_.keysyms.size()) return 0;
    const std::uint32_t plain = keyboard_.keysyms[row];
    const std::uint32_t shifted = per > 1 && keyboard_.keysyms[row + 1] != 0 ? keyboard_.keysyms[row + 1] : plain;
    const bool shift = (state & XCB_MOD_MASK_SHIFT) != 0;
    // Caps Lock shifts only a lowercase letter, and with Shift also held the two cancel out.
    // Example: 'a' with Shift and Caps Lock gives the plain keysym.
    const bool capsLetter = (state & XCB_MOD_MASK_LOCK) != 0 && plain >= 'a' && plain <= 'z';
    return shift != capsLetter ? shifted : plain;
}

X11Translated X11EventTranslator::translate(std::span<const std::uint8_t> raw, double backingScale, double contentHeight)
{
    X11Translated out;
    // A short event, or a scale that is not positive (NaN fails the test too), gives back the
    // result as constructed.
    if (raw.size() < kWireEventBytes || !(backingScale > 0)) return out;
    // Example: at backing scale 2 and content height 300, device pixel (100, 40) becomes point
    // (50, 280). X counts y down from the top; the window counts it up from the bottom.
    const auto at = [&](std::int16_t x, std::int16_t y) {
        return Point{x / backingScale, contentHeight - y / backingScale};
    };
    Event& event = out.event;
    switch (raw[0] & 0x7F) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto wire = read<xcb_button_press_event_t>(raw);
        const bool press = (raw[0] & 0x7F) == XCB_BUTTON_PRESS;
        event.locationInWindow = at(wire.event_x, wire.event_y);
        event.modifierFlags = modifierFlagsOf(wire.state);
        switch (wire.detail) {
        case 1: event.type = press ? EventType::leftMouseDown : EventType::leftMouseUp; break;
        case 2: event.type = press ? EventType::otherMouseDown : EventType::otherMouseUp; break;
        case 3: event.type = press ? EventType::rightMouseDown : EventType::rightMouseUp; break;
        // Buttons 4 to 7 are wheel steps, one press each, and their releases are dropped. Detail 4
        // gives deltaY +1, 5 gives -1, 6 gives deltaX +1 and 7 gives -1. They return before the
        // click counting below, so they never break a run of clicks.
        case 4: case 5: case 6: case 7:
            if (!press) return out;
            event.type = EventType::scrollWheel;
            event.deltaY = wire.detail == 4 ? 1 : wire.detail == 5 ? -1 : 0;
            event.deltaX = wire.detail == 6 ? 1 : wire.detail == 7 ? -1 : 0;
            out.kind = X11Translated::Kind::event;
            return out;
        default: return out;  // the pointer's further buttons mean nothing to the editor
        }
        if (press) {
            // A press is another click when it uses the same button, comes within
            // kMultiClickMilliseconds of the last press and lies within kMultiClickPixels on each
            // axis. While clicks_ is 0, the first press starts at 1.
            const bool again = wire.detail == lastButton_ && clicks_ > 0 &&
                               wire.time - lastTime_ <= kMultiClickMilliseconds &&
                               std::abs(wire.event_x - lastX_) <= kMultiClickPixels &&
                               std::abs(wire.event_y - lastY_) <= kMultiClickPixels;
            clicks_ = again ? clicks_ + 1 : 1;
            lastButton_ = wire.detail;
            lastTime_ = wire.time;
            lastX_ = wire.event_x;
            lastY_ = wire.event_y;
        }
        // A release reports the count of its own button's presses, or 1 when another button was
        // pressed since. Example: a third quick left press gives 3, and so does its release.
        event.clickCount = wire.detail == lastButton_ ? clicks_ : 1;
        out.kind = X11Translated::Kind::event;
        return out;
    }
    case XCB_MOTION_NOTIFY: {
        const auto wire = read<xcb_motion_notify_event_t>(raw);
        event.locationInWindow = at(wire.event_x, wire.event_y);
        event.modifierFlags = modifierFlagsOf(wire.state);
        // When several buttons are held, left wins over right and right over middle.
        event.type = (wire.state & XCB_BUTTON_MASK_1) != 0   ? EventType::leftMouseDragged
                     : (wire.state & XCB_BUTTON_MASK_3) != 0 ? EventType::rightMouseDragged
                     : (wire.state & XCB_BUTTON_MASK_2) != 0 ? EventType::otherMouseDragged
                                                             : EventType::mouseMoved;
        out.kind = X11Translated::Kind::event;
        return out;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const auto wire = read<xcb_enter_notify_event_t>(raw);
        // A crossing into or out of a window inside ours leaves the pointer over the editor.
        if (wire.detail == XCB_NOTIFY_DETAIL_INFERIOR) return out;
        event.type = EventType::mouseMoved;
        event.locationInWindow = at(wire.event_x, wire.event_y);
        event.modifierFlags = modifierFlagsOf(wire.state);
        out.kind = X11Translated::Kind::event;
        return out;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto wire = read<xcb_key_press_event_t>(raw);
        const std::uint32_t keysym = keysymOf(wire.detail, wire.state);
        event.type = (raw[0] & 0x7F) == XCB_KEY_PRESS ? EventType::keyDown : EventType::keyUp;
        event.locationInWindow = at(wire.event_x, wire.event_y);
        event.modifierFlags = modifierFlagsOf(wire.state);
        for (const SpecialKey& key : kSpecialKeys) {
            if (key.keysym == keysym) {
                event.characters = key.characters;
                event.keyCode = key.keyCode;
                out.kind = X11Translated::Kind::event;
                return out;
            }
        }
        const std::uint32_t character = characterOf(keysym);
        if (character == 0) return out;  // modifiers, function keys and keys the map lacks
        event.characters = utf8(character);
        out.kind = X11Translated::Kind::event;
        return out;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        const auto wire = read<xcb_focus_in_event_t>(raw);
        // Focus moving inside our window, or following the pointer, leaves the window's key status
        // as it is.
        if (wire.detail == XCB_NOTIFY_DETAIL_INFERIOR || wire.detail == XCB_NOTIFY_DETAIL_POINTER) return out;
        // A grab moves the keyboard for a while (a menu, a text input of ours); the focus the
        // user gave is where it was.
        if (wire.mode == XCB_NOTIFY_MODE_GRAB || wire.mode == XCB_NOTIFY_MODE_UNGRAB) return out;
        out.kind = (raw[0] & 0x7F) == XCB_FOCUS_IN ? X11Translated::Kind::focusIn : X11Translated::Kind::focusOut;
        return out;
    }
    case XCB_EXPOSE: {
        const auto wire = read<xcb_expose_event_t>(raw);
        out.area = {wire.x, wire.y, wire.width, wire.height};
        out.kind = X11Translated::Kind::exposed;
        return out;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto wire = read<xcb_configure_notify_event_t>(raw);
        // Only the size is kept, so a move of the child window reads as a resize to the same size,
        // which the embedding's pump ignores.
        out.area = {0, 0, wire.width, wire.height};
        out.kind = X11Translated::Kind::resized;
        return out;
    }
    default:
        return out;
    }
}

X11Translated X11EventTranslator::deliver(std::span<const std::uint8_t> raw, Window& window)
{
    X11Translated out = translate(raw, window.backingScaleFactor(), window.contentRect().height);
    switch (out.kind) {
    // Exposes and resizes post nothing here; the caller acts on the area returned.
    case X11Translated::Kind::event: window.post(out.event); break;
    case X11Translated::Kind::focusIn: window.makeKeyWindow(); break;
    case X11Translated::Kind::focusOut: window.resignKeyWindow(); break;
    default: break;
    }
    return out;
}

}  // namespace gs::plat::appkit
