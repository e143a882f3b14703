// Parameter access by index: the declaration calls a product uses after createModules, the
// value access of hosts, editor and MIDI code (rounding of integer kinds, refusal of meters,
// normalised values, display texts, complex values), the lookups by index and by name, and
// the automation map.
//
// Every index that arrives from outside is checked against the parameter manager's tables:
// an index out of range answers null, -1, 0 or "n/a" with an "ALERT!" line, never a read
// outside a table.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether `name` is one of the names of a field that holds either one name or, with
// `aliases`, several zero-terminated names ended by an empty one. Never reads past the field.
template <std::size_t N>
bool fieldNames(const char (&field)[N], bool aliases, const char* name)
{
    // A null name matches nothing and ends the search before the field is read.
    if (name == nullptr) return false;
    // Each candidate below is compared as a view bounded by strnlen, so a field that fills all N
    // bytes without a terminator is still compared only inside the field.
    const std::string_view wanted(name);
    std::size_t position = 0;
    // Example with aliases and field "Cut\0Freq\0\0": "Cut" at position 0 fails, position becomes
    // 4, and "Freq" there matches. Without aliases only the first name is tried.
    do {
        const std::size_t length = strnlen(field + position, N - position);
        const std::string_view candidate(field + position, length);
        if (candidate == wanted) return true;
        // The empty entry ends an alias list, so anything after it is never read.
        if (length == 0) return false;
        // Steps over the name and its terminator; once position reaches N the loop condition stops
        // it.
        position += length + 1;
    } while (aliases && position < N);
    return false;
}

bool isNaN(float value)
{
    // A NaN compares unequal to everything, itself included, so this is true only for NaN.
    return value != value;
}

// The record a declaration call works on; a missing one is logged with `missing`, which
// names the module and then the parameter.
GS_parameter* declared(GS_AudioMan& engine, const char* moduleName, const char* parameterName, const char* missing)
{
    GS_parameter* record = engine.findParameter(moduleName, parameterName);
    // When the module name is unknown, findParameter returns null without logging, so in that case
    // this is the only line logged. For a known module without the parameter, both messages
    // appear.
    if (record == nullptr) GS_STD::printf(missing, moduleName, parameterName);
    return record;
}

}  // namespace

// --- index spaces ----------------------------------------------------------------------------

std::int32_t GS_AudioMan::getNumParametersOfKind(std::int32_t kind)
{
    if (paraMan == nullptr) return 0;
    // Kind 0 counts every internal parameter and kind 1 the published ones. Any other kind counts
    // zero, so a range check against it rejects every index.
    if (kind == 0) return paraMan->getParameterCount();
    if (kind == 1) return paraMan->getPublishedCount();
    return 0;
}

std::int32_t GS_AudioMan::getNumParameters()
{
    return getNumParametersOfKind(0);
}

std::int32_t GS_AudioMan::getNumModulationSources()
{
    return modulationSourceCounter;
}

std::int32_t GS_AudioMan::getNumModules()
{
    return moduleCount;
}

// The internal index of `index` in the given order, or -1 when it names no parameter.
std::int32_t GS_AudioMan::internalIndex(std::int32_t index, bool customOrder)
{
    // When paraMan is null the count is 0 and every index fails here, so the table read below is
    // reached only with a parameter manager.
    if (index < 0 || index >= getNumParametersOfKind(customOrder ? 1 : 0)) return -1;
    if (!customOrder) return index;
    const std::int32_t* published = paraMan->getPublishedIdTable();
    if (published == nullptr) return -1;
    // The published table maps a published position to an internal index. Its entry is checked
    // again: with 10 parameters, published[2] = 7 gives 7 and published[2] = 12 gives -1.
    const std::int32_t internal = published[index];
    return internal >= 0 && internal < getNumParameters() ? internal : -1;
}

GS_parameter* GS_AudioMan::parameterRecord(std::int32_t internal)
{
    // The -1 from internalIndex lands here, so internalIndex followed by parameterRecord yields
    // null for any bad index in either order.
    if (paraMan == nullptr || internal < 0 || internal >= getNumParameters()) return nullptr;
    GS_parameter* records = paraMan->getParameterRecords();
    return records != nullptr ? &records[internal] : nullptr;
}

