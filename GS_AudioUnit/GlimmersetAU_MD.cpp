// The Audio Unit music device: entries, construction and destruction, busses and channel
// configurations, initialisation and reset, properties, parameters, latency and state.
// Render, notes and MIDI are in GlimmersetAU_MD_Render.cpp.

#include "GS_AudioUnit/GlimmersetAU_MD.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace gs::auk;

namespace {

constexpr GS_AU_FaceTexts kDeviceTexts{"ALERT: AU MD revceives parameter change after AU is destroyed"};
// These are the label and line numbers reported with each scratch-buffer allocation and release
// and with the Reset assertions.
constexpr const char* kSourceLabel = "GS_AudioUnit/GlimmersetAU_MD";
constexpr int kScratchAllocateLine = 218;
constexpr int kScratchReleaseLine = 96;
constexpr int kLeftOverNotesLine = 369;
constexpr int kLeftOverChannelNotesLine = 374;

// The configurations offered, each list ended by (0,0) behind the offered entries.
constexpr AUChannelInfo kStereoWithInput[] = {{2, 2}, {0, 2}, {0, 0}};
constexpr AUChannelInfo kStereo[] = {{0, 2}, {0, 0}};
constexpr AUChannelInfo kMonoWithInput[] = {{0, 1}, {1, 1}, {0, 0}};
constexpr AUChannelInfo kMono[] = {{0, 1}, {0, 0}};

// The unit texts of parameter records and the Audio Unit parameter units they stand for.
struct UnitName {
    // text is compared exactly and case-sensitively with a record's unit text.
    const char* text;
    AudioUnitParameterUnit unit;
};
// A parameter whose unit text matches none of these is reported as a custom unit named by that
// text.
constexpr UnitName kUnitNames[] = {
    {"Generic", kAudioUnitParameterUnit_Generic},
    {"Indexed", kAudioUnitParameterUnit_Indexed},
    {"Boolean", kAudioUnitParameterUnit_Boolean},
    {"Percent", kAudioUnitParameterUnit_Percent},
    {"Seconds", kAudioUnitParameterUnit_Seconds},
    {"SampleFrames", kAudioUnitParameterUnit_SampleFrames},
    {"Phase", kAudioUnitParameterUnit_Phase},
    {"Rate", kAudioUnitParameterUnit_Rate},
    {"Hz", kAudioUnitParameterUnit_Hertz},
    {"Cents", kAudioUnitParameterUnit_Cents},
    {"SemiTones", kAudioUnitParameterUnit_RelativeSemiTones},
    {"MIDINoteNumber", kAudioUnitParameterUnit_MIDINoteNumber},
    {"MIDIController", kAudioUnitParameterUnit_MIDIController},
    {"dB", kAudioUnitParameterUnit_Decibels},
    {"LinearGain", kAudioUnitParameterUnit_LinearGain},
    {"Degrees", kAudioUnitParameterUnit_Degrees},
    {"EqualPowerCrossfade", kAudioUnitParameterUnit_EqualPowerCrossfade},
    {"MixerFaderCurve1", kAudioUnitParameterUnit_MixerFaderCurve1},
    {"Pan", kAudioUnitParameterUnit_Pan},
    {"Meters", kAudioUnitParameterUnit_Meters},
    {"AbsoluteCents", kAudioUnitParameterUnit_AbsoluteCents},
    {"Octaves", kAudioUnitParameterUnit_Octaves},
    {"BPM", kAudioUnitParameterUnit_BPM},
    {"Beats", kAudioUnitParameterUnit_Beats},
    {"ms", kAudioUnitParameterUnit_Milliseconds},
    {"Ratio", kAudioUnitParameterUnit_Ratio},
};

// A record's text field as a zero-terminated copy (the field need not hold a terminator).
template <std::size_t N>
struct FieldText {
    // At most N bytes are copied, and the array is one byte longer and zero-filled, so a full
    // field still ends in a terminator. For N = 8, "Percent" copies 7 bytes.
    explicit FieldText(const char (&field)[N]) { std::memcpy(text, field, strnlen(field, N)); }
    char text[N + 1] = {};
};

// Whole seconds of a span, kept inside the int32 range.
std::int32_t wholeSeconds(double seconds)
{
    // The negated test returns 0 for zero, negative and NaN spans. Spans at or past the int32
    // limit clamp to it, and 90.7 gives 90.
    if (!(seconds > 0.0)) return 0;
    return seconds >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(seconds);
}

}  // namespace

