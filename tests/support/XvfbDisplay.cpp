/*
 * Starts a private Xvfb server for the tests and stops it, and provides X11TestHost, a plain
 * client connection that plays the host around an embedded editor. The constructor spawns the
 * server with its standard streams on /dev/null, reads the display number the server writes into a
 * pipe, then retries connecting until the server answers. Any failure leaves a reason in failure_
 * and no server running. stop, which the destructor also runs, ends the server with SIGTERM and
 * then SIGKILL. X11TestHost creates and destroys windows, reads pixels, geometry and children,
 * sets properties and sends events, each change ending in a round trip.
 */
#include "tests/support/XvfbDisplay.h"


#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

// posix_spawnp needs the environment passed explicitly; the server inherits this process's
// environment.
extern char** environ;

namespace gs::test {

namespace {

// Only against a server that never starts (the test is then skipped): a loaded machine starts
// one in seconds.
constexpr auto kStartLimit = std::chrono::seconds(60);
// How long stop waits after each signal before going on.
constexpr auto kStopLimit = std::chrono::seconds(5);

// The server's child-side end of the pipe it writes its display number into.
constexpr int kDisplayFd = 3;

// A connection that opens without error is closed at once; it only proves that the server accepts
// clients.
bool connects(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// Waits up to `limit` for the process to end; true when it did (and was reaped).
bool reaped(pid_t pid, std::chrono::steady_clock::duration limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // WNOHANG returns 0 while the child still runs. An error other than EINTR, such as ECHILD
        // for a child already reaped, also counts as ended, so the loop does not spin until the
        // deadline.
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kDisplayPoll);
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay(const Options& options)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of the server, except for the copy made below.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    // Without GLX: nothing here draws through OpenGL, and loading the software GL driver was
    // most of a server's start, which every X11 case pays.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0",
                                          options.screen, "-nolisten", "tcp", "-noreset", "-extension", "GLX"};
    // Extra arguments go after the fixed ones.
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must stay alive and unchanged until the
    // spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's own output is discarded; only the pipe carries anything back.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, so the server keeps only this end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    pid_t pid = -1;
    // posix_spawnp searches PATH for Xvfb and returns an error number rather than setting errno.
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that, once the server exits or closes its copy, read sees
    // end of file instead of waiting out the limit.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        failure_ = spawned == ENOENT ? std::string("Xvfb is not installed (Debian package xvfb)")
                                     : std::string("Xvfb could not be run: ") + std::strerror(spawned);
        return;
    }

    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    bool ended = false;
    // Reads until a full line arrives, the pipe ends, or the start limit runs out.
    while (number.find('\n') == std::string::npos && !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wanted{fds[0], POLLIN, 0};
        // The poll timeout is the time left in milliseconds, so the whole wait never goes past
        // kStartLimit.
        const int ready = poll(&wanted, 1, static_cast<int>(left.count()));
        // A signal interrupted the wait; the loop retries with the remaining time recomputed.
        if (ready < 0 && errno == EINTR) continue;
        // A timeout or a poll error ends the wait with `ended` still false, so the failure reads
        // as too slow.
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            number.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ended = true;
        }
    }
    close(fds[0]);
    const std::size_t end = number.find('\n');
    // No newline, or an empty first line, leaves no display number; the server is killed and
    // reaped, so no zombie stays behind.
    if (end == std::string::npos || end == 0) {
        kill(pid, SIGKILL);
        reaped(pid, kStopLimit);
        failure_ = ended ? "Xvfb ended before it took a display" : "Xvfb did not take a display in time";
        return;
    }
    // pid_ is set before the connection check, so stop can end the server if that check fails.
    pid_ = pid;
    // The number before the newline makes the name: "1\n" gives ":1", and anything after the
    // newline is dropped.
    name_ = std::string(":").append(number, 0, end);
    const auto connectDeadline = std::chrono::steady_clock::now() + kStartLimit;
    // The number can arrive before clients are accepted, so connecting is retried every
    // kDisplayPoll until a second deadline.
    while (!connects(name_)) {
        if (std::chrono::steady_clock::now() >= connectDeadline) {
            failure_ = "Xvfb took display " + name_ + " but refuses connections";
            stop();
            return;
        }
        std::this_thread::sleep_for(kDisplayPoll);
    }
}

XvfbDisplay::~XvfbDisplay() { stop(); }

void XvfbDisplay::stop()
{
    // With no server, or one already stopped, stop does nothing, so calling it twice is harmless.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!reaped(pid_, kStopLimit)) {
        kill(pid_, SIGKILL);
        reaped(pid_, kStopLimit);
    }
    // After stopping, pid_ is -1 and name_ is empty.
    pid_ = -1;
    name_.clear();
}

// The connection is opened here, and an error is only reported through ok().
X11TestHost::X11TestHost(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}

X11TestHost::~X11TestHost() { xcb_disconnect(connection_); }

bool X11TestHost::ok() const { return xcb_connection_has_error(connection_) == 0; }

namespace {

xcb_screen_t* firstScreen(xcb_connection_t* connection) { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data; }

}  // namespace