std::int32_t GS_AudioMan::getParameterOrderIndex(std::int32_t index)
{
    if (paraMan == nullptr) return -1;
    // The argument is taken as an internal index, without translation. The answer is its published
    // position, the reverse of mapParameterIndex.
    const GS_parameter* record = parameterRecord(index);
    if (record == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::getParameterOrderIndex - Something is requesting unknown ParamInfo %d",
                       index);
        return -1;
    }
    return record->publishedIndex;
}

std::int32_t GS_AudioMan::mapParameterIndex(std::int32_t publishedIndex)
{
    if (paraMan == nullptr) return -1;
    // Translates a published position to its internal index. The -1 for a bad position is both
    // logged and returned, so callers must still test it.
    const std::int32_t internal = internalIndex(publishedIndex, true);
    if (internal < 0) {
        GS_STD::printf("ALERT! GS_AudioMan::mapParameterIndex - Something is requesting unknown ParamInfo %d",
                       publishedIndex);
    }
    return internal;
}

// --- values ----------------------------------------------------------------------------------

void GS_AudioMan::setParameterValue(std::int32_t index, bool customOrder, float value)
{
    // A bad index becomes -1 here and a null record on the next line, which the alert below
    // reports with the caller's index.
    const std::int32_t internal = internalIndex(index, customOrder);
    GS_parameter* record = parameterRecord(internal);
    if (record == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::setParameterValue - Something is requesting unknown ParamInfo %d", index);
        return;
    }
    const std::int32_t kind = kindOf(*record);
    // Meters are refused.
    if (kind == k_meter) {
        GS_STD::printf("type = k_meter!");
        return;
    }
    if (isIntegerKind(kind)) {
        // Integer kinds are rounded half up: 2.5 becomes 3, 2.49 becomes 2, and -0.5 becomes 0.
        value = std::floor(value + 0.5f);
        usageCountdown = 0;
    }
    // The host's, the editor's and the audio thread's changes all come here: a shared word.
    gs::writeShared(lastMovedParameter, internal);
    // The comparison reads by internal index, because the caller's order was already resolved.
    // lastMovedParameter is written before this, so even an unchanged value marks the parameter as
    // last moved.
    const float current = paraMan->getParameterValue(internal, false);
    if (value == current && !isNaN(value)) return;
    if (stateHandler == nullptr) return;
    // Without a process record the rate falls back to 44100, as in addMidiEvent.
    const float sampleRate = processRecord != nullptr ? processRecord->sampleRate : 44100.0f;
    stateHandler->setParameter(internal, value, false, sampleRate);
}

void GS_AudioMan::setParameterValueNormalized(std::int32_t index, bool customOrder, float normalized)
{
    // getParamInfo resolves and checks the index in the caller's order and logs a call stack on
    // failure. setParameterValue is reached only with a valid index and resolves it once more.
    const GS_parameter* record = getParamInfo(index, customOrder);
    if (record == nullptr) return;
    setParameterValue(index, customOrder, toPlain(*record, normalized));
}

float GS_AudioMan::getParameterValue(std::int32_t index, bool customOrder)
{
    // This checks the range only. The index is passed on in the caller's order for paraMan to
    // resolve. A bad index answers 0, which a caller cannot tell from a stored 0.
    if (index < 0 || index >= getNumParametersOfKind(customOrder ? 1 : 0)) {
        GS_STD::printf("ALERT! GS_AudioMan::getParameterValue - Something is requesting unknown ParamInfo %d", index);
        return 0.0f;
    }
    return paraMan->getParameterValue(index, customOrder);
}

const char* GS_AudioMan::getParameterText(std::int32_t index, bool customOrder)
{
    if (paraMan == nullptr) return "n/a";
    const std::int32_t internal = internalIndex(index, customOrder);
    const GS_parameter* record = parameterRecord(internal);
    if (record == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::getParameterText - Something is requesting unknown ParamInfo %d", index);
        return "n/a";
    }
    const char* names = nullptr;
    // internal is already an internal index, so the order flag is false here to avoid translating
    // it twice.
    const std::int32_t count = getParameterValueStrings(internal, &names, false);
    // The offset from the minimum chooses the name. With minimum 1 and value 3 the offset is 2,
    // the third name. With count 4, an offset of 4 gives "n/a".
    const float position = getParameterValue(index, customOrder) - record->minValue;
    // Truncation towards zero: a value just below the minimum still names the first entry.
    if (names == nullptr || isNaN(position) || position <= -1.0f || position >= static_cast<float>(count)) {
        return "n/a";
    }
    // Names sit in fixed slots of kValueNameBytes each, so entry k starts k slots in.
    return names + static_cast<std::int32_t>(position) * kValueNameBytes;
}

