// The Audio Unit effect: entries, construction and destruction, busses and channel
// configurations, initialisation, properties, parameters, latency and state. Render,
// transport and MIDI are in GlimmersetAU_Render.cpp.

#include "GS_AudioUnit/GlimmersetAU.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <iterator>
#include <limits>

using namespace gs::auk;

namespace {

constexpr GS_AU_FaceTexts kEffectTexts{"ALERT: AU MF revceives parameter change after AU is destroyed"};

// The configurations of one input bus: the count runs while an entry's input and output
// counts do not both exceed the channels per bus. (100,100) ends every scan.
constexpr AUChannelInfo kOneInputBus[] = {{1, 1},   {1, 2},   {2, 2},   {3, 3},   {4, 4},   {5, 5},
                                          {6, 6},   {7, 7},   {8, 8},   {9, 9},   {10, 10}, {11, 11},
                                          {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {100, 100}};
// Main input plus side chain: (n,0) entries let the side chain be the only input of n
// channels.
constexpr AUChannelInfo kSideChainBusses[] = {
    {1, 0}, {1, 1}, {1, 2},   {2, 0},   {2, 2},   {3, 0},   {3, 3},   {4, 0},   {4, 4},     {5, 0},
    {5, 5}, {6, 0}, {6, 6},   {7, 0},   {7, 7},   {8, 0},   {8, 8},   {9, 0},   {9, 9},     {10, 10},
    {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {100, 100}, {0, 0}};

}  // namespace

// The unit class of kind MIDI effect; both the Component Manager entry and the plug-in factory
// below pass this same value, so either path builds a GlimmersetAU.
const UnitClass GlimmersetAU::kUnitClass = unitClass(UnitKind::MIDIEffect);

extern "C" OSStatus GlimmersetAUEntry(ComponentParameters* params, void* storage)
{
    // The Component Manager entry forwards each call, with its parameters and instance storage, to
    // the kit's dispatcher for this class.
    return ComponentEntry(GlimmersetAU::kUnitClass, params, storage);
}

extern "C" AudioComponentPlugInInterface* GlimmersetAUFactory(const AudioComponentDescription*)
{
    // The factory ignores the description it is given and returns a new plug-in record for this
    // class.
    return NewPlugInRecord(GlimmersetAU::kUnitClass);
}

// --- life ------------------------------------------------------------------------------------

GlimmersetAU::GlimmersetAU(AudioComponentInstance instance, const GS_AU_Construction& construction)
    : GS_AU_Face(kEffectTexts, instance, true)
{
    // The engine must exist before anything else in the constructor, because every later step
    // reads its process description.
    createFaceEngine(construction, "AU MIDIEffect");

    const std::uint32_t inputBusses = engine->getProcessDescription()->inputBusses;
    // One input bus is what the base sets up, so the count is changed only for a side chain or
    // more; the status is only logged and construction goes on.
    if (inputBusses > 1) {
        const OSStatus result = SetBusCount(kAudioUnitScope_Input, inputBusses);
        GS_STD::printf("SetBusCount - %d", result);
    }
}

GlimmersetAU::~GlimmersetAU()
{
    GS_STD::printf("deleting AU MIDIEffect");
    // The engine is deleted between the two log lines, so a crash inside destroyEngine shows as a
    // missing second line.
    destroyEngine();
    GS_STD::printf("deleted AU MIDIEffect");
}

// --- busses and initialisation ---------------------------------------------------------------

UInt32 GlimmersetAU::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    const auto channels = static_cast<std::int32_t>(engine->getProcessDescription()->channelsPerBus);
    UInt32 count = 0;
    // With two input busses the side-chain table is offered. Its first entry (1,0) is counted
    // without a check, and the scan stops at the first entry whose input or output count exceeds
    // the channels per bus. With 2 channels per bus the count is 5: (1,0), (1,1), (1,2), (2,0) and
    // (2,2), stopping at (3,0).
    if (engine->getProcessDescription()->inputBusses == 2) {
        if (outInfo != nullptr) *outInfo = kSideChainBusses;
        // Zero channels per bus offers no configuration at all, though the table pointer has
        // already been written.
        if (channels == 0) return 0;
        if (kSideChainBusses[0].outChannels > channels) return 0;
        count = 1;
        while (count < std::size(kSideChainBusses) && kSideChainBusses[count].inChannels <= channels &&
               kSideChainBusses[count].outChannels <= channels) {
            ++count;
        }
        return count;
    }
    if (outInfo != nullptr) *outInfo = kOneInputBus;
    // The one-bus scan stops only when both counts of an entry exceed the channels per bus. With 2
    // channels it passes (1,1), (1,2) and (2,2) and stops at (3,3), giving 3; with 0 channels it
    // stops at once and offers none.
    while (count < std::size(kOneInputBus) &&
           !(kOneInputBus[count].inChannels > channels && kOneInputBus[count].outChannels > channels)) {
        ++count;
    }
    return count;
}

OSStatus GlimmersetAU::Initialize()
{
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const auto channels = description.channelsPerBus;
    const AUIOElement* output = Outputs().GetIOElement(0);
    if (output == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "Initialize");
    const UInt32 outputs = output->NumberChannels();
    // The output must have from 1 to channelsPerBus channels, and the input from 1 to the output's
    // count. With 2 channels per bus, 1 in and 2 out passes, but 2 in and 1 out fails.
    if (outputs < 1 || outputs > channels) return kAudioUnitErr_FailedInitialization;
    const AUIOElement* input = Inputs().GetIOElement(0);
    if (input == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "Initialize");
    const UInt32 inputs = input->NumberChannels();
    if (inputs < 1 || inputs > outputs) return kAudioUnitErr_FailedInitialization;
    if (description.inputBusses > 1) {
        AUIOElement* sideChain = Inputs().GetIOElement(1);
        if (sideChain == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "Initialize");
        // The side-chain bus gets a display name only if the host has not already named it.
        if (!sideChain->HasName()) sideChain->SetName(CFSTR("External Sidechain"));
    }
    // The engine is reset at the output's sample rate before the base initialises, so the engine
    // is ready before the first render.
    resetAtOutputRate("Initialize");
    return AUMIDIEffectBase::Initialize();
}

OSStatus GlimmersetAU::Reset(AudioUnitScope, AudioUnitElement)
{
    // Scope and element are ignored: any reset resets the whole engine at the output rate.
    resetAtOutputRate("Reset");
    return noErr;
}

OSStatus GlimmersetAU::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                          const AudioStreamBasicDescription& previousFormat,
                                          const AudioStreamBasicDescription& newFormat)
{
    // Formats are fixed once the unit is initialised.
    if (IsInitialized()) return kAudioUnitErr_Initialized;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const UInt32 channels = newFormat.mChannelsPerFrame;
    const bool changes = channels != previousFormat.mChannelsPerFrame;
    // Only a change of channel count is checked. A count of 0, or one above the channels per bus,
    // is refused on every output bus and on each declared input bus. Input elements beyond the
    // declared busses pass through to the base.
    const bool refused = channels == 0 || channels > description.channelsPerBus;
    if (changes && scope == kAudioUnitScope_Output && (refused || element >= description.outputBusses)) {
        return kAudioUnitErr_InvalidParameter;
    }
    if (changes && scope == kAudioUnitScope_Input && refused && element < description.inputBusses) {
        return kAudioUnitErr_InvalidParameter;
    }
    return AUMIDIEffectBase::ChangeStreamFormat(scope, element, previousFormat, newFormat);
}

