// gs_vst3host: a Linux host with a window for a VST 3 plug-in's editor. It loads the bundle (or
// its shared object), creates the plug-in with a component handler, makes a top-level window
// on $DISPLAY at the view's size, hands the view a plug frame that offers the host's run loop,
// attaches the view to the window as "X11EmbedWindowID" and runs the loop (the descriptor
// handlers and timers the view registers) on this thread, the host's GUI thread. A size the
// view asks its frame for is carried out: the window takes it and the view hears of it
// through onSize. At the end the view is removed and released.
//
//   gs_vst3host [--sandbox FOLDER [--skin FOLDER] [--presets FOLDER] [--preferences FILE]] --x11 SECONDS [--rounds N]
//               [--neighbour] LIBRARY
//
// SECONDS 0 keeps the editor open until the user closes the window (or anything destroys it).
// --rounds opens and closes the editor that many times, a few frames each, before the last
// round. Every check prints one line ("ok   …" or "FAIL …"); the exit status is 1 when any
// failed, 2 when the host could not start. With SECONDS above 0 the last round also plays a
// user: the window's pixels must equal the view's headless snapshot of the same state, a
// press and drag on the feedback knob (found in the skin given with --skin) through XTEST
// must move the parameter and reach the component handler as an edit, the wheel over it
// must turn it back, and a host's change of the parameter must redraw the knob. Then the user
// makes the open editor another size: a click on the skin's "Skin Switch", in the menu that pops
// up the largest size the screen holds (other than the current one), and afterwards the size it
// had; each time the view must ask its frame for the size, the window and the editor's child
// follow, and the window must show the view's headless picture of that size (the view draws
// headless only while detached: it is removed for the picture and attached again).
// --neighbour opens a second instance's editor in a window of its own on the same loop for as
// long as the rounds go on; once the first window is gone it must still show its picture.
//
// With --sandbox the folder is emptied and HOME and the XDG folders point into it before the
// library is loaded; --skin copies the editor's resources into the sandbox's product folder
// (without it the checks read the skin the plug-in finds where it is installed), --presets a
// folder of presets (the factory bank) where an install puts the product's presets,
// --preferences a file of editor preferences where the product keeps the user's (a preferred
// editor size makes the view ask its frame for that size when it attaches).

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostRunLoop.h"
#include "tools/vst3host/hostwindow/HostWindow.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"
#include "tools/vst3host/hoststate/StateText.h"

#include "platform/vst3/LinuxRunLoop.h"
#include "platform/vst3/PlugView.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace gs::vst3;
using gs::hostkit::framesUntil;
using gs::hostkit::HostWindow;
using gs::hostkit::PixelBox;
using gs::vst3host::HostPlugFrame;
using gs::vst3host::HostRunLoop;
using gs::vst3host::Owned;

