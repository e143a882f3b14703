// The controller side of the VST 3 object: the parameter list with its id scheme, value texts
// and conversions, normalised get and set, the component handler, the editor view, the MIDI
// mapping, and the units with the program list.

#include "GS_VST3/GS_VST3_Processor.h"

#include "GS_VST3/GS_VST3_Text.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_VST3/NoltParameter.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_HostNumbers.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

using namespace gs::vst3;

namespace {

// The longest value name copied out, one unit below a String128 so its terminator fits.
constexpr std::size_t kValueNameChars = 127;
// The plain value answered by normalizedParamToPlain for an id that names no record.
constexpr ParamValue kNoRecord = 2.0;

void putText(String128 target, const char* text)
{
    // Input is read up to 4096 bytes, and output is bounded by the 128 units of a String128.
    gs::vst3text::toUtf16(text, 4096, target, 128);
}

// The 7-bit number of a normalised value, halves upwards. The value may be any double a host
// sends: it is brought into 0..1 (NaN as 0) before it becomes a whole number.
std::int32_t sevenBit(ParamValue value)
{
    // For example, 0.5 gives floor(64.0) = 64, and 0.996 gives floor(126.99) = 126.
    return static_cast<std::int32_t>(std::floor(127.0 * gs::host::normalizedForHost(value) + 0.5));
}

// A whole number at the start of a UTF-16 text, after blanks.
bool readInteger(const TChar* string, std::int64_t& number)
{
    // The digits are read from a narrow copy of the text kept in this buffer.
    char buffer[512];
    const std::string_view text = gs::vst3text::numberText(string, buffer, sizeof buffer);
    // from_chars reads the leading digits and ignores what follows them, so "12 dB" gives 12; an
    // empty text, or one that does not start with a digit or minus sign, fails.
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
}

}  // namespace

// --- parameter list ----------------------------------------------------------------------------

tresult GS_VST3_Processor::setComponentState(IBStream*)
{
    // The component state is ignored and the call always succeeds.
    return GS_guardEntry("VST 3 setComponentState", kInternalError, [] { return kResultOk; });
}

int32 GS_VST3_Processor::getParameterCount()
{
    return GS_guardEntry<int32>("VST 3 getParameterCount", 0, [&] {
        // Places are laid out as published parameters, then kControllerProxies proxies, then one
        // program slot unless the host is Cubase. For example, with 40 published parameters,
        // places 0..39 are parameters, the proxies follow, and the program sits at 40 +
        // kControllerProxies.
        const int32 published = engine != nullptr ? engine->getNumParametersOfKind(1) : 0;
        return published + kControllerProxies + (hostIsCubase ? 0 : 1);
    });
}

tresult GS_VST3_Processor::getParameterInfo(int32 place, ParameterInfo& info)
{
    return GS_guardEntry("VST 3 getParameterInfo", kInternalError, [&] { return describeParameter(place, info); });
}

tresult GS_VST3_Processor::describeParameter(int32 place, ParameterInfo& info)
{
    const int32 published = engine != nullptr ? engine->getNumParametersOfKind(1) : 0;
    if (place < 0) return kInvalidArgument;
    // The program slot is the last place, and it exists only when the host is not Cubase.
    if (!hostIsCubase && place == published + kControllerProxies) {
        info.id = kProgramId;
        putText(info.title, "Program");
        putText(info.shortTitle, "PRG");
        info.units[0] = 0;
        info.stepCount = 127;
        info.defaultNormalizedValue = 0.0;
        info.unitId = 0;
        info.flags = ParameterInfo::kIsProgramChange;
        return kResultOk;
    }
    if (place >= published && place < published + kControllerProxies) {
        const int32 proxy = place - published;
        char title[32];
        // proxy / 16 is the controller and proxy % 16 + 1 the channel counted from 1; for example,
        // proxy 35 gives "CC 2, CH 4".
        GS_STD::sprintf(title, "CC %d, CH %d", proxy / 16, proxy % 16 + 1);
        // base + proxy matches base + 16 * controller + channel, the same id
        // getMidiControllerAssignment hands out.
        info.id = kControllerIdBase + static_cast<ParamID>(proxy);
        putText(info.title, title);
        putText(info.shortTitle, title);
        info.units[0] = 0;
        info.stepCount = 127;
        info.defaultNormalizedValue = 0.0;
        info.unitId = 0;
        info.flags = 0;
        return kResultOk;
    }
    if (place >= published) return kInvalidArgument;

    // A published parameter's place is also its host id, which recordForProcessorId and
    // publishedRecord rely on.
    const GS_parameter* record = publishedRecord(static_cast<ParamID>(place));
    if (record == nullptr) return kInvalidArgument;
    const NoltParameter parameter(*record);
    // The whole record is written: hosts need not clear it first.
    info = parameter.getInfo();
    // The id and flags from the info are replaced, so only the place and the automate bit come
    // from here.
    info.id = static_cast<ParamID>(place);
    info.flags = parameter.canAutomate() ? ParameterInfo::kCanAutomate : 0;
    const std::string_view longName(record->longName, strnlen(record->longName, sizeof record->longName));
    const std::string_view shortName(record->shortName, strnlen(record->shortName, sizeof record->shortName));
    // A parameter named "Bypass" in either name, in any letter case, is marked as the bypass and
    // shown as an on/off switch with one step.
    if (gs::vst3text::equalsIgnoringAsciiCase(longName, "Bypass") ||
        gs::vst3text::equalsIgnoringAsciiCase(shortName, "Bypass")) {
        info.flags |= ParameterInfo::kIsBypass;
        info.stepCount = 1;
    }
    return kResultOk;
}