void* GS_AudioMan::getParameterValueComplex(std::int32_t index)
{
    // This takes an internal index only; there is no custom order for complex values.
    const GS_parameter* record = parameterRecord(index);
    if (record == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::getParameterValueComplex - Something is requesting unknown ParamInfo %d",
                       index);
        return nullptr;
    }
    if (kindOf(*record) != k_complex || processRecord == nullptr || processRecord->modulesById == nullptr) {
        return nullptr;
    }
    // The module ID indexes modulesById and is bounded by moduleIdCount before the read.
    if (record->moduleID < 0 || record->moduleID >= processRecord->moduleIdCount) return nullptr;
    GS_AudioObject* module = processRecord->modulesById[record->moduleID];
    if (module == nullptr) return nullptr;
    const auto number = static_cast<std::int32_t>(record->number);
    void* value = module->getParameterValuePointer(number);
    // The module's value pointer is preferred. Its parameter data is the fallback when that
    // pointer is null.
    return value != nullptr ? value : module->getParameterData(number);
}

void GS_AudioMan::setParameterValueComplex(std::int32_t index, const void* data, std::int32_t length)
{
    // The index is internal, as in getParameterValueComplex.
    if (parameterRecord(index) == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::setParameterValueComplex - Something is requesting unknown ParamInfo %d",
                       index);
        return;
    }
    // A negative length is refused before the cast to unsigned, where -1 would become 4294967295.
    if (length < 0) {
        GS_STD::printf("ALERT! GS_AudioMan::setParameterValueComplex negative length %d for %d", length, index);
        return;
    }
    if (stateHandler == nullptr) return;
    stateHandler->setParameterValueComplex(index, data, static_cast<std::uint32_t>(length));
    usageCountdown = 0;
}

std::int32_t GS_AudioMan::getParameterValueStrings(std::int32_t index, const char** names, bool customOrder)
{
    // The output is cleared first, so every early return leaves the caller with null.
    if (names != nullptr) *names = nullptr;
    if (paraMan == nullptr) return 0;
    const std::int32_t internal = internalIndex(index, customOrder);
    if (internal < 0) {
        GS_STD::printf("ALERT! GS_AudioMan::getParameterValueStrings - Something is requesting unknown ParamInfo %d",
                       index);
        return 0;
    }
    const void* table = nullptr;
    // getParameterArray fills the table pointer and returns its entry count. A missing table or a
    // count of zero or less counts as having no strings.
    const std::int32_t count = paraMan->getParameterArray(internal, &table);
    if (table == nullptr || count <= 0) return 0;
    if (names != nullptr) *names = static_cast<const char*>(table);
    return count;
}

std::int32_t GS_AudioMan::getValueForValueString(std::int32_t index, const char* text, bool customOrder)
{
    if (paraMan == nullptr) return 0;
    const std::int32_t internal = internalIndex(index, customOrder);
    const GS_parameter* record = parameterRecord(internal);
    if (record == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::getValueForValueString - Something is requesting unknown ParamInfo %d",
                       index);
        return 0;
    }
    const char* names = nullptr;
    // Again false, since internal is already resolved.
    const std::int32_t count = getParameterValueStrings(internal, &names, false);
    if (names == nullptr) {
        GS_STD::printf("ALERT: GS_AudioMan::getValueForValueString Param %d has no value strings", index);
        return 0;
    }
    // A null text skips the loop and goes straight to the alert.
    for (std::int32_t k = 0; text != nullptr && k < count; ++k) {
        const char* name = names + k * kValueNameBytes;
        // Each slot is read to at most kValueNameBytes, so a name filling its slot is still
        // bounded.
        if (std::string_view(name, strnlen(name, kValueNameBytes)) == text) {
            // The value is the truncated minimum plus the slot: minimum 2.0 and a match in slot 1
            // give 3.
            return static_cast<std::int32_t>(std::trunc(record->minValue)) + k;
        }
    }
    GS_STD::printf("ALERT: GS_AudioMan::getValueForValueString Param %d has no value %s", index,
                   text != nullptr ? text : "");
    // An unknown text answers 0, the same as a parameter whose value 0 names a slot.
    return 0;
}

// --- lookups ---------------------------------------------------------------------------------

