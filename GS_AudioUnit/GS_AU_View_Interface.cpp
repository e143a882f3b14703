/*
 * Bridges the editor view to an Audio Unit instance through its property and parameter calls.
 * buildParameterConnections reads module and parameter records from the unit's custom properties
 * and makes a host record per automatable, non-complex parameter; buildNativeConnections registers
 * listeners whose callbacks find the bridge by its reference and feed changes to
 * extern_setParameter, and removeNativeConnections undoes them. Host parameters move as Audio Unit
 * parameters, all others as one property each at kParameterValueBase plus the index. The connected
 * flag gates value access, the instance tag gates late callbacks, and state and presets travel as
 * properties.
 */
#include "GS_AudioUnit/GS_AU_View_Interface.h"

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GlimmersetFrame/GS_String.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/cf/PropertyList.h"
#include "platform/runloop/RunLoop.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace gs::auk;
using Link = GS_AU_EngineLink;

namespace {

// Bytes asked for when the unit does not report the size of its state.
constexpr UInt32 kStateSizeAsked = 1000;
// Seconds between notifications for both listeners; the event listener also takes it as its
// granularity.
constexpr Float32 kNotificationInterval = 0.1f;
// Byte limit for a custom unit name copied into a host record.
constexpr std::size_t kUnitNameBytes = 256;
// A complex parameter's bytes: its maximum, within what a parameter may reasonably hold.
constexpr float kLargestComplexValue = 16.0f * 1024 * 1024;

// The bridge's failure lines; numbers go through fmt, which does not follow the host's locale.
template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args)
{
    GS_STD::printOut(fmt::format(format, std::forward<Args>(args)...).c_str());
}

// Bytes of a complex parameter's value; 0 for a maximum that names no sensible size.
UInt32 plausibleComplexSize(const GS_parameter& record)
{
    // A NaN or a maximum below 1 gives 0, as does one above 16 MiB; otherwise the maximum is
    // truncated, so 255.9 gives 255 bytes.
    const float maximum = record.maxValue;
    if (!(maximum >= 1.0f) || maximum > kLargestComplexValue) return 0;
    return static_cast<UInt32>(maximum);
}

// Complex parameters carry a block of bytes and never go through Audio Unit parameters.
bool isComplex(const GS_parameter& record) { return kindOf(record) == k_complex; }
// Parameters the host automates: through the unit's parameter calls.
bool isHostParameter(const GS_parameter& record) { return isAutomatable(record) && !isComplex(record); }

gs::plat::CFStringRef makeString(const std::string& text)
{
    return gs::plat::CFStringCreateWithCString(text.c_str(), gs::plat::kCFStringEncodingUTF8);
}

std::string stringText(gs::plat::CFStringRef string, std::size_t limit)
{
    // A null string yields an empty text; otherwise truncateUTF8 cuts the text to the given limit.
    if (string == nullptr) return {};
    std::string cut;
    GS_STD::truncateUTF8(cut, string->text(), limit);
    return cut;
}

// The bridge behind a listener's reference, when it is one and live.
GS_AU_View_Interface* liveBridge(void* refCon, bool printRefusal)
{
    // The property listener passes false, so its refusals stay silent, while the parameter and
    // event listeners print theirs.
    if (refCon == nullptr) {
        if (printRefusal) print("dead end call - NULL!\n");
        return nullptr;
    }
    auto* bridge = static_cast<GS_AU_View_Interface*>(refCon);
    // A bridge whose instance tag was cleared by removeNativeConnections or the destructor is no
    // longer live, so late callbacks stop here.
    if (!bridge->isLive()) {
        if (printRefusal) print("dead end call!\n");
        return nullptr;
    }
    return bridge;
}

}  // namespace

// --- host parameter records ---------------------------------------------------------------------

GS_AU_HostParameter::~GS_AU_HostParameter()
{
    // The three references are the record's own, taken or retained in makeHostParameter.
    gs::plat::CFRelease(nameString);
    gs::plat::CFRelease(unitString);
    gs::plat::CFRelease(valueStrings);
}

const char* auUnitLabel(AudioUnitParameterUnit unit) noexcept
{
    // Short labels for the host's standard units; units without one, Indexed and CustomUnit among
    // them, give nullptr, which makeHostParameter checks in its default case.
    switch (unit) {
    case kAudioUnitParameterUnit_Boolean: return "T/F";
    case kAudioUnitParameterUnit_Percent:
    case kAudioUnitParameterUnit_EqualPowerCrossfade: return "%";
    case kAudioUnitParameterUnit_Seconds: return "Secs";
    case kAudioUnitParameterUnit_SampleFrames: return "Samps";
    case kAudioUnitParameterUnit_Phase:
    case kAudioUnitParameterUnit_Degrees: return "Degr.";
    case kAudioUnitParameterUnit_Hertz: return "Hz";
    case kAudioUnitParameterUnit_Cents:
    case kAudioUnitParameterUnit_AbsoluteCents: return "Cents";
    case kAudioUnitParameterUnit_RelativeSemiTones: return "S-T";
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_MIDIController: return "MIDI";
    case kAudioUnitParameterUnit_Decibels: return "dB";
    case kAudioUnitParameterUnit_LinearGain:
    case kAudioUnitParameterUnit_MixerFaderCurve1: return "Gain";
    case kAudioUnitParameterUnit_Pan: return "L/R";
    case kAudioUnitParameterUnit_Meters: return "Mtrs";
    case kAudioUnitParameterUnit_Octaves: return "8ve";
    case kAudioUnitParameterUnit_BPM: return "BPM";
    case kAudioUnitParameterUnit_Beats: return "Beats";
    case kAudioUnitParameterUnit_Milliseconds: return "msecs";
    case kAudioUnitParameterUnit_Ratio: return "Ratio";
    default: return nullptr;
    }
}

