#pragma once
// A virtual X server of the test's own: Xvfb on a display number it picks itself, ready for
// connections when the constructor returns, ended by the destructor. Where Xvfb is missing or
// cannot start, `running()` is false and `failure()` says why, for the test to skip with.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace gs::test {

// How long a test waits before it looks again at a display it waits for: a server starting or
// ending, a window appearing.
inline constexpr auto kDisplayPoll = std::chrono::milliseconds(10);

class XvfbDisplay {
public:
    struct Options {
        std::string screen = "1024x768x24";     // the first screen: width x height x depth
        std::vector<std::string> extraArguments;  // e.g. "-extension", "MIT-SHM" to leave one out
    };

    XvfbDisplay() : XvfbDisplay(Options{}) {}
    explicit XvfbDisplay(const Options& options);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    // The display name, such as ":93"; empty when not running.
    const std::string& name() const { return name_; }
    const std::string& failure() const { return failure_; }

    // Ends the server now (a test of a display that goes away); the destructor then has
    // nothing left to do.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string failure_;
};

// The host's side of a display: its own connection, the parent windows it hands a plug-in, and
// the server's view of a window's pixels.
class X11TestHost {
public:
    explicit X11TestHost(const std::string& display);
    ~X11TestHost();
    X11TestHost(const X11TestHost&) = delete;
    X11TestHost& operator=(const X11TestHost&) = delete;

    bool ok() const;

    // A mapped top-level window, as a host makes the frame it embeds plug-ins in; depth 0 takes
    // the root's visual, another depth (32: with alpha) a TrueColor visual of that depth with a
    // colormap of its own. 0 when the server has no such visual.
    std::uint32_t makeParent(std::uint16_t width, std::uint16_t height, std::uint8_t depth = 0);
    std::uint32_t makeInputOnly();
    void destroy(std::uint32_t window);

    // The window's pixels as 0xRRGGBB (for 8-bit channels in the usual places), rows top to
    // bottom; empty when the server will not say.
    std::vector<std::uint32_t> pixels(std::uint32_t window, std::uint16_t width, std::uint16_t height);
    // The window's size; 0 × 0 for no window.
    std::pair<int, int> size(std::uint32_t window);
    // Sends `event` (32 bytes off the wire) to `window` as the server would for `eventMask`.
    void sendEvent(std::uint32_t window, std::uint32_t eventMask, const std::uint8_t* event);
    // Waits until the server has handled this connection's requests.
    void sync();

    // The children of `window`, bottom first; of the root window for 0 (every client's
    // top-level windows).
    std::vector<std::uint32_t> children(std::uint32_t window);
    // What a window manager sends when the user closes `window`: WM_DELETE_WINDOW.
    void requestClose(std::uint32_t window);

    // The root window of screen `screen`, and a mapped frame on it in the root's visual; 0 when
    // the display has no such screen.
    std::uint32_t root(int screen = 0);
    std::uint32_t makeParentOnScreen(int screen, std::uint16_t width, std::uint16_t height);
    // Sets `window`'s property `name` to `bytes` as items of `format` bits (type CARDINAL), or
    // deletes it, as another client does (a colour-management daemon on the root window); the
    // server has handled it on return.
    void setProperty(std::uint32_t window, const char* name, std::span<const std::uint8_t> bytes,
                     std::uint8_t format = 8);
    void deleteProperty(std::uint32_t window, const char* name);

private:
    std::uint32_t atom(const char* name);

    std::uint32_t visualOfDepth(std::uint8_t depth) const;

    xcb_connection_t* connection_;
};

// The first pixel where `shown` (0xRRGGBB, rows top to bottom, as X11TestHost::pixels reads
// them) differs from `want(x, y)`, as text; empty when none.
template <typename Want>
std::string firstDifference(const std::vector<std::uint32_t>& shown, int width, int height, Want want)
{
    if (shown.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return "no pixels read back";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected = want(x, y);
            const std::uint32_t got = shown[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            if (expected != got) {
                std::ostringstream text;
                text << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", not 0x" << expected;
                return text.str();
            }
        }
    }
    return {};
}

// What `action` writes to standard error (the platform layer's log lines).
template <typename Action>
std::string stderrOf(Action&& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

}  // namespace gs::test

// Skips the running test with the reason when the display did not start.
#define GS_SKIP_WITHOUT_XVFB(display) \
    if (!(display).running()) GTEST_SKIP() << "no virtual X server: " << (display).failure()
