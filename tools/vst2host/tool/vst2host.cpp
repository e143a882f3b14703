// vst2host: loads a plug-in library with dlopen, creates its VST 2 effect and drives it through
// a host's usual call sequence: open, sample rate and block size, resume, processing with MIDI
// events and transport, parameters and their texts, the program, chunks (save, load, save
// again byte for byte), the NKS vendor-specific calls, the editor opened headless (no parent
// window) and closed, and close. Every check prints one line; the exit status is 1 when any
// check failed.
//
//   gs_vst2host [--sandbox FOLDER [--skin FOLDER] [--preferences FILE]] [--x11 SECONDS [--rounds N] [--picture PNG [--resized-picture PNG]] [--neighbour]] LIBRARY
//
// With --x11 the tool is a host with a window instead: it makes a top-level window on $DISPLAY
// at the editor's size, opens the editor into it and calls effEditIdle 30 times a second, as
// many times as SECONDS hold on an idle machine (0: until the window is closed), its window
// following every size the editor asks for, then closes the editor. --rounds opens and closes
// the editor that many times, a few frames each, before the last round. Its checks: the editor sits in the window as one child
// of its size, and closing leaves no child behind. With SECONDS above 0 the last round also
// plays a user: the window's pixels must equal the editor's headless picture given with
// --picture (a PNG of the same state), a press and drag on the feedback knob (found in the
// skin given with --skin) through XTEST must move the parameter and reach the host as
// beginEdit, audioMasterAutomate and endEdit, the wheel over it must turn it back, and a
// host's change of the parameter must redraw the knob. Before the knob is touched, the user
// makes the open editor another size: a click on the skin's "Skin Switch", in the menu that pops
// up the largest size the screen holds (other than the current one), and afterwards the size it
// had; each time the editor must ask for the size (audioMasterSizeWindow), the window and the
// editor's child follow, and the window must show the headless picture of that size (the one
// given with --resized-picture, then --picture again). --neighbour opens a second effect's
// editor in a window of its own for as long as the rounds go on; once the first window is gone
// it must still show the picture.
//
// With --sandbox the folder is emptied and HOME and the XDG folders point into it before the
// library is loaded, so that the plug-in writes nothing elsewhere. --skin copies the editor's
// resources (a folder with "Scripts" and "Fonts") into the sandbox's product folder, and the
// editor must then open at the skin's size, 1200 × 600 (--preferences copies a file of editor
// preferences where the product keeps the user's: a preferred editor size changes that).
// Without --skin the window's checks read the skin the plug-in finds where it is installed.

#include "tools/vst2host/Vst2TestHost.h"
#include "tools/vst3host/hostwindow/HostWindow.h"
#include "tools/vst3host/hoststate/StateText.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace gs::vst2;
using gs::hostkit::framesUntil;
using gs::hostkit::HostWindow;
using gs::hostkit::PixelBox;
using gs::vst2host::TestHost;

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr VstInt32 kBlock = 256;
constexpr int kBlocks = 40;

int checks = 0;
int failures = 0;

void check(bool passed, const std::string& what)
{
    ++checks;
    if (!passed) ++failures;
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
}

std::string fourCharacters(VstInt32 id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((id >> shift) & 0xFF);
    return text;
}

void identity(TestHost& host)
{
    const AEffect& effect = *host.effect();
    check(effect.magic == kEffectMagic, "the record opens with the magic");
    check(fourCharacters(effect.uniqueID) == "nlQV", "unique id " + fourCharacters(effect.uniqueID));
    check(effect.numInputs == 2 && effect.numOutputs == 2,
          "channels " + std::to_string(effect.numInputs) + " in, " + std::to_string(effect.numOutputs) + " out");
    const VstInt32 wanted = kFlagCanReplacing | kFlagProgramChunks | kFlagHasEditor;
    check((effect.flags & wanted) == wanted && (effect.flags & kFlagIsSynth) == 0,
          "flags " + std::to_string(effect.flags));
    check(effect.numPrograms == 1, "one program");
    check(effect.numParams > 0, std::to_string(effect.numParams) + " parameters");
    const std::string name = host.text(kEffGetEffectName).text;
    const std::string vendor = host.text(kEffGetVendorString).text;
    const std::string product = host.text(kEffGetProductString).text;
    check(name == "Quorivane", "effect name \"" + name + "\"");
    check(vendor == "nolt", "vendor \"" + vendor + "\"");
    check(product.rfind("Quorivane ", 0) == 0, "product \"" + product + "\"");
    check(host.dispatch(kEffGetVendorVersion) == 65537, "vendor version");
    check(host.dispatch(kEffGetPlugCategory) == kPlugCategEffect, "an effect");
    check(host.canDo("receiveVstMidiEvent") == 1 && host.canDo("sendVstMidiEvent") == 0, "can-do answers");
}

