/*
 * Drives a plug-in editor's window from outside, for tests on an X display through XCB. Free
 * functions make a throwaway folder tree, point the home and XDG variables at it, copy skin,
 * preset and preference files into it, and read control boxes from a skin's text script, scaled to
 * the window's width. HostWindow owns its own connection: it creates and watches the top window,
 * reads its pixels, and fakes pointer and key input through the XTest extension, with a round trip
 * after each step so the server has handled it. Scripted plays such as the model-code entry and
 * the size menu fake input, then pump the host's loop through caller-given callbacks until a
 * screen region changes or a patience runs out, and report each step through a check callback.
 * MenuHand works on its own thread and connection, finding and clicking a popup menu while the
 * caller keeps pumping.
 */
#include "tools/vst3host/hostwindow/HostWindow.h"

#include "tools/vst3host/hostwindow/ClipboardOwner.h"

#include "platform/folders/UserFolders.h"
#include "platform/graphics/ImageIO.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace gs::hostkit {

// Clears `root` first so each run starts from empty folders, then creates one folder per variable
// and points that variable at it, replacing any value it had. The first folder that cannot be made
// ends the loop with false, and variables set before it stay set.
bool prepareSandbox(const std::filesystem::path& root)
{
    std::error_code error;
    // remove_all on a root that does not exist yet is not an error, so the error is not checked
    // here; `error` is then reused by create_directories below.
    std::filesystem::remove_all(root, error);
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_DATA_DIRS", "share"},
                                                           {"XDG_CACHE_HOME", "cache"}};
    for (const auto& [variable, folder] : folders) {
        const std::filesystem::path path = root / folder;
        std::filesystem::create_directories(path, error);
        if (error) {
            std::fprintf(stderr, "host: cannot create %s: %s\n", path.c_str(), error.message().c_str());
            return false;
        }
        // XDG_DATA_DIRS gets one folder rather than a colon-separated list, which lets
        // installIntoDataFolder use the variable as a single path.
        setenv(variable, path.c_str(), 1);
    }
    return true;
}

