/*
 * Runs the music device's test session and supplies the note and instrument calls it makes. On the
 * entry path each call goes through HostUnit::entryCall with its arguments as a list of integers
 * and the instance's storage. On the factory path the function is looked up in the plug-in record
 * by selector and called with that record. playMusicDeviceSession loads the library, then runs
 * playOnePath on the factory path and, only if that passes, on the entry path. Each step prints
 * its status, and a path stops at its first failing step, so later steps can rely on the earlier
 * ones having passed.
 */
#include "tools/auhost/MusicDeviceHost.h"

#include "platform/cf/CoreFoundation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gs::auhost {

namespace {

// The rate set on the output bus and the frames of every render; each render advances the running
// sample time by kBlock, so successive blocks follow on without gaps.
constexpr double kRate = 48000.0;
constexpr UInt32 kBlock = 256;

// The method of `selector` from the plug-in record of a unit opened through its factory.
template <typename Proc>
Proc recordMethod(HostUnit& host, SInt16 selector)
{
    // On the factory path the unit's storage is the plug-in record. A null record gives a null
    // function, and each caller then answers badComponentSelector. Entry-path callers return
    // before reaching this.
    auto* record = static_cast<AudioComponentPlugInInterface*>(host.unitStorage());
    return record != nullptr ? reinterpret_cast<Proc>(record->Lookup(selector)) : nullptr;
}

// Prints the step name padded to 44 columns and the status. It passes only when the status equals
// `expected`, so an expected refusal such as kAudioUnitErr_InvalidParameter counts as a pass.
bool step(const char* what, OSStatus result, OSStatus expected = noErr)
{
    std::printf("%-44s %d\n", what, static_cast<int>(result));
    return result == expected;
}

bool check(const char* what, bool passed)
{
    std::printf("%-44s %s\n", what, passed ? "yes" : "NO");
    return passed;
}

// A copy of a class-info dictionary with "GS_IMPORT_ID" added.
gs::plat::CFMutableDictionaryRef withImportID(gs::plat::CFPropertyListRef classInfo, std::int32_t id)
{
    // Every entry of `classInfo` is copied when it is a dictionary; any other value gives a
    // dictionary holding only the new key. The caller releases the returned copy.
    gs::plat::CFMutableDictionaryRef copy = gs::plat::CFDictionaryCreateMutable();
    if (const gs::plat::CFDictionaryRef source = gs::plat::asCFDictionary(classInfo)) {
        for (const auto& [key, value] : source->entries) gs::plat::CFDictionarySetValue(copy, key, value);
    }
    const gs::plat::CFNumberRef number = gs::plat::CFNumberCreate(gs::plat::kCFNumberSInt32Type, &id);
    gs::plat::CFDictionarySetValue(copy, CFSTR("GS_IMPORT_ID"), number);
    gs::plat::CFRelease(number);
    return copy;
}

bool finite(const std::vector<std::vector<float>>& out)
{
    for (const auto& channel : out) {
        for (const float sample : channel) {
            if (!std::isfinite(sample)) return false;
        }
    }
    return true;
}

bool playOnePath(const Entries& entries, HostUnit::Path path)
{
    // The session fails both on a bad status and on a null unit.
    OSStatus opened = noErr;
    std::unique_ptr<HostUnit> unit = HostUnit::open(entries, path, musicDeviceDescription(), &opened);
    if (!step(path == HostUnit::Path::Factory ? "open (factory)" : "open (entry)", opened) || unit == nullptr) return false;

    // Channel configurations: stereo out with or without input, no input bus, mono refused.
    UInt32 size = 0;
    // Room for four records. `size` is clamped to the array before the read so the answer cannot
    // exceed it, and the check then asks for exactly two records.
    AUChannelInfo configurations[4] = {};
    bool ok = step("supported channels", unit->getPropertyInfo(kAudioUnitProperty_SupportedNumChannels,
                                                               kAudioUnitScope_Global, 0, &size));
    size = std::min<UInt32>(size, sizeof configurations);
    ok = ok && step("get supported channels", unit->getProperty(kAudioUnitProperty_SupportedNumChannels,
                                                                kAudioUnitScope_Global, 0, configurations, &size));
    ok = ok && check("offers (2,2) and (0,2)", size == 2 * sizeof(AUChannelInfo) && configurations[0].inChannels == 2 &&
                                                   configurations[0].outChannels == 2 &&
                                                   configurations[1].inChannels == 0 &&
                                                   configurations[1].outChannels == 2);
    // Starts at 99 so a read that leaves it untouched cannot pass as zero; `read` also fails when
    // the answer's size differs.
    UInt32 inputs = 99;
    ok = ok && step("input busses", unit->read(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, inputs)) &&
         check("no input bus", inputs == 0);
    // Expects the mono format to be refused with kAudioUnitErr_InvalidParameter; the stereo
    // format, initialize and prepareInstrument run only after this.
    ok = ok && step("mono output refused", unit->setStreamFormat(kAudioUnitScope_Output, 0, kRate, 1),
                    kAudioUnitErr_InvalidParameter);
    ok = ok && step("output format 48 kHz stereo", unit->setStreamFormat(kAudioUnitScope_Output, 0, kRate, 2)) &&
         step("initialize", unit->initialize()) && step("prepare instrument", prepareInstrument(*unit, path, 0));
    if (!ok) return false;

    // Notes started and stopped, then the held ones released by Reset.
    NoteInstanceID note = 0;
    // The first start asks for the note id and expects 60. The later calls use a repeated key, a
    // pitch with no key and an id with no note, and all must still answer noErr. The MIDI events
    // carry offsets 16, 32 and 8.
    ok = step("start note 60 on group 3", startNote(*unit, path, 3, 60.0f, 100.0f, 0, &note)) &&
         check("note id 60", note == 60) && step("start note 60 again", startNote(*unit, path, 3, 60.0f, 90.0f)) &&
         step("stop note 60", stopNote(*unit, path, 3, 60)) &&
         step("start note 130.5 (no key)", startNote(*unit, path, 3, 130.5f, 90.0f)) &&
         step("stop note id 200 (no key)", stopNote(*unit, path, 3, 200)) &&
         step("MIDI note on 64", unit->midiEvent(0x93, 64, 100, 16)) &&
         step("MIDI note on 64 velocity 0", unit->midiEvent(0x93, 64, 0, 32)) &&
         step("MIDI sustain", unit->midiEvent(0xB3, 64, 127, 8));
    std::vector<std::vector<float>> out;
    double sampleTime = 0.0;
    // Four blocks at sample times 0, 256, 512 and 768. The increment runs after the last block
    // too, so sampleTime is 1024 when the loop ends.
    for (int block = 0; ok && block < 4; ++block, sampleTime += kBlock) {
        ok = step("render bus 0", renderBus(*unit, 0, sampleTime, kBlock, out)) && check("finite output", finite(out));
    }
    // Reset comes after the sustain so that it is what releases the held notes; the all-sound-off
    // event follows it.
    ok = ok && step("reset releases held notes", unit->reset()) &&
         step("MIDI all sound off", unit->midiEvent(0xB3, 120, 0, 0));
    if (!ok) return false;

    // Every output bus: the product has one, whose own buffers the host may also ask for.
    ok = step("render bus 0 (own buffers)", renderBus(*unit, 0, sampleTime, kBlock, out, true)) &&
         check("two channels", out.size() == 2 && finite(out)) &&
         step("render bus 1", renderBus(*unit, 1, sampleTime, kBlock, out), kAudioUnitErr_InvalidElement);
    // Both bus renders above use the same time, 1024; only one block's advance follows, so the
    // render after restore is at 1280.
    sampleTime += kBlock;

    // A state restored with "GS_IMPORT_ID" is not applied; without it, it is.
    const long wet = unit->publishedId("Wet");
    // The state steps need Wet's published id; without it the path fails here.
    ok = ok && check("Wet published", wet >= 0);
    if (!ok) return false;
    const auto wetId = static_cast<AudioUnitParameterID>(wet);
    // The saved state is owned here and released after the restores whether or not they passed.
    gs::plat::CFPropertyListRef state = nullptr;
    AudioUnitParameterValue value = 0.0f;
    ok = step("Wet 10", unit->setParameter(wetId, kAudioUnitScope_Global, 0, 10.0f)) &&
         step("save state", unit->read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state)) &&
         step("Wet 90", unit->setParameter(wetId, kAudioUnitScope_Global, 0, 90.0f));
    if (ok) {
        // With the key added (value 7), the restore must leave Wet at 90, the value set after
        // saving.
        const gs::plat::CFMutableDictionaryRef imported = withImportID(state, 7);
        // Held as a property-list reference so `write` sends the pointer with the same type and
        // size that `read` received.
        const gs::plat::CFPropertyListRef importedState = imported;
        ok = step("restore with GS_IMPORT_ID",
                  unit->write(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, importedState)) &&
             step("get Wet", unit->getParameter(wetId, kAudioUnitScope_Global, 0, &value)) &&
             check("Wet stays 90", value == 90.0f);
        gs::plat::CFRelease(imported);
    }
    // The saved dictionary, without the key, must bring Wet back to 10, the value it held when
    // saved.
    ok = ok && step("restore state", unit->write(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state)) &&
         step("get Wet", unit->getParameter(wetId, kAudioUnitScope_Global, 0, &value)) && check("Wet back to 10", value == 10.0f);
    gs::plat::CFRelease(state);