// Processes a sine through the effect with MIDI and transport; the output must be finite and
// carry signal.
void processing(TestHost& host)
{
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    double energy = 0.0;
    bool finite = true;
    double phase = 0.0;
    for (int block = 0; block < kBlocks; ++block) {
        for (VstInt32 i = 0; i < kBlock; ++i) {
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
                0.5f * static_cast<float>(std::sin(phase));
            phase += 2.0 * M_PI * 440.0 / kSampleRate;
        }
        if (block == 2) host.sendMidi({{0x90, 60, 100, 5}, {0xB0, 1, 64, 9}, {0xE0, 0, 64, 20}});
        if (block == 3) host.sendMidi({{0x80, 60, 0, 0}});
        host.settings.time->ppqPos += kBlock / kSampleRate * host.settings.time->tempo / 60.0;
        host.processReplacing(inputs, outputs, kBlock);
        for (VstInt32 i = 0; i < kBlock; ++i) {
            const float a = outLeft[static_cast<std::size_t>(i)];
            const float b = outRight[static_cast<std::size_t>(i)];
            finite = finite && std::isfinite(a) && std::isfinite(b);
            energy += static_cast<double>(a) * a + static_cast<double>(b) * b;
        }
    }
    check(finite, "processed output is finite");
    check(energy > 1.0, "processed output carries signal (energy " + std::to_string(energy) + ")");
    check(host.lastTimeRequest() == 0xAE06, "transport asked with mask 0xAE06");
    check(host.count(kHostGetCurrentProcessLevel) >= 1, "process level asked");
}

void parameters(TestHost& host)
{
    const VstInt32 count = host.effect()->numParams;
    for (VstInt32 i = 0; i < count; ++i) {
        const auto name = host.text(kEffGetParamName, i);
        const auto label = host.text(kEffGetParamLabel, i);
        // Integer parameters move to their nearest step; setting the answer back changes nothing.
        host.setParameter(i, 0.25f);
        const float value = host.getParameter(i);
        host.setParameter(i, value);
        const bool stable = value >= 0.0f && value <= 1.0f && std::fabs(host.getParameter(i) - value) < 1e-4f;
        const auto display = host.text(kEffGetParamDisplay, i);
        const bool bounded = name.bytesTouched <= 32 && label.bytesTouched <= 32 && display.bytesTouched <= 32;
        check(!name.text.empty() && bounded && stable,
              "parameter " + std::to_string(i) + " \"" + name.text + "\" = " + display.text + " " + label.text);
    }
}

void programAndChunks(TestHost& host)
{
    char name[] = "vst2host program";
    host.dispatch(kEffSetProgramName, 0, 0, name);
    const std::string shown = host.text(kEffGetProgramName).text;
    check(shown == "vst2host program", "program name \"" + shown + "\"");

    const std::string bank = host.getChunk(false);
    check(bank.rfind("#pgm=vst2host program\n", 0) == 0, "bank chunk of " + std::to_string(bank.size()) + " bytes");
    const std::string single = host.getChunk(true);
    check(!single.empty() && single.rfind("#pgm=", 0) != 0, "program chunk without a header");
    check(host.setChunk(bank) == 1, "bank chunk loaded");
    const std::string again = host.getChunk(false);
    check(again == bank, "bank chunk saved again is byte-identical");
    check(host.setChunk(single, true) == 1, "program chunk loaded");
}