namespace {

// Copies `from` into `into` below the sandbox's machine data folder; false (with a line) when
// it cannot.
bool installIntoDataFolder(const std::filesystem::path& from, const std::filesystem::path& into, const char* what)
{
    // Relies on prepareSandbox having set a single folder. A colon-separated list would be taken
    // as one path name.
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    if (dataDirs == nullptr) return false;
    const std::filesystem::path destination = std::filesystem::path(dataDirs) / into;
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    // The copy runs only when the folders could be made. Recursive, so a skin's subfolders come
    // along. No overwrite option is given, so copying onto a file that is already there reports an
    // error.
    if (!error) std::filesystem::copy(from, destination, std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "host: cannot install the %s from %s: %s\n", what, from.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool installSkin(const std::filesystem::path& from)
{
    // Places the skin in the same two-level folder that installedSkin looks for under each data
    // search folder.
    return installIntoDataFolder(from, std::filesystem::path("nolt") / "Quorivane", "skin");
}

bool installPresets(const std::filesystem::path& from)
{
    // The source folder's own name becomes the last folder, so a folder named "Factory" lands as
    // .../Presets/<maker>/<product>/Factory.
    return installIntoDataFolder(from, std::filesystem::path("Audio") / "Presets" / "nolt" / "Quorivane" / from.filename(),
                                 "presets");
}

// The preferences go below the user's data home, not the machine data folder. overwrite_existing
// lets a repeated install replace an earlier copy.
bool installPreferences(const std::filesystem::path& from)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome == nullptr) return false;
    const std::filesystem::path maker = std::filesystem::path(dataHome) / "nolt";
    std::error_code error;
    std::filesystem::create_directories(maker, error);
    if (!error)
        std::filesystem::copy_file(from, maker / "com.nolt.Quorivane.Preferences.txt",
                                   std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "host: cannot install the preferences %s: %s\n", from.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// The data search folders come first, then the bundle's own Resources. The first place that holds
// the script file wins.
std::optional<std::filesystem::path> installedSkin(const std::filesystem::path& library)
{
    std::vector<std::filesystem::path> places;
    for (const std::string& data : gs::plat::dataSearchFolders()) places.push_back(std::filesystem::path(data) / "nolt" / "Quorivane");
    // A bundle given as itself or as "<bundle>/Contents/<architecture>/<library>"; a library
    // outside a bundle has no resources of its own.
    const std::filesystem::path contents = library.parent_path().parent_path();
    if (library.extension() == ".vst3") places.push_back(library / "Contents" / "Resources");
    else if (contents.filename() == "Contents") places.push_back(contents / "Resources");
    for (const std::filesystem::path& place : places) {
        std::error_code error;
        // The error_code overload makes an unreadable place count as "no script" instead of
        // throwing.
        if (std::filesystem::is_regular_file(place / "Scripts" / "Quorivane.txt", error)) return place;
    }
    return std::nullopt;
}

namespace {

// The attributes of one script record line: name='value' pairs.
std::map<std::string, std::string> attributes(const std::string& line)
{
    // Finds each "='", takes the name back to the nearest space before it and the value up to the
    // next quote. So names hold no spaces, values hold no quote, and a repeated name keeps its
    // last value. For "CONTROL name='knob' bounds='1 2 3 4'" this gives name → "knob" and bounds →
    // "1 2 3 4".
    std::map<std::string, std::string> result;
    std::size_t position = 0;
    while (true) {
        const std::size_t equals = line.find("='", position);
        if (equals == std::string::npos) break;
        const std::size_t start = line.rfind(' ', equals);
        const std::size_t end = line.find('\'', equals + 2);
        // A pair with no space before it or no closing quote ends the scan; pairs already read are
        // kept.
        if (start == std::string::npos || end == std::string::npos) break;
        result[line.substr(start + 1, equals - start - 1)] = line.substr(equals + 2, end - equals - 2);
        // Resumes after the closing quote, so an "='" inside a value just read is not taken for a
        // new pair.
        position = end + 1;
    }
    return result;
}

}  // namespace

namespace {

// Bounds in script units, x and y from the parent's top left; `parent` names another control or is
// "root".
struct ScriptControl {
    double x, y, width, height;
    std::string parent;
};

// The script's controls by name, and the first control bound to `module` / `parameter` (when
// both are given).
std::map<std::string, ScriptControl> scriptControls(const std::string& script, const std::string& module,
                                                    const std::string& parameter, std::string& bound)
{
    // `bound` is in and out: it is only set while still empty and when a module is given, so the
    // first matching PARAMETER line wins. PARAMETER lines may come before or after the controls
    // they name.
    std::map<std::string, ScriptControl> controls;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CONTROL ", 0) == 0) {
            auto a = attributes(line);
            ScriptControl c{};
            std::istringstream bounds(a["bounds"]);
            // A control without four readable numbers in its bounds is left out entirely, so later
            // lookups see it as missing.
            if (!(bounds >> c.x >> c.y >> c.width >> c.height)) continue;
            c.parent = a["parent"];
            // A later CONTROL line with the same name replaces the earlier one.
            controls[a["name"]] = c;
        } else if (line.rfind("PARAMETER ", 0) == 0 && bound.empty() && !module.empty()) {
            auto a = attributes(line);
            if (a["module"] == module && a["parameter"] == parameter) bound = a["control"];
        }
    }
    return controls;
}

// The box of control `name` from the root's top left (its parents' places added up).
std::optional<PixelBox> boxOf(const std::map<std::string, ScriptControl>& controls, const std::string& name)
{
    // Adds up the offsets along the parent chain until "root" or an empty parent. Width and height
    // stay the control's own. For a control at 10, 5 inside a panel at 100, 40 whose parent is
    // root, the result is 110, 45. A parent name with no control gives nothing.
    auto found = controls.find(name);
    if (found == controls.end()) return std::nullopt;
    double x = found->second.x;
    double y = found->second.y;
    // A parent chain longer than the script's controls is a loop.
    std::string parent = found->second.parent;
    for (std::size_t depth = 0; parent != "root" && !parent.empty(); ++depth) {
        const auto up = controls.find(parent);
        // Each step follows one parent, so more steps than there are controls means some name came
        // back: a loop.
        if (up == controls.end() || depth > controls.size()) return std::nullopt;
        x += up->second.x;
        y += up->second.y;
        parent = up->second.parent;
    }
    // The casts truncate toward zero, so 10.7 becomes 10.
    return PixelBox{static_cast<int>(x), static_cast<int>(y), static_cast<int>(found->second.width),
                    static_cast<int>(found->second.height)};
}

}  // namespace

std::optional<PixelBox> controlBoxInScript(const std::string& script, const std::string& module,
                                           const std::string& parameter)
{
    std::string bound;
    const auto controls = scriptControls(script, module, parameter, bound);
    // When no PARAMETER line matched, `bound` stays empty and that empty name is what is looked
    // up.
    return boxOf(controls, bound);
}

std::optional<PixelBox> namedControlBoxInScript(const std::string& script, const std::string& name)
{
    std::string bound;
    // With the module empty, scriptControls skips PARAMETER lines, and `bound` is not used.
    return boxOf(scriptControls(script, {}, {}, bound), name);
}

std::optional<PixelBox> rootBoxInScript(const std::string& script)
{
    // Returns the first CONTROL line whose parent is "root" and whose bounds read. Its width is
    // then taken as the skin's width for scaling.
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CONTROL ", 0) != 0) continue;
        auto a = attributes(line);
        if (a["parent"] != "root") continue;
        std::istringstream bounds(a["bounds"]);
        double x = 0, y = 0, width = 0, height = 0;
        if (bounds >> x >> y >> width >> height)
            return PixelBox{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
    }
    return std::nullopt;
}

// Multiplies all four values by windowWidth / skinWidth, so the height scales by the width's
// factor too. With skin width 800 and window 1000 (1.25), {10, 20, 30, 41} becomes {13, 25, 38,
// 51}, since lround rounds 12.5 and 37.5 away from zero. A non-positive width leaves the box as it
// is.
PixelBox scaledBox(const PixelBox& box, int skinWidth, int windowWidth)
{
    if (skinWidth <= 0 || windowWidth <= 0) return box;
    const double scale = static_cast<double>(windowWidth) / skinWidth;
    const auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
    return PixelBox{scaled(box.x), scaled(box.y), scaled(box.width), scaled(box.height)};
}

// Connects to $DISPLAY; the root window is looked up only when the connection did not fail.
HostWindow::HostWindow() : connection(xcb_connect(nullptr, nullptr))
{
    if (ok()) root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

HostWindow::~HostWindow()
{
    // Skipped when the server already reported the window destroyed.
    if (window != 0 && !destroyed) xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
}

// Nonzero after a failed connect or once the connection broke; the connection object must still be
// disconnected in either case.
bool HostWindow::ok() const { return xcb_connection_has_error(connection) == 0; }

void HostWindow::open(std::uint16_t width, std::uint16_t height, const char* title)
{
    // Uses the first screen. STRUCTURE_NOTIFY makes the server send the DestroyNotify that
    // closed() looks for.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS asks a window manager to send a client message on a
    // user's close instead of killing the client; closed() compares against both atoms.
    protocols = atom("WM_PROTOCOLS");
    deleteWindow = atom("WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    // The title is written as STRING, 8 bits a character, without its terminating zero.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(title)), title);
    xcb_map_window(connection, window);
    // The round trip makes sure the window exists on the server before its id is handed on.
    sync();
}

void HostWindow::resize(std::uint16_t width, std::uint16_t height)
{
    // Does nothing without a live window.
    if (window == 0 || destroyed) return;
    const std::uint32_t values[] = {width, height};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

void HostWindow::close()
{
    if (window != 0 && !destroyed) xcb_destroy_window(connection, window);
    sync();
    // The server's notice of our own destruction is not a user's close.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
    // Clearing the flags lets a later open() start with a window that is not yet taken for closed.
    window = 0;
    gone = false;
    destroyed = false;
}

bool HostWindow::closed()
{
    // Reads only events already queued, without blocking. Every event read here is freed, so no
    // other code reading this connection sees it.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The mask drops the high bit that marks events sent by another client, as window managers
        // send WM_DELETE_WINDOW.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_DESTROY_NOTIFY) {
            // `destroyed` records that the window no longer exists on the server, so the
            // destructor, resize and children leave it alone. `gone` stays set until close().
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window) gone = destroyed = true;
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) gone = true;
        }
        std::free(event);
    }
    // A broken connection also counts as closed, so waiting loops end.
    return gone || !ok();
}