// --- values --------------------------------------------------------------------------------------

tresult GS_VST3_Processor::getParamStringByValue(ParamID id, ParamValue value, String128 string)
{
    return GS_guardEntry("VST 3 getParamStringByValue", kInternalError, [&] { return writeValueText(id, value, string); });
}

tresult GS_VST3_Processor::writeValueText(ParamID id, ParamValue value, String128 string)
{
    if (string == nullptr) return kInvalidArgument;
    // The text shows the value the host would set: a host may hand over any double, so it is
    // brought into 0..1 (NaN as 0) and never printed as a number outside its range.
    value = gs::host::normalizedForHost(value);
    // Programs and proxies show their 7-bit number; for example, 0.5 shows as "64".
    if (isProgramId(id) || isProxyId(id)) {
        char text[16];
        GS_STD::sprintf(text, "%d", sevenBit(value));
        putText(string, text);
        return kResultOk;
    }
    const GS_parameter* record = publishedRecord(id);
    if (record == nullptr) return kInvalidArgument;
    const NoltParameter parameter(*record);
    const double plain = parameter.toPlain(value);
    // For an integer parameter with value names, the name row is trunc(plain - minValue). For
    // example, a minimum of 1 and a plain value of 3.7 give row 2, the third name. Rows lie
    // kValueNameBytes apart.
    if (kindOf(*record) == k_int) {
        const char* names = nullptr;
        const std::int32_t count = engine->getParameterValueStrings(static_cast<std::int32_t>(id), &names, true);
        const double entry = std::trunc(plain - record->minValue);
        if (names != nullptr && entry >= 0.0 && entry < count) {
            const char* name = names + static_cast<std::size_t>(entry) * kValueNameBytes;
            char text[kValueNameChars + 1] = {};
            // The copy stops at the shorter of the row width and 127 units, and the zeroed buffer
            // keeps the text terminated.
            std::memcpy(text, name, strnlen(name, std::min(kValueNameBytes, kValueNameChars)));
            putText(string, text);
            return kResultOk;
        }
    }
    // Values with no name, and every non-integer parameter, get the text that NoltParameter
    // writes.
    parameter.toString(value, string);
    return kResultOk;
}

tresult GS_VST3_Processor::getParamValueByString(ParamID id, TChar* string, ParamValue& value)
{
    return GS_guardEntry("VST 3 getParamValueByString", kInternalError, [&] { return readValueText(id, string, value); });
}

