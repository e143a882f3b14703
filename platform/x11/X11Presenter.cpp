#include "platform/x11/X11Presenter.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace gs::plat::appkit {

// How a frame's pixels become the visual's: 32 bits a pixel, 8-bit channels. (Outside the
// anonymous namespace: the presenter's state, which has linkage, holds one.)
struct PixelFormat {
    int redShift = 0;
    int greenShift = 0;
    int blueShift = 0;
    std::uint32_t otherBits = 0;  // set in every pixel: the alpha of a 32-bit visual
    bool swapBytes = false;       // the server wants the other byte order than ours
    std::uint8_t depth = 0;
};

namespace {

constexpr std::int32_t kMaxSide = 32767;
// Events held between pumps: far more than a frame's worth of pointer motion.
constexpr std::size_t kMaxHeldEvents = 4096;
// A put-image request's header, with the extra length word of a big request.
constexpr std::size_t kPutImageHeaderBytes = 28;
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;

const char* shown(const char* displayName)
{
    if (displayName != nullptr) return displayName;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

bool validSize(std::int32_t width, std::int32_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

// The shift of an 8-bit channel mask, or -1 for any other mask.
int channelShift(std::uint32_t mask)
{
    if (mask == 0) return -1;
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xFFu ? shift : -1;
}

// An event as it came off the wire (the events we select are all of this core size).
using WireEvent = std::array<std::uint8_t, 32>;

// Converts `rect` of the surface into `out`, rows `outStride` bytes apart.
void convert(const std::uint8_t* surface, std::int32_t surfaceWidth, const PixelRect& rect, const PixelFormat& format,
             std::uint8_t* out, std::size_t outStride)
{
    for (std::int32_t row = 0; row < rect.height; ++row) {
        const std::uint8_t* source =
            surface + (static_cast<std::size_t>(rect.y + row) * static_cast<std::size_t>(surfaceWidth) +
                       static_cast<std::size_t>(rect.x)) * 4;
        std::uint8_t* target = out + static_cast<std::size_t>(row) * outStride;
        for (std::int32_t column = 0; column < rect.width; ++column, source += 4, target += 4) {
            std::uint32_t pixel = (std::uint32_t{source[0]} << format.redShift) |
                                  (std::uint32_t{source[1]} << format.greenShift) |
                                  (std::uint32_t{source[2]} << format.blueShift) | format.otherBits;
            if (format.swapBytes) pixel = __builtin_bswap32(pixel);
            std::memcpy(target, &pixel, 4);
        }
    }
}

}  // namespace

struct X11Presenter::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format;
    std::size_t maxRequestBytes = 0;
    bool wantSharedMemory = true;
    // The shared-memory image, the window's size; segment 0 when frames go plain.
    xcb_shm_seg_t segment = 0;
    std::uint8_t* shared = nullptr;
    // A shared-memory put the server may still be reading.
    bool sharedPutPending = false;
    bool windowGone = false;
    bool lossLogged = false;
    std::uint64_t pixelBytesSent = 0;
    std::uint32_t errors = 0;
    // The screen popups open on, and how they take the editor window's visual.
    xcb_window_t root = 0;
    std::int32_t rootWidth = 0;
    std::int32_t rootHeight = 0;
    xcb_visualid_t visual = 0;
    xcb_colormap_t colormap = 0;
    bool ownsColormap = false;
    bool pointerGrabbed = false;
    bool keyboardGrabbed = false;
    std::vector<std::uint8_t> scratch;  // one plain request's pixels, kept between frames

    // Events read while showing or resizing, kept for the next pump; the oldest go first when
    // nobody pumps for a long time.
    std::deque<WireEvent> held;
    bool overflowLogged = false;

    ~State() { closeAll(); }

    // Reads what the server has sent: errors are logged, the end of our window noted, and every
    // other event held. False when the connection is closed or lost.
    bool readEvents()
    {
        if (connection == nullptr || connectionLost()) return false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // Errors and the server's own notices have the bare code; an event another client
            // sent us has the high bit set and proves nothing (its window may live on).
            if (event->response_type == 0) {
                const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
                ++errors;
                std::fprintf(stderr, "X11 presenter: X error %u (request %u.%u, resource 0x%x)\n",
                             static_cast<unsigned>(error->error_code), static_cast<unsigned>(error->major_code),
                             static_cast<unsigned>(error->minor_code), error->resource_id);
            } else if (event->response_type == XCB_DESTROY_NOTIFY &&
                       reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window) {
                if (!windowGone) std::fprintf(stderr, "X11 presenter: the editor's window 0x%x went with its host window\n", window);
                windowGone = true;
            } else {
                if (held.size() == kMaxHeldEvents) {
                    if (!overflowLogged) std::fprintf(stderr, "X11 presenter: events not pumped in time were dropped\n");
                    overflowLogged = true;
                    held.pop_front();
                }
                WireEvent wire;
                std::memcpy(wire.data(), event, wire.size());
                held.push_back(wire);
            }
            std::free(event);
        }
        return !connectionLost();
    }