// The windows placed directly inside ours, such as the plug-in's editor. Empty without a live
// window or when the query fails.
std::vector<std::uint32_t> HostWindow::children()
{
    std::vector<std::uint32_t> result;
    if (window == 0 || destroyed) return result;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (tree == nullptr) return result;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    result.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return result;
}

// {0, 0} when the window no longer exists or the query fails.
std::pair<int, int> HostWindow::size(std::uint32_t of)
{
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, of), nullptr);
    if (reply == nullptr) return {0, 0};
    const std::pair<int, int> result{reply->width, reply->height};
    std::free(reply);
    return result;
}

// Returns width × height values, each with its top byte cleared, in rows from the top left. The
// result is empty when the server's image byte order is not LSB-first, when the request gets no
// reply (for example a rectangle outside the window), or when the image is not 24-bit depth at
// four bytes a pixel.
std::vector<std::uint32_t> HostWindow::pixels(std::uint32_t of, std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint32_t> result;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return result;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, of, 0, 0, width, height, ~0u), nullptr);
    if (reply == nullptr) return result;
    // Computed in size_t so that 65535 × 65535 does not overflow.
    const std::size_t count = std::size_t{width} * height;
    if (reply->depth == 24 && static_cast<std::size_t>(xcb_get_image_data_length(reply)) == count * 4) {
        result.resize(count);
        std::memcpy(result.data(), xcb_get_image_data(reply), count * 4);
        // Depth-24 pixels stored in 32 bits leave the top byte as padding; clearing it makes
        // values comparable with readPicture's 0xRRGGBB.
        for (std::uint32_t& pixel : result) pixel &= 0xFFFFFFu;
    }
    std::free(reply);
    return result;
}

bool HostWindow::canFakeInput()
{
    // All fake input below needs the XTest extension; without it the requests fail on the server.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension != nullptr && extension->present != 0;
}

// Translates `of`'s coordinates to the root's, since a motion event sent with the root window is
// placed in root coordinates. With `of` at 100, 50 on the root, 10, 10 becomes 110, 60. Nothing is
// sent when the translation gets no reply.
void HostWindow::movePointer(std::uint32_t of, int x, int y)
{
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, of, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
        nullptr);
    if (at == nullptr) return;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
    std::free(at);
    sync();
}

void HostWindow::pressButton(std::uint8_t button)
{
    // Presses at wherever the pointer is now, so movePointer comes first.
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void HostWindow::releaseButton(std::uint8_t button)
{
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// The two press/release pairs come 600 ms or more after the previous double click, so the editor
// does not count them as a third and fourth click of the last one. A double click 200 ms ago means
// a 400 ms sleep first.
void HostWindow::doubleClick(std::uint32_t of, int x, int y)
{
    constexpr std::uint8_t kLeftButton = 1;
    constexpr std::chrono::milliseconds kPastMultiClick{600};  // the presenter counts 500 ms
    const auto since = std::chrono::steady_clock::now() - lastDoubleClick;
    if (since < kPastMultiClick) std::this_thread::sleep_for(kPastMultiClick - since);
    movePointer(of, x, y);
    for (int click = 0; click < 2; ++click) {
        pressButton(kLeftButton);
        releaseButton(kLeftButton);
    }
    lastDoubleClick = std::chrono::steady_clock::now();
}

// Fetches the keyboard mapping on first use; a keysymsPerKeycode of 0 marks "not yet", so a failed
// fetch is retried on the next call. The table holds one row of keysymsPerKeycode entries per
// keycode. Only column 0 (unshifted) and column 1 (shifted) are searched, all of column 0 first,
// so a keysym reachable without Shift is preferred. Keycode 0 means "not found": the protocol
// keeps real keycodes at 8 and above.
std::pair<std::uint8_t, int> HostWindow::keyOf(std::uint32_t keysym)
{
    if (keysymsPerKeycode == 0) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // At most 255 − 8 + 1 = 248 keycodes, which fits the byte.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply =
            xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
        if (reply != nullptr) {
            firstKeycode = setup->min_keycode;
            keysymsPerKeycode = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            std::free(reply);
        }
    }
    for (int column = 0; column < std::min<int>(2, keysymsPerKeycode); ++column) {
        // `row` indexes the first entry of a keycode's row. With 4 keysyms a keycode and the first
        // keycode 8, a match at index 41 sits in row 40, column 1: keycode 18, shifted.
        for (std::size_t row = 0; row + keysymsPerKeycode <= keysyms.size(); row += keysymsPerKeycode)
            if (keysyms[row + static_cast<std::size_t>(column)] == keysym)
                return {static_cast<std::uint8_t>(firstKeycode + row / keysymsPerKeycode), column};
    }
    return {0, 0};
}

void HostWindow::fakeKey(bool press, std::uint8_t key)
{
    xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// Presses the held modifiers in order, then Shift when the keysym sits in the shifted column, taps
// the key and releases the modifiers in reverse order. When the key or any modifier has no
// keycode, no event is sent and the result is false. 'A' lies in the shifted column of the 'a'
// key, so it is typed with Shift held.
bool HostWindow::tapKey(std::uint32_t keysym, std::initializer_list<std::uint32_t> held)
{
    constexpr std::uint32_t kShiftLeft = 0xFFE1;
    const auto [key, column] = keyOf(keysym);
    std::vector<std::uint8_t> modifiers;
    for (const std::uint32_t modifier : held) modifiers.push_back(keyOf(modifier).first);
    if (column == 1) modifiers.push_back(keyOf(kShiftLeft).first);
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), std::uint8_t{0}) != modifiers.end()) return false;
    for (const std::uint8_t modifier : modifiers) fakeKey(true, modifier);
    fakeKey(true, key);
    fakeKey(false, key);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) fakeKey(false, *modifier);
    return true;
}

