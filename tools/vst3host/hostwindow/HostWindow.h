#pragma once
// The host's side of an X11 display, as the test hosts play it when they open a plug-in's
// editor in a window: their own connection to $DISPLAY, a top-level window that asks the
// window manager to be told of a close, the windows the editor put into it, the server's view
// of their pixels, and the user's hand through the XTEST extension (pointer moves and button
// presses the server treats as real input).
//
// Also the sandbox both test hosts set up before they load a library: HOME and the XDG folders
// pointed into an emptied folder, and the editor's resources copied into the product folder.
//
// THREADS: the host's main thread (its GUI thread) only.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace gs::hostkit {

// Empties `root` and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DATA_DIRS and
// XDG_CACHE_HOME into it; false (with a line on standard error) when a folder cannot be made.
bool prepareSandbox(const std::filesystem::path& root);
// Copies the editor's resources (a folder with "Scripts" and "Fonts") into the product folder
// of the sandbox's local domain; false (with a line) when it cannot.
bool installSkin(const std::filesystem::path& from);
// Copies a folder of presets (the factory bank, say) into the sandbox's machine preset root,
// where an install puts the product's presets; false (with a line) when it cannot.
bool installPresets(const std::filesystem::path& from);
// Copies a preferences file into the sandbox as the user's saved editor preferences (a user
// who chose another editor size, say); false (with a line) when it cannot.
bool installPreferences(const std::filesystem::path& from);
// The skin the plug-in at `library` (a bundle, the library inside one or a library of its
// own) reads, found where the plug-in looks for it: the product folder under each data folder
// of the environment ($XDG_DATA_HOME, then $XDG_DATA_DIRS), then a bundle's own resources.
// Nothing when none holds the product's GUI Script.
std::optional<std::filesystem::path> installedSkin(const std::filesystem::path& library);

// A rectangle in a window's pixels, from its top left.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The box of the control bound to `module` / `parameter` in a GUI Script text, in the skin's
// points from the root's top left (the bounds of its parents added up); nothing when the
// script binds no control to it or a parent is missing.
std::optional<PixelBox> controlBoxInScript(const std::string& script, const std::string& module,
                                           const std::string& parameter);
// The box of the control named `name` in a GUI Script text, as above; nothing when there is none
// or a parent is missing.
std::optional<PixelBox> namedControlBoxInScript(const std::string& script, const std::string& name);
// The box of the script's root control (the first whose parent is the root): the skin's size.
std::optional<PixelBox> rootBoxInScript(const std::string& script);
// `box` in a window of `windowWidth` pixels that shows a skin `skinWidth` points wide.
PixelBox scaledBox(const PixelBox& box, int skinWidth, int windowWidth);

class HostWindow {
public:
    // Connects to $DISPLAY; ok() says whether that worked.
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const;

    // Maps the top-level window at `width` × `height`, titled `title`.
    void open(std::uint16_t width, std::uint16_t height, const char* title);
    // The host's window takes a new size (a plug-in asked for one).
    void resize(std::uint16_t width, std::uint16_t height);
    // Destroys the window (as a host does once the editor in it is closed); open() makes
    // another.
    void close();
    // Whether the user closed the window (WM_DELETE_WINDOW) or anything destroyed it.
    bool closed();

    std::uint32_t id() const { return window; }
    // The windows the editor put into ours.
    std::vector<std::uint32_t> children();
    // A window's size; 0 × 0 when the server does not know it.
    std::pair<int, int> size(std::uint32_t of);
    // The screen's size.
    std::pair<int, int> screenSize();
    // Where pixel (x, y) of window `of` lies on the screen; (-1, -1) when the server will not say.
    std::pair<int, int> onScreen(std::uint32_t of, int x, int y);
    // A window's pixels as 0xRRGGBB, rows top to bottom; empty when the server will not say or
    // keeps them in a format other than 32 bits per pixel of a 24-bit TrueColor visual.
    std::vector<std::uint32_t> pixels(std::uint32_t of, std::uint16_t width, std::uint16_t height);