namespace {

// The values of a range as a count: maximum + 1 - minimum, within what the record can hold.
std::int16_t rangeCount(const AudioUnitParameterInfo& info)
{
    // Minimum 0 and maximum 127 give 128; a NaN or non-positive count gives 0, and counts from
    // 32767 up are clamped to 32767.
    const float count = info.maxValue + 1.0f - info.minValue;
    if (!(count > 0.0f)) return 0;
    return count >= 32767.0f ? std::int16_t{32767} : static_cast<std::int16_t>(count);
}

}  // namespace

std::unique_ptr<GS_AU_HostParameter> makeHostParameter(AudioUnit unit, AudioUnitParameterID id)
{
    // The record exists before any query, so a unit that refuses the info still yields a record,
    // with an empty name.
    auto record = std::make_unique<GS_AU_HostParameter>();
    // Every host record addresses the global scope, element 0.
    record->parameter = {unit, id, kAudioUnitScope_Global, 0};
    UInt32 size = sizeof record->info;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &record->info, &size) !=
        noErr) {
        record->info = {};
        record->nameString = makeString("");
        return record;
    }
    AudioUnitParameterInfo& info = record->info;
    // One flag decides ownership of both the name and the custom unit name: when set, the info
    // hands them over and the record must not retain them again.
    const bool releaseName = (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0;
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr) {
        // A name the info hands over is the record's from now on; one it lends is retained.
        if (!releaseName) gs::plat::CFRetain(info.cfNameString);
        record->nameString = info.cfNameString;
    } else {
        // The fixed name field need not be terminated, so strnlen bounds it to the field's size.
        record->nameString = makeString(std::string(info.name, strnlen(info.name, sizeof info.name)));
    }
    // The record keeps its own references: the info's pointers are not used again.
    info.cfNameString = nullptr;

    switch (info.unit) {
    case kAudioUnitParameterUnit_Indexed: {
        CFArrayRef strings = nullptr;
        UInt32 stringsSize = sizeof strings;
        // Indexed parameters prefer the unit's value strings, whose count, clamped to 32767,
        // becomes numValues; an empty or missing array is released and the count comes from the
        // range instead.
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &strings,
                                 &stringsSize) == noErr &&
            strings != nullptr && gs::plat::CFArrayGetCount(strings) > 0) {
            record->valueStrings = strings;
            const auto count = gs::plat::CFArrayGetCount(strings);
            record->numValues = static_cast<std::int16_t>(count > 32767 ? 32767 : count);
        } else {
            gs::plat::CFRelease(strings);
            record->numValues = rangeCount(info);
        }
        break;
    }
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_MIDIController:
        // MIDI note and controller parameters get the MIDI label and a count from their range,
        // such as 128 for 0 to 127.
        record->unitString = makeString(auUnitLabel(info.unit));
        record->numValues = rangeCount(info);
        break;
    case kAudioUnitParameterUnit_CustomUnit:
        if (info.unitName != nullptr) {
            // The name is copied to UTF-8 and into a new string, so the record never holds the
            // info's own reference; that one is released only when the info handed it over.
            record->unitString = makeString(stringText(info.unitName, kUnitNameBytes));
            if (releaseName) gs::plat::CFRelease(info.unitName);
        }
        break;
    default:
        if (const char* label = auUnitLabel(info.unit)) record->unitString = makeString(label);
        break;
    }
    // From here no pointer in the stored info refers to a string, so copies of the info carry no
    // references.
    info.unitName = nullptr;
    return record;
}

// --- callbacks -----------------------------------------------------------------------------------

void GS_AUPropertyListenProc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element)
{
    // Only notifications for the global scope and element 0 are acted on.
    if (scope != kAudioUnitScope_Global || element != 0) return;
    GS_AU_View_Interface* bridge = liveBridge(refCon, false);
    if (bridge == nullptr) return;
    if (id == Link::kEditorNotice) {
        std::int32_t controller = 0;
        UInt32 size = sizeof controller;
        // A failed read resets the controller to 0 before it is reported.
        if (AudioUnitGetProperty(bridge->getEditAU(), id, kAudioUnitScope_Global, 0, &controller, &size) != noErr)
            controller = 0;
        bridge->onMidiLearnControllerChanged(controller);
    } else if (id == kAudioUnitProperty_PresentPreset) {
        bridge->presentPresetChanged();
    } else if (id >= Link::kParameterValueBase && id < Link::kParameterRecordBase) {
        const auto p = static_cast<std::int32_t>(id - Link::kParameterValueBase);
        if (bridge->getParamInfo(p, false) == nullptr) {
            GS_STD::printf("WTF? - GS_AUPropertyListenProc for non-existing Param %d", p);
            return;
        }
        bridge->extern_setParameter(p, bridge->getParameterValuePointer(p), false);
    }
}