GS_parameter* GS_AudioMan::getParamInfo(std::int32_t index, bool customOrder)
{
    // A bad index in either order logs here with a call stack, in addition to returning null.
    GS_parameter* record = parameterRecord(internalIndex(index, customOrder));
    if (record == nullptr) {
        GS_STD::printf("ALERT! Something is requesting unknown ParamInfo %d (773)", index);
        GS_STD::logCallStack();
    }
    return record;
}

namespace {

// The first record of module `moduleID` (not negative) that `parameterName` names, one of its
// short names; none when the module has no such parameter.
GS_parameter* parameterOfModule(GS_AudioMan& engine, std::int32_t moduleID, const char* parameterName)
{
    const std::int32_t count = engine.getNumParameters();
    // The scan runs in internal order, so when two records of one module share a name the lower
    // internal index wins.
    for (std::int32_t i = 0; i < count; ++i) {
        GS_parameter* record = engine.parameterRecord(i);
        if (record->moduleID == moduleID && fieldNames(record->shortName, record->hasAliases, parameterName))
            return record;
    }
    return nullptr;
}

}  // namespace

GS_parameter* GS_AudioMan::findParameter(std::int32_t moduleID, const char* parameterName)
{
    // A negative module ID is refused without a log, unlike a missing name.
    if (moduleID < 0) return nullptr;
    if (GS_parameter* record = parameterOfModule(*this, moduleID, parameterName)) return record;
    GS_STD::printf("ALERT! GS_AudioMan::findParameter can't find Module ID %d:%s", moduleID,
                   parameterName != nullptr ? parameterName : "");
    return nullptr;
}

GS_parameter* GS_AudioMan::findParameter(const char* moduleName, const char* parameterName)
{
    // findModuleIndex answers -1 for a null name, a missing info table or an unknown module, and
    // that case returns null silently.
    const std::int32_t moduleID = findModuleIndex(moduleName);
    if (moduleID < 0) return nullptr;
    if (GS_parameter* record = parameterOfModule(*this, moduleID, parameterName)) return record;
    GS_STD::printf("ALERT! GS_AudioMan::findParameter can't find %s:%s", moduleName,
                   parameterName != nullptr ? parameterName : "");
    return nullptr;
}

GS_parameter* GS_AudioMan::findParamInfo(const char* parameterName)
{
    const std::int32_t count = getNumParameters();
    // The search spans all modules; the first record in internal order that answers to the name is
    // returned.
    for (std::int32_t i = 0; i < count; ++i) {
        GS_parameter* record = parameterRecord(i);
        if (fieldNames(record->shortName, record->hasAliases, parameterName)) return record;
    }
    return nullptr;
}

std::int32_t GS_AudioMan::findParameterIndex(std::int32_t moduleID, std::uint32_t number)
{
    const std::int32_t count = getNumParameters();
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameter* record = parameterRecord(i);
        // Parameters are matched by module and by their number within that module.
        if (record->moduleID == moduleID && record->number == number) return i;
    }
    return -1;
}

std::int32_t GS_AudioMan::getParameterIndex(const char* moduleName, const char* parameterName)
{
    if (const GS_parameter* record = findParameter(moduleName, parameterName); record != nullptr) {
        // The answer is the record's ParamID field, not its position found by the scan.
        return record->ParamID;
    }
    GS_STD::printf("ALERT: can't find param %s %s", moduleName != nullptr ? moduleName : "",
                   parameterName != nullptr ? parameterName : "");
    return -1;
}

std::int32_t GS_AudioMan::findModuleIndex(const char* moduleName)
{
    if (moduleInfoTable == nullptr || moduleName == nullptr) return -1;
    // A module's index is its position in moduleInfoTable. The same number serves as the moduleID
    // that parameter records carry and findModule passes to findByModuleID.
    for (std::int32_t i = 0; i < moduleCount; ++i) {
        const GS_parameterModuleInfo& info = moduleInfoTable[i];
        if (fieldNames(info.shortID, info.hasAliases != 0, moduleName)) return i;
    }
    return -1;
}