// --- properties ------------------------------------------------------------------------------

OSStatus GlimmersetAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32& outDataSize, bool& outWritable)
{
    // The face answers first; when it returns a status, that status is final and the kit never
    // sees the property.
    if (const auto answer = propertyInfo(id, scope, element, outDataSize, outWritable)) return *answer;
    if (id == kMusicDeviceProperty_InstrumentCount) {
        // The instrument count exists only on element 0, as a read-only UInt32, and GetProperty
        // reports it as 0.
        if (element != 0) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(UInt32);
        outWritable = false;
        return noErr;
    }
    return AUMIDIEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus GlimmersetAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData)
{
    if (const auto answer = getProperty(id, scope, element, outData)) return *answer;
    if (id == kMusicDeviceProperty_InstrumentCount) {
        if (element != 0) return kAudioUnitErr_InvalidProperty;
        *static_cast<UInt32*>(outData) = 0;
        return noErr;
    }
    return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
}

OSStatus GlimmersetAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* inData, UInt32 inDataSize)
{
    if (const auto answer = setProperty(id, scope, element, inData, inDataSize)) return *answer;
    return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
}

// --- parameters and latency ------------------------------------------------------------------

OSStatus GlimmersetAU::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& outInfo)
{
    // Parameters live only in global scope, and none can be described once the engine is gone.
    if (scope != kAudioUnitScope_Global || engine == nullptr) return kAudioUnitErr_InvalidParameter;
    const GS_parameter* record = hostParameter(id);
    // An id that names no parameter has nothing to describe.
    if (record == nullptr) return kAudioUnitErr_InvalidParameter;

    switch (kindOf(*record)) {
    // Integer parameters are indexed, writable and not high-resolution; meters are read-only;
    // every other kind is writable and high-resolution.
    case k_int:
        outInfo.unit = kAudioUnitParameterUnit_Indexed;
        outInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                        kAudioUnitParameterFlag_HasClump;
        break;
    case k_meter:
        outInfo.unit = kAudioUnitParameterUnit_Generic;
        outInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsHighResolution |
                        kAudioUnitParameterFlag_HasClump;
        break;
    default:
        outInfo.unit = kAudioUnitParameterUnit_Generic;
        outInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                        kAudioUnitParameterFlag_IsHighResolution | kAudioUnitParameterFlag_HasClump;
        break;
    }
    describeParameterRange(*record, outInfo);
    // Both names are cleared first, so an id at or above kInternalParameterBase stays nameless to
    // the host.
    outInfo.cfNameString = nullptr;
    outInfo.unitName = nullptr;
    if (id < kInternalParameterBase) giveParameterCFName(*record, outInfo);
    return noErr;
}

