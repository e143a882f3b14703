#pragma once
// The headless window the editor lives in, shown in a host's X11 window.
//
// The embedding owns an X11 presenter: a child of the host's window at the size of the
// window's surface. Each pump is one pass of the window system: the events the display sent are
// posted to the window (through the X event translator, with the display's keyboard mapping),
// the window draws what is dirty, and exactly the areas drawn in that pass, with those the
// server asked to have again (expose), go to the display. A new size of the child window is
// given to the window, which then draws and shows itself whole. When the host's window goes
// away, or the display, the embedding closes its presenter and its pumps answer false; the
// window is left as it was.
//
// Drags cross between the window and the display's other clients (X11DragAndDrop.h): files
// dragged from another application reach the view under the pointer, and a drag a view begins
// goes on over other applications' windows.
//
// While it is open, the window's menus pop up on the display (X11Menu.h), and so do the alerts
// and open panels no responder answers (X11Dialogs.h). While a text input is
// open in the window (its first responder is a text field or text view that is editing), the
// embedding holds the keyboard for its child window, so that typed keys reach the input even
// though the host's window has the keyboard's focus, and the pointer outside it: the editor
// takes the pointer as usual, and a press anywhere else ends the input as a loss of focus does
// (that press goes no further). It lets go when the input ends, at the latest at the end of the
// pump that ended it, and when the embedding closes.
//
// The text input takes the display's clipboard (X11Clipboard.h): a paste key (Control-V, as
// Command-V) first makes the CLIPBOARD selection's text the general pasteboard's, when another
// client owns it, and a copy or cut key that put text on the general pasteboard makes our
// window the selection's owner with that text. A selection refused (no answer in time, too
// large, not UTF-8) pastes nothing.
//
// The window's screen takes the colour space of the display's colour profile
// (X11ColourProfile.h) when the embedding opens and whenever the profile changes: the space the
// profile describes, device RGB ("DeviceRGB") when the profile it took goes or a new one is
// refused. Until a profile comes the screen keeps the colour space it had.
//
// Thread: the window's thread (the host's GUI thread); nothing here locks.

#include "platform/appkit/Window.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11ColourProfile.h"
#include "platform/x11/X11Events.h"
#include "platform/x11/X11Presenter.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace gs::plat::appkit {

class X11DragAndDrop;

class X11Embedding {
public:
    // Opens a presenter in `parentWindow` of `displayName` (null: $DISPLAY) at the size of
    // `window`'s surface and shows the surface whole. Null, with the presenter's reason on
    // standard error and nothing left open, when it cannot. `window` must outlive the embedding.
    static std::unique_ptr<X11Embedding> open(const char* displayName, std::uint32_t parentWindow, Window& window,
                                              X11Presenter::Options options);
    static std::unique_ptr<X11Embedding> open(const char* displayName, std::uint32_t parentWindow, Window& window)
    {
        return open(displayName, parentWindow, window, X11Presenter::Options{});
    }

    ~X11Embedding();
    X11Embedding(const X11Embedding&) = delete;
    X11Embedding& operator=(const X11Embedding&) = delete;

    // One pass: events, drawing, showing. False once the host's window or the display is gone
    // (logged once; the presenter is closed then).
    bool pump();

    // The window and the child window take `width` × `height` device pixels (each 1..32767);
    // false, with a line, when the presenter refuses or has gone.
    bool resize(std::int32_t width, std::int32_t height);

    // Whether the presenter still shows the window.
    bool isOpen() const { return open_; }
    // Closes the presenter (its child window goes); the window stays.
    void close();

    X11Presenter& presenter() { return *presenter_; }
    // The drags between the window and other clients.
    const X11DragAndDrop& drags() const { return *drags_; }
    // Whether the embedding holds the keyboard for a text input.
    bool holdsKeyboard() const { return keyboardHeld_; }

private:
    X11Embedding(std::unique_ptr<X11Presenter> presenter, Window& window);
    // Sends the window's drawn areas and `extra` (device pixels); false when the window is gone.
    bool showDrawn(std::vector<PixelRect> extra);
    void end();
    // Holds or lets go of the keyboard as a text input opens or ends.
    void followTextInput();
    // Whether a pointer event off the wire happened outside the editor's window.
    bool isOutside(std::span<const std::uint8_t> raw) const;
    // Delivers an event to the window, with the display's clipboard brought in before a paste
    // key reaches an open text input, and offered after a copy or cut key.
    X11Translated deliverWithClipboard(std::span<const std::uint8_t> raw);
    // Reads the screen's colour profile and gives the window's screen its colour space when it
    // changed.
    void followColourProfile();

    std::unique_ptr<X11Presenter> presenter_;
    Window& window_;
    X11EventTranslator translator_;
    std::unique_ptr<X11DragAndDrop> drags_;
    X11Clipboard clipboard_;
    X11ColourProfile colourProfile_;
    bool open_ = true;
    bool keyboardHeld_ = false;
    bool grabRefusalLogged_ = false;
};

}  // namespace gs::plat::appkit
