// vst2host: loads a plug-in library with dlopen, creates its VST 2 effect and drives it through
// a host's usual call sequence: open, sample rate and block size, resume, processing with MIDI
// events and transport, parameters and their texts, the program, chunks (save, load, save
// again byte for byte), the NKS vendor-specific calls, the editor opened headless (no parent
// window) and closed, and close. Every check prints one line; the exit status is 1 when any
// check failed.
//
//   gs_vst2host [--sandbox FOLDER [--skin FOLDER]] [--x11 SECONDS [--rounds N]] LIBRARY
//
// With --x11 the tool is a host with a window instead: it makes a top-level window on $DISPLAY
// at the editor's size, opens the editor into it and calls effEditIdle 30 times a second for
// SECONDS (0: until the window is closed), then closes the editor. --rounds opens and closes
// the editor that many times, a few frames each, before the last round. Its checks: the editor
// sits in the window as one child of its size, a host's change of the feedback parameter is
// drawn in the window, and closing leaves no child behind.
//
// With --sandbox the folder is emptied and HOME and the XDG folders point into it before the
// library is loaded, so that the plug-in writes nothing elsewhere. --skin copies the editor's
// resources (a folder with "Scripts" and "Fonts") into the sandbox's product folder, and the
// editor must then open at the skin's size, 1200 × 600.

#include "tools/vst2host/Vst2TestHost.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace gs::vst2;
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

bool prepareSandbox(const std::filesystem::path& root)
{
    std::error_code error;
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
            std::fprintf(stderr, "vst2host: cannot create %s: %s\n", path.c_str(), error.message().c_str());
            return false;
        }
        setenv(variable, path.c_str(), 1);
    }
    return true;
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

// Copies the editor's resources into the product folder of the sandbox's local domain.
bool installSkin(const std::filesystem::path& from)
{
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    if (dataDirs == nullptr) return false;
    const std::filesystem::path product = std::filesystem::path(dataDirs) / "nolt" / "Quorivane";
    std::error_code error;
    std::filesystem::create_directories(product, error);
    if (!error) std::filesystem::copy(from, product, std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "vst2host: cannot install the skin from %s: %s\n", from.c_str(), error.message().c_str());
        return false;
    }
    return true;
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

// The host's side of the display: its connection, the top-level window it opens editors in.
class HostWindow {
public:
    HostWindow() : connection(xcb_connect(nullptr, nullptr)) {}
    ~HostWindow()
    {
        if (window != 0) xcb_destroy_window(connection, window);
        xcb_disconnect(connection);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return xcb_connection_has_error(connection) == 0; }

    // A mapped top-level window that asks the window manager to tell it of a close.
    void open(std::uint16_t width, std::uint16_t height)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        protocols = atom("WM_PROTOCOLS");
        deleteWindow = atom("WM_DELETE_WINDOW");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        const char title[] = "vst2host";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(connection, window);
        sync();
    }

    // Whether the user closed the window (or anything destroyed it).
    bool closed()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_DESTROY_NOTIFY) {
                window = 0;
                gone = true;
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == protocols && message->data.data32[0] == deleteWindow) gone = true;
            }
            std::free(event);
        }
        return gone || !ok();
    }

    // The windows the editor put into ours.
    std::vector<xcb_window_t> children()
    {
        std::vector<xcb_window_t> result;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (tree == nullptr) return result;
        const xcb_window_t* list = xcb_query_tree_children(tree);
        result.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
        return result;
    }

    std::pair<int, int> size(xcb_window_t of)
    {
        xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, of), nullptr);
        if (reply == nullptr) return {0, 0};
        const std::pair<int, int> result{reply->width, reply->height};
        std::free(reply);
        return result;
    }

    // A window's pixels as the server holds them; empty when it will not say.
    std::vector<std::uint8_t> pixels(xcb_window_t of, std::uint16_t width, std::uint16_t height)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, of, 0, 0, width, height, ~0u), nullptr);
        std::vector<std::uint8_t> result;
        if (reply == nullptr) return result;
        const std::uint8_t* data = xcb_get_image_data(reply);
        result.assign(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return result;
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_window_t id() const { return window; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = XCB_ATOM_NONE;
        if (reply != nullptr) result = reply->atom;
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection;
    xcb_window_t window = 0;
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
    bool gone = false;
};

// Idle at the frame rate for `seconds` (0: until the window is closed); false when it was closed.
bool idleFor(TestHost& host, HostWindow& window, double seconds)
{
    const auto frame = std::chrono::duration<double>(1.0 / kFramesPerSecond);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seconds <= 0 || std::chrono::steady_clock::now() < end) {
        host.dispatch(kEffEditIdle);
        if (window.closed()) return false;
        std::this_thread::sleep_for(frame);
    }
    return true;
}