// A host stores what it is told here in its automation: a text that holds no number (or
// "nan") is refused with the value untouched, and every number read is clamped into 0..1.
tresult GS_VST3_Processor::readValueText(ParamID id, TChar* string, ParamValue& value)
{
    if (string == nullptr) return kInvalidArgument;
    // A program or proxy text is an integer over 127. For example, "64" gives about 0.504, "200"
    // is clamped to 1, and "-5" is clamped to 0.
    if (isProgramId(id) || isProxyId(id)) {
        std::int64_t number = 0;
        if (!readInteger(string, number)) return kResultFalse;
        value = gs::host::normalizedForHost(static_cast<double>(number) / 127.0);
        return kResultOk;
    }
    const GS_parameter* record = publishedRecord(id);
    if (record == nullptr) return kInvalidArgument;
    ParamValue normalized = 0.0;
    // The result lands in a local first, so a text that fails leaves the caller's value as it was.
    if (!NoltParameter(*record).fromString(string, normalized)) return kResultFalse;
    value = normalized;
    return kResultOk;
}

ParamValue GS_VST3_Processor::normalizedParamToPlain(ParamID id, ParamValue value)
{
    return GS_guardEntry<ParamValue>("VST 3 normalizedParamToPlain", 0.0, [&]() -> ParamValue {
        // Any double a host hands over names a value of the parameter's range (NaN its start).
        const ParamValue normalized = gs::host::normalizedForHost(value);
        // A program answers 127 * value unrounded, while a proxy answers its rounded 7-bit number;
        // for example, 0.5 gives 63.5 for a program but 64 for a proxy.
        if (isProgramId(id)) return 127.0 * normalized;
        if (isProxyId(id)) return sevenBit(normalized);
        const GS_parameter* record = publishedRecord(id);
        if (record == nullptr) return kNoRecord;
        return toPlain(*record, normalized);
    });
}

// Every normalised value a host is told lies in 0..1; ids that name nothing answer 0.
ParamValue GS_VST3_Processor::plainParamToNormalized(ParamID id, ParamValue plain)
{
    return GS_guardEntry<ParamValue>("VST 3 plainParamToNormalized", 0.0, [&]() -> ParamValue {
        if (isProgramId(id) || isProxyId(id)) return gs::host::normalizedForHost(plain / 127.0);
        const GS_parameter* record = publishedRecord(id);
        if (record == nullptr) return 0.0;
        return gs::host::normalizedForHost(NoltParameter(*record).toNormalized(plain));
    });
}

ParamValue GS_VST3_Processor::getParamNormalized(ParamID id)
{
    return GS_guardEntry<ParamValue>("VST 3 getParamNormalized", 0.0, [&]() -> ParamValue {
        // currentProgram is kept as a whole number 0..127 here and in
        // processInputParameterChanges.
        if (isProgramId(id)) return gs::host::normalizedForHost(currentProgram / 127.0);
        // Proxy values are stored clamped to 0..127 by routeControllerProxy.
        if (isProxyId(id)) return gs::host::normalizedForHost(controllerValues[id - kControllerIdBase] / 127.0);
        const GS_parameter* record = publishedRecord(id);
        if (record == nullptr) return 0.0;
        // The engine value is read by published id, then brought back into 0..1 after conversion.
        return gs::host::normalizedForHost(
            NoltParameter(*record).toNormalized(engine->getParameterValue(static_cast<std::int32_t>(id), true)));
    });
}

tresult GS_VST3_Processor::setParamNormalized(ParamID id, ParamValue value)
{
    return GS_guardEntry("VST 3 setParamNormalized", kInternalError, [&] { return applyParamNormalized(id, value); });
}

tresult GS_VST3_Processor::applyParamNormalized(ParamID id, ParamValue value)
{
    // A value that is not a number is refused before any state changes.
    if (!gs::host::normalizedFromHost(value)) {
        GS_STD::printf("ALERT! GS_VST3_Processor::setParamNormalized refused a value that is not a number for %d",
                       static_cast<std::int32_t>(id));
        return kInvalidArgument;
    }
    const std::int32_t number = sevenBit(value);
    if (isProgramId(id)) {
        // The program changes only on a new number, and here it raises no restart flags.
        if (number != currentProgram) {
            currentProgram = number;
            if (engine != nullptr) {
                char name[64] = {};
                engine->setMidiProgram(number, name);
            }
            if (view != nullptr) view->presentPresetChanged();
        }
        return kResultOk;
    }
    if (isProxyId(id)) {
        // A proxy set from the controller side goes to the engine at sample offset 0.
        routeControllerProxy(id, value, 0);
        return kResultOk;
    }
    const GS_parameter* record = publishedRecord(id);
    if (record == nullptr) return kInvalidArgument;
    float plain = toPlain(*record, value);
    // The engine is addressed by published id, with true passed as the second argument.
    engine->setParameterValue(static_cast<std::int32_t>(id), true, plain);
    if (view != nullptr && view->isAttached()) view->extern_setParameter(static_cast<std::int32_t>(id), &plain, 1);
    return kResultOk;
}