bool HostWindow::typeText(std::string_view text)
{
    // Each byte is used as a keysym; printable ASCII matches because Latin-1 keysyms equal their
    // character codes. Typing stops at the first byte with no key, for example a line break, and
    // characters before it stay typed.
    for (const char c : text)
        if (!tapKey(static_cast<unsigned char>(c))) return false;
    return true;
}

void HostWindow::sync()
{
    // GetInputFocus is answered only after all earlier requests on this connection, fake input
    // included, have been handled. The reply itself is not used.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::uint32_t HostWindow::atom(const char* name)
{
    // only_if_exists is 0, so the atom is created when new; XCB_ATOM_NONE comes back when no reply
    // arrives.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = XCB_ATOM_NONE;
    if (reply != nullptr) result = reply->atom;
    std::free(reply);
    return result;
}

// Three outcomes: true once `done` holds, false when kAnswerPatienceSeconds passed first, and
// nothing when `pump` reports the window closed. `done` is checked before each pump, so a
// condition that already holds returns at once without pumping. The deadline is checked only
// between steps, so the wait can run one step over.
std::optional<bool> pumpUntil(const std::function<bool(double seconds)>& pump, const std::function<bool()>& done)
{
    constexpr double kStepSeconds = 0.03;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnswerPatienceSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        if (!pump(kStepSeconds)) return std::nullopt;
    }
    return true;
}

// Runs at most kSettleFrames frames. Running out of frames also returns true; only a failing frame
// returns false.
bool framesUntil(const std::function<bool()>& frame, const std::function<bool()>& done)
{
    for (int n = 0; n < kSettleFrames && !done(); ++n) {
        if (!frame()) return false;
    }
    return true;
}

namespace {

// The text input dialog as the editor lays it over itself: its 300 × 104 point content centred
// across and 26 points above the middle, the field at 12, 36 (276 × 24), "Cancel" at 96, 72 and
// "Apply" at 192, 72 (96 × 24 each), from the content's top left. X11 windows show the editor at
// one pixel a point.
struct TextInputDialog {
    // The dialog's content box in window pixels.
    PixelBox content;
    PixelBox field;
    // The buttons' centres, not their boxes.
    std::pair<int, int> cancel;
    std::pair<int, int> apply;
    // The content's title strip, above the field and its caret: the dialog shows while the
    // strip differs from what it showed before the dialog opened, and has gone once it differs
    // from what the open dialog showed there (what lies beneath, a code bar or a status line
    // showing the new code, may have changed meanwhile).
    PixelBox title;

    // For a 600 × 400 window: content {150, 122, 300, 104}, where 122 = 200 − 52 − 26; field {162,
    // 158, 276, 24}; Cancel at 294, 206; Apply at 390, 206; title strip {150, 122, 300, 32}. Odd
    // sizes lose half a pixel to integer division.
    TextInputDialog(int width, int height)
    {
        content = {width / 2 - 150, height / 2 - 52 - 26, 300, 104};
        field = {content.x + 12, content.y + 36, 276, 24};
        cancel = {content.x + 96 + 48, content.y + 72 + 12};
        apply = {content.x + 192 + 48, content.y + 72 + 12};
        title = {content.x, content.y, content.width, 32};
    }
};

}  // namespace