    // The last render checks output after the restore. The instrument is released before
    // uninitialize; the unit is closed when `unit` leaves scope.
    ok = ok && step("render after restore", renderBus(*unit, 0, sampleTime, kBlock, out)) && check("finite output", finite(out)) &&
         step("release instrument", releaseInstrument(*unit, path, 0)) && step("uninitialize", unit->uninitialize());
    return ok;
}

}  // namespace

AudioComponentDescription musicDeviceDescription()
{
    // The music device's type with the same subtype and manufacturer as the effect.
    return AudioComponentDescription{fourCharCode("aumu"), fourCharCode("nlQV"), fourCharCode("NOfX"), 0, 0};
}

OSStatus startNote(HostUnit& host, HostUnit::Path path, MusicDeviceGroupID group, float pitch, float velocity,
                   UInt32 offset, NoteInstanceID* noteID)
{
    // argCount 2 covers the pitch and velocity set here.
    MusicDeviceNoteParams params{};
    params.argCount = 2;
    params.mPitch = pitch;
    params.mVelocity = velocity;
    if (path == HostUnit::Path::Entry) {
        // The arguments follow the start-note parameter order after the unit: instrument 0, group,
        // the note id pointer (null when none is wanted), offset, params.
        return host.entryCall(kMusicDeviceStartNoteSelect,
                              {0, group, reinterpret_cast<std::intptr_t>(noteID), offset,
                               reinterpret_cast<std::intptr_t>(&params)},
                              host.instance()->storage);
    }
    const auto proc = recordMethod<MusicDeviceStartNoteProc>(host, kMusicDeviceStartNoteSelect);
    // The factory path passes the same values, with the record as the unit.
    return proc != nullptr ? proc(host.unitStorage(), 0, group, noteID, offset, &params) : badComponentSelector;
}