void nks(TestHost& host)
{
    check(host.canDo("NKSCallbacks") == 1, "NKS claimed through the dispatcher");
    std::int32_t version = 0;
    check(host.dispatch(kEffVendorSpecific, 0x4E49000C, 0, &version) == 1 && version == 3, "NKS property 12");
    unsigned char info[16] = {};
    std::int64_t size = 0;
    check(host.dispatch(kEffVendorSpecific, 0x4E69000D, 0, info) == 1 && (std::memcpy(&size, info, 8), size == 4) &&
              info[8] == 1,
          "NKS info of property 13");
    std::int64_t hostVersion = 2;
    check(host.dispatch(kEffVendorSpecific, 0x6E690020, 8, &hostVersion) == 1, "NKS host version set");
    check(host.dispatch(kEffVendorSpecific, 0x12340001, 0, &version) == 0, "unknown vendor request refused");
}

// The editor as a host without windows opens it: its rectangle, open with no parent, the size
// the host is asked for, idle, close; a foreign window handle is refused.
void editor(TestHost& host, bool skinInstalled)
{
    gs::vst2::ERect* rect = nullptr;
    check(host.dispatch(kEffEditGetRect, 0, 0, &rect) == 1 && rect != nullptr, "editor rectangle");
    const std::size_t before = host.callsOf(kHostSizeWindow).size();
    check(host.dispatch(kEffEditOpen, 0, 0, nullptr) == 1, "the editor opens headless");
    const auto sizes = host.callsOf(kHostSizeWindow);
    if (sizes.size() > before) {
        const VstInt32 width = sizes.back().index;
        const auto height = static_cast<VstInt32>(sizes.back().value);
        const bool expected = !skinInstalled || (width == 1200 && height == 600);
        check(rect != nullptr && rect->right - rect->left == width && rect->bottom - rect->top == height && expected,
              "audioMasterSizeWindow(" + std::to_string(width) + ", " + std::to_string(height) + ")");
    } else {
        check(false, "audioMasterSizeWindow asked for");
    }
    host.dispatch(kEffEditIdle);
    host.dispatch(kEffEditClose);
    // A pointer that is neither a view of the plug-in's nor an X11 window id: refused.
    int notAWindow = 0;
    check(host.dispatch(kEffEditOpen, 0, 0, &notAWindow) == 0, "a foreign window handle is refused");
}

// --- the host with a window -----------------------------------------------------------------------

constexpr double kFramesPerSecond = 30;

// The knob is dragged this far (pixels) in steps, a frame between steps.
constexpr int kDragDistance = 60;
constexpr int kDragSteps = 6;
// Wheel clicks that turn the knob back.
constexpr int kWheelSteps = 3;

struct WindowOptions {
    double seconds = 0;
    int rounds = 1;
    std::filesystem::path skin;     // the skin folder given with --skin; empty: none
    std::filesystem::path picture;  // the editor's headless picture (PNG); empty: none
    std::filesystem::path resizedPicture;  // its headless picture at the size the user chooses
    bool neighbour = false;          // a second effect's editor stays open beside the rounds
};

// A second effect whose editor stays open in a window of its own beside the rounds
// (--neighbour), idled together with the first as a host idles every open editor.
TestHost* neighbourHost = nullptr;

// The host's window takes the last size the editor asked for since the last look (sizes it
// cannot have are left alone).
void followSizes(TestHost& host, HostWindow& window)
{
    static std::size_t followed = 0;
    const std::vector<gs::vst2host::HostCall> sizes = host.callsOf(kHostSizeWindow);
    if (sizes.size() == followed) return;
    followed = sizes.size();
    const gs::vst2host::HostCall& last = sizes.back();
    if (last.index > 0 && last.index <= 0xFFFF && last.value > 0 && last.value <= 0xFFFF)
        window.resize(static_cast<std::uint16_t>(last.index), static_cast<std::uint16_t>(last.value));
}