// This is the music-device unit class, shared by the entry and the factory below it.
const UnitClass GlimmersetMD::kUnitClass = unitClass(UnitKind::MusicDevice);

extern "C" OSStatus GlimmersetMDEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntry(GlimmersetMD::kUnitClass, params, storage);
}

extern "C" AudioComponentPlugInInterface* GlimmersetMDFactory(const AudioComponentDescription*)
{
    return NewPlugInRecord(GlimmersetMD::kUnitClass);
}

// --- life ------------------------------------------------------------------------------------

GlimmersetMD::GlimmersetMD(AudioComponentInstance instance, const GS_AU_Construction& construction)
    : GS_AU_Face(kDeviceTexts, instance, 0, 1)
{
    createFaceEngine(construction, "AU MusicDevice");
    // Render mode 0 is set on the engine before any format or bus is touched.
    engine->setRenderMode(0);

    const GS_ProcessDescription& description = *engine->getProcessDescription();
    // Extra busses are added in each scope only when the description asks for more than one; the
    // statuses are only logged.
    if (description.inputBusses > 1) {
        const OSStatus result = SetBusCount(kAudioUnitScope_Input, description.inputBusses);
        GS_STD::printf("SetBusCount in - err = %d", result);
    }
    if (description.outputBusses > 1) {
        const OSStatus result = SetBusCount(kAudioUnitScope_Output, description.outputBusses);
        GS_STD::printf("SetBusCount out - err = %d", result);
    }
    // The mono format is copied from output 0 and made one non-interleaved channel per frame. With
    // 32-bit samples a frame and a packet are both 4 bytes.
    if (description.channelsPerBus == 1) {
        monoFormat = GetOutput(0)->GetStreamFormat();
        monoFormat.mChannelsPerFrame = 1;
        monoFormat.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
        monoFormat.mFramesPerPacket = 1;
        monoFormat.mBytesPerFrame = monoFormat.mBitsPerChannel / 8;
        monoFormat.mBytesPerPacket = monoFormat.mBytesPerFrame;
        GS_STD::printf("Default Number of channels: %d", 1);
        // Only the busses the unit has: with one input bus in the description it keeps none.
        for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const UInt32 busses = scope == kAudioUnitScope_Input ? description.inputBusses : description.outputBusses;
            // Each bus is bounded by both the description and the elements the scope really has,
            // and each format passes through this class's ChangeStreamFormat checks.
            for (UInt32 bus = 0; bus < busses && bus < GetScope(scope).GetNumberOfElements(); ++bus) {
                ChangeStreamFormat(scope, bus, GetScope(scope).GetIOElement(bus)->GetStreamFormat(), monoFormat);
            }
        }
    }
}

GlimmersetMD::~GlimmersetMD()
{
    GS_STD::printf("deleting AU MusicDevice");
    // The engine goes first, then the scratch buffers.
    destroyEngine();
    freeScratchBuffers();
    GS_STD::printf("deleted AU MusicDevice");
}

void GlimmersetMD::freeScratchBuffers()
{
    // Each pointer is set back to null, so a second call releases nothing; Initialize relies on
    // this before it reallocates.
    for (float*& buffer : scratchBuffers) {
        if (buffer != nullptr) GS_MemoryRecord::release(buffer, kSourceLabel, kScratchReleaseLine);
        buffer = nullptr;
    }
}

// --- busses, initialisation, reset -----------------------------------------------------------

