// vst2host: loads a plug-in library with dlopen, creates its VST 2 effect and drives it through
// a host's usual call sequence: open, sample rate and block size, resume, processing with MIDI
// events and transport, parameters and their texts, the program, chunks (save, load, save
// again byte for byte), the NKS vendor-specific calls, the editor opened headless (no parent
// window) and closed, and close. Every check prints one line; the exit status is 1 when any
// check failed.
//
//   gs_vst2host [--sandbox FOLDER [--skin FOLDER]] LIBRARY
//
// With --sandbox the folder is emptied and HOME and the XDG folders point into it before the
// library is loaded, so that the plug-in writes nothing elsewhere. --skin copies the editor's
// resources (a folder with "Scripts" and "Fonts") into the sandbox's product folder, and the
// editor must then open at the skin's size, 1200 × 600.

#include "tools/vst2host/Vst2TestHost.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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
    // A Linux host hands an X11 window id: refused, nothing built.
    check(host.dispatch(kEffEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x3a00007})) == 0,
          "a foreign window handle is refused");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string library;
    bool sandboxed = false;
    bool skinInstalled = false;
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
        } else {
            library = argv[i];
        }
    }
    if (library.empty()) {
        std::fprintf(stderr, "usage: gs_vst2host [--sandbox FOLDER [--skin FOLDER]] LIBRARY\n");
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
    processing(host);
    parameters(host);
    programAndChunks(host);
    nks(host);
    editor(host, skinInstalled);
    host.dispatch(kEffStopProcess);
    host.dispatch(kEffMainsChanged, 0, 0);
    host.close();
    check(host.effect() == nullptr, "the effect is closed");

    std::printf("vst2host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