OSStatus stopNote(HostUnit& host, HostUnit::Path path, MusicDeviceGroupID group, NoteInstanceID noteID, UInt32 offset)
{
    if (path == HostUnit::Path::Entry) {
        // The list is group, note id, offset, in the stop-note parameter order.
        return host.entryCall(kMusicDeviceStopNoteSelect, {group, noteID, offset}, host.instance()->storage);
    }
    const auto proc = recordMethod<MusicDeviceStopNoteProc>(host, kMusicDeviceStopNoteSelect);
    return proc != nullptr ? proc(host.unitStorage(), group, noteID, offset) : badComponentSelector;
}

OSStatus prepareInstrument(HostUnit& host, HostUnit::Path path, MusicDeviceInstrumentID instrument)
{
    if (path == HostUnit::Path::Entry) {
        // A single argument, the instrument.
        return host.entryCall(kMusicDevicePrepareInstrumentSelect, {instrument}, host.instance()->storage);
    }
    const auto proc = recordMethod<MusicDevicePrepareInstrumentProc>(host, kMusicDevicePrepareInstrumentSelect);
    return proc != nullptr ? proc(host.unitStorage(), instrument) : badComponentSelector;
}

OSStatus releaseInstrument(HostUnit& host, HostUnit::Path path, MusicDeviceInstrumentID instrument)
{
    if (path == HostUnit::Path::Entry) {
        // A single argument, the instrument.
        return host.entryCall(kMusicDeviceReleaseInstrumentSelect, {instrument}, host.instance()->storage);
    }
    const auto proc = recordMethod<MusicDeviceReleaseInstrumentProc>(host, kMusicDeviceReleaseInstrumentSelect);
    return proc != nullptr ? proc(host.unitStorage(), instrument) : badComponentSelector;
}

OSStatus renderBus(HostUnit& host, UInt32 bus, double sampleTime, UInt32 frames, std::vector<std::vector<float>>& out,
                   bool ownBuffers)
{
    // The flags start at 0 and the unit's answer in them is dropped.
    AudioUnitRenderActionFlags flags = 0;
    return host.renderBus(bus, sampleTime, frames, out, ownBuffers, flags);
}

bool playMusicDeviceSession(const std::string& libraryPath)
{
    // Resolved by the music device's own factory and entry names, not the effect's.
    PluginLibrary library(libraryPath, "GlimmersetMDFactory", "GlimmersetMDEntry");
    if (!library.loaded()) {
        std::fprintf(stderr, "auhost: %s\n", library.error().c_str());
        return false;
    }
    // The factory path runs first, and `&&` skips the entry path when it fails.
    return playOnePath(library.entries(), HostUnit::Path::Factory) && playOnePath(library.entries(), HostUnit::Path::Entry);
}

}  // namespace gs::auhost