UInt32 GlimmersetMD::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    // The default is stereo output with no input (count 1). Stereo with one input bus offers two
    // pairs, and mono offers two pairs with one input bus or one without. Any other channels per
    // bus, such as 4, falls back to the stereo table.
    const AUChannelInfo* table = kStereo;
    UInt32 count = 1;
    if (description.channelsPerBus == 2 && description.inputBusses == 1) {
        table = kStereoWithInput;
        count = 2;
    } else if (description.channelsPerBus == 1) {
        table = description.inputBusses == 1 ? kMonoWithInput : kMono;
        count = description.inputBusses == 1 ? 2 : 1;
    }
    if (outInfo != nullptr) *outInfo = table;
    return count;
}

OSStatus GlimmersetMD::Initialize()
{
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const AUIOElement* output = Outputs().GetIOElement(0);
    const auto* input = static_cast<const AUInputElement*>(Inputs().GetIOElement(0));
    // With an active input, the in/out pair must appear in this class's own channel table. For
    // stereo with one input bus, (2,2) and (0,2) pass.
    if (input != nullptr && input->IsActive()) {
        if (output == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "Initialize");
        const auto inputs = static_cast<SInt16>(input->NumberChannels());
        const auto outputs = static_cast<SInt16>(output->NumberChannels());
        GS_STD::printf("GlimmersetMD::canInitializeIO %d %d", inputs, outputs);
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        if (!ChannelPairSupported(table, count, inputs, outputs)) return kAudioUnitErr_FormatNotSupported;
        GS_STD::printf("GlimmersetMD::canInitializeIO - yes");
    } else {
        if (output == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "Initialize");
        const UInt32 outputs = output->NumberChannels();
        GS_STD::printf("GlimmersetMD::Initialize %d %d %d", description.channelsPerBus, description.outputBusses,
                       description.inputBusses);
        // Without an active input, a single stereo output bus must have exactly 2 channels, and
        // mono busses refuse 2 or more.
        if (description.channelsPerBus == 2 && description.outputBusses == 1 && outputs != 2) {
            return kAudioUnitErr_FormatNotSupported;
        }
        if (description.channelsPerBus == 1 && description.outputBusses != 0) {
            GS_STD::printf("GlimmersetMD::Initialize outputChannels %d outputBusses %d", outputs,
                           description.outputBusses);
            GS_STD::printf("initializing mono plug config with %d channels", outputs);
            if (outputs >= 2) return kAudioUnitErr_FormatNotSupported;
        }
    }

    const UInt32 frames = GetMaxFramesPerSlice();
    GS_STD::printf("Happy To Initialize! mMaxFramesPerSlice : %d", frames);
    // Buffers from an earlier Initialize are released first, and each is then reallocated at the
    // current maximum slice. With 512 frames that is 2048 bytes each.
    freeScratchBuffers();
    for (float*& buffer : scratchBuffers) {
        buffer = static_cast<float*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(frames) * sizeof(float),
                                                               kSourceLabel, kScratchAllocateLine));
    }
    // The engine reset comes after the buffers exist; the base class's Initialize is not called
    // here.
    resetAtOutputRate("Initialize");
    return noErr;
}

OSStatus GlimmersetMD::Reset(AudioUnitScope, AudioUnitElement)
{
    for (UInt32 channel = 0; channel < kMidiChannels; ++channel) {
        for (UInt32 key = 0; key < kKeys; ++key) {
            // StopNote is called once for each note the count records on that channel and key, at
            // offset 0. The assertions check that those calls bring the key count and the channel
            // total to zero.
            for (std::uint32_t held = noteCounts[channel][key]; held > 0; --held) StopNote(channel, key, 0);
            GS_ASSERT(noteCounts[channel][key] == 0, kSourceLabel, kLeftOverNotesLine,
                      "GlimmersetMD::Reset mismatches left Over Notes");
        }
        GS_ASSERT(channelNoteCounts[channel] == 0, kSourceLabel, kLeftOverChannelNotesLine,
                  "GlimmersetMD::Reset mismatches left Over Notes in channels");
    }
    // Held notes are stopped before the engine reset, so no note stays counted across it.
    resetAtOutputRate("Reset");
    return noErr;
}