double GlimmersetAU::GetLatency()
{
    // The host receives the face's latency in seconds; the log line reports the description's
    // latency in samples.
    const double seconds = latencySeconds();
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    GS_STD::printf("%s AU telling %s about %d samples latency", description.sub, engine->getHostName(),
                   static_cast<std::int32_t>(description.latencySamples));
    return seconds;
}

// --- state -----------------------------------------------------------------------------------

OSStatus GlimmersetAU::RestoreState(CFPropertyListRef plist, bool fromDocument)
{
    GS_STD::printf("Glimmerset::RestoreState %s", fromDocument ? "from Document" : "from Preset");
    // A refused dictionary changes nothing, not even the project-load mark.
    const CFDictionaryRef classInfo = acceptedClassInfo(plist);
    // This check comes before takeProjectLoad, so the mark is left for the next accepted restore.
    if (classInfo == nullptr) return kAudioUnitErr_InvalidPropertyValue;
    const bool projectLoad = takeProjectLoad();

    if (const gs::plat::CFDataRef state = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("GS_STATE")))) {
        const gs::plat::CFIndex length = gs::plat::CFDataGetLength(state);
        // The engine takes an int32 length, so a larger state is refused and logged in megabytes
        // (length shifted right by 20). Without a "GS_STATE" entry, the engine state is left alone
        // but the name and the unit entries are still restored.
        if (length > std::numeric_limits<std::int32_t>::max()) {
            GS_STD::printf("ALERT! Glimmerset::RestoreState: a state of %d MB refused",
                           static_cast<std::int32_t>(length >> 20));
        } else {
            engine->setStateInfo(reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(state)),
                                 static_cast<std::int32_t>(length), projectLoad);
        }
    }
    if (const gs::plat::CFStringRef name = gs::plat::asCFString(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("name")))) {
        setPresentPreset(name);
    }
    // The kit's own class-info entries are restored last, after the engine state and the preset
    // name.
    restoreUnitEntries(classInfo);
    return noErr;
}
