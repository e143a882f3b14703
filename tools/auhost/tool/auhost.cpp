// auhost: loads a plug-in library with dlopen, opens its Audio Unit effect as a host would
// and plays one session: stream formats, initialisation, an impulse rendered in blocks of odd
// sizes with a running transport, a parameter change, MIDI, and a state saved and restored.
// Then it plays the music device's session (MusicDeviceHost.h) through both of its entries.
// Prints one line per step and exits with 1 at the first step that fails.
//
// Usage: auhost <plug-in library>

#include "tools/auhost/AUTestHost.h"
#include "tools/auhost/MusicDeviceHost.h"

#include "platform/cf/CoreFoundation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace gs::auhost;

namespace {

bool step(const char* what, OSStatus result)
{
    std::printf("%-44s %d\n", what, static_cast<int>(result));
    return result == noErr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: auhost <plug-in library>\n");
        return 2;
    }
    PluginLibrary library(argv[1], "GlimmersetAUFactory", "GlimmersetAUEntry");
    if (!library.loaded()) {
        std::fprintf(stderr, "auhost: %s\n", library.error().c_str());
        return 1;
    }
    OSStatus opened = noErr;
    std::unique_ptr<HostUnit> unit = HostUnit::open(library.entries(), HostUnit::Path::Factory, effectDescription(), &opened);
    if (!step("open", opened) || unit == nullptr) return 1;

    bool ok = step("output format 48 kHz stereo", unit->setStreamFormat(kAudioUnitScope_Output, 0, 48000.0, 2)) &&
              step("input format 48 kHz stereo", unit->setStreamFormat(kAudioUnitScope_Input, 0, 48000.0, 2)) &&
              step("initialize", unit->initialize());
    if (!ok) return 1;

    const long dry = unit->publishedId("Dry");
    const long wet = unit->publishedId("Wet");
    if (dry >= 0) step("Dry 0", unit->setParameter(static_cast<AudioUnitParameterID>(dry), 0, 0, 0.0f));
    if (wet >= 0) step("Wet 100", unit->setParameter(static_cast<AudioUnitParameterID>(wet), 0, 0, 100.0f));

    HostTransport transport;
    transport.playing = true;
    transport.tempo = 96.0;
    ok = step("host callbacks", unit->setTransport(transport));
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    ok = ok && step("input callback", unit->feedInput(0, {impulse, impulse}));

    double energy = 0.0;
    const UInt32 blocks[] = {511, 17, 1, 1024, 333, 64};
    std::vector<std::vector<float>> out;
    for (int pass = 0; ok && pass < 8; ++pass) {
        for (const UInt32 frames : blocks) {
            if (unit->renderBlock(frames, out) != noErr) {
                ok = step("render", unit->renderBlock(frames, out));
                break;
            }
            for (const auto& channel : out) {
                for (const float sample : channel) energy += static_cast<double>(sample) * sample;
            }
            transport.beat += frames * transport.tempo / 60.0 / 48000.0;
            unit->transport() = transport;
        }
    }
    if (!ok) return 1;
    std::printf("%-44s %.6f\n", "output energy", energy);

    ok = step("note on", unit->midiEvent(0x90, 60, 100, 0)) && step("note off", unit->midiEvent(0x80, 60, 0, 0));

    gs::plat::CFPropertyListRef state = nullptr;
    ok = ok && step("save state", unit->read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state));
    const auto* stateData = gs::plat::asCFData(
        gs::plat::CFDictionaryGetValue(gs::plat::asCFDictionary(state), CFSTR("GS_STATE")));
    std::printf("%-44s %ld\n", "state bytes", gs::plat::CFDataGetLength(stateData));
    ok = ok && stateData != nullptr && step("restore state", unit->write(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state));
    gs::plat::CFRelease(state);
    if (!ok || energy <= 0.0) return 1;
    return playMusicDeviceSession(argv[1]) ? 0 : 1;
}