void GS_AUParameterListenerProc(void* refCon, void*, const AudioUnitParameter* parameter, AudioUnitParameterValue value)
{
    // Refusals are printed here; a live bridge resolves the id through parameterFromHost.
    GS_AU_View_Interface* bridge = liveBridge(refCon, true);
    if (bridge == nullptr || parameter == nullptr) return;
    bridge->parameterFromHost(parameter->mParameterID, &value,
                              "WTF? - GS_AUParameterListenerProc for non-existing Param %d",
                              "WTF? - GS_AUParameterListenerProc for k_complex Param %d");
}

void GS_AUEventListenerProc(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value)
{
    GS_AU_View_Interface* bridge = liveBridge(refCon, true);
    if (bridge != nullptr && event != nullptr) {
        // Parameter value changes go the same way as in the parameter listener; property changes
        // are served only for the private value range.
        if (event->mEventType == kAudioUnitEvent_ParameterValueChange) {
            bridge->parameterFromHost(event->mArgument.mParameter.mParameterID, &value,
                                      "WTF? - GS_AUParameterListenerProc for non-existing Param %d",
                                      "WTF? - GS_AUParameterListenerProc for k_complex Param %d");
        } else if (event->mEventType == kAudioUnitEvent_PropertyChange) {
            const AudioUnitPropertyID id = event->mArgument.mProperty.mPropertyID;
            if (id >= Link::kParameterValueBase && id < Link::kParameterRecordBase) {
                float current = 0;
                UInt32 size = sizeof current;
                // The read's status is ignored, so a failed read passes on 0.
                AudioUnitGetProperty(bridge->getEditAU(), id, kAudioUnitScope_Global, 0, &current, &size);
                bridge->extern_setParameter(static_cast<std::int32_t>(id - Link::kParameterValueBase),
                                            &current, false);
            }
        }
    }
}

// --- the bridge ----------------------------------------------------------------------------------

GS_AU_View_Interface::GS_AU_View_Interface(AudioUnit unit) : GS_Bridge_View_Interface(nullptr), editAU(unit)
{
    // The default extension that presentPresetChanged starts from when it names a pending preset.
    std::snprintf(presetExtension, sizeof presetExtension, "%s", "aupreset");
}

GS_AU_View_Interface::~GS_AU_View_Interface()
{
    // A view that never left its window still has listeners naming this bridge: they go first.
    if (eventListener != nullptr || parameterListener != nullptr) removeNativeConnections();
    clearInstanceTag();
    // Released only after listener removal, which walks ParamInfo and hostParameters to find each
    // registered listener.
    releaseParameterRecords();
}

GS_parameter* GS_AU_View_Interface::recordForListenerId(AudioUnitParameterID id, bool& automation)
{
    // Ids below kInternalParameterBase are automation indices taken as they are; higher ones are
    // internal indices offset by that base, so the base plus 3 is internal parameter 3.
    automation = id < Link::kInternalParameterBase;
    const auto p = static_cast<std::int64_t>(automation ? id : id - Link::kInternalParameterBase);
    // An offset that does not fit a signed 32-bit index finds no record.
    if (p > INT32_MAX) return nullptr;
    return getParamInfo(static_cast<std::int32_t>(p), automation);
}

void GS_AU_View_Interface::parameterFromHost(AudioUnitParameterID id, const float* value, const char* missingLine,
                                             const char* complexLine)
{
    bool automation = false;
    const GS_parameter* record = recordForListenerId(id, automation);
    // The same index recordForListenerId used, recomputed for the messages and the call below.
    const auto p = static_cast<std::int32_t>(automation ? id : id - Link::kInternalParameterBase);
    if (record == nullptr) {
        GS_STD::printf(missingLine, p);
        return;
    }
    // A complex parameter is reported, yet its value is still passed on.
    if (isComplex(*record)) GS_STD::printf(complexLine, p);
    extern_setParameter(p, value, automation ? 1 : 0);
}

AudioUnitParameter GS_AU_View_Interface::addressOf(const GS_parameter& record) const
{
    // The published index serves as the Audio Unit parameter id.
    return {editAU, static_cast<AudioUnitParameterID>(record.publishedIndex), kAudioUnitScope_Global, 0};
}

OSStatus GS_AU_View_Interface::readProperty(AudioUnitPropertyID id, void* data, UInt32 size)
{
    // The size goes in by value, so the size the unit reports back never reaches the caller.
    return AudioUnitGetProperty(editAU, id, kAudioUnitScope_Global, 0, data, &size);
}