std::int32_t GS_AudioMan::mapModulationSourceName(const char* name)
{
    const GS_ModSourceName* table = paraMan != nullptr ? paraMan->getModulationSourceNames() : nullptr;
    // With no source table yet, the answer is 0, the same as the first source.
    if (table == nullptr || paraMan->getModulationSourceCount() <= 0) {
        GS_STD::printf("can't not find modSource %s yet", name != nullptr ? name : "");
        return 0;
    }
    if (name == nullptr) return 0;
    // Only positions present both in the engine's counter and in the manager's table are searched.
    const std::int32_t count = std::min(modulationSourceCounter, paraMan->getModulationSourceCount());
    auto position = [&](std::string_view wanted) -> std::int32_t {
        for (std::int32_t i = 0; i < count; ++i) {
            // Table names are compared bounded by their field size.
            if (std::string_view(table[i].name, strnlen(table[i].name, sizeof table[i].name)) == wanted) return i;
        }
        return -1;
    };
    if (const std::int32_t found = position(name); found >= 0) return found;

    // The two spellings the sources have had; each pair rewrites the working copy in turn.
    static constexpr std::string_view kSpellings[][2] = {
        {"ArpModulator", "ArpMod"}, {"Pressure", "ATouch"}, {"KeyFollow", "KeyFol"}, {"Voice", "StackVoice"},
        {"ADSR1", "Env1"},          {"ADSR2", "Env2"},      {"ADSR3", "Env3"},       {"ADSR4", "Env4"},
    };
    std::string_view translated(name);
    // Each pair is tried in turn on the working copy. "ADSR1" becomes "Env1" and "Env1" becomes
    // "ADSR1"; none of these rewritten names appears in a later pair.
    for (const auto& pair : kSpellings) {
        if (translated == pair[0]) {
            translated = pair[1];
        } else if (translated == pair[1]) {
            translated = pair[0];
        }
    }
    const std::int32_t found = position(translated);
    // A name found in neither spelling falls back to 0, the first source.
    return found >= 0 ? found : 0;
}

const char* GS_AudioMan::getModuleName(std::int32_t moduleID)
{
    if (mainLoop == nullptr) return nullptr;
    // The module comes from the main loop by module ID, not from the info table.
    const GS_AudioObject* module = mainLoop->findByModuleID(moduleID);
    return module != nullptr ? module->getName() : nullptr;
}

GS_parameterModuleInfo* GS_AudioMan::getModuleInfo(std::int32_t index)
{
    if (moduleInfoTable == nullptr || index < 0 || index >= moduleCount) return nullptr;
    return &moduleInfoTable[index];
}

GS_AudioObject* GS_AudioMan::findModule(const char* name)
{
    if (mainLoop == nullptr || name == nullptr) return nullptr;
    // Without an info table, the lookup falls back to the main loop's own name search.
    if (moduleInfoTable == nullptr) return static_cast<GS_AudioObject*>(mainLoop->findByName(name));
    for (std::int32_t i = 0; i < moduleCount; ++i) {
        const GS_parameterModuleInfo& info = moduleInfoTable[i];
        // A display name matches only as a whole. Short IDs may carry aliases. The table position
        // i is the module ID asked for.
        if (fieldNames(info.displayName, false, name) || fieldNames(info.shortID, info.hasAliases != 0, name)) {
            return mainLoop->findByModuleID(i);
        }
    }
    return nullptr;
}

GS_parameterModuleInfo* GS_AudioMan::findModuleInfo(const char* name)
{
    return getModuleInfo(findModuleIndex(name));
}

GS_AudioObject* GS_AudioMan::getModuleByInfoIndex(std::int32_t index)
{
    const GS_parameterModuleInfo* info = getModuleInfo(index);
    if (info == nullptr) return nullptr;
    // The buffer is one byte longer than displayName and zeroed, so a name that fills its field
    // still reaches findModule terminated.
    char name[sizeof info->displayName + 1] = {};
    std::memcpy(name, info->displayName, sizeof info->displayName);
    return findModule(name);
}

// --- declaration calls -----------------------------------------------------------------------

void GS_AudioMan::makeParameterPresetOnly(const char* moduleName, const char* parameterName)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "ALERT! GS_AudioMan::makeParameterPresetOnly couldn't find %s %s");
    if (record == nullptr) return;
    // Preset-only clears automatable and meta and also blocks MIDI learn.
    record->flags = (record->flags & ~(GS_ParamFlags::automatable | GS_ParamFlags::meta)) | GS_ParamFlags::noMidiLearn |
                    GS_ParamFlags::presetOnly;
}