    bool connectionLost()
    {
        if (connection == nullptr || xcb_connection_has_error(connection) == 0) return false;
        if (!lossLogged) std::fprintf(stderr, "X11 presenter: the connection to the display was lost\n");
        lossLogged = true;
        return true;
    }

    // Waits until the server has handled every request sent so far.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void dropSharedMemory()
    {
        if (shared == nullptr) return;
        if (!connectionLost()) xcb_shm_detach(connection, segment);
        shmdt(shared);
        shared = nullptr;
        segment = 0;
        sharedPutPending = false;
    }

    // A shared-memory image of the window's size, when the server takes one; plain otherwise.
    void attachSharedMemory()
    {
        dropSharedMemory();
        if (!wantSharedMemory) return;
        // A segment id means something only on this machine: a display reached over the
        // network, even one that offers the extension, gets plain images.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.ss_family != AF_UNIX) {
            return;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
        if (extension == nullptr || extension->present == 0) return;
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return;
        void* mapped = shmat(id, nullptr, 0);
        if (mapped == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(connection);
        xcb_generic_error_t* error =
            xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, static_cast<std::uint32_t>(id), 0));
        // Marked for removal now: the segment goes when both sides have let go of it, however
        // this process ends.
        shmctl(id, IPC_RMID, nullptr);
        if (error != nullptr) {
            std::free(error);
            shmdt(mapped);
            return;
        }
        segment = seg;
        shared = static_cast<std::uint8_t*>(mapped);
    }

    // The caller has made sure the server no longer reads the previous frame's pixels.
    void putShared(const PixelRect& rect, const std::uint8_t* surface, std::int32_t surfaceWidth)
    {
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        convert(surface, surfaceWidth, rect, format,
                shared + static_cast<std::size_t>(rect.y) * stride + static_cast<std::size_t>(rect.x) * 4, stride);
        xcb_shm_put_image(connection, window, gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                          static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
                          static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height),
                          static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y), format.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        sharedPutPending = true;
    }

    // Pieces of whole rows (or of one row, for a very wide rectangle) under the request limit.
    void putPlain(const PixelRect& rect, const std::uint8_t* surface, std::int32_t surfaceWidth)
    {
        putPlainIn(window, rect, surface, surfaceWidth);
    }

    void putPlainIn(xcb_window_t target, const PixelRect& rect, const std::uint8_t* surface, std::int32_t surfaceWidth)
    {
        const std::size_t budget = maxRequestBytes > kPutImageHeaderBytes + 4 ? maxRequestBytes - kPutImageHeaderBytes : 4;
        const std::int32_t pieceWidth =
            static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(rect.width), budget / 4));
        const std::size_t stride = static_cast<std::size_t>(pieceWidth) * 4;
        const std::int32_t pieceRows =
            static_cast<std::int32_t>(std::clamp<std::size_t>(budget / stride, 1, static_cast<std::size_t>(rect.height)));
        scratch.resize(stride * static_cast<std::size_t>(pieceRows));
        for (std::int32_t y = 0; y < rect.height; y += pieceRows) {
            for (std::int32_t x = 0; x < rect.width; x += pieceWidth) {
                const PixelRect piece{rect.x + x, rect.y + y, std::min(pieceWidth, rect.width - x),
                                      std::min(pieceRows, rect.height - y)};
                const std::size_t pieceStride = static_cast<std::size_t>(piece.width) * 4;
                convert(surface, surfaceWidth, piece, format, scratch.data(), pieceStride);
                xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<std::uint16_t>(piece.width),
                              static_cast<std::uint16_t>(piece.height), static_cast<std::int16_t>(piece.x),
                              static_cast<std::int16_t>(piece.y), 0, format.depth,
                              static_cast<std::uint32_t>(pieceStride * static_cast<std::size_t>(piece.height)),
                              scratch.data());
            }
        }
    }

    void closeAll()
    {
        if (connection == nullptr) return;
        dropSharedMemory();
        if (!connectionLost()) {
            if (pointerGrabbed) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
            if (keyboardGrabbed) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            if (ownsColormap) xcb_free_colormap(connection, colormap);
            if (gc != 0) xcb_free_gc(connection, gc);
            if (window != 0 && !windowGone) xcb_destroy_window(connection, window);
            // A round trip, not just a flush: the host looks at its window on a connection of
            // its own right after the editor closes, and must find the child gone by then.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        xcb_disconnect(connection);
        connection = nullptr;
        window = 0;
        gc = 0;
        pointerGrabbed = false;
        keyboardGrabbed = false;
        ownsColormap = false;
    }
};