// One frame of the host: the editors' idle calls, the host's window following every size the
// editor asks for, and the pause to the next frame; false when the window was closed. The pause
// is a whole frame period, so that each idle call finds the editor's frame timer due.
bool idleOneFrame(TestHost& host, HostWindow& window)
{
    followSizes(host, window);
    host.dispatch(kEffEditIdle);
    if (neighbourHost != nullptr) neighbourHost->dispatch(kEffEditIdle);
    followSizes(host, window);
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    return !window.closed();
}

// Idles as many frames as the frame rate fits into `seconds` (0: until the window is closed):
// counted, since a loaded machine stretches the seconds and would show the editor fewer
// frames; false when the window was closed.
bool idleFor(TestHost& host, HostWindow& window, double seconds)
{
    const long frames = std::lround(seconds * kFramesPerSecond);
    for (long n = 0; seconds <= 0 || n < frames; ++n) {
        if (!idleOneFrame(host, window)) return false;
    }
    return true;
}

// The published parameter named `name`; -1 when none.
VstInt32 parameterNamed(TestHost& host, const char* name)
{
    for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
        if (host.text(kEffGetParamName, i).text == name) return i;
    return -1;
}


// Compares what the window's child `child` (an editor) shows with a headless picture in a PNG
// file, once it shows it or the editor has had its frames to get there (`frame` runs one);
// false when a frame ended the wait.
bool checkPicture(HostWindow& window, std::uint32_t child, int width, int height, const std::filesystem::path& file,
                  const std::string& what, const std::function<bool()>& frame)
{
    int pictureWidth = 0;
    int pictureHeight = 0;
    const std::vector<std::uint32_t> headless = gs::hostkit::readPicture(file, pictureWidth, pictureHeight);
    if (pictureWidth != width || pictureHeight != height) {
        check(false, what + " (" + gs::hostkit::describe(gs::hostkit::PictureDifference{}) + ")");
        return true;
    }
    gs::hostkit::PictureDifference difference;
    const bool open = framesUntil(frame, [&] {
        difference = gs::hostkit::comparePictures(
            window.pixels(child, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)), headless,
            width, height, gs::hostkit::kChannelTolerance);
        return gs::hostkit::withinTolerance(difference);
    });
    if (!open) return false;
    check(gs::hostkit::withinTolerance(difference), what + " (" + gs::hostkit::describe(difference) + ")");
    return true;
}

// A user's change of the editor's size while it is open: a click on the skin switch, in the menu
// that pops up the item of `percent`; the editor must ask the host for the new size
// (audioMasterSizeWindow), the host's window and the editor's child follow, and the window shows
// `picture` (when given). False once the window was closed.
bool chooseSize(TestHost& host, HostWindow& window, int percent, const PixelBox& skin,
                const std::filesystem::path& picture, const WindowOptions& options)
{
    std::vector<std::uint32_t> children = window.children();
    const std::pair<int, int> current = children.size() == 1 ? window.size(children.front()) : std::pair<int, int>{};
    const std::optional<PixelBox> button =
        gs::hostkit::namedControlBoxInSkin(options.skin, "Skin Switch", current.first);
    check(button.has_value() && children.size() == 1, "the skin has a skin switch");
    if (!button || children.size() != 1) return true;
    const std::string name = std::to_string(percent) + "%";
    const auto [width, height] = gs::hostkit::editorSizeAt(percent, skin.width, skin.height);
    const std::string dimensions = std::to_string(width) + " x " + std::to_string(height);
    const std::size_t asked = host.callsOf(kHostSizeWindow).size();
    const gs::hostkit::MenuChoice choice = gs::hostkit::chooseSizeInMenu(
        window, children.front(), *button, percent, options.skin, [&](double seconds) { return idleFor(host, window, seconds); }, check);
    if (choice == gs::hostkit::MenuChoice::windowClosed) return false;
    if (choice == gs::hostkit::MenuChoice::notChosen) return true;
    // The pointer away from the editor, so that nothing in the picture is hovered; the checks
    // look once the editor has asked for the size and the window and its child have followed,
    // or it has had its frames to.
    window.movePointer(window.id(), width + 8, height + 8);
    const auto frame = [&] { return idleOneFrame(host, window); };
    const auto followed = [&] {
        const std::vector<std::uint32_t> shown = window.children();
        return host.callsOf(kHostSizeWindow).size() > asked && shown.size() == 1 &&
               window.size(window.id()) == std::make_pair(width, height) &&
               window.size(shown.front()) == std::make_pair(width, height);
    };
    if (!idleFor(host, window, 0.4) || !framesUntil(frame, followed)) return false;

    const std::vector<gs::vst2host::HostCall> sizes = host.callsOf(kHostSizeWindow);
    check(sizes.size() > asked && sizes.back().index == width && sizes.back().value == height,
          "the editor asks the host for " + dimensions + " (" + name + ", audioMasterSizeWindow)");
    gs::vst2::ERect* rect = nullptr;
    host.dispatch(kEffEditGetRect, 0, 0, &rect);
    children = window.children();
    check(rect != nullptr && rect->right - rect->left == width && rect->bottom - rect->top == height &&
              children.size() == 1 && window.size(window.id()) == std::make_pair(width, height) &&
              window.size(children.front()) == std::make_pair(width, height),
          "the host's window and the editor's child follow to " + dimensions);
    if (children.size() == 1 && !picture.empty())
        return checkPicture(window, children.front(), width, height, picture,
                            "the window shows the editor's headless picture at " + dimensions, frame);
    return true;
}