std::int32_t GS_VST3_Processor::routeControllerProxy(ParamID id, ParamValue value, int32 sampleOffset)
{
    const auto proxy = static_cast<std::int32_t>(id - kControllerIdBase);
    const std::int32_t number = sevenBit(value);
    // The stored value is clamped to 0..127, and getParamNormalized reads it back later.
    controllerValues[proxy] = static_cast<std::int8_t>(std::clamp(number, 0, 127));
    // For example, proxy 35 gives channel 3 and controller 2.
    const std::int32_t channel = proxy % 16;
    const std::int32_t controller = proxy / 16;
    // Without an engine, the value is still stored and the controller number still returned.
    if (engine == nullptr) return controller;
    if (controller == kPitchWheelProxy) {
        // The pitch wheel maps 0..1 onto -1..1, so 0.5 gives 0 and 1 gives 1.
        engine->addMidiEvent(kMidiKindPitchBend, channel, 0.0f, static_cast<float>(2.0 * value - 1.0), sampleOffset);
    } else if (controller == kPressureProxy) {
        // Channel pressure passes the raw 0..1 value, with -1 in the pitch field.
        engine->addMidiEvent(kMidiKindPressure, channel, -1.0f, static_cast<float>(value), sampleOffset);
    } else {
        // Every other controller goes on as its 7-bit number.
        engine->handleMidiController(channel, controller, number, sampleOffset);
    }
    return controller;
}

// --- handler and view ----------------------------------------------------------------------------

tresult GS_VST3_Processor::setComponentHandler(IComponentHandler* handler)
{
    return GS_guardEntry("VST 3 setComponentHandler", kInternalError, [&] {
        // Setting the same handler again leaves the reference counts alone. Otherwise the old
        // handler is released and the new one retained, so this object holds one reference.
        if (handler == componentHandler) return kResultOk;
        if (componentHandler != nullptr) componentHandler->release();
        componentHandler = handler;
        if (componentHandler != nullptr) componentHandler->addRef();
        return kResultOk;
    });
}

IPlugView* GS_VST3_Processor::createView(FIDString name)
{
    return GS_guardEntry<IPlugView*>("VST 3 createView", nullptr, [&] { return makeView(name); });
}

IPlugView* GS_VST3_Processor::makeView(FIDString name)
{
    // Only the names "editor" and "Editor" get a view; any other name, or a null one, gets none.
    if (name == nullptr || (std::strcmp(name, "editor") != 0 && std::strcmp(name, "Editor") != 0)) return nullptr;
    // One view is made per object, on the first request; each request adds a reference for its
    // caller.
    if (view == nullptr) view = new GS_VST3_ViewInterface(this);
    view->addRef();
    return view;
}

// --- MIDI mapping --------------------------------------------------------------------------------

tresult GS_VST3_Processor::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID& id)
{
    return GS_guardEntry("VST 3 getMidiControllerAssignment", kInternalError, [&] {
        // Only the 130 controller numbers on 16 channels have parameters; any other number
        // would point the host at an id that no parameter answers to.
        if (channel < 0 || channel >= 16 || controller < 0 || controller >= kControllerProxies / 16) return kResultFalse;
        // For example, controller 7 on channel 2 gives base + 114, the id of the proxy titled "CC
        // 7, CH 3".
        id = kControllerIdBase + 16 * static_cast<ParamID>(controller) + static_cast<ParamID>(channel);
        return kResultTrue;
    });
}

// --- units and programs --------------------------------------------------------------------------

int32 GS_VST3_Processor::getUnitCount()
{
    // One unit for the root plus one per engine module.
    return GS_guardEntry<int32>("VST 3 getUnitCount", 0,
                                [&] { return (engine != nullptr ? engine->getNumModules() : 0) + 1; });
}

tresult GS_VST3_Processor::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    return GS_guardEntry("VST 3 getUnitInfo", kInternalError, [&] { return describeUnit(unitIndex, info); });
}