namespace {

// Finds the visual `id` among the screens of the connection, with the pixel format its images
// take; false (and the reason on standard error) for anything but 8-bit-channel TrueColor in
// 32-bit pixels.
bool pixelFormatOf(xcb_connection_t* connection, xcb_visualid_t id, std::uint8_t depth, PixelFormat& format)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = nullptr;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem != 0 && visual == nullptr; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem != 0 && visual == nullptr;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) {
                    visual = visuals.data;
                    break;
                }
            }
        }
    }
    if (visual == nullptr) {
        std::fprintf(stderr, "X11 presenter: the parent's visual 0x%x is unknown to the display\n", id);
        return false;
    }
    std::uint8_t bitsPerPixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) bitsPerPixel = formats.data->bits_per_pixel;
    }
    format.redShift = channelShift(visual->red_mask);
    format.greenShift = channelShift(visual->green_mask);
    format.blueShift = channelShift(visual->blue_mask);
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || (depth != 24 && depth != 32) || bitsPerPixel != 32 ||
        format.redShift < 0 || format.greenShift < 0 || format.blueShift < 0) {
        std::fprintf(stderr,
                     "X11 presenter: refused the parent's visual 0x%x (class %u, depth %u, %u bits a pixel): only 24- "
                     "and 32-bit TrueColor can be shown\n",
                     id, static_cast<unsigned>(visual->_class), static_cast<unsigned>(depth),
                     static_cast<unsigned>(bitsPerPixel));
        return false;
    }
    format.depth = depth;
    format.otherBits = depth == 32 ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) : 0;
    const bool serverLittleEndian = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    format.swapBytes = serverLittleEndian != (std::endian::native == std::endian::little);
    return true;
}

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::open(const char* displayName, std::uint32_t parentWindow,
                                                 std::int32_t width, std::int32_t height, Options options)
{
    if (!validSize(width, height)) {
        std::fprintf(stderr, "X11 presenter: refused the window size %d x %d\n", width, height);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(state->connection) != 0) {
        std::fprintf(stderr, "X11 presenter: cannot open the display '%s'\n", shown(displayName));
        xcb_disconnect(state->connection);
        return nullptr;
    }
    xcb_connection_t* connection = state->connection;
    state->wantSharedMemory = options.useSharedMemory;
    state->width = width;
    state->height = height;

    const auto geometryCookie = xcb_get_geometry(connection, parentWindow);
    const auto attributesCookie = xcb_get_window_attributes(connection, parentWindow);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, &error);
    std::free(error);
    error = nullptr;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, &error);
    std::free(error);
    const bool isWindow = geometry != nullptr && attributes != nullptr;
    const bool drawable = isWindow && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    const xcb_visualid_t visual = isWindow ? attributes->visual : 0;
    const std::uint8_t depth = isWindow ? geometry->depth : 0;
    state->root = isWindow ? geometry->root : 0;
    state->visual = visual;
    state->colormap = isWindow ? attributes->colormap : 0;
    std::free(geometry);
    std::free(attributes);
    if (!isWindow) {
        std::fprintf(stderr, "X11 presenter: refused the parent window 0x%x: no such window on the display '%s'\n",
                     parentWindow, shown(displayName));
        return nullptr;  // the state closes the connection
    }
    if (!drawable) {
        std::fprintf(stderr, "X11 presenter: refused the parent window 0x%x: an input-only window cannot hold the editor\n",
                     parentWindow);
        return nullptr;
    }
    if (!pixelFormatOf(connection, visual, depth, state->format)) return nullptr;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem != 0; xcb_screen_next(&screens)) {
        if (screens.data->root != state->root) continue;
        state->rootWidth = screens.data->width_in_pixels;
        state->rootHeight = screens.data->height_in_pixels;
        // A window of the root's visual may take the screen's own colormap; another visual
        // needs one of its own, unless the parent brings one.
        if (visual == screens.data->root_visual) {
            state->colormap = screens.data->default_colormap;
        } else if (state->colormap == 0) {
            state->colormap = xcb_generate_id(connection);
            xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, state->colormap, state->root, visual);
            state->ownsColormap = true;
        }
    }

    // Our window shares the parent's depth and visual, so a 32-bit parent's colormap serves it.
    state->window = xcb_generate_id(connection);
    const std::uint32_t values[] = {kEventMask};
    error = xcb_request_check(
        connection, xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, state->window, parentWindow, 0, 0,
                                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values));
    if (error != nullptr) {
        std::fprintf(stderr, "X11 presenter: refused the parent window 0x%x: making the editor's window failed (X error %u)\n",
                     parentWindow, static_cast<unsigned>(error->error_code));
        std::free(error);
        state->window = 0;
        return nullptr;
    }
    state->gc = xcb_generate_id(connection);
    const std::uint32_t gcValues[] = {0};
    xcb_create_gc(connection, state->gc, state->window, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    xcb_map_window(connection, state->window);
    state->maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4;
    state->attachSharedMemory();
    xcb_flush(connection);
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(state)));
}