// Plays, in order: type a new code and press Return; open, type and leave by Escape, by Cancel and
// by a press elsewhere; paste a code from another application's clipboard and press Return; type
// the first code back and press Apply. Opening and closing are seen only as changes in the
// dialog's title strip, typing as a change in its field. A timeout is reported through `check` and
// the play goes on. False comes back only once `pump` reports the window closed.
bool playModelCodeEntry(HostWindow& window, std::uint32_t child, int width, int height, const PixelBox& code,
                        const std::function<std::string()>& engineCode, const std::function<bool(double seconds)>& pump,
                        const std::function<void(bool passed, const std::string& what)>& check)
{
    constexpr std::uint32_t kReturn = 0xFF0D;
    constexpr std::uint32_t kEscape = 0xFF1B;
    constexpr std::uint32_t kControl = 0xFFE3;
    constexpr std::uint8_t kLeftButton = 1;
    const TextInputDialog dialog(width, height);
    const auto shown = [&] {
        return window.pixels(child, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    };
    const auto click = [&](std::pair<int, int> at) {
        window.movePointer(child, at.first, at.second);
        window.pressButton(kLeftButton);
        window.releaseButton(kLeftButton);
    };
    // The pointer away from the editor, so that nothing in the pictures is hovered.
    window.movePointer(child, width + 8, height + 8);
    if (!pump(0.1)) return false;
    std::vector<std::uint32_t> openTitle;
    // Compared with `openTitle`, so every step that alters the open dialog's strip must refresh
    // it, as type() and the paste do.
    const auto isClosed = [&] { return region(shown(), width, dialog.title) != openTitle; };

    // Opens the text input with a double click on the code; false once the window was closed.
    const auto open = [&](const std::string& why) {
        // Taken before the double click, because the change from this picture is what shows the
        // dialog opened.
        const std::vector<std::uint32_t> closedTitle = region(shown(), width, dialog.title);
        window.doubleClick(child, code.x + code.width / 2, code.y + code.height / 2);
        const std::optional<bool> opened =
            pumpUntil(pump, [&] { return region(shown(), width, dialog.title) != closedTitle; });
        // Nothing means the window closed, which ends the play; false (a timeout) is only
        // reported.
        if (!opened) return false;
        check(*opened, "a double click on the model code shows the text input in the window" + why);
        openTitle = region(shown(), width, dialog.title);
        return true;
    };
    // Types `text` into the open input; false once the window was closed.
    const auto type = [&](const std::string& text) {
        const std::vector<std::uint32_t> field = region(shown(), width, dialog.field);
        check(window.typeText(text), "the keyboard types \"" + text + "\"");
        const std::optional<bool> typed = pumpUntil(pump, [&] { return region(shown(), width, dialog.field) != field; });
        if (!typed) return false;
        check(*typed, "typed keys show in the text input's field");
        // Typing may change the strip as well, so closing is judged from what the dialog shows
        // now.
        openTitle = region(shown(), width, dialog.title);
        return true;
    };

    const std::string before = engineCode();
    const std::vector<std::uint32_t> codeBar = region(shown(), width, code);
    // Picks the one of the two codes that differs from the engine's, so applying it is a change
    // that can be seen.
    const std::string typed = before == "FTN2Y7-AB" ? "FTN2Y7-AC" : "FTN2Y7-AB";
    if (!open("") || !type(typed)) return false;
    check(window.tapKey(kReturn), "Return is pressed");
    // Both must hold: the engine has the code and the dialog has gone.
    std::optional<bool> done = pumpUntil(pump, [&] { return engineCode() == typed && isClosed(); });
    if (!done) return false;
    check(*done, "Return applies the typed code: the engine has \"" + engineCode() + "\", the input closes");
    // `codeBar` was taken before the first opening, so any change from the old code bar counts.
    done = pumpUntil(pump, [&] { return region(shown(), width, code) != codeBar; });
    if (!done) return false;
    check(*done, "the code bar shows the new code");

    // Ways out that leave the engine's code alone, each on an input with something typed.
    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"Escape", [&] { window.tapKey(kEscape); }},
        {"\"Cancel\"", [&] { click(dialog.cancel); }},
        {"a press elsewhere in the editor", [&] { click({width - 4, 4}); }},
    };
    // Each exit gets a freshly opened input with "ZZ" typed, so an exit that applied would change
    // the engine's code away from `typed`.
    for (const auto& [how, cancel] : cancels) {
        const std::string what = std::string(" (then ") + how + ")";
        if (!open(what) || !type("ZZ")) return false;
        cancel();
        done = pumpUntil(pump, isClosed);
        if (!done) return false;
        check(*done && engineCode() == typed,
              std::string(how) + " closes the text input; the engine keeps \"" + engineCode() + "\"");
    }

    // A code copied in another application, line break and all, is pasted with Control-V over
    // the code the input opens with, and Return applies it.
    const std::string pasted = "DTNZ4Q-1";
    // Taken before the input opens, so the selection is owned when Control-V asks for it. The
    // owner lives until the function returns. The line break is added, yet the engine must end up
    // with `pasted` alone.
    const ClipboardOwner clipboard(pasted + "\n");
    // A failure is reported and the paste is still tried.
    check(clipboard.ok(), "another application holds a model code on the clipboard");
    if (!open(" (then a paste)")) return false;
    // Taken after opening, because the input opens showing the current code.
    const std::vector<std::uint32_t> unpasted = region(shown(), width, dialog.field);
    check(window.tapKey('v', {kControl}), "Control-V is pressed");
    done = pumpUntil(pump, [&] { return region(shown(), width, dialog.field) != unpasted; });
    if (!done) return false;
    check(*done, "Control-V pastes the other application's code into the text input");
    // Pasting can change the title strip too; refreshed for the same reason as in type().
    openTitle = region(shown(), width, dialog.title);
    check(window.tapKey(kReturn), "Return is pressed");
    done = pumpUntil(pump, [&] { return engineCode() == pasted && isClosed(); });
    if (!done) return false;
    check(*done, "Return applies the pasted code: the engine has \"" + engineCode() + "\", the input closes");

    // "Apply" applies, as Return does.
    if (!open(" (then \"Apply\")") || !type(before)) return false;
    click(dialog.apply);
    done = pumpUntil(pump, [&] { return engineCode() == before && isClosed(); });
    if (!done) return false;
    check(*done, "\"Apply\" applies the typed code: the engine has \"" + engineCode() + "\", the input closes");
    window.movePointer(child, width + 8, height + 8);
    // The last pump's result is the return, so a window closed at the end still reports false.
    return pump(0.1);
}