OSStatus GS_AU_View_Interface::writeProperty(AudioUnitPropertyID id, const void* data, UInt32 size)
{
    return AudioUnitSetProperty(editAU, id, kAudioUnitScope_Global, 0, data, size);
}

const GS_AU_HostParameter* GS_AU_View_Interface::hostParameter(std::int32_t index) const
{
    // Null also for parameters that got no host record, whose slots stay empty.
    if (index < 0 || static_cast<std::size_t>(index) >= hostParameters.size()) return nullptr;
    return hostParameters[static_cast<std::size_t>(index)].get();
}

template <typename Record>
bool GS_AU_View_Interface::readRecords(AudioUnitPropertyID id, std::vector<Record>& records, bool hadRecords,
                                       const RecordTexts& texts)
{
    UInt32 size = 0;
    // The record count is the reported byte size divided by the record size, leftover bytes
    // dropped: 100 bytes of 48-byte records give 2.
    OSStatus result = AudioUnitGetPropertyInfo(editAU, id, kAudioUnitScope_Global, 0, &size, nullptr);
    if (result != noErr) {
        print("well... AudioUnitGetProperty( editAU, {}, 0, 0, {} ) says {}\n", id, texts.infoArguments, result);
        return false;
    }
    records.assign(size / sizeof(Record), Record{});
    // No records counts as success with nothing read.
    if (records.empty()) return true;
    // Earlier records only draw a warning and do not stop the read.
    if (hadRecords)
        GS_STD::printf("Warning: Probably a double Initialize of GS_AU_View_Interface ( %s != nullptr )", texts.table);
    result = readProperty(id, records.data(), static_cast<UInt32>(records.size() * sizeof(Record)));
    // A failed read is printed but still counts as success, leaving the records value-initialised.
    if (result != noErr)
        print("well... AudioUnitGetProperty( editAU, {}, 0, 0, {} ) says {}\n", id, texts.readArguments, result);
    return true;
}

void GS_AU_View_Interface::buildParameterConnections(GS_ViewMan* owner)
{
    // 1. Without a unit that tells its component, nothing is bound.
    if (editAU == nullptr || (editAU->description.componentType == 0 && editAU->description.componentSubType == 0 &&
                              editAU->description.componentManufacturer == 0)) {
        GS_STD::printf("GS_AU_View_Interface::buildParameterConnections: the unit gives no component description");
        return;
    }

    // 2., 3. Module records.
    std::vector<GS_parameterModuleInfo> modules;
    // Module records are read before parameter records, and a failure to size either ends the
    // binding with nothing adopted.
    if (!readRecords(Link::kModuleRecords, modules, !ModuleInfo.empty(),
                     {"ModuleInfo", "NULL, &numModules", "&ModuleInfo, &size"}))
        return;

    // 4. The engine's address, when the unit runs in this process.
    std::int64_t unitProcess = 0;
    std::uint64_t address = 0;
    // The engine's address is taken only when the unit reports this process's id, as a pointer
    // from another process would mean nothing here; otherwise it is null.
    if (readProperty(Link::kProcessID, &unitProcess, sizeof unitProcess) == noErr && unitProcess == getpid() &&
        readProperty(Link::kEngineAddress, &address, sizeof address) == noErr) {
        engineAddress = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    } else {
        engineAddress = nullptr;
        GS_STD::printf("Failed to fetch GS_AudioMan");
    }

    // 5., 6. Parameter records.
    std::vector<GS_parameter> parameters;
    if (!readRecords(Link::kParameterRecords, parameters, !ParamInfo.empty(),
                     {"ParamInfo", "NULL, &numParams", "&myAudioMan, &size"}))
        return;
    // Both record sets are adopted together, once each read has succeeded.
    adoptRecords(modules.data(), static_cast<std::int32_t>(modules.size()), parameters.data(),
                 static_cast<std::int32_t>(parameters.size()), false);

    // 8. One host record per automatable parameter that is not complex.
    hostParameters.clear();
    // One slot per parameter, so hostParameters indices match ParamInfo; slots of other parameters
    // stay null.
    hostParameters.resize(ParamInfo.size());
    for (std::size_t p = 0; p < ParamInfo.size(); ++p)
        if (isHostParameter(ParamInfo[p]))
            hostParameters[p] = makeHostParameter(editAU, static_cast<AudioUnitParameterID>(ParamInfo[p].publishedIndex));

    // 9. Values can be read from here on (the modulator list reads value texts).
    connected = true;
    // 7., 10., 11. The base binding, the automation table and the modulation selector.
    if (!automatableTable.empty())
        GS_STD::printf(
            "Warning: Probably a double Initialize of GS_AU_View_Interface ( automatableTable != nullptr )");
    // The binding comes after connected is set, as getParameterValuePointer and
    // getParameterValueText return nothing while it is false.
    bindTables(owner);
    // presentPresetChanged does nothing until this is set.
    initialized = true;
}