X11Presenter::X11Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Presenter::~X11Presenter() { close(); }

void X11Presenter::close()
{
    if (state_ != nullptr) state_->closeAll();
}

bool X11Presenter::pumpEvents(const EventSink& sink)
{
    State& s = *state_;
    if (!s.readEvents()) return false;
    // One at a time off the front: the sink may show a frame, which reads more events.
    while (!s.held.empty()) {
        const WireEvent event = s.held.front();
        s.held.pop_front();
        if (sink) sink(event);
    }
    return !s.connectionLost();
}

bool X11Presenter::show(std::span<const std::uint8_t> surface, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                        std::span<const PixelRect> dirty)
{
    State& s = *state_;
    if (s.connection == nullptr) {
        std::fprintf(stderr, "X11 presenter: refused a frame: the presenter is closed\n");
        return false;
    }
    if (!s.readEvents()) return false;
    if (s.windowGone) {
        std::fprintf(stderr, "X11 presenter: refused a frame: the editor's window is gone\n");
        return false;
    }
    if (surfaceWidth < 0 || surfaceHeight < 0 ||
        surface.size() / 4 / std::max<std::size_t>(1, static_cast<std::size_t>(surfaceWidth)) <
            static_cast<std::size_t>(surfaceHeight)) {
        std::fprintf(stderr, "X11 presenter: refused a frame of %d x %d pixels in %zu bytes\n", surfaceWidth, surfaceHeight,
                     surface.size());
        return false;
    }
    const std::int32_t right = std::min(surfaceWidth, s.width);
    const std::int32_t bottom = std::min(surfaceHeight, s.height);
    // Each rectangle as cut to the surface and the window; empty when nothing of it is left.
    const auto cut = [&](const PixelRect& asked) {
        // Widened, so that rectangles near the int32 limits cannot overflow.
        const std::int64_t left = std::max<std::int64_t>(asked.x, 0);
        const std::int64_t top = std::max<std::int64_t>(asked.y, 0);
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{asked.x} + asked.width, right);
        const std::int64_t foot = std::min<std::int64_t>(std::int64_t{asked.y} + asked.height, bottom);
        if (end <= left || foot <= top) return PixelRect{};
        return PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(end - left),
                         static_cast<std::int32_t>(foot - top)};
    };
    // A frame with nothing to send asks nothing of the server: an idle editor's pumps cost no
    // round trip and no request.
    if (std::none_of(dirty.begin(), dirty.end(), [&](const PixelRect& asked) { return cut(asked).width > 0; }))
        return !s.connectionLost();
    // Rectangles of one frame that overlap write the same pixels, so only the last frame's
    // puts must be finished before the shared image changes.
    if (s.sharedPutPending) {
        s.sync();
        s.sharedPutPending = false;
    }
    for (const PixelRect& asked : dirty) {
        const PixelRect rect = cut(asked);
        if (rect.width <= 0) continue;
        s.pixelBytesSent += static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height) * 4;
        if (s.shared != nullptr) {
            s.putShared(rect, surface.data(), surfaceWidth);
        } else {
            s.putPlain(rect, surface.data(), surfaceWidth);
        }
    }
    xcb_flush(s.connection);
    return !s.connectionLost();
}