// A pixel differs when its red, green or blue byte differs by more than `channelTolerance`; the
// top byte is ignored. With a tolerance of 2, 0x102030 and 0x102333 differ, since green and blue
// each differ by 3. Sizes that do not match width × height leave `compared` at 0, which
// withinTolerance rejects.
PictureDifference comparePictures(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& expected,
                                  int width, int height, int channelTolerance)
{
    PictureDifference difference;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || shown.size() != count || expected.size() != count) return difference;
    difference.compared = count;
    for (std::size_t i = 0; i < count; ++i) {
        bool differs = false;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = static_cast<int>((shown[i] >> shift) & 0xFF);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
            differs = differs || std::abs(a - b) > channelTolerance;
        }
        if (!differs) continue;
        // The post-increment is 0 only for the first differing pixel, whose place is recorded.
        if (difference.differing++ == 0) {
            difference.firstX = static_cast<int>(i % static_cast<std::size_t>(width));
            difference.firstY = static_cast<int>(i / static_cast<std::size_t>(width));
        }
    }
    return difference;
}

// Clips `box` to the picture, whose height follows from its size and `width`, and returns the
// pixels row by row. A box {−5, 0, 10, 1} on a 100-pixel-wide picture gives the 5 pixels x 0…4 of
// row 0. Boxes clipped the same way on pictures of equal size give vectors of equal length, so
// `!=` compares the pixels themselves.
std::vector<std::uint32_t> region(const std::vector<std::uint32_t>& picture, int width, const PixelBox& box)
{
    std::vector<std::uint32_t> result;
    if (width <= 0) return result;
    const int height = static_cast<int>(picture.size() / static_cast<std::size_t>(width));
    for (int y = std::max(0, box.y); y < std::min(height, box.y + box.height); ++y) {
        for (int x = std::max(0, box.x); x < std::min(width, box.x + box.width); ++x)
            result.push_back(picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
    return result;
}

bool withinTolerance(const PictureDifference& difference)
{
    // Integer form of differing / compared ≤ kDifferingPixelsPerThousand / 1000, with no division.
    // An empty comparison never passes.
    return difference.compared > 0 && difference.differing * 1000 <= difference.compared * kDifferingPixelsPerThousand;
}

std::string describe(const PictureDifference& difference)
{
    // For example "3 of 100 pixels differ, first at 4, 7"; the place is added only when some pixel
    // differs.
    std::string text = std::to_string(difference.differing);
    text += " of ";
    text += std::to_string(difference.compared);
    text += " pixels differ";
    if (difference.differing > 0) {
        text += ", first at ";
        text += std::to_string(difference.firstX);
        text += ", ";
        text += std::to_string(difference.firstY);
    }
    return text;
}

// Packs each RGBA pixel into 0xRRGGBB, dropping alpha, the same layout as HostWindow::pixels.
// `width` and `height` are written only when the PNG decodes; otherwise they stay untouched and
// the result is empty.
std::vector<std::uint32_t> readPicture(const std::filesystem::path& file, int& width, int& height)
{
    std::vector<std::uint32_t> result;
    const auto image = gs::plat::imageio::decodePNG(file.string());
    if (!image) return result;
    width = image->width;
    height = image->height;
    result.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < result.size(); ++i) {
        const std::uint8_t* p = image->rgba.get() + i * 4;
        result[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    return result;
}

namespace {

// The product's script of the skin folder `skin`; empty when it cannot be read.
std::string skinScript(const std::filesystem::path& skin)
{
    // A missing or unreadable file gives the empty string, so every lookup in it finds nothing.
    std::ifstream in(skin / "Scripts" / "Quorivane.txt");
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The control's box, summed up its parent chain, is scaled by the window width over the root
// control's width. Nothing comes back when either of the two cannot be found.
std::optional<PixelBox> controlBoxInSkin(const std::filesystem::path& skin, const std::string& module,
                                         const std::string& parameter, int windowWidth)
{
    const std::string script = skinScript(skin);
    const std::optional<PixelBox> control = controlBoxInScript(script, module, parameter);
    const std::optional<PixelBox> root = rootBoxInScript(script);
    if (!control || !root) return std::nullopt;
    return scaledBox(*control, root->width, windowWidth);
}

std::optional<PixelBox> namedControlBoxInSkin(const std::filesystem::path& skin, const std::string& name,
                                              int windowWidth)
{
    const std::string script = skinScript(skin);
    const std::optional<PixelBox> control = namedControlBoxInScript(script, name);
    const std::optional<PixelBox> root = rootBoxInScript(script);
    if (!control || !root) return std::nullopt;
    return scaledBox(*control, root->width, windowWidth);
}

// In script units, unscaled.
std::optional<PixelBox> skinRootBox(const std::filesystem::path& skin) { return rootBoxInScript(skinScript(skin)); }

// The float product is truncated: 125% of 801 is 1001.25, so 1001.
std::pair<int, int> editorSizeAt(int percent, int skinWidth, int skinHeight)
{
    const float factor = static_cast<float>(percent) / 100.0f;
    return {static_cast<int>(static_cast<float>(skinWidth) * factor),
            static_cast<int>(static_cast<float>(skinHeight) * factor)};
}

// Returns the first percent in the step sequence whose width equals `width` exactly, or 0 when
// none does. Only widths are compared, so the height passed is 0.
int editorPercentOf(int width, int skinWidth)
{
    for (int percent = kSmallestEditorPercent; percent <= kLargestEditorPercent; percent += kEditorPercentStep)
        if (editorSizeAt(percent, skinWidth, 0).first == width) return percent;
    return 0;
}

// Walks down from the largest percent and returns the first one that differs from `currentPercent`
// and fits both dimensions of `screen`; 0 when none does.
int largestOtherEditorSize(int currentPercent, int skinWidth, int skinHeight, std::pair<int, int> screen)
{
    for (int percent = kLargestEditorPercent; percent >= kSmallestEditorPercent; percent -= kEditorPercentStep) {
        const auto [width, height] = editorSizeAt(percent, skinWidth, skinHeight);
        if (percent != currentPercent && width <= screen.first && height <= screen.second) return percent;
    }
    return 0;
}

std::pair<int, int> HostWindow::screenSize()
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The first screen, in pixels.
    return {screen->width_in_pixels, screen->height_in_pixels};
}

std::pair<int, int> HostWindow::onScreen(std::uint32_t of, int x, int y)
{
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, of, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
        nullptr);
    // {−1, −1} when the translation gets no reply.
    if (at == nullptr) return {-1, -1};
    const std::pair<int, int> result{at->dst_x, at->dst_y};
    std::free(at);
    return result;
}

namespace {

// How long the hand waits for the menu to appear (only against a hang), and for the highlight to
// follow the pointer (a place where none shows by then is taken for padding or a separator).
constexpr auto kMenuPatience = std::chrono::seconds(60);
// A place without a highlight costs this whole wait, hence the step after a miss below.
constexpr auto kHighlightPatience = std::chrono::milliseconds(1000);
constexpr auto kPoll = std::chrono::milliseconds(10);
// Pixels the hand moves up after a place where no row lit up.
constexpr int kStepAfterMiss = 4;

// The hand's own view of the display.
class Display {
public:
    // A connection of its own, used only on the hand's thread, so it shares no event queue with
    // HostWindow's.
    Display() : connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection) == 0)
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~Display() { xcb_disconnect(connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return xcb_connection_has_error(connection) == 0; }

    // The lowest viewable override-redirect window on the root: a menu's first level.
    std::optional<PixelBox> popup(std::uint32_t& id)
    {
        std::optional<PixelBox> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (tree == nullptr) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (a != nullptr && g != nullptr && a->override_redirect != 0 && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                // The parent is the root, so these are screen coordinates.
                found = PixelBox{g->x, g->y, g->width, g->height};
                id = children[i];
            }
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }

    // Whether each row of window `of`'s pixel column `x` shows the menu's highlight.
    std::vector<bool> highlightedRows(std::uint32_t of, int x, int height)
    {
        std::vector<bool> rows;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, of, static_cast<std::int16_t>(x), 0, 1,
                          static_cast<std::uint16_t>(height), ~0u),
            nullptr);
        if (reply == nullptr) return rows;
        if (reply->depth == 24 && xcb_get_image_data_length(reply) == height * 4) {
            const std::uint8_t* data = xcb_get_image_data(reply);
            for (int y = 0; y < height; ++y) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, data + y * 4, 4);
                const int red = static_cast<int>((pixel >> 16) & 0xFF);
                const int blue = static_cast<int>(pixel & 0xFF);
                rows.push_back(blue > red + 0x60);
            }
        }
        std::free(reply);
        return rows;
    }

    void moveTo(int x, int y)
    {
        // Root coordinates, unlike HostWindow::movePointer, which translates first.
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        sync();
    }
    void click()
    {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

private:
    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

}  // namespace