OSStatus GlimmersetMD::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                          const AudioStreamBasicDescription& previousFormat,
                                          const AudioStreamBasicDescription& newFormat)
{
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const UInt32 channels = newFormat.mChannelsPerFrame;
    // An output change may go to 0 or 1 channels on mono busses; otherwise only 2 is accepted.
    // Formats whose channel count is unchanged are not checked.
    if (scope == kAudioUnitScope_Output && channels != previousFormat.mChannelsPerFrame) {
        const bool monoBusses = description.channelsPerBus == 1 && description.outputBusses != 0;
        if (monoBusses ? channels > 1 : channels != 2) return kAudioUnitErr_InvalidParameter;
    }
    if (scope == kAudioUnitScope_Input) {
        // A mono unit with one input bus sets the input format itself and notifies listeners,
        // bypassing the base; more than one channel is refused.
        if (description.channelsPerBus == 1 && description.inputBusses == 1) {
            if (channels > 1) return kAudioUnitErr_InvalidParameter;
            AUIOElement* input = Inputs().GetIOElement(element);
            if (input == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "ChangeStreamFormat");
            const OSStatus result = input->SetStreamFormat(newFormat);
            if (result != noErr) return result;
            PropertyChanged(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, element);
            return noErr;
        }
        const bool stereoInput = description.channelsPerBus == 2 && description.inputBusses == 1;
        // Other inputs accept only 0 channels, or 2 when the unit is stereo with one input bus.
        if (channels != 0 && !(stereoInput && channels == 2)) return kAudioUnitErr_InvalidParameter;
    }
    // The base's status is not passed on: once the checks pass, the result is noErr.
    MusicDeviceBase::ChangeStreamFormat(scope, element, previousFormat, newFormat);
    return noErr;
}

// --- properties ------------------------------------------------------------------------------

OSStatus GlimmersetMD::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32& outDataSize, bool& outWritable)
{
    if (const auto answer = propertyInfo(id, scope, element, outDataSize, outWritable)) return *answer;
    // Bypass is refused in info, get and set alike. Global MIDI XML names exist only on element 0.
    if (id == kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (id == kMusicDeviceProperty_MIDIXMLNames && scope == kAudioUnitScope_Global && element != 0) {
        return kAudioUnitErr_InvalidElement;
    }
    return MusicDeviceBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus GlimmersetMD::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData)
{
    if (const auto answer = getProperty(id, scope, element, outData)) return *answer;
    if (id == kAudioUnitProperty_BypassEffect) {
        GS_STD::printf("GetProperty kAudioUnitProperty_BypassEffect -> %d", kAudioUnitErr_InvalidProperty);
        return kAudioUnitErr_InvalidProperty;
    }
    if (id == kMusicDeviceProperty_MIDIXMLNames && scope == kAudioUnitScope_Global && element != 0) {
        return kAudioUnitErr_InvalidElement;
    }
    return MusicDeviceBase::GetProperty(id, scope, element, outData);
}

OSStatus GlimmersetMD::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* inData, UInt32 inDataSize)
{
    if (const auto answer = setProperty(id, scope, element, inData, inDataSize)) return *answer;
    if (id == kAudioUnitProperty_BypassEffect) {
        GS_STD::printf("SetProperty kAudioUnitProperty_BypassEffect -> %d", kAudioUnitErr_InvalidProperty);
        return kAudioUnitErr_InvalidProperty;
    }
    return MusicDeviceBase::SetProperty(id, scope, element, inData, inDataSize);
}

// --- parameters and latency ------------------------------------------------------------------