    // Whether the server offers XTEST.
    bool canFakeInput();
    // The pointer to (x, y) of window `of`, a button pressed or released, as a user's hand
    // would; each waits until the server has taken it.
    void movePointer(std::uint32_t of, int x, int y);
    void pressButton(std::uint8_t button);
    void releaseButton(std::uint8_t button);
    // Two clicks of the left button at (x, y) of window `of`, as quickly as a user's double click.
    // A double click soon after the last one would count as the third and fourth clicks of one
    // gesture, so it waits past the display's multiple-click interval first, as a hand does.
    void doubleClick(std::uint32_t of, int x, int y);
    // The key that types `keysym` (with Shift when the keyboard puts it there) pressed and
    // released while the keys of `held` (keysyms: Control_L, Alt_L, Super_L …) are held down;
    // false, with nothing pressed, when the keyboard has no key for one of them.
    bool tapKey(std::uint32_t keysym, std::initializer_list<std::uint32_t> held = {});
    // Each character of `text` (Latin-1) typed with tapKey; false at the first it cannot type.
    bool typeText(std::string_view text);

    // Waits until the server has handled this connection's requests.
    void sync();

private:
    std::uint32_t atom(const char* name);
    // The key and the column (0 plain, 1 with Shift) of `keysym` in the keyboard's mapping;
    // key 0 when it has none.
    std::pair<std::uint8_t, int> keyOf(std::uint32_t keysym);
    void fakeKey(bool press, std::uint8_t key);

    xcb_connection_t* connection;
    std::uint32_t window = 0;
    std::uint32_t root = 0;
    std::uint32_t protocols = 0;
    std::uint32_t deleteWindow = 0;
    bool gone = false;       // closed by the user or destroyed
    bool destroyed = false;  // no longer on the server
    // The keyboard's mapping, read when a key is first typed.
    std::uint8_t firstKeycode = 0;
    std::uint8_t keysymsPerKeycode = 0;
    std::chrono::steady_clock::time_point lastDoubleClick{};
    std::vector<std::uint32_t> keysyms;
};

// How far two pictures of 0xRRGGBB pixels differ: the pixels that differ by more than
// `channelTolerance` in a channel, of how many compared, and the first of them.
struct PictureDifference {
    std::size_t compared = 0;
    std::size_t differing = 0;
    int firstX = -1;
    int firstY = -1;
};

// Compares `shown` with `expected` (both `width` × `height`); `compared` is 0 when either
// has another size.
PictureDifference comparePictures(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& expected,
                                  int width, int height, int channelTolerance);

// The pixels of `box` taken out of a picture `width` wide (the box clipped to the picture).
std::vector<std::uint32_t> region(const std::vector<std::uint32_t>& picture, int width, const PixelBox& box);

// The editor's pictures are compared as its stored pictures are: a channel may differ by 2, and
// at most one pixel in a thousand by more (text may move by a step between font releases).
inline constexpr int kChannelTolerance = 2;
inline constexpr std::size_t kDifferingPixelsPerThousand = 1;
// Whether `difference` stays within that tolerance (and anything was compared).
bool withinTolerance(const PictureDifference& difference);
// The difference as a report's words: "N of M pixels differ, first at X, Y".
std::string describe(const PictureDifference& difference);

// A PNG file as 0xRRGGBB pixels (alpha left out: the editor is opaque); empty, with the
// decoder's line on standard error, when it cannot be read.
std::vector<std::uint32_t> readPicture(const std::filesystem::path& file, int& width, int& height);

// The box of the control bound to `module` / `parameter` in the product's script of the skin
// folder `skin` ("Scripts/Quorivane.txt"), in the pixels of a window `windowWidth` wide that
// shows the skin scaled; nothing when the skin has no such control.
std::optional<PixelBox> controlBoxInSkin(const std::filesystem::path& skin, const std::string& module,
                                         const std::string& parameter, int windowWidth);