const GS_parameter* GS_AU_View_Interface::chooseModulationSelector()
{
    // Of the integer parameters flagged as source selectors, a later one replaces the choice only
    // when its range contains the chosen range: [0,4] then [0,8] picks the second, while [0,8]
    // then [2,9] keeps the first; none flagged gives nullptr.
    const GS_parameter* chosen = nullptr;
    for (const GS_parameter& record : ParamInfo) {
        if (kindOf(record) != k_int || (record.flags & GS_ParamFlags::sourceSelector) == 0) continue;
        if (chosen == nullptr || (record.minValue <= chosen->minValue && record.maxValue >= chosen->maxValue))
            chosen = &record;
    }
    return chosen;
}

void GS_AU_View_Interface::buildNativeConnections()
{
    // A view that re-enters a window makes the bridge live again.
    instanceTag = kInstanceTag;
    // Both listeners deliver on this thread's run loop.
    gs::plat::RunLoop* runLoop = gs::plat::RunLoop::current().get();

    // The event listener also carries the gestures sent in setParameterGesture.
    OSStatus result = AUEventListenerCreate(&GS_AUEventListenerProc, this, runLoop, nullptr, kNotificationInterval,
                                            kNotificationInterval, &eventListener);
    if (result != noErr)
        print("GS_AU_View_Interface::buildNativeConnections - AUEventListenerCreate failed with error code {}\n", result);

    // Failures are printed and registration goes on, so a partial set of listeners can result.
    result = AudioUnitAddPropertyListener(editAU, kAudioUnitProperty_PresentPreset, &GS_AUPropertyListenProc, this);
    if (result != noErr)
        print("GS_AU_View_Interface::buildNativeConnections - AudioUnitAddPropertyListener {}, Property "
              "kAudioUnitProperty_PresentPreset\n",
              result);
    result = AudioUnitAddPropertyListener(editAU, Link::kEditorNotice, &GS_AUPropertyListenProc, this);
    if (result != noErr)
        print("GS_AU_View_Interface::buildNativeConnections - AudioUnitAddPropertyListener {}, Property {} "
              "(MidiLearnController)\n",
              result, Link::kEditorNotice);

    // The parameter listener also serves as sender in view_setParameter's AUParameterSet.
    result = AUListenerCreate(&GS_AUParameterListenerProc, this, runLoop, nullptr, kNotificationInterval,
                              &parameterListener);
    if (result != noErr)
        print("GS_AU_View_Interface::buildNativeConnections - AUListenerCreate {}, Property kCFRunLoopDefaultMode\n",
              result);

    // Host parameters are watched through the parameter listener with their host record as object;
    // every other parameter through a property listener on its private value id.
    for (std::size_t p = 0; p < ParamInfo.size(); ++p) {
        const GS_parameter& record = ParamInfo[p];
        if (isHostParameter(record)) {
            const AudioUnitParameter address = addressOf(record);
            // The same listener, object and address are needed to remove this registration in
            // removeNativeConnections.
            result = AUListenerAddParameter(parameterListener, hostParameters[p].get(), &address);
            if (result != noErr)
                print("GS_AU_View_Interface::buildNativeConnections - AUListenerAddParameter {} paramID: {} AU: {}\n",
                      result, p, record.publishedIndex);
        } else {
            const auto id = static_cast<AudioUnitPropertyID>(Link::kParameterValueBase + p);
            result = AudioUnitAddPropertyListener(editAU, id, &GS_AUPropertyListenProc, this);
            if (result != noErr)
                print("GS_AU_View_Interface::buildNativeConnections - AudioUnitAddPropertyListener err: {} paramID: "
                      "{}\n",
                      result, id);
        }
    }
    // Also set here, so that a view re-entering a window after removeNativeConnections can reach
    // values again.
    connected = true;
}

void GS_AU_View_Interface::removeNativeConnections()
{
    // Late parameter callbacks are refused from here on.
    clearInstanceTag();
    OSStatus result = noErr;
    // The event listener is disposed with AUListenerDispose; a failure is printed and teardown
    // goes on.
    if (eventListener != nullptr && (result = AUListenerDispose(eventListener)) != noErr)
        print("GS_AU_View_Interface::~GS_AU_View_Interface() AUListenerDispose error: {}\n", result);

    // Removal names this bridge as user data, so only its own registrations go.
    result = AudioUnitRemovePropertyListenerWithUserData(editAU, kAudioUnitProperty_PresentPreset,
                                                         &GS_AUPropertyListenProc, this);
    if (result != noErr)
        print("AudioUnitRemovePropertyListenerWithUserData error {} (kAudioUnitProperty_PresentPreset)\n", result);
    result = AudioUnitRemovePropertyListenerWithUserData(editAU, Link::kEditorNotice, &GS_AUPropertyListenProc, this);
    if (result != noErr)
        print("AudioUnitRemovePropertyListenerWithUserData error {} (propertyID:{} (MidiLearnController))\n", result,
              Link::kEditorNotice);

    for (std::size_t p = 0; p < ParamInfo.size(); ++p) {
        const GS_parameter& record = ParamInfo[p];
        if (isHostParameter(record)) {
            // With no parameter listener there is nothing to remove for host parameters.
            if (parameterListener == nullptr) continue;
            const AudioUnitParameter address = addressOf(record);
            result = AUListenerRemoveParameter(parameterListener, hostParameters[p].get(), &address);
            if (result != noErr)
                print("AUListenerRemoveParameter error {} (paramID: {})\n", result, record.publishedIndex);
        } else {
            result = AudioUnitRemovePropertyListenerWithUserData(
                editAU, static_cast<AudioUnitPropertyID>(Link::kParameterValueBase + p), &GS_AUPropertyListenProc, this);
            if (result != noErr) print("AudioUnitRemovePropertyListenerWithUserData error {} (paramID: {})\n", result, p);
        }
    }

    // The parameter listener is disposed only after its parameters were removed.
    if (parameterListener != nullptr && (result = AUListenerDispose(parameterListener)) != noErr)
        print("AUListenerDispose error {}\n", result);
    // Cleared so that the destructor's check sees no listeners and does not remove them a second
    // time.
    eventListener = nullptr;
    parameterListener = nullptr;
    connected = false;
}