// The user's change of the editor's size and back again, so that later rounds open as before.
bool playSizeChange(TestHost& host, HostWindow& window, int width, const WindowOptions& options)
{
    const std::optional<gs::hostkit::SizeChange> change = gs::hostkit::planSizeChange(window, options.skin, width, check);
    if (!change) return true;
    if (!chooseSize(host, window, change->otherPercent, change->skin, options.resizedPicture, options)) return false;
    return chooseSize(host, window, change->currentPercent, change->skin, options.picture, options);
}

// The last round's checks of a user's sight and hand; false once the window was closed.
bool playUser(TestHost& host, HostWindow& window, std::uint32_t child, int width, int height,
              const WindowOptions& options)
{
    const auto shownPixels = [&] {
        return window.pixels(child, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    };
    const auto frame = [&] { return idleOneFrame(host, window); };
    // The pointer away from the editor, so that nothing in the picture is hovered.
    window.movePointer(child, width + 8, height + 8);
    if (!idleFor(host, window, 0.2)) return false;
    if (!options.picture.empty()) {
        int pictureWidth = 0;
        int pictureHeight = 0;
        gs::hostkit::readPicture(options.picture, pictureWidth, pictureHeight);
        check(pictureWidth == width && pictureHeight == height, "the headless picture has the editor's size");
        if (!checkPicture(window, child, width, height, options.picture, "the window shows the editor's headless picture",
                          frame))
            return false;
    }
    // A user makes the editor larger and back while it is open (before anything is moved, so
    // that the editor still draws what the headless pictures hold).
    if (!playSizeChange(host, window, width, options)) return false;

    // A user enters a model code, and leaves the entry in the other ways (before the knob is
    // touched, so that the drag shows the editor takes presses again afterwards).
    const std::optional<PixelBox> code = gs::hostkit::namedControlBoxInSkin(options.skin, "Model Code", width);
    check(code.has_value(), "the skin has a model code");
    if (code && window.canFakeInput() &&
        !gs::hostkit::playModelCodeEntry(
            window, child, width, height, *code,
            [&] { return gs::vst3host::modelCodeFromStateText(host.getChunk(true)); },
            [&](double seconds) { return idleFor(host, window, seconds); }, check))
        return false;

    const VstInt32 feedback = parameterNamed(host, "FDN: Feedback");
    const std::optional<PixelBox> knob = gs::hostkit::controlBoxInSkin(options.skin, "FDN", "FB", width);
    check(feedback >= 0, "the feedback parameter is published");
    check(knob.has_value(), "the skin has a control for the feedback");
    if (feedback < 0 || !knob) return true;
    if (!window.canFakeInput()) {
        check(false, "the display offers XTEST for a user's hand");
        return true;
    }

    // Press on the knob and drag towards the other end of its range.
    const float before = host.getParameter(feedback);
    const int direction = before > 0.5f ? 1 : -1;  // down lowers, up raises
    const int x = knob->x + knob->width / 2;
    const int y = knob->y + knob->height / 2;
    const std::size_t firstCall = host.calls().size();
    if (!gs::hostkit::dragVertically(window, child, x, y, direction * kDragDistance, kDragSteps,
                                     [&](double seconds) { return idleFor(host, window, seconds); }))
        return false;
    // The display server hands the hand's events on in its own time: the drag is looked at once
    // its end has reached the host.
    const auto hostHeard = [&](std::size_t since, VstInt32 opcode) {
        for (std::size_t i = since; i < host.calls().size(); ++i)
            if (host.calls()[i].opcode == opcode && host.calls()[i].index == feedback) return true;
        return false;
    };
    if (!framesUntil(frame, [&] { return hostHeard(firstCall, kHostEndEdit); })) return false;
    const float after = host.getParameter(feedback);
    check(static_cast<float>(direction) * (after - before) < 0,
          "a drag on the feedback knob moves the parameter in the engine (" + std::to_string(before) + " -> " +
              std::to_string(after) + ")");
    std::string edits;
    float lastAutomated = -1;
    for (std::size_t i = firstCall; i < host.calls().size(); ++i) {
        const gs::vst2host::HostCall& call = host.calls()[i];
        if (call.index != feedback) continue;
        if (call.opcode == kHostBeginEdit) edits += 'b';
        if (call.opcode == kHostEndEdit) edits += 'e';
        if (call.opcode == kHostAutomate) {
            edits += 'a';
            lastAutomated = call.opt;
        }
    }
    const bool bracketed = edits.size() >= 3 && edits.front() == 'b' && edits.back() == 'e' &&
                           edits.find_first_not_of('a', 1) == edits.size() - 1;
    check(bracketed && std::fabs(lastAutomated - after) < 1e-5f,
          "the drag reaches the host as beginEdit, audioMasterAutomate, endEdit (\"" + edits + "\")");

    // The wheel over the knob turns it back.
    const std::size_t wheelCalls = host.calls().size();
    if (!gs::hostkit::turnWheel(window, child, x, y, direction > 0, kWheelSteps,
                                [&](double seconds) { return idleFor(host, window, seconds); }))
        return false;
    const auto turnedBack = [&] {
        return static_cast<float>(direction) * (host.getParameter(feedback) - after) > 0 &&
               hostHeard(wheelCalls, kHostAutomate);
    };
    if (!framesUntil(frame, turnedBack)) return false;
    const float wheeled = host.getParameter(feedback);
    check(turnedBack(),
          "the wheel over the feedback knob moves the parameter and tells the host (" + std::to_string(after) +
              " -> " + std::to_string(wheeled) + ")");
    window.movePointer(child, width + 8, height + 8);

    // The host moves the parameter: the knob is drawn again.
    const std::vector<std::uint32_t> knobBefore = gs::hostkit::region(shownPixels(), width, *knob);
    host.setParameter(feedback, wheeled > 0.5f ? 0.05f : 0.95f);
    std::vector<std::uint32_t> knobAfter;
    const bool open = framesUntil(frame, [&] {
        knobAfter = gs::hostkit::region(shownPixels(), width, *knob);
        return knobAfter != knobBefore;
    });
    if (!open) return false;
    check(!knobBefore.empty() && knobBefore.size() == knobAfter.size() && knobBefore != knobAfter,
          "a host's change of the feedback redraws the knob");
    return true;
}

int windowed(TestHost& host, const WindowOptions& options)
{
    HostWindow window;
    if (!window.ok()) {
        std::fprintf(stderr, "vst2host: no display to open a window on ($DISPLAY)\n");
        return 2;
    }
    gs::vst2::ERect* rect = nullptr;
    host.dispatch(kEffEditGetRect, 0, 0, &rect);
    check(rect != nullptr && rect->right > rect->left && rect->bottom > rect->top, "editor rectangle");
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    window.open(static_cast<std::uint16_t>(rect->right - rect->left), static_cast<std::uint16_t>(rect->bottom - rect->top),
                "vst2host");
    void* parent = reinterpret_cast<void*>(std::uintptr_t{window.id()});
    HostWindow neighbourWindow;
    bool neighbourOpen = false;
    if (neighbourHost != nullptr && neighbourWindow.ok()) {
        neighbourWindow.open(static_cast<std::uint16_t>(rect->right - rect->left),
                             static_cast<std::uint16_t>(rect->bottom - rect->top), "vst2host neighbour");
        neighbourOpen = neighbourHost->dispatch(kEffEditOpen, 0, 0,
                                                reinterpret_cast<void*>(std::uintptr_t{neighbourWindow.id()})) == 1;
        check(neighbourOpen, "a second effect's editor opens in a window of its own");
    }
    bool open = true;
    for (int round = 1; round <= options.rounds && open; ++round) {
        const std::string which = " (round " + std::to_string(round) + ")";
        const bool last = round == options.rounds;
        // Many hosts make a new window each time the editor is opened, others keep theirs:
        // every other round has a new window.
        if (round % 2 == 0) {
            window.close();
            host.dispatch(kEffEditGetRect, 0, 0, &rect);
            if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
            window.open(static_cast<std::uint16_t>(rect->right - rect->left),
                        static_cast<std::uint16_t>(rect->bottom - rect->top), "vst2host");
            parent = reinterpret_cast<void*>(std::uintptr_t{window.id()});
        }
        check(host.dispatch(kEffEditOpen, 0, 0, parent) == 1, "the editor opens in the window" + which);
        // The first frame comes a little after opening.
        open = idleFor(host, window, last ? gs::hostkit::kLookedAtRoundSeconds : gs::hostkit::kPassingRoundSeconds);
        // The editor's rectangle may have changed with the opening (the GUI scale).
        host.dispatch(kEffEditGetRect, 0, 0, &rect);
        const int width = rect != nullptr ? rect->right - rect->left : 0;
        const int height = rect != nullptr ? rect->bottom - rect->top : 0;
        const std::vector<std::uint32_t> children = window.children();
        // A window the user has closed already holds nothing worth looking at; it may have gone
        // between the idle run and the listing of its children.
        window.sync();
        if (window.closed()) open = false;
        if (open && (last || children.size() != 1)) {
            check(children.size() == 1 && window.size(children.front()) == std::make_pair(width, height) &&
                      window.size(window.id()) == std::make_pair(width, height),
                  "the editor is one child of the window at its size " + std::to_string(width) + " x " +
                      std::to_string(height) + which);
        }
        if (last && open && options.seconds > 0 && children.size() == 1)
            open = playUser(host, window, children.front(), width, height, options);
        if (last && open) open = idleFor(host, window, options.seconds);
        host.dispatch(kEffEditClose);
        window.sync();
        if (last || !window.children().empty()) check(window.closed() || window.children().empty(), "closing leaves no child" + which);
    }
    if (neighbourOpen) {
        // The host's first window goes: what it covered of the neighbour is shown again. The
        // frames go on without that window: only the neighbour's editor is open.
        window.close();
        const std::vector<std::uint32_t> children = neighbourWindow.children();
        if (!options.picture.empty()) {
            const auto frame = [&] {
                idleOneFrame(host, window);
                return true;
            };
            if (children.size() == 1) {
                const auto [width, height] = neighbourWindow.size(children.front());
                checkPicture(neighbourWindow, children.front(), width, height, options.picture,
                             "the second effect's editor still shows its picture", frame);
            } else {
                check(false, "the second effect's editor still shows its picture (" +
                                 gs::hostkit::describe(gs::hostkit::PictureDifference{}) + ")");
            }
        }
        neighbourHost->dispatch(kEffEditClose);
        neighbourWindow.sync();
        check(neighbourWindow.children().empty(), "closing the second editor leaves no child");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string library;
    bool sandboxed = false;
    bool skinInstalled = false;
    double windowSeconds = -1;  // below 0: no window
    WindowOptions window;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sandbox") == 0 && i + 1 < argc) {
            if (!gs::hostkit::prepareSandbox(argv[++i])) return 2;
            sandboxed = true;
        } else if (std::strcmp(argv[i], "--skin") == 0 && i + 1 < argc) {
            if (!sandboxed) {
                std::fprintf(stderr, "vst2host: --skin needs --sandbox first\n");
                return 2;
            }
            window.skin = argv[++i];
            if (!gs::hostkit::installSkin(window.skin)) return 2;
            skinInstalled = true;
        } else if (std::strcmp(argv[i], "--preferences") == 0 && i + 1 < argc) {
            if (!sandboxed) {
                std::fprintf(stderr, "vst2host: --preferences needs --sandbox first\n");
                return 2;
            }
            if (!gs::hostkit::installPreferences(argv[++i])) return 2;
        } else if (std::strcmp(argv[i], "--x11") == 0 && i + 1 < argc) {
            windowSeconds = std::max(0.0, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            window.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--neighbour") == 0) {
            window.neighbour = true;
        } else if (std::strcmp(argv[i], "--picture") == 0 && i + 1 < argc) {
            window.picture = argv[++i];
        } else if (std::strcmp(argv[i], "--resized-picture") == 0 && i + 1 < argc) {
            window.resizedPicture = argv[++i];
        } else {
            library = argv[i];
        }
    }
    if (library.empty()) {
        std::fprintf(stderr, "usage: gs_vst2host [--sandbox FOLDER [--skin FOLDER] [--preferences FILE]] [--x11 SECONDS [--rounds N] [--picture PNG [--resized-picture PNG]] [--neighbour]] LIBRARY\n");
        return 2;
    }

    // Without --skin the window's checks read the skin the plug-in itself finds (an installed one).
    if (window.skin.empty()) window.skin = gs::hostkit::installedSkin(library).value_or(std::filesystem::path());

    gs::vst2host::PluginLibrary plugin;
    if (!plugin.open(library)) {
        std::fprintf(stderr, "vst2host: %s\n", plugin.error().c_str());
        return 2;
    }

    gs::vst2host::HostSettings settings;
    settings.productString = "vst2host";
    settings.canDo = {"NIMKPIVendorSpecificCallbacks"};
    VstTimeInfo time{};
    time.sampleRate = kSampleRate;
    time.tempo = 98.0;
    time.timeSigNumerator = 6;
    time.timeSigDenominator = 8;
    time.flags = kVstTransportPlaying | kVstTransportChanged | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    settings.time = time;

    TestHost host(settings);
    check(host.create(plugin.entry()), "the effect is created");
    if (host.effect() == nullptr) return 1;
    identity(host);

    host.dispatch(kEffOpen);
    host.dispatch(kEffSetSampleRate, 0, 0, nullptr, kSampleRate);
    host.dispatch(kEffSetBlockSize, 0, kBlock);
    host.dispatch(kEffMainsChanged, 0, 1);
    check(host.count(kHostWantMidi) == 1, "resume asks for MIDI");
    host.dispatch(kEffStartProcess);
    if (windowSeconds >= 0) {
        window.seconds = windowSeconds;
        std::optional<TestHost> neighbour;
        if (window.neighbour) {
            neighbour.emplace(settings);
            check(neighbour->create(plugin.entry()), "a second effect is created");
            if (neighbour->effect() != nullptr) {
                neighbour->dispatch(kEffOpen);
                neighbourHost = &*neighbour;
            }
        }
        const int status = windowed(host, window);
        neighbourHost = nullptr;
        if (neighbour && neighbour->effect() != nullptr) neighbour->close();
        if (status != 0) return status;
    } else {
        processing(host);
        parameters(host);
        programAndChunks(host);
        nks(host);
        editor(host, skinInstalled);
    }
    host.dispatch(kEffStopProcess);
    host.dispatch(kEffMainsChanged, 0, 0);
    host.close();
    check(host.effect() == nullptr, "the effect is closed");

    std::printf("vst2host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