// The published parameter whose name holds `part`; -1 when none.
VstInt32 parameterNamed(TestHost& host, const char* part)
{
    for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
        if (host.text(kEffGetParamName, i).text.find(part) != std::string::npos) return i;
    return -1;
}

int windowed(TestHost& host, double seconds, int rounds)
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
    const auto width = static_cast<std::uint16_t>(rect->right - rect->left);
    const auto height = static_cast<std::uint16_t>(rect->bottom - rect->top);
    window.open(width, height);
    void* parent = reinterpret_cast<void*>(std::uintptr_t{window.id()});
    bool open = true;
    for (int round = 1; round <= rounds && open; ++round) {
        const std::string which = " (round " + std::to_string(round) + ")";
        const bool last = round == rounds;
        check(host.dispatch(kEffEditOpen, 0, 0, parent) == 1, "the editor opens in the window" + which);
        // The first frame comes a little after opening.
        open = idleFor(host, window, 0.4);
        const std::vector<xcb_window_t> children = window.children();
        if (last || children.size() != 1) {
            check(children.size() == 1 && window.size(children.front()) == std::make_pair(int{width}, int{height}),
                  "the editor is one child of the window at its size" + which);
        }
        if (last && open && children.size() == 1) {
            const VstInt32 feedback = parameterNamed(host, "Feedback");
            check(feedback >= 0, "the feedback parameter is published");
            const std::vector<std::uint8_t> before = window.pixels(children.front(), width, height);
            host.setParameter(feedback, host.getParameter(feedback) > 0.5f ? 0.0f : 1.0f);
            open = idleFor(host, window, 0.2);
            const std::vector<std::uint8_t> after = window.pixels(children.front(), width, height);
            check(!before.empty() && before.size() == after.size() && before != after,
                  "a host's change of the feedback is drawn in the window");
            if (open) open = idleFor(host, window, seconds);
        }
        host.dispatch(kEffEditClose);
        window.sync();
        if (last || !window.children().empty()) check(window.closed() || window.children().empty(), "closing leaves no child" + which);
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
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sandbox") == 0 && i + 1 < argc) {
            if (!prepareSandbox(argv[++i])) return 2;
            sandboxed = true;
        } else if (std::strcmp(argv[i], "--skin") == 0 && i + 1 < argc) {
            if (!sandboxed) {
                std::fprintf(stderr, "vst2host: --skin needs --sandbox first\n");
                return 2;
            }
            if (!installSkin(argv[++i])) return 2;
            skinInstalled = true;
        } else if (std::strcmp(argv[i], "--x11") == 0 && i + 1 < argc) {
            windowSeconds = std::max(0.0, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            library = argv[i];
        }
    }
    if (library.empty()) {
        std::fprintf(stderr, "usage: gs_vst2host [--sandbox FOLDER [--skin FOLDER]] [--x11 SECONDS [--rounds N]] LIBRARY\n");
        return 2;
    }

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
        const int status = windowed(host, windowSeconds, rounds);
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