void GS_AU_View_Interface::releaseParameterRecords()
{
    // Vectors that can hold large buffers give up their memory too; ModuleInfo is left as it is.
    hostParameters.clear();
    hostParameters.shrink_to_fit();
    ParamInfo.clear();
    automatableTable.clear();
    complexBuffer.clear();
    complexBuffer.shrink_to_fit();
}

// --- parameters -------------------------------------------------------------------------------------

void GS_AU_View_Interface::view_setParameter(std::int32_t index, const void* value)
{
    // Writes are dropped while unconnected, for unknown indices, for null values and for values
    // acceptsValue refuses, with valueRefusals passed along to it.
    if (!connected) return;
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr || value == nullptr || !acceptsValue(*record, value, valueRefusals)) return;
    const auto id = static_cast<AudioUnitPropertyID>(Link::kParameterValueBase + static_cast<UInt32>(index));
    if (isComplex(*record)) {
        // A complex value is written with its plausible size, which is 0 for an implausible
        // maximum.
        const OSStatus result = writeProperty(id, value, plausibleComplexSize(*record));
        if (result != noErr) print("setting complex param err: {}\n", result);
    } else if (isAutomatable(*record)) {
        const AudioUnitParameter address = addressOf(*record);
        float v = 0;
        // The value is copied out rather than read through a cast of the untyped pointer.
        std::memcpy(&v, value, sizeof v);
        const OSStatus result = AUParameterSet(parameterListener, this, &address, v, 0);
        if (result != noErr) print("got an error: {}\n", result);
    } else {
        // Other non-complex parameters go by property, as one float.
        const OSStatus result = writeProperty(id, value, sizeof(float));
        if (result != noErr) print("setting private param err: {}\n", result);
    }
    // The base view interface sees the value after the unit was told.
    GS_View_Interface::view_setParameter(index, value);
}

void* GS_AU_View_Interface::getParameterValuePointer(std::int32_t index)
{
    if (!connected) {
        GS_STD::printf("ALERT! GS_AU_View_Interface::getParameterValue() but AU is disconnected");
        return nullptr;
    }
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr) return nullptr;
    const auto id = static_cast<AudioUnitPropertyID>(Link::kParameterValueBase + static_cast<UInt32>(index));
    if (isComplex(*record)) {
        const UInt32 size = plausibleComplexSize(*record);
        // An implausible size yields no value.
        if (size == 0) return nullptr;
        // The buffer only grows; the first size bytes are zeroed so that a short read leaves
        // zeros, and the pointer stays valid until the buffer is next resized or released.
        if (size > complexBuffer.size()) complexBuffer.resize(size);
        std::memset(complexBuffer.data(), 0, size);
        readProperty(id, complexBuffer.data(), size);
        return complexBuffer.data();
    }
    // All non-complex values share valueCell, so the returned pointer is overwritten by the next
    // call; a failed read gives 0.
    valueCell = 0;
    if (isAutomatable(*record)) {
        const AudioUnitParameter address = addressOf(*record);
        if (AudioUnitGetParameter(editAU, address.mParameterID, kAudioUnitScope_Global, 0, &valueCell) != noErr)
            valueCell = 0;
    } else if (readProperty(id, &valueCell, sizeof valueCell) != noErr) {
        valueCell = 0;
    }
    return &valueCell;
}