// The same for the control named `name`.
std::optional<PixelBox> namedControlBoxInSkin(const std::filesystem::path& skin, const std::string& name,
                                              int windowWidth);
// The size of the product's skin (its root control) in points; nothing when it cannot be read.
std::optional<PixelBox> skinRootBox(const std::filesystem::path& skin);

// The editor sizes a user chooses on the skin switch, in percent of the skin: 70 to 200 in steps
// of 10.
// Seconds each round of opening and closing shows the editor: the round that is looked at waits
// for its first frames to settle, the rounds before it show a few frames each.
inline constexpr double kLookedAtRoundSeconds = 0.4;
inline constexpr double kPassingRoundSeconds = 0.1;

inline constexpr int kSmallestEditorPercent = 70;
inline constexpr int kLargestEditorPercent = 200;
inline constexpr int kEditorPercentStep = 10;
// The editor's size in pixels at `percent` of a skin `skinWidth` × `skinHeight`, as the editor
// works it out (a single-precision factor, the product cut to whole pixels).
std::pair<int, int> editorSizeAt(int percent, int skinWidth, int skinHeight);
// Which of those sizes a window `width` wide shows; 0 when none.
int editorPercentOf(int width, int skinWidth);
// The largest size other than `currentPercent` whose editor fits on a screen `screen`; 0 when none.
int largestOtherEditorSize(int currentPercent, int skinWidth, int skinHeight, std::pair<int, int> screen);
// The row of the size `percent` in the skin switch's menu, counted from its lowest item (0)
// without separators: below the sizes come a separator, "Text Antialiasing" and "Gamma", and,
// when the skin ships its preferences script, a separator and "Preferences...".
inline int sizeRowFromBottom(int percent, bool preferencesOffered = false)
{
    return (preferencesOffered ? 3 : 2) + (kLargestEditorPercent - percent) / kEditorPercentStep;
}
// Whether the skin folder `skinFolder` ships the preferences script ("Scripts/PreferencesMenu.txt").
bool skinOffersPreferences(const std::filesystem::path& skinFolder);

// A user's hand on a popup menu that the plug-in opens and tracks on the host's GUI thread (the
// menu's own loop blocks that thread until it closes): a connection of its own to $DISPLAY and a
// thread of its own. It waits for the menu to appear, hovers its rows from the lowest up, one
// row at a time as the highlight shows where each lies, and clicks the row `rowFromBottom`
// (0: the lowest item; separators and the padding are not rows). What it could not do is given
// by failure(); a menu it cannot find its row in is dismissed with a press outside it.
class MenuHand {
public:
    explicit MenuHand(int rowFromBottom);
    ~MenuHand();
    MenuHand(const MenuHand&) = delete;
    MenuHand& operator=(const MenuHand&) = delete;

    // Whether the hand has finished (clicked, or given up).
    bool done() const { return finished.load(); }
    // Once done: empty when the row was clicked, else why not.
    const std::string& failure() const { return why; }
    // Once done: where the menu was on the screen (its root level), 0 × 0 when none appeared.
    const PixelBox& menu() const { return seen; }

private:
    void run(int rowFromBottom);

    std::thread worker;
    std::atomic<bool> finished{false};
    std::string why;
    PixelBox seen;
};

// The sizes a user's change of size plays: the editor's own and the largest other that leaves
// room beside it on the screen for the pointer, with the skin's own box. Each finding goes to
// `check`; none when the skin's size or no other size is known.
struct SizeChange {
    PixelBox skin;
    int currentPercent = 0;
    int otherPercent = 0;
};
std::optional<SizeChange> planSizeChange(HostWindow& window, const std::filesystem::path& skinFolder, int editorWidth,
                                         const std::function<void(bool passed, const std::string& what)>& check);

// How a user's choice in the skin switch's menu ended.
enum class MenuChoice {
    chosen,        // the hand finished: it clicked the row, or says why not
    notChosen,     // the hand did not finish in time
    windowClosed,  // the host's window went while the menu was open
};

