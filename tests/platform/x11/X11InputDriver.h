#pragma once
// The user's side of a virtual X server: real pointer and key input through the XTest
// extension (grabs redirect it as they would a person's), and what the screen holds: the
// popups on it and whether anyone holds the pointer or keyboard.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/runloop/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

class X11InputDriver {
public:
    // Keysyms the tests type.
    static constexpr std::uint32_t kEscape = 0xff1b;
    static constexpr std::uint32_t kReturn = 0xff0d;
    static constexpr std::uint32_t kLeft = 0xff51;
    static constexpr std::uint32_t kUp = 0xff52;
    static constexpr std::uint32_t kRight = 0xff53;
    static constexpr std::uint32_t kDown = 0xff54;
    static constexpr std::uint32_t kAltLeft = 0xffe9;
    static constexpr std::uint32_t kControlLeft = 0xffe3;

    explicit X11InputDriver(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        first_ = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply =
            xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first_, count), nullptr);
        if (reply != nullptr) {
            perKeycode_ = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            std::free(reply);
        }
    }
    ~X11InputDriver() { xcb_disconnect(connection_); }
    X11InputDriver(const X11InputDriver&) = delete;
    X11InputDriver& operator=(const X11InputDriver&) = delete;

    bool ok() const { return xcb_connection_has_error(connection_) == 0 && perKeycode_ != 0; }
    xcb_connection_t* connection() const { return connection_; }
    std::uint32_t root() const { return root_; }

    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press(int button = 1) { fake(XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), 0, 0); }
    void release(int button = 1) { fake(XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), 0, 0); }
    void click(int x, int y)
    {
        moveTo(x, y);
        press();
        release();
    }
    void keyDown(std::uint32_t keysym) { fake(XCB_KEY_PRESS, keycodeOf(keysym), 0, 0); }
    void keyUp(std::uint32_t keysym) { fake(XCB_KEY_RELEASE, keycodeOf(keysym), 0, 0); }
    void tap(std::uint32_t keysym)
    {
        keyDown(keysym);
        keyUp(keysym);
    }

    // The keycode whose first keysym is `keysym`; 0 when the keyboard has none.
    std::uint8_t keycodeOf(std::uint32_t keysym) const
    {
        for (std::size_t i = 0; perKeycode_ != 0 && i < keysyms_.size(); i += perKeycode_)
            if (keysyms_[i] == keysym) return static_cast<std::uint8_t>(first_ + i / perKeycode_);
        return 0;
    }

    struct Popup {
        std::uint32_t window = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The viewable override-redirect windows on the root, bottom to top.
    std::vector<Popup> popups()
    {
        std::vector<Popup> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree == nullptr) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (a != nullptr && g != nullptr && a->override_redirect != 0 && a->map_state == XCB_MAP_STATE_VIEWABLE)
                found.push_back({children[i], g->x, g->y, g->width, g->height});
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }

    // Whether this connection can take the pointer and the keyboard now (nobody else holds
    // them); lets go again at once.
    bool inputIsFree()
    {
        xcb_grab_pointer_reply_t* p = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        xcb_grab_keyboard_reply_t* k = xcb_grab_keyboard_reply(
            connection_, xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool free = p != nullptr && p->status == XCB_GRAB_STATUS_SUCCESS && k != nullptr &&
                          k->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(p);
        std::free(k);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
        return free;
    }

    // Holds the pointer itself, as another client might (released by letGo).
    bool holdPointer()
    {
        xcb_grab_pointer_reply_t* p = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool held = p != nullptr && p->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(p);
        return held;
    }
    void letGo()
    {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        sync();
    }

    // Gives the keyboard's focus to `window`, as a host's frame has it.
    void focus(std::uint32_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

    // Where a window's pixel (x, y) lies on the root.
    std::pair<int, int> onRoot(std::uint32_t window, int x, int y)
    {
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            connection_,
            xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
            nullptr);
        std::pair<int, int> at{-1, -1};
        if (r != nullptr) at = {r->dst_x, r->dst_y};
        std::free(r);
        return at;
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y)
    {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        sync();
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    std::uint8_t first_ = 0;
    std::uint8_t perKeycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
};

// Steps the test takes while a menu is open, one at a time: a step answers true when it is
// done. Each runs from the before-waiting observers; past the deadline the script presses
// Escape (once) and records the failure, so a menu that ignores the script still ends. The
// deadline only guards against a hang: a loaded machine is slower, never that much slower.
class MenuScript {
public:
    using Step = std::function<bool()>;

    MenuScript(X11InputDriver& driver, std::vector<Step> steps) : driver_(driver), steps_(std::move(steps))
    {
        gs::plat::RunLoop::current()->addObserver(&observer_);
    }

    bool finished() const { return next_ == steps_.size(); }
    bool timedOut() const { return timedOut_; }
    std::size_t reached() const { return next_; }

private:
    static void tick(gs::plat::RunLoopObserver*, std::uint32_t, void* info) { static_cast<MenuScript*>(info)->step(); }

    void step()
    {
        if (next_ < steps_.size() && steps_[next_]()) ++next_;
        if (!finished() && !timedOut_ && std::chrono::steady_clock::now() > deadline_) {
            timedOut_ = true;
            driver_.tap(X11InputDriver::kEscape);
        }
    }

    X11InputDriver& driver_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    gs::plat::RunLoopObserver observer_{gs::plat::kRunLoopBeforeWaiting, true, 0, &MenuScript::tick, this};
};

}  // namespace gs::test