// A depth of 0 means the root's own visual and depth; any other depth needs a TrueColor visual of
// that depth, and 0 is returned when the first screen has none.
std::uint32_t X11TestHost::makeParent(std::uint16_t width, std::uint16_t height, std::uint8_t depth)
{
    const xcb_screen_t* screen = firstScreen(connection_);
    const xcb_window_t window = xcb_generate_id(connection_);
    if (depth == 0) {
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    } else {
        const xcb_visualid_t visual = visualOfDepth(depth);
        if (visual == 0) return 0;
        const xcb_colormap_t colormap = xcb_generate_id(connection_);
        // A window whose visual differs from its parent's needs its own colormap and a border
        // pixel, or the server rejects it with BadMatch.
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        // Values follow the mask's bit order: background pixel 0, border pixel 0, then the
        // colormap.
        const std::uint32_t values[] = {0, 0, colormap};
        xcb_create_window(connection_, depth, window, screen->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    }
    xcb_map_window(connection_, window);
    sync();
    return window;
}

// An input-only window must be created with depth 0; it is left unmapped.
std::uint32_t X11TestHost::makeInputOnly()
{
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, 0, window, firstScreen(connection_)->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync();
    return window;
}

void X11TestHost::destroy(std::uint32_t window)
{
    xcb_destroy_window(connection_, window);
    sync();
}

// Reads the window's top-left width×height area in Z format, assuming 4 bytes per pixel: a 10×10
// area needs at least 400 bytes, or the result is empty.
std::vector<std::uint32_t> X11TestHost::pixels(std::uint32_t window, std::uint16_t width, std::uint16_t height)
{
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    std::vector<std::uint32_t> result;
    if (reply == nullptr) return result;
    const std::size_t count = std::size_t{width} * height;
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) >= count * 4) {
        result.resize(count);
        std::memcpy(result.data(), xcb_get_image_data(reply), count * 4);
        // Only the low 24 bits of each pixel are kept, so padding or alpha in the top byte never
        // affects comparisons.
        for (std::uint32_t& pixel : result) pixel &= 0xFFFFFFu;
    }
    std::free(reply);
    return result;
}

// A window the server does not know answers (0, 0).
std::pair<int, int> X11TestHost::size(std::uint32_t window)
{
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (reply == nullptr) return {0, 0};
    const std::pair<int, int> result{reply->width, reply->height};
    std::free(reply);
    return result;
}

void X11TestHost::sendEvent(std::uint32_t window, std::uint32_t eventMask, const std::uint8_t* event)
{
    xcb_send_event(connection_, 0, window, eventMask, reinterpret_cast<const char*>(event));
    sync();
}

void X11TestHost::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

// A window of 0 stands for the first screen's root; the children come back in the server's
// stacking order, bottom first.
std::vector<std::uint32_t> X11TestHost::children(std::uint32_t window)
{
    std::vector<std::uint32_t> result;
    if (window == 0) window = firstScreen(connection_)->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr) return result;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    result.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return result;
}

// Sends what a window manager sends to ask a window to close: WM_PROTOCOLS carrying
// WM_DELETE_WINDOW.
void X11TestHost::requestClose(std::uint32_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    sendEvent(window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const std::uint8_t*>(&message));
}

std::uint32_t X11TestHost::root(int screen)
{
    // screen counts down as the screens go by, so screen 1 gives the second root; a number past
    // the last screen, or below 0, gives 0.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_)); roots.rem != 0; xcb_screen_next(&roots), --screen)
        if (screen == 0) return roots.data->root;
    return 0;
}

std::uint32_t X11TestHost::makeParentOnScreen(int screen, std::uint16_t width, std::uint16_t height)
{
    // Uses the same walk as root; the window gets that screen's root visual and is mapped.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_)); roots.rem != 0; xcb_screen_next(&roots), --screen) {
        if (screen != 0) continue;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, roots.data->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, roots.data->root_visual, 0, nullptr);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }
    return 0;
}

void X11TestHost::setProperty(std::uint32_t window, const char* name, std::span<const std::uint8_t> bytes,
                              std::uint8_t format)
{
    // The item count is the byte count divided by the unit size: 8 bytes at format 32 make 2
    // items. The type is always CARDINAL.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), XCB_ATOM_CARDINAL, format,
                        static_cast<std::uint32_t>(bytes.size() / (format / 8)), bytes.data());
    sync();
}

void X11TestHost::deleteProperty(std::uint32_t window, const char* name)
{
    xcb_delete_property(connection_, window, atom(name));
    sync();
}

// An atom that cannot be interned answers None.
std::uint32_t X11TestHost::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = XCB_ATOM_NONE;
    if (reply != nullptr) result = reply->atom;
    std::free(reply);
    return result;
}

// Only the first screen is searched, and the first TrueColor visual of the depth wins.
std::uint32_t X11TestHost::visualOfDepth(std::uint8_t depth) const
{
    for (auto depths = xcb_screen_allowed_depths_iterator(firstScreen(connection_)); depths.rem != 0; xcb_depth_next(&depths)) {
        if (depths.data->depth != depth) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return visuals.data->visual_id;
        }
    }
    return 0;
}

}  // namespace gs::test
