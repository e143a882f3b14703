#pragma once
// What the modal popups of a window shown in a host's X11 window share (menus, alerts, the
// open panel): keys read with the display's keyboard mapping, the modifier state followed from
// X events (Shift, Control as Command, Alt as Option, Super as Control), and one turn of the
// nested loop that reads only the popups' events, runs the main run loop's before-waiting
// observers and waits for the display, which ends with a line on standard error when the
// display or the editor's window goes or the server reports an X error.
//
// Thread: the presenter's (the host's GUI thread).

#include "platform/x11/X11Presenter.h"
#include "platform/graphics/ColourSpace.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace gs::plat::appkit {

class Window;

// The windows shown on a display, each with its presenter, in the order they were attached:
// where the window system's hooks for menus and dialogs find the display of a window.
class X11AttachedWindows {
public:
    struct Shown {
        const Window* window = nullptr;
        X11Presenter* presenter = nullptr;
    };

    // Attaching a window again replaces its presenter and makes it the last.
    void attach(const Window& window, X11Presenter& presenter)
    {
        detach(window);
        shown_.push_back({&window, &presenter});
    }
    void detach(const Window& window)
    {
        shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.window == &window; }),
                     shown_.end());
    }
    bool empty() const { return shown_.empty(); }
    // The presenter `window` is shown by; null for none.
    X11Presenter* presenterOf(const Window* window) const
    {
        for (const Shown& s : shown_)
            if (window != nullptr && s.window == window) return s.presenter;
        return nullptr;
    }
    // The window attached last; empty for none.
    Shown last() const { return shown_.empty() ? Shown{} : shown_.back(); }

private:
    std::vector<Shown> shown_;
};

// Keysyms the popups answer to.
inline constexpr std::uint32_t kX11KeyReturn = 0xff0d;
inline constexpr std::uint32_t kX11KeyEnter = 0xff8d;
inline constexpr std::uint32_t kX11KeySpace = 0x20;
inline constexpr std::uint32_t kX11KeyEscape = 0xff1b;
inline constexpr std::uint32_t kX11KeyBackSpace = 0xff08;
inline constexpr std::uint32_t kX11KeyHome = 0xff50;
inline constexpr std::uint32_t kX11KeyLeft = 0xff51;
inline constexpr std::uint32_t kX11KeyUp = 0xff52;
inline constexpr std::uint32_t kX11KeyRight = 0xff53;
inline constexpr std::uint32_t kX11KeyDown = 0xff54;
inline constexpr std::uint32_t kX11KeyPageUp = 0xff55;
inline constexpr std::uint32_t kX11KeyPageDown = 0xff56;
inline constexpr std::uint32_t kX11KeyEnd = 0xff57;

// The colours of what every popup draws: text, text that cannot be chosen, and the
// highlight of the item, row or default button lit, with the text on it.
inline const graphics::Rgba kX11PopupText{0, 0, 0, 1};
inline const graphics::Rgba kX11PopupDisabledText{0.55f, 0.55f, 0.55f, 1};
inline const graphics::Rgba kX11PopupHighlight{0.2f, 0.42f, 0.85f, 1};
inline const graphics::Rgba kX11PopupHighlightText{1, 1, 1, 1};

// One event of a popup's loop, decoded from its 32 bytes off the wire.
struct X11PopupEvent {
    enum class Kind { other, exposed, gone, keyPress, keyRelease, buttonPress, buttonRelease, motion };
    Kind kind = Kind::other;
    // The window exposed, unmapped or destroyed (gone: it takes a grab with it), or the event
    // window of a key, button or motion event.
    std::uint32_t window = 0;
    std::uint8_t detail = 0;  // the keycode or the button
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
    std::uint32_t time = 0;  // the server's milliseconds
};
// Other for anything shorter than an event or of another kind.
X11PopupEvent decodePopupEvent(std::span<const std::uint8_t> raw);

// The first keysym of `keycode`; 0 for a keycode the mapping does not hold.
std::uint32_t keysymOfKeycode(const X11KeyboardMapping& keyboard, std::uint8_t keycode);

// Makes the current modifier flags those of a key, button or motion event off the wire (they
// share one layout); a modifier key's own press or release counts at once, as the event's
// state is the one before it. Other events change nothing.
void followModifiersOf(const X11KeyboardMapping& keyboard, std::span<const std::uint8_t> raw);

// Makes the current modifier flags those held now, as the pointer's state says: no event comes
// for keys that stay down while a popup opens.
void followHeldModifiers(X11Presenter& presenter, std::uint32_t window);

// One turn of a modal popup's loop: hands the events `take` wants to it. False, with "`who`:
// dismissed…" on standard error, when the display or the editor's window has gone, or the
// server has reported an X error since it reported `errorsBefore`.
bool pumpModalEvents(X11Presenter& presenter, const X11Presenter::EventTaker& take, std::uint32_t errorsBefore,
                     const char* who);

// Waits a moment for the display to send something.
void waitForDisplay(X11Presenter& presenter);

}  // namespace gs::plat::appkit