void GS_AU_View_Interface::getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity)
{
    if (!connected) {
        GS_STD::printf("ALERT! GS_AU_View_Interface::getParameterValue( int inParamID, float* inValue, char* outString "
                       ") but AU is disconnected");
        return;
    }
    const GS_parameter* record = getParamInfo(index, false);
    // Anything but an integer parameter, or an unusable output buffer, is left to the base bridge.
    if (out == nullptr || capacity == 0 || record == nullptr || kindOf(*record) != k_int) {
        GS_Bridge_View_Interface::getParameterValueText(index, value, out, capacity);
        return;
    }
    // Without a value the current one is read; if that fails the text is void.
    if (value == nullptr) value = getParameterValuePointer(index);
    if (value == nullptr) {
        std::snprintf(out, capacity, "%s", "void");
        return;
    }
    // The request holds the index in bytes 0 to 3 and the float value in bytes 4 to 7; the unit
    // answers in place with the text from byte 8.
    std::uint8_t request[kValueNameRequestSize] = {};
    std::memcpy(request, &index, sizeof index);
    std::memcpy(request + 4, value, sizeof(float));
    const OSStatus result = readProperty(Link::kValueName, request, sizeof request);
    if (result != noErr) {
        // A refusal shows its status, as in err -10879.
        const std::string text = fmt::format("err {}", result);
        std::snprintf(out, capacity, "%s", text.c_str());
        return;
    }
    const char* answer = reinterpret_cast<const char*>(request + 8);
    // The answer is bounded by kValueNameBytes and by the capacity: with capacity 4 an answer of
    // Sine becomes Sin.
    const std::size_t length = std::min(strnlen(answer, kValueNameBytes), capacity - 1);
    std::memcpy(out, answer, length);
    out[length] = '\0';
}

void GS_AU_View_Interface::setParameterGesture(std::int32_t index, bool begin)
{
    if (!connected) return;
    const GS_parameter* record = getParamInfo(index, false);
    // Gestures exist only for host parameters; private and complex ones send none.
    if (record == nullptr || !isHostParameter(*record)) return;
    AudioUnitEvent event{};
    event.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture : kAudioUnitEvent_EndParameterChangeGesture;
    event.mArgument.mParameter = addressOf(*record);
    // Sent through the event listener with this bridge as sender.
    const OSStatus result = AUEventListenerNotify(eventListener, this, &event);
    if (result != noErr) print("setParameterGesture couldn't send... {} param: {}\n", result, record->publishedIndex);
}

void GS_AU_View_Interface::getProcessDescription(GS_ProcessDescription& description)
{
    if (!connected) {
        GS_STD::printf("ALERT! GS_AU_View_Interface::getProcessDescription() but AU is disconnected");
        return;
    }
    // The description is filled straight from the unit's property bytes; on failure it keeps what
    // it held.
    if (readProperty(Link::kProcessDescription, &description, sizeof description) != noErr)
        print("unable to retrieve plugin info...\n");
}

// --- presets and state -----------------------------------------------------------------------------

void GS_AU_View_Interface::nativePresetChanged(const char* name)
{
    // Raised before the write so that the notification the write causes is swallowed by
    // presentPresetChanged instead of setting the preset pending again.
    ignorePresetNotification = true;
    // Preset number -1 with the given name, or an empty one for null.
    AUPreset preset{-1, makeString(name != nullptr ? name : "")};
    writeProperty(kAudioUnitProperty_PresentPreset, &preset, sizeof preset);
    // The bridge's reference is released once the write is done.
    gs::plat::CFRelease(preset.presetName);
}

void GS_AU_View_Interface::presentPresetChanged()
{
    if (!initialized) {
        GS_STD::printf("GS_AU_View_Interface::presentPresetChanged: I am not initialized!");
        return;
    }
    // Nothing is done while unconnected.
    if (!connected) return;
    // Announced off the editor's thread: the base raises the flag that the next tick serves.
    if (!onEditorThread()) {
        GS_View_Interface::presentPresetChanged();
        return;
    }
    AUPreset preset{};
    std::string name;
    // The name is read and its reference released before the ignore flag is checked, so a
    // swallowed notification releases it too.
    if (readProperty(kAudioUnitProperty_PresentPreset, &preset, sizeof preset) == noErr) {
        if (preset.presetName != nullptr) name = preset.presetName->text();
        guardedCFRelease(preset.presetName, __FILE__, __LINE__);
    }
    if (ignorePresetNotification) {
        // The flag swallows exactly one notification.
        ignorePresetNotification = false;
        return;
    }

    // The extension starts as presetExtension; when the PFile parameter holds a file name whose
    // preset part equals the new name, that file's extension replaces it.
    std::string extension = presetExtension;
    if (const GS_parameter* file = findParameter("PCore", "PFile")) {
        const auto* text = static_cast<const char*>(getParameterValuePointer(file->ParamID));
        const UInt32 size = plausibleComplexSize(*file);
        if (text != nullptr && size > 0) {
            std::string presetName;
            std::string fileExtension;
            // The file name is bounded by the parameter's complex size, as the buffer need not be
            // terminated.
            const std::string fileName(text, strnlen(text, size));
            if (splitPresetFileName(fileName.c_str(), presetName, fileExtension) && presetName == name)
                extension = fileExtension;
        }
    }
    // The named preset is left pending on the preset list; nothing is loaded here.
    if (ModulePresetList* list = findModulePresetList(kPresetList)) list->setPendingPreset(name.c_str(), extension.c_str());
}

GS_parameter* GS_AU_View_Interface::selectModule(const char* listName, bool verbose)
{
    return selectModuleForState(listName, verbose);
}