void GS_AudioMan::hideParameter(const char* moduleName, const char* parameterName)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "ALERT! GS_AudioMan::hideParameter couldn't hide %s %s");
    if (record == nullptr) return;
    // Hiding clears the same two flags as preset-only but sets hidden instead of presetOnly.
    record->flags = (record->flags & ~(GS_ParamFlags::automatable | GS_ParamFlags::meta)) | GS_ParamFlags::hidden |
                    GS_ParamFlags::noMidiLearn;
}

void GS_AudioMan::hideParameterFromMIDILearn(const char* moduleName, const char* parameterName)
{
    GS_parameter* record = declared(*this, moduleName, parameterName,
                                    "ALERT! GS_AudioMan::hideParameterFromMIDILearn couldn't hide %s %s");
    if (record == nullptr) return;
    // Only meta is cleared; the automatable flag is left as it was.
    record->flags = (record->flags & ~GS_ParamFlags::meta) | GS_ParamFlags::noMidiLearn;
}

void GS_AudioMan::makeParameterInternal(const char* moduleName, const char* parameterName, bool keepLearnable)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "ALERT! GS_AudioMan::makeParameterInternal couldn't find %s %s");
    if (record == nullptr) return;
    // noMidiLearn is left as it was here. meta survives only when keepLearnable asks for it.
    record->flags = (record->flags & ~GS_ParamFlags::automatable) | GS_ParamFlags::hidden | GS_ParamFlags::presetOnly;
    if (!keepLearnable) record->flags &= ~GS_ParamFlags::meta;
}

void GS_AudioMan::hideModule(const char* moduleName)
{
    // An unknown module name returns without any log.
    const std::int32_t moduleID = findModuleIndex(moduleName);
    if (moduleID < 0) return;
    const std::int32_t count = getNumParameters();
    for (std::int32_t i = 0; i < count; ++i) {
        GS_parameter* record = parameterRecord(i);
        // Every parameter whose moduleID equals the info index is hidden and loses automatable and
        // meta.
        if (record->moduleID == moduleID) {
            record->flags =
                (record->flags & ~(GS_ParamFlags::automatable | GS_ParamFlags::meta)) | GS_ParamFlags::hidden;
        }
    }
}

void GS_AudioMan::setParameterRevision(const char* moduleName, const char* parameterName, std::uint32_t revision)
{
    // This uses findParameter directly, so its own message names the parameter before the module.
    GS_parameter* record = findParameter(moduleName, parameterName);
    if (record == nullptr) {
        GS_STD::printf("Couldn't find parameter %s on module %s.", parameterName, moduleName);
        return;
    }
    record->revision = revision;
}

void GS_AudioMan::setParameterRange(const char* moduleName, const char* parameterName, float minimum, float maximum,
                                    float defaultValue)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "GS_AudioMan::setParameterRange couldn't find %s %s");
    if (record == nullptr) return;
    // The values are stored as given: nothing orders minimum and maximum or clamps the default
    // into them.
    record->minValue = minimum;
    record->maxValue = maximum;
    record->defaultValue = defaultValue;
}

void GS_AudioMan::makeAutomatable(const char* moduleName, const char* parameterName, std::uint32_t revision)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "GS_AudioMan::makeAutomatable Couldn't find param object %s %s");
    if (record == nullptr) return;
    record->flags |= GS_ParamFlags::automatable;
    // The old revision is kept only to be reported. A zero revision logs in both cases, naming the
    // old value when it was not 0, for example 3.
    const std::uint32_t old = record->revision;
    record->revision = revision;
    if (revision != 0) return;
    if (old != 0) {
        GS_STD::printf("DANGER: makeAutomatable implicitly sets the revision of parameter %s of module %s to 0 but it "
                       "was %d before!!!. See FRAME-2049 for details.",
                       parameterName, moduleName, static_cast<std::int32_t>(old));
    } else {
        GS_STD::printf("WARNING: makeAutomatable implicitly sets the revision of parameter %s of module %s to 0 but "
                       "it was 0 anyways. See FRAME-2049 for details.",
                       parameterName, moduleName);
    }
}

void GS_AudioMan::setDefaultModulation(const char* moduleName, const char* parameterName, const char* sourceName)
{
    GS_parameter* record = declared(*this, moduleName, parameterName,
                                    "GS_AudioMan::setDefaultModulation Couldn't find param object %s %s");
    if (record == nullptr) return;
    // The default holds the source's position in the table; an unknown source gives 0.
    record->defaultValue = static_cast<float>(mapModulationSourceName(sourceName));
}