// The thread starts at once and begins looking for a popup, so the hand must exist before the
// click that opens the menu.
MenuHand::MenuHand(int rowFromBottom) : worker([this, rowFromBottom] { run(rowFromBottom); }) {}

MenuHand::~MenuHand()
{
    // Waits for run() to end, which can take both patiences when no menu shows or its rows never
    // light up.
    if (worker.joinable()) worker.join();
}

// Waits for a menu, then probes from its bottom pixel upward. Each place that lights a band counts
// as one row and jumps above that band; each miss jumps a few pixels. Once the wanted row, counted
// from the bottom from 0, is found, it clicks the band's middle; otherwise it records why and
// clicks outside to dismiss the menu. `finished` is set last on every path.
void MenuHand::run(int rowFromBottom)
{
    Display display;
    if (!display.ok()) {
        why = "no connection to the display";
        finished = true;
        return;
    }
    std::uint32_t popup = 0;
    std::optional<PixelBox> menu;
    const auto giveUp = std::chrono::steady_clock::now() + kMenuPatience;
    while (!(menu = display.popup(popup)) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kPoll);
    if (!menu) {
        why = "no menu appeared";
        finished = true;
        return;
    }
    // Recorded before the scan, so the menu's place is known even when counting its rows fails.
    seen = *menu;
    // A column inside the border, left of the check marks and titles: only the highlight and
    // the menu's background are there.
    constexpr int kColumn = 2;
    // The highlighted band that holds row y once the pointer is over it; nothing when no row
    // lights up there (padding, a separator) within the patience.
    const auto bandAt = [&](int y) -> std::optional<std::pair<int, int>> {
        display.moveTo(menu->x + menu->width / 2, menu->y + y);
        const auto until = std::chrono::steady_clock::now() + kHighlightPatience;
        do {
            const std::vector<bool> rows = display.highlightedRows(popup, kColumn, menu->height);
            // The size check treats an unreadable image like an unlit row and keeps polling.
            if (static_cast<int>(rows.size()) == menu->height && rows[static_cast<std::size_t>(y)]) {
                int top = y;
                int bottom = y + 1;
                while (top > 0 && rows[static_cast<std::size_t>(top - 1)]) --top;
                while (bottom < menu->height && rows[static_cast<std::size_t>(bottom)]) ++bottom;
                return std::make_pair(top, bottom);
            }
            std::this_thread::sleep_for(kPoll);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    };
    int row = -1;
    // An empty band just below the menu, in use until a row is found.
    std::pair<int, int> band{menu->height, menu->height};
    // A menu whose rows never light up is not scanned pixel by pixel for ever.
    const auto stopLooking = std::chrono::steady_clock::now() + kMenuPatience;
    for (int y = menu->height - 1; y >= 0 && row < rowFromBottom && std::chrono::steady_clock::now() < stopLooking;
         --y) {
        if (const auto found = bandAt(y)) {
            band = *found;
            ++row;
            // With the menu 200 high, a probe at 199 that lights 180…199 counts row 0 and sets y
            // to 180; the loop's decrement then probes 179.
            y = band.first;  // the loop steps to the pixel above the band
        } else {
            // Padding and separators light nothing, and each pixel of them costs the whole
            // patience: cross them a few pixels at a time. Every row is far taller than the
            // step, so none is stepped over.
            y -= kStepAfterMiss - 1;
        }
    }
    if (row == rowFromBottom) {
        // A band 100…119 (second value 120) is clicked at y 110 inside the menu.
        display.moveTo(menu->x + menu->width / 2, menu->y + (band.first + band.second) / 2);
        display.click();
    } else {
        why = "the menu has " + std::to_string(row + 1) + " rows, not " + std::to_string(rowFromBottom + 1);
        // A press outside the menu dismisses it.
        display.moveTo(menu->x > 0 ? menu->x - 1 : menu->x + menu->width + 1, menu->y);
        display.click();
    }
    finished = true;
}

// Keeps a stream on the original standard output for the report and points descriptor 1 at
// standard error, so anything else printed there goes to standard error. The flush first sends
// already buffered output to the original place. When dup fails, standard output itself comes
// back.
std::FILE* separateReport()
{
    std::fflush(stdout);
    const int reportDescriptor = dup(STDOUT_FILENO);
    if (reportDescriptor >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
        if (std::FILE* stream = fdopen(reportDescriptor, "w")) return stream;
    }
    if (reportDescriptor >= 0) close(reportDescriptor);
    return stdout;
}

// The error_code overload turns an unreadable folder into false instead of an exception.
bool skinOffersPreferences(const std::filesystem::path& skinFolder)
{
    std::error_code error;
    return std::filesystem::is_regular_file(skinFolder / "Scripts" / "PreferencesMenu.txt", error);
}

// The switch's screen place is recorded and the hand started before the click; the host is then
// pumped while the hand finds and clicks the menu. windowClosed when `pump` fails, notChosen when
// the hand does not end within 120 s. Otherwise chosen, also when the hand failed, which is
// reported through `check`. The menu is expected at the click point, pushed back so that it fits
// on the screen.
MenuChoice chooseSizeInMenu(HostWindow& window, std::uint32_t child, const PixelBox& button, int percent,
                            const std::filesystem::path& skinFolder, const std::function<bool(double seconds)>& pump,
                            const std::function<void(bool passed, const std::string& what)>& check)
{
    // Only against a hang: the hand ends as soon as it has chosen (or found no menu).
    constexpr double kMenuSeconds = 120;
    const std::string name = std::to_string(percent) + "%";
    const int x = button.x + button.width / 2;
    const int y = button.y + button.height / 2;
    // Taken before the menu opens, since it is compared with the menu's place afterwards.
    const std::pair<int, int> clicked = window.onScreen(child, x, y);
    MenuHand hand(sizeRowFromBottom(percent, skinOffersPreferences(skinFolder)));
    window.movePointer(child, x, y);
    if (!pump(0.1)) return MenuChoice::windowClosed;
    window.pressButton(1);
    window.releaseButton(1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kMenuSeconds);
    // The editor's GUI runs in this thread, so it has to keep pumping for the menu to open and to
    // answer the hand's moves and click.
    while (!hand.done() && std::chrono::steady_clock::now() < end)
        if (!pump(0.05)) return MenuChoice::windowClosed;
    if (!hand.done()) {
        check(false, "the skin switch's menu is chosen from within " + std::to_string(kMenuSeconds) + " s");
        return MenuChoice::notChosen;
    }
    check(hand.failure().empty(), "a click on the skin switch opens its menu and \"" + name + "\" is chosen" +
                                      (hand.failure().empty() ? std::string() : " (" + hand.failure() + ")"));
    const PixelBox& menu = hand.menu();
    const std::pair<int, int> screen = window.screenSize();
    // On a 1920-pixel-wide screen, a click at x 1850 with a 200-wide menu expects the menu at
    // 1720.
    const int expectedX = std::max(0, std::min(clicked.first, screen.first - menu.width));
    const int expectedY = std::max(0, std::min(clicked.second, screen.second - menu.height));
    // One pixel of slack either way.
    check(std::abs(menu.x - expectedX) <= 1 && std::abs(menu.y - expectedY) <= 1,
          "the menu opens where the switch was clicked (" + std::to_string(menu.x) + ", " + std::to_string(menu.y) +
              " for " + std::to_string(clicked.first) + ", " + std::to_string(clicked.second) + ")");
    return MenuChoice::chosen;
}

// Reads the skin's size, the editor's current percent from its width, and the largest other
// percent that fits on the screen with room left for the pointer. Each part is reported through
// `check`, and nothing comes back when any is unknown.
std::optional<SizeChange> planSizeChange(HostWindow& window, const std::filesystem::path& skinFolder, int editorWidth,
                                         const std::function<void(bool passed, const std::string& what)>& check)
{
    // Room left beside a larger editor on the screen, for the pointer to rest outside it.
    constexpr int kPointerRoom = 16;
    const std::optional<PixelBox> skin = skinRootBox(skinFolder);
    check(skin.has_value(), "the skin's size is known");
    if (!skin) return std::nullopt;
    const int current = editorPercentOf(editorWidth, skin->width);
    const auto [screenWidth, screenHeight] = window.screenSize();
    // The pointer room is taken off both dimensions, so a size filling the screen exactly is not
    // chosen.
    const int other =
        largestOtherEditorSize(current, skin->width, skin->height, {screenWidth - kPointerRoom, screenHeight - kPointerRoom});
    check(current != 0 && other != 0, "the editor's size (" + std::to_string(current) +
                                          "%) and another that fits on the screen (" + std::to_string(other) + "%)");
    if (current == 0 || other == 0) return std::nullopt;
    return SizeChange{*skin, current, other};
}

}  // namespace gs::hostkit
