#pragma once
// Shows the editor's frames in a window a Linux host hands the plug-in: an X11 window id.
//
// The presenter opens its own XCB connection to the display, makes a child window of the
// host's window at the editor's size and maps it. `show` sends the parts of a frame that
// changed: the frame is the same surface the headless window draws (bytes R, G, B, A,
// premultiplied, rows top to bottom), converted to the pixel format of the window's visual
// (24- and 32-bit TrueColor; a translucent pixel shows as if composited over black). The
// pixels go through a shared-memory image when the server offers MIT-SHM, is reached through a
// local socket and attaches the segment, through plain put-image requests otherwise, split
// below the server's maximum request length.
//
// Everything outside us can fail: the display may not open, the window id may be wrong or
// stale, the host may destroy its window while we are in it, the server may go away. Each of
// these is one line on standard error and a refusal (open answers null, show answers false);
// X errors arrive as events and are logged, never ending the process.
//
// Thread: one presenter belongs to the thread that opened it (the host's GUI thread) and has no
// thread of its own; nothing here locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct xcb_connection_t;

namespace gs::plat::appkit {

// A rectangle of surface pixels: origin at the top left, y down, as the surface's rows run.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The display's keysyms per keycode, as its keyboard mapping lists them.
struct X11KeyboardMapping {
    std::uint8_t firstKeycode = 0;
    std::uint8_t keysymsPerKeycode = 0;
    std::vector<std::uint32_t> keysyms;  // keysymsPerKeycode for each keycode from firstKeycode
};

class X11Presenter {
public:
    struct Options {
        // False sends every frame with plain put-image requests even where the server offers
        // shared memory.
        bool useSharedMemory = true;
    };

    // Connects to `displayName` (null: $DISPLAY), checks `parentWindow` and makes and maps a
    // child of it of width × height pixels (each 1..32767). Null, with the reason on standard
    // error and nothing left open, when the display cannot be opened, the parent is no window
    // of that display or cannot hold a drawn child, or its visual is not 24- or 32-bit
    // TrueColor.
    static std::unique_ptr<X11Presenter> open(const char* displayName, std::uint32_t parentWindow,
                                              std::int32_t width, std::int32_t height, Options options);
    static std::unique_ptr<X11Presenter> open(const char* displayName, std::uint32_t parentWindow,
                                              std::int32_t width, std::int32_t height)
    {
        return open(displayName, parentWindow, width, height, Options{});
    }

    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Sends the `dirty` rectangles of `surface` (surfaceWidth × surfaceHeight pixels, 4 bytes
    // each, rows packed) to the same place in the window, each cut to the surface and the
    // window, and flushes. False, with a line on standard error, when the surface is smaller
    // than its size says, or the window or connection is gone.
    bool show(std::span<const std::uint8_t> surface, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
              std::span<const PixelRect> dirty);

    // Waits until the server has drawn every frame sent so far (a frame timer that must not
    // run ahead of the server, a reader of the window's pixels); false when the connection
    // is lost or closed.
    bool waitUntilShown();
    // Whether the server has sent events that no pump has taken yet (what has arrived is read
    // now, without waiting, and held for the next pump).
    bool hasEventsWaiting();

    // Gives the window a new size (each 1..32767); false, with a line, when it cannot.
    bool resize(std::int32_t width, std::int32_t height);

    // Reads what the server has sent without waiting: X errors are logged, and the end of our
    // window (its host destroyed the parent) is noted, after which show refuses; every other
    // event goes to `sink` as its 32 bytes off the wire (X11Events.h translates them), in order,
    // also those that show and resize read meanwhile (held until the next pump: the oldest are
    // dropped, with a line, past a few thousand). Without a sink they are dropped. False when
    // the connection is lost or closed.
    using EventSink = std::function<void(std::span<const std::uint8_t> event)>;
    bool pumpEvents(const EventSink& sink);
    bool pumpEvents() { return pumpEvents(nullptr); }

    // Like pumpEvents, but only the events `take` answers true for leave the queue; the rest
    // stay held, in order, for the next pump (a nested loop that owns some windows for a while).
    using EventTaker = std::function<bool(std::span<const std::uint8_t> event)>;
    bool pumpEventsFor(const EventTaker& take);

    // The display's keysyms per keycode, for translating keys; empty when it will not say.
    X11KeyboardMapping keyboardMapping();

    // Popups: top-level windows of the screen the editor's window is on, which the window
    // manager leaves alone (override-redirect), in the editor window's visual, on this
    // connection. `area` is in the root window's pixels. 0, with a line, when one cannot be made.
    // A popup takes exposure, structure, pointer and key events; it goes with the connection at
    // the latest.
    std::uint32_t openPopup(const PixelRect& area);
    bool placePopup(std::uint32_t popup, const PixelRect& area);
    // Sends a whole surface of width × height pixels (bytes as for show) to the popup.
    bool showPopup(std::uint32_t popup, std::span<const std::uint8_t> surface, std::int32_t width, std::int32_t height);
    void closePopup(std::uint32_t popup);
    // The root window's size in pixels, at the origin; empty once closed.
    PixelRect screenArea() const;
    // A pixel of the editor's window in the root window's pixels; false when it cannot be told.
    bool toScreen(std::int32_t x, std::int32_t y, std::int32_t& screenX, std::int32_t& screenY);

    // Active grabs of this connection: every pointer event (with `pointer`) and every key event
    // of the display goes to `window` until released; with `ownerEvents`, pointer events over
    // this connection's own windows go to those windows as usual and only the others to
    // `window` (presses and releases). False when the server refuses (another client holds a
    // grab, the window is not viewable); nothing stays grabbed then.
    bool grabInput(std::uint32_t window, bool pointer, bool ownerEvents = false);
    void releaseInput();
    // Whether this connection holds the keyboard now.
    bool holdsKeyboard() const;
    // X errors the server has reported so far on this connection.
    std::uint32_t errorCount() const;
    // Whether the host destroyed the editor's window.
    bool windowGone() const;
    // The connection, for waiting on its descriptor; null once closed.
    xcb_connection_t* connection() const;

    // Destroys the window and closes the connection; the presenter refuses everything after.
    // The destructor closes too.
    void close();

    std::uint32_t window() const;
    std::int32_t width() const;
    std::int32_t height() const;
    // Whether frames go through shared memory.
    bool usesSharedMemory() const;
    // The bytes of pixels sent so far (4 a pixel of each rectangle as cut to the surface and
    // the window, through either path): what a change of the editor costs on the wire.
    std::uint64_t pixelBytesSent() const;
    // The connection's file descriptor, for a host's run loop to watch; -1 once closed.
    int fileDescriptor() const;

private:
    struct State;
    explicit X11Presenter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace gs::plat::appkit