// A user's click on `button` (editor pixels) in the editor's `child` window, then the size of
// `percent` chosen in the menu that pops up (whose rows the skin in `skinFolder` decides), while
// `pump(seconds)` runs the host's GUI thread
// (false: the window was closed). Each finding goes to `check`: the menu chosen in time, the row
// clicked, the menu opened where the switch was clicked or pushed back onto the screen.
MenuChoice chooseSizeInMenu(HostWindow& window, std::uint32_t child, const PixelBox& button, int percent,
                            const std::filesystem::path& skinFolder, const std::function<bool(double seconds)>& pump,
                            const std::function<void(bool passed, const std::string& what)>& check);

// A user's press and drag: the pointer to (x, y) of window `of`, the left button down, moved by
// `dy` in `steps` steps, released. `between` runs the host's GUI thread for a while between the
// steps and answers false once the window was closed; then the drag stops and answers false.
template <typename Between>
bool dragVertically(HostWindow& window, std::uint32_t of, int x, int y, int dy, int steps, Between between)
{
    constexpr std::uint8_t kLeftButton = 1;
    window.movePointer(of, x, y);
    if (!between(0.1)) return false;
    window.pressButton(kLeftButton);
    if (!between(0.1)) return false;
    for (int step = 1; step <= steps; ++step) {
        window.movePointer(of, x, y + dy * step / steps);
        if (!between(0.05)) return false;
    }
    window.releaseButton(kLeftButton);
    return between(0.2);
}

// A user's wheel over (x, y) of window `of`: `steps` clicks up (buttons 4) or down (5), with
// `between` run after each; false once the window was closed.
template <typename Between>
bool turnWheel(HostWindow& window, std::uint32_t of, int x, int y, bool up, int steps, Between between)
{
    const std::uint8_t button = up ? 4 : 5;
    window.movePointer(of, x, y);
    if (!between(0.1)) return false;
    for (int step = 0; step < steps; ++step) {
        window.pressButton(button);
        window.releaseButton(button);
        if (!between(0.05)) return false;
    }
    return between(0.1);
}

// How long a user's hand waits for the editor to answer before a check fails: only against a
// hang (a loaded machine is slower, never this much), and checked often, so that a passing run
// barely waits.
inline constexpr double kAnswerPatienceSeconds = 60;
// Runs `pump` (the host's GUI thread, for a short while each time) until `done` holds or the
// patience runs out; answers whether it holds, or nothing when the window was closed.
std::optional<bool> pumpUntil(const std::function<bool(double seconds)>& pump, const std::function<bool()>& done);
// Runs `frame` (one frame of the host's loop; false ends the wait) until `done` holds: what a
// window shows comes from the editor's worker threads and the display server, which a loaded
// machine makes late. An editor that never gets there is looked at after kSettleFrames frames,
// and the check then says what differs. False when a frame ended the wait.
inline constexpr int kSettleFrames = 3000;
bool framesUntil(const std::function<bool()>& frame, const std::function<bool()>& done);

// A user's entry of a model code in the editor's `child` window (`width` × `height` pixels),
// whose model code control lies at `code`: a double click on it must show the text input in the
// window, typed keys must show in its field,
// Return must hand the code to the engine (`engineCode` reads it back) and show it in the code
// bar; Escape, the dialog's "Cancel" and a press elsewhere in the editor must close it leaving the
// engine's code alone; a code another application holds on the clipboard must be pasted with
// Control-V and applied with Return; "Apply" must apply; and the editor must take presses again
// afterwards.
// `pump` runs the host's GUI thread (false: the window was closed); each finding goes to
// `check`. False once the window was closed.
bool playModelCodeEntry(HostWindow& window, std::uint32_t child, int width, int height, const PixelBox& code,
                        const std::function<std::string()>& engineCode, const std::function<bool(double seconds)>& pump,
                        const std::function<void(bool passed, const std::string& what)>& check);

// Where a tool's report goes: standard output as it was. Standard output itself becomes
// standard error, where the plug-in's log lines go, so that the report stands alone.
std::FILE* separateReport();

}  // namespace gs::hostkit