bool X11Presenter::waitUntilShown()
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost()) return false;
    s.sync();
    s.sharedPutPending = false;
    return !s.connectionLost();
}

bool X11Presenter::hasEventsWaiting()
{
    State& s = *state_;
    return s.readEvents() && !s.held.empty();
}

bool X11Presenter::resize(std::int32_t width, std::int32_t height)
{
    State& s = *state_;
    if (!validSize(width, height)) {
        std::fprintf(stderr, "X11 presenter: refused the window size %d x %d\n", width, height);
        return false;
    }
    if (!s.readEvents() || s.windowGone) {
        std::fprintf(stderr, "X11 presenter: cannot resize: the editor's window is gone\n");
        return false;
    }
    const std::uint32_t values[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(s.connection, s.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    s.width = width;
    s.height = height;
    if (s.shared != nullptr) s.attachSharedMemory();
    xcb_flush(s.connection);
    return !s.connectionLost();
}

X11KeyboardMapping X11Presenter::keyboardMapping()
{
    X11KeyboardMapping mapping;
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost()) return mapping;
    const xcb_setup_t* setup = xcb_get_setup(s.connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        s.connection, xcb_get_keyboard_mapping(s.connection, setup->min_keycode, count), nullptr);
    if (reply == nullptr) return mapping;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    if (reply->keysyms_per_keycode != 0 && length == count * reply->keysyms_per_keycode) {
        mapping.firstKeycode = setup->min_keycode;
        mapping.keysymsPerKeycode = reply->keysyms_per_keycode;
        mapping.keysyms.assign(keysyms, keysyms + length);
    }
    std::free(reply);
    return mapping;
}

bool X11Presenter::pumpEventsFor(const EventTaker& take)
{
    State& s = *state_;
    if (!s.readEvents()) return false;
    // The sink may read more events (a popup redrawn); those join the end of the queue.
    std::deque<WireEvent> kept;
    while (!s.held.empty()) {
        const WireEvent event = s.held.front();
        s.held.pop_front();
        if (!take(event)) kept.push_back(event);
    }
    // What the taker left comes first again, before anything read meanwhile.
    s.held.insert(s.held.begin(), kept.begin(), kept.end());
    return !s.connectionLost();
}

std::uint32_t X11Presenter::openPopup(const PixelRect& area)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost() || s.root == 0) return 0;
    if (!validSize(area.width, area.height)) {
        std::fprintf(stderr, "X11 presenter: refused a popup of %d x %d pixels\n", area.width, area.height);
        return 0;
    }
    const xcb_window_t popup = xcb_generate_id(s.connection);
    // In the order of the value bits: border pixel, override-redirect, save-under, event mask,
    // colormap.
    const std::uint32_t values[] = {0, 1, 1,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                                    s.colormap};
    xcb_generic_error_t* error = xcb_request_check(
        s.connection,
        xcb_create_window_checked(s.connection, s.format.depth, popup, s.root, static_cast<std::int16_t>(area.x),
                                  static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                                  static_cast<std::uint16_t>(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s.visual,
                                  XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_SAVE_UNDER | XCB_CW_EVENT_MASK |
                                      XCB_CW_COLORMAP,
                                  values));
    if (error != nullptr) {
        std::fprintf(stderr, "X11 presenter: making a popup failed (X error %u)\n", static_cast<unsigned>(error->error_code));
        std::free(error);
        return 0;
    }
    xcb_map_window(s.connection, popup);
    xcb_flush(s.connection);
    return popup;
}