namespace {

// Where the checks go: the original standard output; the plug-in's own printing goes to
// standard error with its log (see main).
std::FILE* report = stdout;
int failures = 0;

void check(bool passed, const std::string& what)
{
    if (!passed) ++failures;
    std::fprintf(report, "%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    std::fflush(report);
}

// The knob is dragged this far (pixels) in steps, a frame between steps.
constexpr int kDragDistance = 60;
constexpr int kDragSteps = 6;
// Wheel clicks that turn the knob back.
constexpr int kWheelSteps = 3;
constexpr std::int64_t kLongestWaitMs = 33;

struct Options {
    std::string library;
    double seconds = -1;  // below 0: no --x11
    int rounds = 1;
    std::filesystem::path skin;
    bool neighbour = false;  // a second instance's editor stays open beside the rounds
};

// The host's GUI thread: the view's handlers and timers for `seconds` (0: until the window is
// closed); false once the window was closed.
bool runFor(HostRunLoop& loop, HostWindow& window, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seconds <= 0 || std::chrono::steady_clock::now() < end) {
        std::int64_t wait = loop.millisecondsToNextTimer();
        if (wait < 0 || wait > kLongestWaitMs) wait = kLongestWaitMs;
        loop.runOnce(static_cast<int>(wait));
        if (window.closed()) return false;
    }
    return true;
}

// The editor ticks on its own grid at its frame rate, from the timer it registers with the
// host's loop at the period of that rate rounded down to whole milliseconds: a firing may come
// before the next tick is due, but the third firing after a tick comes more than two of those
// periods later, past the tick's time, so it ticks at the latest.
constexpr std::uint64_t kFiringsPerTick = 3;
constexpr std::uint64_t kStatusLineTicks = 100;

// One frame of the window's loop; false once the window was closed.
bool runFrame(HostRunLoop& loop, HostWindow& window)
{
    return runFor(loop, window, static_cast<double>(kLongestWaitMs) / 1000.0);
}

// Runs the loop until every timer registered with it (the editor's, and a neighbour's) has
// fired often enough for `ticks` of the editor's ticks; false once the window was closed.
bool runForTicks(HostRunLoop& loop, HostWindow& window, std::uint64_t ticks)
{
    loop.restartFiringCounts();
    while (loop.timerCount() > 0 && loop.fewestFirings() < ticks * kFiringsPerTick) {
        if (!runFrame(loop, window)) return false;
    }
    return true;
}

// Runs `frame` as framesUntil does, until the view's editor reports that it has settled (see
// IEditorSettled).
bool untilSettled(IPlugView* view, const std::function<bool()>& frame)
{
    const Owned<IEditorSettled> settled = gs::vst3host::queryInterface<IEditorSettled>(view);
    return framesUntil(frame, [&] { return !settled || settled->isSettled() == kResultTrue; });
}

// The same a frame of the window's loop at a time; false once the window was closed.
bool runUntil(HostRunLoop& loop, HostWindow& window, const std::function<bool()>& done)
{
    return framesUntil([&] { return runFrame(loop, window); }, done);
}
bool runUntilSettled(IPlugView* view, HostRunLoop& loop, HostWindow& window)
{
    return untilSettled(view, [&] { return runFrame(loop, window); });
}

// The view's headless picture of the current state as 0xRRGGBB, through a file that is gone
// again afterwards; empty (with a line) when the view cannot draw one.
std::vector<std::uint32_t> headlessPicture(IPlugView* view, int& width, int& height)
{
    const Owned<IHeadlessSnapshot> headless = gs::vst3host::queryInterface<IHeadlessSnapshot>(view);
    if (!headless) return {};
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("gs_vst3host-" + std::to_string(getpid()) + ".png");
    if (headless->writeSnapshot(1.0, file.c_str()) != kResultOk) return {};
    std::vector<std::uint32_t> picture = gs::hostkit::readPicture(file, width, height);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return picture;
}

std::string editsText(const std::vector<gs::vst3host::ComponentHandler::EditCall>& calls, ParamID id)
{
    std::string text;
    for (const auto& call : calls)
        if (call.id == id) text += call.kind;
    return text;
}

// The last round's checks of a user's sight and hand; false once the window was closed.
bool playUser(gs::vst3host::PluginInstance& plugin, IPlugView* view, gs::vst3host::ComponentHandler& handler,
              HostRunLoop& loop, HostWindow& window, std::uint32_t child, const std::vector<std::uint32_t>& headless,
              int width, int height, const Options& options)
{
    // The pointer away from the editor, so that nothing in the picture is hovered.
    window.movePointer(child, width + 8, height + 8);
    if (!runFor(loop, window, 0.2)) return false;
    const auto pixels = [&] {
        return window.pixels(child, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    };
    // The window is looked at once the editor has settled (on a loaded machine the preset
    // database's first answers may come late), as the headless picture was taken.
    if (!runUntilSettled(view, loop, window)) return false;
    const gs::hostkit::PictureDifference difference =
        gs::hostkit::comparePictures(pixels(), headless, width, height, gs::hostkit::kChannelTolerance);
    check(gs::hostkit::withinTolerance(difference),
          "the window shows the view's headless picture (" + gs::hostkit::describe(difference) + ")");

    // A user enters a model code, and leaves the entry in the other ways (before the knob is
    // touched, so that the drag shows the editor takes presses again afterwards).
    const std::optional<PixelBox> code = gs::hostkit::namedControlBoxInSkin(options.skin, "Model Code", width);
    check(code.has_value(), "the skin has a model code");
    const auto engineCode = [&] {
        const std::optional<std::vector<char>> state = plugin.saveState();
        return state ? gs::vst3host::modelCodeFromState(*state) : std::string("?");
    };
    if (code && window.canFakeInput() &&
        !gs::hostkit::playModelCodeEntry(window, child, width, height, *code, engineCode,
                                         [&](double seconds) { return runFor(loop, window, seconds); }, check))
        return false;

    IEditController* controller = plugin.getController();
    const std::optional<ParamID> feedback = plugin.findParameter(u"Feedback");
    const std::optional<PixelBox> knob = gs::hostkit::controlBoxInSkin(options.skin, "FDN", "FB", width);
    check(feedback.has_value(), "the feedback parameter is published");
    check(knob.has_value(), "the skin has a control for the feedback");
    if (!feedback || !knob) return true;
    if (!window.canFakeInput()) {
        check(false, "the display offers XTEST for a user's hand");
        return true;
    }

    // Press on the knob and drag towards the other end of its range.
    const double before = controller->getParamNormalized(*feedback);
    const int direction = before > 0.5 ? 1 : -1;  // down lowers, up raises
    const int x = knob->x + knob->width / 2;
    const int y = knob->y + knob->height / 2;
    handler.editCalls.clear();
    if (!gs::hostkit::dragVertically(window, child, x, y, direction * kDragDistance, kDragSteps,
                                     [&](double seconds) { return runFor(loop, window, seconds); }))
        return false;
    // The display server hands the hand's events on in its own time: the drag is looked at once
    // its end has reached the host.
    if (!runUntil(loop, window, [&] { return editsText(handler.editCalls, *feedback).find('e') != std::string::npos; }))
        return false;
    const double after = controller->getParamNormalized(*feedback);
    check(direction * (after - before) < 0, "a drag on the feedback knob moves the parameter in the engine (" +
                                                std::to_string(before) + " -> " + std::to_string(after) + ")");
    const std::string edits = editsText(handler.editCalls, *feedback);
    const bool bracketed = edits.size() >= 3 && edits.front() == 'b' && edits.back() == 'e' &&
                           edits.find_first_not_of('p', 1) == edits.size() - 1;
    double lastEdit = -1;
    for (const auto& call : handler.editCalls)
        if (call.id == *feedback && call.kind == 'p') lastEdit = call.value;
    check(bracketed && std::fabs(lastEdit - after) < 1e-6,
          "the drag reaches the host as beginEdit, performEdit, endEdit (\"" + edits + "\")");

    // The wheel over the knob turns it back.
    handler.editCalls.clear();
    if (!gs::hostkit::turnWheel(window, child, x, y, direction > 0, kWheelSteps,
                                [&](double seconds) { return runFor(loop, window, seconds); }))
        return false;
    const auto turnedBack = [&] {
        return direction * (controller->getParamNormalized(*feedback) - after) > 0 &&
               editsText(handler.editCalls, *feedback).find('p') != std::string::npos;
    };
    if (!runUntil(loop, window, turnedBack)) return false;
    const double wheeled = controller->getParamNormalized(*feedback);
    check(turnedBack(),
          "the wheel over the feedback knob moves the parameter and tells the host (" + std::to_string(after) +
              " -> " + std::to_string(wheeled) + ")");
    window.movePointer(child, width + 8, height + 8);

    // The host moves the parameter: the knob is drawn again.
    const std::vector<std::uint32_t> knobBefore = gs::hostkit::region(pixels(), width, *knob);
    controller->setParamNormalized(*feedback, wheeled > 0.5 ? 0.05 : 0.95);
    std::vector<std::uint32_t> knobAfter;
    const bool open = runUntil(loop, window, [&] {
        knobAfter = gs::hostkit::region(pixels(), width, *knob);
        return knobAfter != knobBefore;
    });
    if (!open) return false;
    check(!knobBefore.empty() && knobBefore.size() == knobAfter.size() && knobBefore != knobAfter,
          "a host's change of the feedback redraws the knob");
    return true;
}


// A user's change of the editor's size while it is open: a click on the skin switch, in the menu
// that pops up the item of `percent`; the view must ask its frame for the new size, the host's
// window and the editor's child follow, and the window shows the view's headless picture of the
// new size. False once the window was closed.
bool chooseSize(IPlugView* view, HostPlugFrame& frame, HostRunLoop& loop, HostWindow& window, int percent,
                const PixelBox& skin, const Options& options)
{
    ViewRect size{};
    view->getSize(&size);
    const std::vector<std::uint32_t> before = window.children();
    const std::optional<PixelBox> button =
        gs::hostkit::namedControlBoxInSkin(options.skin, "Skin Switch", size.getWidth());
    check(button.has_value() && before.size() == 1, "the skin has a skin switch");
    if (!button || before.size() != 1) return true;
    const std::string name = std::to_string(percent) + "%";
    const auto [width, height] = gs::hostkit::editorSizeAt(percent, skin.width, skin.height);
    const std::string dimensions = std::to_string(width) + " x " + std::to_string(height);
    const std::size_t asked = frame.resizes.size();
    const gs::hostkit::MenuChoice choice = gs::hostkit::chooseSizeInMenu(
        window, before.front(), *button, percent, options.skin, [&](double seconds) { return runFor(loop, window, seconds); }, check);
    if (choice == gs::hostkit::MenuChoice::windowClosed) return false;
    if (choice == gs::hostkit::MenuChoice::notChosen) return true;
    // The pointer away from the editor, so that nothing in the picture is hovered. The status
    // line shows the parameter touched last for a hundred of the editor's ticks and then the
    // preset's name, which is what the headless picture of a freshly drawn editor shows: the
    // window is looked at once that many ticks have passed, counted, since a loaded machine
    // fits far fewer of them into the seconds they take on an idle one.
    window.movePointer(window.id(), width + 8, height + 8);
    if (!runForTicks(loop, window, kStatusLineTicks) || !runUntilSettled(view, loop, window)) return false;

    const bool askedFrame = frame.resizes.size() > asked && frame.resizes.back().view == view &&
                            frame.resizes.back().size.getWidth() == width &&
                            frame.resizes.back().size.getHeight() == height;
    check(askedFrame, "the view asks its frame for " + dimensions + " (" + name + ")");
    view->getSize(&size);
    const std::vector<std::uint32_t> children = window.children();
    check(size.getWidth() == width && size.getHeight() == height && children.size() == 1 &&
              window.size(window.id()) == std::make_pair(width, height) &&
              window.size(children.front()) == std::make_pair(width, height),
          "the host's window and the editor's child follow to " + dimensions);
    if (children.size() != 1) return true;
    const std::vector<std::uint32_t> shown =
        window.pixels(children.front(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    // The view draws headless only while no window holds it: it is taken out for the picture
    // and put back, where it must open at the chosen size again.
    check(view->removed() == kResultOk, "the editor is removed at " + dimensions);
    int pictureWidth = 0;
    int pictureHeight = 0;
    const std::vector<std::uint32_t> headless = headlessPicture(view, pictureWidth, pictureHeight);
    const gs::hostkit::PictureDifference difference =
        pictureWidth != width || pictureHeight != height
            ? gs::hostkit::PictureDifference{}
            : gs::hostkit::comparePictures(shown, headless, width, height, gs::hostkit::kChannelTolerance);
    check(gs::hostkit::withinTolerance(difference), "the window showed the view's headless picture at " +
                                                        dimensions + " (" + gs::hostkit::describe(difference) + ")");
    const bool again = view->attached(reinterpret_cast<void*>(std::uintptr_t{window.id()}),
                                      kPlatformTypeX11EmbedWindowID) == kResultOk;
    if (!runFor(loop, window, 0.4)) return false;
    view->getSize(&size);
    check(again && size.getWidth() == width && size.getHeight() == height &&
              window.size(window.id()) == std::make_pair(width, height),
          "the editor attaches again at " + dimensions);
    return true;
}

// The user's change of the editor's size and back again, so that later rounds open as before.
bool playSizeChange(IPlugView* view, HostPlugFrame& frame, HostRunLoop& loop, HostWindow& window, int width,
                    const Options& options)
{
    const std::optional<gs::hostkit::SizeChange> change = gs::hostkit::planSizeChange(window, options.skin, width, check);
    if (!change) return true;
    if (!chooseSize(view, frame, loop, window, change->otherPercent, change->skin, options)) return false;
    return chooseSize(view, frame, loop, window, change->currentPercent, change->skin, options);
}

// A second instance's editor, open in a window of its own on the same run loop for as long as
// the rounds of the first go on, as a host shows two plug-ins at once.
class Neighbour {
public:
    Neighbour(gs::vst3host::PluginInstance& plugin, HostRunLoop& loop) : frame(new HostPlugFrame(&loop))
    {
        IPlugView* created = plugin.getController()->createView("editor");
        if (created == nullptr || !window.ok()) return;
        view = Owned<IPlugView>(created);
        picture = headlessPicture(view.get(), width, height);
        if (picture.empty()) return;
        window.open(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), "gs_vst3host neighbour");
        view->setFrame(frame.get());
        attached = view->attached(reinterpret_cast<void*>(std::uintptr_t{window.id()}),
                                  kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    ~Neighbour()
    {
        if (!view) return;
        if (attached) view->removed();
        view->setFrame(nullptr);
    }
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    bool isAttached() const { return attached; }
    // Runs the loop until this editor has settled (what the other window covered drawn again).
    void settle(HostRunLoop& loop)
    {
        untilSettled(view.get(), [&] {
            loop.runOnce(static_cast<int>(kLongestWaitMs));
            return true;
        });
    }
    // What its window shows against its headless picture.
    gs::hostkit::PictureDifference difference()
    {
        const std::vector<std::uint32_t> children = window.children();
        if (children.size() != 1) return {};
        return gs::hostkit::comparePictures(window.pixels(children.front(), static_cast<std::uint16_t>(width),
                                                          static_cast<std::uint16_t>(height)),
                                            picture, width, height, gs::hostkit::kChannelTolerance);
    }
    void remove()
    {
        if (attached) view->removed();
        attached = false;
    }

private:
    HostWindow window;
    Owned<HostPlugFrame> frame;
    Owned<IPlugView> view;
    std::vector<std::uint32_t> picture;
    int width = 0;
    int height = 0;
    bool attached = false;
};

int windowed(gs::vst3host::PluginInstance& plugin, gs::vst3host::PluginInstance* neighbourPlugin, const Options& options)
{
    HostWindow window;
    if (!window.ok()) {
        std::fprintf(stderr, "gs_vst3host: no display to open a window on ($DISPLAY)\n");
        return 2;
    }
    IEditController* controller = plugin.getController();
    const Owned<gs::vst3host::ComponentHandler> handler(new gs::vst3host::ComponentHandler());
    controller->setComponentHandler(handler.get());
    IPlugView* created = controller->createView("editor");
    check(created != nullptr, "the controller creates its editor view");
    if (created == nullptr) return 1;
    const Owned<IPlugView> view(created);
    check(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
          "the view takes an X11 window (\"X11EmbedWindowID\")");

    // The size the view has before it is attached: the host's window starts at it.
    ViewRect size{};
    view->getSize(&size);
    const bool playing = options.seconds > 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    const std::vector<std::uint32_t> headless =
        playing ? headlessPicture(view.get(), pictureWidth, pictureHeight) : std::vector<std::uint32_t>();
    if (playing) check(!headless.empty(), "the view draws its headless picture");

    check(size.getWidth() > 0 && size.getHeight() > 0,
          "the view's size " + std::to_string(size.getWidth()) + " x " + std::to_string(size.getHeight()));
    if (size.getWidth() <= 0 || size.getHeight() <= 0) return 1;
    window.open(static_cast<std::uint16_t>(size.getWidth()), static_cast<std::uint16_t>(size.getHeight()), "gs_vst3host");

    const Owned<HostRunLoop> loop(new HostRunLoop());
    const Owned<HostPlugFrame> frame(new HostPlugFrame(loop.get()));
    frame->answerResizes([&](IPlugView* asking, ViewRect& wanted) {
        if (wanted.getWidth() <= 0 || wanted.getHeight() <= 0 || wanted.getWidth() > 0xFFFF ||
            wanted.getHeight() > 0xFFFF)
            return false;
        window.resize(static_cast<std::uint16_t>(wanted.getWidth()), static_cast<std::uint16_t>(wanted.getHeight()));
        asking->onSize(&wanted);
        return true;
    });
    view->setFrame(frame.get());
    void* parent = reinterpret_cast<void*>(std::uintptr_t{window.id()});
    std::optional<Neighbour> neighbour;
    if (neighbourPlugin != nullptr) {
        neighbour.emplace(*neighbourPlugin, *loop);
        check(neighbour->isAttached(), "a second instance's editor opens in a window of its own");
    }
    // The neighbour's registrations stay with the loop through the rounds.
    const std::size_t others = neighbour && neighbour->isAttached() ? 1 : 0;
    if (playing) {
        // A host that hands over the id of a window that is already gone.
        HostWindow stale;
        stale.open(100, 100, "gs_vst3host stale");
        const std::uint32_t staleId = stale.id();
        stale.close();
        check(view->attached(reinterpret_cast<void*>(std::uintptr_t{staleId}), kPlatformTypeX11EmbedWindowID) ==
                      kResultFalse &&
                  loop->timerCount() == others && loop->eventHandlerCount() == others,
              "a window that is gone is refused, with nothing left with the host's run loop");
    }
    bool open = true;
    for (int round = 1; round <= options.rounds && open; ++round) {
        const std::string which = " (round " + std::to_string(round) + ")";
        const bool last = round == options.rounds;
        // Many hosts make a new window each time the editor is opened, others keep theirs:
        // every other round has a new window.
        if (round % 2 == 0) {
            window.close();
            view->getSize(&size);
            window.open(static_cast<std::uint16_t>(size.getWidth()), static_cast<std::uint16_t>(size.getHeight()),
                        "gs_vst3host");
            parent = reinterpret_cast<void*>(std::uintptr_t{window.id()});
        }
        // Between rounds only what fails is reported.
        const auto checkRound = [&](bool passed, const std::string& what) {
            if (last || !passed) check(passed, what + which);
        };
        const std::size_t asked = frame->resizes.size();
        checkRound(view->attached(parent, kPlatformTypeX11EmbedWindowID) == kResultOk,
                   "the editor attaches to the window");
        if (last && frame->resizes.size() > asked) {
            const ViewRect& wanted = frame->resizes.back().size;
            check(window.size(window.id()) == std::make_pair(int{wanted.getWidth()}, int{wanted.getHeight()}),
                  "the host's window takes the size the view asks for, " + std::to_string(wanted.getWidth()) + " x " +
                      std::to_string(wanted.getHeight()) + which);
        }
        checkRound(loop->timerCount() == 1 + others && loop->eventHandlerCount() == 1 + others,
                   "the editor registers one timer and one descriptor with the host's run loop");
        // The first frame comes a little after attaching.
        open = runFor(*loop, window, last ? gs::hostkit::kLookedAtRoundSeconds : gs::hostkit::kPassingRoundSeconds);
        view->getSize(&size);
        const int width = size.getWidth();
        const int height = size.getHeight();
        const std::vector<std::uint32_t> children = window.children();
        // A window the user has closed already holds nothing worth looking at; it may have gone
        // between the run and the listing of its children.
        window.sync();
        if (window.closed()) open = false;
        if (open)
            checkRound(children.size() == 1 && window.size(children.front()) == std::make_pair(width, height) &&
                       window.size(window.id()) == std::make_pair(width, height),
                   "the editor is one child of the window at its size " + std::to_string(width) + " x " +
                       std::to_string(height));
        if (last && open && playing && children.size() == 1) {
            check(pictureWidth == width && pictureHeight == height, "the headless picture has the editor's size");
            open = playUser(plugin, view.get(), *handler, *loop, window, children.front(), headless, width, height,
                            options);
            if (open) open = playSizeChange(view.get(), *frame, *loop, window, width, options);
        }
        if (last && open) open = runFor(*loop, window, options.seconds);
        checkRound(view->removed() == kResultOk, "the editor is removed");
        checkRound(loop->timerCount() == others && loop->eventHandlerCount() == others,
                   "no timer or descriptor of the editor stays with the host's run loop");
        window.sync();
        checkRound(window.closed() || window.children().empty(), "nothing is left in the host's window");
    }
    if (neighbour && neighbour->isAttached()) {
        // The host's first window goes: what it covered of the neighbour is shown again.
        window.close();
        neighbour->settle(*loop);
        const gs::hostkit::PictureDifference difference = neighbour->difference();
        check(gs::hostkit::withinTolerance(difference),
              "the second instance's editor still shows its picture (" + gs::hostkit::describe(difference) + ")");
        neighbour->remove();
        check(loop->timerCount() == 0 && loop->eventHandlerCount() == 0,
              "no timer or descriptor of either editor stays with the host's run loop");
    }
    view->setFrame(nullptr);
    controller->setComponentHandler(nullptr);
    return 0;
}

int usage(const char* message)
{
    std::fprintf(stderr, "gs_vst3host: %s\n", message);
    std::fprintf(stderr, "usage: gs_vst3host [--sandbox FOLDER [--skin FOLDER] [--presets FOLDER] [--preferences FILE]] "
                         "--x11 SECONDS [--rounds N] [--neighbour] LIBRARY\n");
    return 2;
}

bool parseNumber(std::string_view text, double& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool parseInteger(std::string_view text, int& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool sandboxed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--sandbox" && hasValue) {
            if (!gs::hostkit::prepareSandbox(argv[++i])) return 2;
            sandboxed = true;
        } else if (argument == "--skin" && hasValue) {
            if (!sandboxed) return usage("--skin needs --sandbox first");
            options.skin = argv[++i];
            if (!gs::hostkit::installSkin(options.skin)) return 2;
        } else if (argument == "--presets" && hasValue) {
            if (!sandboxed) return usage("--presets needs --sandbox first");
            if (!gs::hostkit::installPresets(argv[++i])) return 2;
        } else if (argument == "--preferences" && hasValue) {
            if (!sandboxed) return usage("--preferences needs --sandbox first");
            if (!gs::hostkit::installPreferences(argv[++i])) return 2;
        } else if (argument == "--x11" && hasValue) {
            if (!parseNumber(argv[++i], options.seconds) || options.seconds < 0)
                return usage("--x11 needs seconds (0: until the window is closed)");
        } else if (argument == "--neighbour") {
            options.neighbour = true;
        } else if (argument == "--rounds" && hasValue) {
            if (!parseInteger(argv[++i], options.rounds) || options.rounds < 1) return usage("--rounds needs a count");
        } else if (!argument.starts_with("--") && options.library.empty()) {
            options.library = argument;
        } else {
            return usage("unknown or incomplete option");
        }
    }
    if (options.library.empty()) return usage("no plug-in library");
    if (options.seconds < 0) return usage("--x11 is required");
    // Without --skin the checks read the skin the plug-in itself finds (an installed one).
    if (options.skin.empty()) options.skin = gs::hostkit::installedSkin(options.library).value_or(std::filesystem::path());

    // The plug-in prints parts of its log on standard output: the checks go apart.
    report = gs::hostkit::separateReport();

    int status = 0;
    {
        gs::vst3host::PluginModule module(options.library);
        if (!module.loaded()) {
            std::fprintf(stderr, "gs_vst3host: cannot load %s: %s\n", options.library.c_str(), module.error().c_str());
            return 2;
        }
        const Owned<gs::vst3host::HostApplication> host(new gs::vst3host::HostApplication(u"gs_vst3host"));
        gs::vst3host::PluginInstance plugin(module.getFactory(), host->unknown());
        check(plugin.ok(), "the plug-in is created");
        if (!plugin.ok()) {
            std::fprintf(stderr, "gs_vst3host: %s\n", plugin.error().c_str());
            return 1;
        }
        std::optional<gs::vst3host::PluginInstance> neighbour;
        if (options.neighbour) {
            neighbour.emplace(module.getFactory(), host->unknown());
            check(neighbour->ok(), "a second instance is created");
        }
        status = windowed(plugin, neighbour && neighbour->ok() ? &*neighbour : nullptr, options);
    }
    std::fprintf(report, "gs_vst3host: %d failed\n", failures);
    std::fflush(report);
    if (status != 0) return status;
    return failures == 0 ? 0 : 1;
}