std::vector<std::uint8_t> GS_AU_View_Interface::readState()
{
    // The fallback size is used when the unit reports none.
    UInt32 size = kStateSizeAsked;
    UInt32 reported = 0;
    if (AudioUnitGetPropertyInfo(editAU, Link::kStateTransfer, kAudioUnitScope_Global, 0, &reported, nullptr) == noErr)
        size = reported;
    std::vector<std::uint8_t> state(size, 0);
    // The call lowers size to the bytes actually given, and the vector is trimmed to match.
    const OSStatus result = AudioUnitGetProperty(editAU, Link::kStateTransfer, kAudioUnitScope_Global, 0, state.data(), &size);
    if (result != noErr) {
        // Zeros are no state: a preset saved from them could not be loaded again.
        GS_STD::printf("GS_AU_View_Interface: the unit gave no state (%d)", result);
        return {};
    }
    if (size < state.size()) state.resize(size);
    return state;
}

void GS_AU_View_Interface::writeState(const void* bytes, std::size_t size)
{
    // Null bytes or a size beyond 32 bits are refused with a message.
    if (bytes == nullptr || size > UINT32_MAX) {
        GS_STD::printf("GS_AU_View_Interface::setStateInfo: a state of %u bytes refused", static_cast<unsigned>(size));
        return;
    }
    const OSStatus result = writeProperty(Link::kStateTransfer, bytes, static_cast<UInt32>(size));
    if (result != noErr) GS_STD::printf("GS_AU_View_Interface::setStateInfo: the unit refused the state (%d)", result);
}

std::vector<std::uint8_t> GS_AU_View_Interface::setModuleSelect(const char* listName)
{
    // The state is read while the module is selected, and the selector returns to 0 only
    // afterwards.
    GS_parameter* select = selectModule(listName, true);
    std::vector<std::uint8_t> state = readState();
    if (select != nullptr) {
        const float none = 0.0f;
        view_setParameter(select->ParamID, &none);
    }
    return state;
}

void GS_AU_View_Interface::setStateInfo(const void* bytes, std::size_t size, const char* listName)
{
    // Raised so that the preset notification the state write may cause is swallowed.
    ignorePresetNotification = true;
    const ModulePresetList* list = findModulePresetList(listName);
    // Only a list of module-state kind selects a module, quietly; other lists write the state as
    // it is.
    const bool moduleList = list != nullptr && list->getKind() == ModulePresetList::kModuleStateKind;
    GS_parameter* select = moduleList ? selectModule(listName, false) : nullptr;
    writeState(bytes, size);
    if (select != nullptr) {
        const float none = 0.0f;
        // The selector returns to 0 once the state is written.
        view_setParameter(select->ParamID, &none);
    }
}

std::vector<std::uint8_t> GS_AU_View_Interface::getStateInfo()
{
    const ModulePresetList* list = findModulePresetList(kPresetList);
    // With no preset list the name is empty.
    const std::string name = list != nullptr ? list->getCurrentPresetName() : std::string();
    return getStateInfo(name.c_str());
}

std::vector<std::uint8_t> GS_AU_View_Interface::getStateInfo(const char* presetName)
{
    CFPropertyListRef classInfo = nullptr;
    UInt32 size = sizeof classInfo;
    // The unit hands back a property list reference that must be released on every path below.
    const OSStatus result = readProperty(kAudioUnitProperty_ClassInfo, &classInfo, size);
    const gs::plat::CFDictionaryRef found = gs::plat::asCFDictionary(classInfo);
    if (result != noErr || found == nullptr) {
        GS_STD::printf("GS_AU_View_Interface::getStateInfo: the unit gave no class info (%d)", result);
        if (classInfo != nullptr) guardedCFRelease(classInfo, __FILE__, __LINE__);
        return {};
    }
    // Our own dictionary with the unit's entries, so that the unit's stays as it gave it.
    gs::plat::CFMutableDictionaryRef dictionary = gs::plat::CFDictionaryCreateMutable();
    // The unit's entries are copied into a new dictionary, so the name added below leaves the
    // unit's own untouched.
    for (const auto& [key, value] : found->entries) gs::plat::CFDictionarySetValue(dictionary, key, value);
    guardedCFRelease(classInfo, __FILE__, __LINE__);

    // Through the framework's string: bytes that are not UTF-8 become '?'.
    const GS_String wide(presetName);
    // Four bytes per character plus a terminator; getCString gets one byte less, so the last stays
    // zero.
    std::vector<char> narrow(static_cast<std::size_t>(wide.length()) * 4 + 1, '\0');
    wide.getCString(narrow.data(), static_cast<int>(narrow.size() - 1));
    const gs::plat::CFStringRef name = makeString(narrow.data());
    // The preset name replaces any name entry the unit gave.
    gs::plat::CFDictionarySetValue(dictionary, gs::plat::CFStringMakeConstant("name"), name);
    gs::plat::CFRelease(name);

    // Serialised as XML; a failure gives an empty result.
    std::optional<std::vector<std::uint8_t>> bytes = gs::plat::propertyListXMLData(dictionary);
    guardedCFRelease(dictionary, __FILE__, __LINE__);
    if (!bytes) {
        GS_STD::printf("GS_AU_View_Interface::getStateInfo: the class info could not be written");
        return {};
    }
    return std::move(*bytes);
}