void GS_AudioMan::increaseMaxValue(const char* moduleName, const char* parameterName, std::int32_t n)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "GS_AudioMan::increaseMaxValue Couldn't find param object %s %s");
    if (record == nullptr) return;
    // The maximum grows by n, so max 7 with n 2 becomes 9, and a negative n lowers it.
    record->maxValue += static_cast<float>(n);
}

void GS_AudioMan::setParameterDefault(GS_AudioObject* module, const char* parameterName, float value)
{
    if (module == nullptr) return;
    // The module's shortID serves as its name, which findModuleIndex matches against the short
    // IDs.
    setParameterDefault(module->shortID, parameterName, value);
}

void GS_AudioMan::setParameterDefault(const char* moduleName, const char* parameterName, float value)
{
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "GS_AudioMan::setParameterDefault Couldn't find param object %s %s");
    if (record == nullptr) return;
    record->defaultValue = value;
}

void GS_AudioMan::setParameterDefaultThirdForm(const char* moduleName, const char* parameterName, float value)
{
    // This form has always stored the value as the maximum; nothing calls it.
    GS_parameter* record =
        declared(*this, moduleName, parameterName, "GS_AudioMan::setParameterDefault Couldn't find param object %s %s");
    if (record == nullptr) return;
    record->maxValue = value;
}

// --- automation map --------------------------------------------------------------------------

void GS_AudioMan::rebuildAutomationMap()
{
    // The work array lists container module IDs, containerCount of them. Without it there are no
    // containers, and every float slot is skipped at the test below.
    const std::int32_t* containerIDs = processRecord != nullptr ? processRecord->workArray : nullptr;
    const std::int32_t containers = containerIDs != nullptr ? containerCount : 0;
    for (std::int32_t c = 0; c < containers; ++c) {
        // Both counts are reset for each container before the lists are refilled from scratch.
        if (automationRangeCounts != nullptr) automationRangeCounts[c] = 0;
        if (automationSubtreeCounts != nullptr) automationSubtreeCounts[c] = 0;
    }

    for (std::int32_t s = 0; s < automationSlotCount && automationSlots != nullptr; ++s) {
        AutomationSlot& slot = automationSlots[s];
        const GS_parameter* record = parameterRecord(slot.parameter);
        // Only slots that name a valid parameter of float kind enter the lists.
        if (record == nullptr || kindOf(*record) != k_float) continue;

        // The nearest module, from the parameter's own upwards, that is a listed container.
        std::int32_t subtree = -1;
        GS_AudioObject* module = nullptr;
        if (processRecord->modulesById != nullptr && record->moduleID >= 0 &&
            record->moduleID < processRecord->moduleIdCount) {
            module = processRecord->modulesById[record->moduleID];
        }
        // The walk goes up through parents until a module's ID is found among the listed
        // containers.
        for (; module != nullptr && subtree < 0; module = module->parentModule()) {
            for (std::int32_t c = 0; c < containers; ++c) {
                if (containerIDs[c] == module->moduleID) {
                    subtree = c;
                    break;
                }
            }
        }
        // A slot without a listed ancestor, or whose module ID lies below the first listed
        // container's, stays out of both lists.
        if (subtree < 0 || record->moduleID < containerIDs[0]) continue;

        std::int32_t range = 0;
        for (std::int32_t c = 0; c < containers; ++c) {
            // The last listed container whose ID is not above the module's is chosen: with IDs 0,
            // 10, 20 and module 14, that is container 1.
            if (containerIDs[c] <= record->moduleID) range = c;
        }
        if (automationRangeCounts != nullptr && automationRangeLists != nullptr) {
            // Each container owns a row of automationSlotCount entries in a flat array. With 8
            // slots, range 1 and two entries already in it, this slot goes to entry 10.
            automationRangeLists[range * automationSlotCount + automationRangeCounts[range]++] = s;
        }
        if (automationSubtreeCounts != nullptr && automationSubtreeLists != nullptr) {
            automationSubtreeLists[subtree * automationSlotCount + automationSubtreeCounts[subtree]++] = s;
        }
        // The slot keeps a live pointer to the value plus its range from the record.
        slot.value = paraMan->getValuePointer(slot.parameter);
        slot.minimum = record->minValue;
        slot.maximum = record->maxValue;
        // The step is one percent of the range: minimum 0 and maximum 200 give 2.
        slot.step = (record->maxValue - record->minValue) * 0.01f;
    }
    // Cleared only after the slots and lists are refilled.
    automationMapRequested = false;
}