tresult GS_VST3_Processor::describeUnit(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex == 0) {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        putText(info.name, "Root");
        info.programListId = 0;
        return kResultOk;
    }
    if (engine == nullptr || unitIndex < 1 || unitIndex > engine->getNumModules()) return kInvalidArgument;
    const GS_parameterModuleInfo* module = engine->getModuleInfo(unitIndex - 1);
    if (module == nullptr) return kInvalidArgument;
    // A module's unit id equals its unit index, and its module index is one less.
    info.id = unitIndex;
    info.parentUnitId = kRootUnitId;
    // The buffer is one byte longer than the name and zeroed, so a name that fills its field is
    // still terminated.
    char name[sizeof module->displayName + 1] = {};
    std::memcpy(name, module->displayName, strnlen(module->displayName, sizeof module->displayName));
    putText(info.name, name);
    info.programListId = kNoProgramListId;
    return kResultOk;
}

int32 GS_VST3_Processor::getProgramListCount()
{
    // Cubase gets no program list, matching the missing program parameter.
    return GS_guardEntry<int32>("VST 3 getProgramListCount", 0, [&] { return hostIsCubase ? 0 : 1; });
}

tresult GS_VST3_Processor::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    return GS_guardEntry("VST 3 getProgramListInfo", kInternalError, [&] {
        if (hostIsCubase) return kNotImplemented;
        if (listIndex != 0) return kInvalidArgument;
        info.id = 0;
        putText(info.name, "program");
        // The list has 128 entries, the 7-bit program range.
        info.programCount = 128;
        return kResultOk;
    });
}

tresult GS_VST3_Processor::getProgramName(ProgramListID, int32 programIndex, String128 name)
{
    return GS_guardEntry("VST 3 getProgramName", kInternalError, [&] { return writeProgramName(programIndex, name); });
}

tresult GS_VST3_Processor::writeProgramName(int32 programIndex, String128 name)
{
    if (hostIsCubase) return kNotImplemented;
    if (name == nullptr) return kInvalidArgument;
    const GS_InstanceRec* instances = engine != nullptr ? engine->getInstanceRec() : nullptr;
    if (instances != nullptr && instances->programs != nullptr) {
        // Only programs of the engine's current bank with the requested number match; the first
        // match gives the name.
        for (const MidiProgram& program : *instances->programs) {
            if (program.bank != engine->getMidiBank() || program.program != programIndex) continue;
            char text[sizeof program.name + 1] = {};
            std::memcpy(text, program.name, strnlen(program.name, sizeof program.name));
            putText(name, text);
            return kResultOk;
        }
    }
    char text[32];
    // Without a named program, the text "Program N" is written, so every index answers kResultOk.
    GS_STD::sprintf(text, "Program %d", programIndex);
    putText(name, text);
    return kResultOk;
}

tresult GS_VST3_Processor::getProgramInfo(ProgramListID, int32, CString, String128)
{
    return GS_guardEntry("VST 3 getProgramInfo", kInternalError, [] { return kNotImplemented; });
}

tresult GS_VST3_Processor::hasProgramPitchNames(ProgramListID, int32)
{
    return GS_guardEntry("VST 3 hasProgramPitchNames", kInternalError, [] { return kNotImplemented; });
}

tresult GS_VST3_Processor::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return GS_guardEntry("VST 3 getProgramPitchName", kInternalError, [] { return kNotImplemented; });
}

UnitID GS_VST3_Processor::getSelectedUnit()
{
    // The root is the only unit ever reported as selected, and selectUnit accepts only the root.
    return GS_guardEntry<UnitID>("VST 3 getSelectedUnit", kRootUnitId, [] { return kRootUnitId; });
}

tresult GS_VST3_Processor::selectUnit(UnitID unitId)
{
    return GS_guardEntry("VST 3 selectUnit", kInternalError,
                         [&] { return unitId == kRootUnitId ? kResultOk : kInvalidArgument; });
}

tresult GS_VST3_Processor::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
    return GS_guardEntry("VST 3 getUnitByBus", kInternalError, [&] {
        // Every bus belongs to the root unit.
        unitId = kRootUnitId;
        return kResultOk;
    });
}

tresult GS_VST3_Processor::setUnitProgramData(int32, int32, IBStream*)
{
    return GS_guardEntry("VST 3 setUnitProgramData", kInternalError, [] { return kNotImplemented; });
}