bool X11Presenter::placePopup(std::uint32_t popup, const PixelRect& area)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost() || !validSize(area.width, area.height)) return false;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.y),
                                    static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height)};
    xcb_configure_window(s.connection, popup,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(s.connection);
    return !s.connectionLost();
}

bool X11Presenter::showPopup(std::uint32_t popup, std::span<const std::uint8_t> surface, std::int32_t width,
                             std::int32_t height)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost() || !validSize(width, height) ||
        surface.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    s.putPlainIn(popup, {0, 0, width, height}, surface.data(), width);
    xcb_flush(s.connection);
    return !s.connectionLost();
}

void X11Presenter::closePopup(std::uint32_t popup)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost() || popup == 0) return;
    // Checked: another client may have destroyed it already, which is no fault of ours.
    std::free(xcb_request_check(s.connection, xcb_destroy_window_checked(s.connection, popup)));
}

PixelRect X11Presenter::screenArea() const
{
    const State& s = *state_;
    if (s.connection == nullptr) return {};
    return {0, 0, s.rootWidth, s.rootHeight};
}

bool X11Presenter::toScreen(std::int32_t x, std::int32_t y, std::int32_t& screenX, std::int32_t& screenY)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost() || s.windowGone) return false;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        s.connection,
        xcb_translate_coordinates(s.connection, s.window, s.root, static_cast<std::int16_t>(std::clamp(x, -32768, 32767)),
                                  static_cast<std::int16_t>(std::clamp(y, -32768, 32767))),
        nullptr);
    if (reply == nullptr) return false;
    screenX = reply->dst_x;
    screenY = reply->dst_y;
    std::free(reply);
    return true;
}

bool X11Presenter::grabInput(std::uint32_t target, bool pointer, bool ownerEvents)
{
    State& s = *state_;
    if (s.connection == nullptr || s.connectionLost()) return false;
    releaseInput();
    if (pointer) {
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            s.connection,
            xcb_grab_pointer(s.connection, ownerEvents ? 1 : 0, target,
                             ownerEvents ? XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                         : XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                               XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const int status = reply != nullptr ? reply->status : -1;
        std::free(reply);
        if (status != XCB_GRAB_STATUS_SUCCESS) {
            return false;
        }
        s.pointerGrabbed = true;
    }
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        s.connection,
        xcb_grab_keyboard(s.connection, 0, target, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const int status = reply != nullptr ? reply->status : -1;
    std::free(reply);
    if (status != XCB_GRAB_STATUS_SUCCESS) {
        releaseInput();
        return false;
    }
    s.keyboardGrabbed = true;
    return true;
}

void X11Presenter::releaseInput()
{
    State& s = *state_;
    if (s.connection == nullptr) return;
    if (!s.connectionLost()) {
        if (s.pointerGrabbed) xcb_ungrab_pointer(s.connection, XCB_CURRENT_TIME);
        if (s.keyboardGrabbed) xcb_ungrab_keyboard(s.connection, XCB_CURRENT_TIME);
        // A round trip: whoever looks next (the host, on its own connection) finds them free.
        if (s.pointerGrabbed || s.keyboardGrabbed) s.sync();
    }
    s.pointerGrabbed = false;
    s.keyboardGrabbed = false;
}

bool X11Presenter::holdsKeyboard() const { return state_->keyboardGrabbed; }
std::uint32_t X11Presenter::errorCount() const { return state_->errors; }
bool X11Presenter::windowGone() const { return state_->windowGone; }
xcb_connection_t* X11Presenter::connection() const { return state_->connection; }

std::uint32_t X11Presenter::window() const { return state_->window; }
std::int32_t X11Presenter::width() const { return state_->width; }
std::int32_t X11Presenter::height() const { return state_->height; }
bool X11Presenter::usesSharedMemory() const { return state_->shared != nullptr; }
std::uint64_t X11Presenter::pixelBytesSent() const { return state_->pixelBytesSent; }

int X11Presenter::fileDescriptor() const
{
    return state_->connection != nullptr ? xcb_get_file_descriptor(state_->connection) : -1;
}

}  // namespace gs::plat::appkit