OSStatus GlimmersetMD::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& outInfo)
{
    if (scope != kAudioUnitScope_Global || engine == nullptr) return kAudioUnitErr_InvalidParameter;
    const GS_parameter* record = hostParameter(id);
    // An id that names no parameter has nothing to describe.
    if (record == nullptr) return kAudioUnitErr_InvalidParameter;

    outInfo.unitName = nullptr;
    // Integer and target parameters are indexed and writable. Every other kind is high-resolution
    // and readable, and writable unless it is a meter.
    if (record->type == k_int || record->type == k_target) {
        outInfo.unit = kAudioUnitParameterUnit_Indexed;
        outInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                        kAudioUnitParameterFlag_HasClump;
    } else {
        outInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsHighResolution |
                        kAudioUnitParameterFlag_HasClump;
        if (record->type != k_meter) outInfo.flags |= kAudioUnitParameterFlag_IsWritable;
        const FieldText unitText(record->unitText);
        outInfo.unit = kAudioUnitParameterUnit_Generic;
        // An empty unit text stays generic. Otherwise the unit starts as custom and is replaced by
        // the matching entry; only a text that matches nothing gets a CF unit name.
        if (unitText.text[0] != '\0') {
            outInfo.unit = kAudioUnitParameterUnit_CustomUnit;
            for (const UnitName& name : kUnitNames) {
                if (std::strcmp(unitText.text, name.text) == 0) outInfo.unit = name.unit;
            }
            if (outInfo.unit == kAudioUnitParameterUnit_CustomUnit) {
                outInfo.unitName = gs::plat::CFStringCreateWithCString(unitText.text, gs::plat::kCFStringEncodingUTF8);
            }
        }
    }
    describeParameterRange(*record, outInfo);
    // Every parameter id gets a name here.
    giveParameterCFName(*record, outInfo);
    return noErr;
}

double GlimmersetMD::GetLatency()
{
    return latencySeconds();
}

// --- state -----------------------------------------------------------------------------------

OSStatus GlimmersetMD::RestoreState(CFPropertyListRef plist, bool fromDocument)
{
    GS_STD::printf("GlimmersetMD::RestoreState %s", fromDocument ? "from Document" : "from Preset");
    // A refused dictionary changes nothing, not even the project-load mark.
    const CFDictionaryRef classInfo = acceptedClassInfo(plist);
    if (classInfo == nullptr) return kAudioUnitErr_InvalidPropertyValue;
    const bool projectLoad = takeProjectLoad();

    if (const gs::plat::CFDataRef state = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("GS_STATE")))) {
        const gs::plat::CFIndex length = gs::plat::CFDataGetLength(state);
        const auto* bytes = reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(state));
        std::int32_t importID = 0;
        const gs::plat::CFNumberRef import =
            gs::plat::asCFNumber(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("GS_IMPORT_ID")));
        // An oversized state is refused first. A "GS_IMPORT_ID" entry readable as an SInt32 sends
        // the bytes to importStateInfo without the project-load mark; only its presence matters,
        // not its value. Otherwise setStateInfo takes the mark.
        if (length > std::numeric_limits<std::int32_t>::max()) {
            GS_STD::printf("ALERT! GlimmersetMD::RestoreState: a state of %d MB refused",
                           static_cast<std::int32_t>(length >> 20));
        } else if (import != nullptr && gs::plat::CFNumberGetValue(import, gs::plat::kCFNumberSInt32Type, &importID)) {
            engine->importStateInfo(bytes, static_cast<std::int32_t>(length));
        } else {
            engine->setStateInfo(bytes, static_cast<std::int32_t>(length), projectLoad);
        }
    }
    if (const gs::plat::CFStringRef name = gs::plat::asCFString(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("name")))) {
        setPresentPreset(name);
    } else {
        // Without a "name" entry, the engine's own preset name is used. The last byte is forced to
        // zero before conversion, and the CF string is released once the preset is set.
        char presetName[255] = {};
        engine->getPresetName(presetName, sizeof presetName);
        presetName[sizeof presetName - 1] = '\0';
        if (const gs::plat::CFStringRef current =
                gs::plat::CFStringCreateWithCString(presetName, gs::plat::kCFStringEncodingUTF8)) {
            setPresentPreset(current);
            guardedCFRelease(current, __FILE__, __LINE__);
        }
    }
    restoreUnitEntries(classInfo);
    // The engine is told the restore is done, with the whole seconds since this instance's
    // creation time.
    engine->sendToHost(0, GS_Message::kStateRestored, wholeSeconds(gs::plat::CFAbsoluteTimeGetCurrent() - creationTime),
                       nullptr);
    return noErr;
}
