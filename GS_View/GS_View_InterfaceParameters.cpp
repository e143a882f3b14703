// The editor interface's parameter side: module lookup, the connection table between control
// ports and parameters, and the two ways a value travels (towards the host, towards the
// controls), with the hand-off of host changes that arrive off the editor's thread.

#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kPerParameter = GS_View_Interface::CONNECTIONS_PER_PARAMETER;

}  // namespace

bool GS_View_Interface::matchesName(const char* names, bool hasAliases, const char* wanted)
{
    if (names == nullptr || wanted == nullptr) return false;
    // Without aliases the names must match exactly within the field, and the wanted name must be
    // shorter than 32 bytes.
    if (!hasAliases) return std::strncmp(names, wanted, 32) == 0 && std::strlen(wanted) < 32;
    // A NUL-separated list inside the 32-byte field, ended by an empty name.
    std::size_t at = 0;
    // For example, "Osc\0Oscillator\0\0" matches both "Osc" and "Oscillator". The scan ends at an
    // empty name or at the field's end.
    while (at < 32 && names[at] != '\0') {
        const std::size_t length = strnlen(names + at, 32 - at);
        if (std::strlen(wanted) == length && std::memcmp(names + at, wanted, length) == 0) return true;
        // Skips the name and its terminator to reach the next alias.
        at += length + 1;
    }
    return false;
}

void GS_View_Interface::copyModuleRecordsFromEngine()
{
    GS_AudioMan* audioMan = getAudioMan();
    // Copies only once: a list that is already filled, or a missing engine, leaves it as it is.
    if (!ModuleInfo.empty() || audioMan == nullptr) return;
    const std::int32_t count = audioMan->getNumModules();
    for (std::int32_t m = 0; m < count; ++m)
        if (const GS_parameterModuleInfo* record = audioMan->getModuleInfo(m)) ModuleInfo.push_back(*record);
}

std::int32_t GS_View_Interface::getNumModules()
{
    GS_AudioMan* audioMan = getAudioMan();
    // The engine's count is preferred; the copied list's size is used only when there is no
    // engine.
    return audioMan != nullptr ? audioMan->getNumModules() : static_cast<std::int32_t>(ModuleInfo.size());
}

GS_parameterModuleInfo* GS_View_Interface::getModuleInfo(std::int32_t index)
{
    // Searches by moduleID rather than by position.
    for (GS_parameterModuleInfo& record : ModuleInfo)
        if (record.moduleID == index) return &record;
    return nullptr;
}

GS_parameterModuleInfo* GS_View_Interface::findModuleInfo(const char* name)
{
    // Returns the first module whose shortID or one of its aliases matches.
    for (GS_parameterModuleInfo& record : ModuleInfo)
        if (matchesName(record.shortID, record.hasAliases != 0, name)) return &record;
    return nullptr;
}

void GS_View_Interface::buildParameterConnections(GS_ViewMan* owner)
{
    // The owner and the editor thread are recorded first, because extern_setParameter checks both
    // of them.
    viewMan = owner;
    editorThread = std::this_thread::get_id();
    copyModuleRecordsFromEngine();
    numModules = static_cast<std::int32_t>(ModuleInfo.size());
    // The module copy runs before numModules and the flags are set, and every module starts
    // active.
    moduleFlags.assign(ModuleInfo.size(), kModuleActive);

    const std::int32_t n = getNumParameters();
    connectionParameters = n > 0 ? n : 0;
    // The table holds CONNECTIONS_PER_PARAMETER entries per parameter and keeps this size until
    // the next binding.
    connections = std::make_unique<GS_ViewControl_PortInstance*[]>(static_cast<std::size_t>(connectionParameters) *
                                                                    kPerParameter);
    for (std::int32_t e = 0; e < connectionParameters * kPerParameter; ++e) connections[e] = nullptr;
    // Each parameter gets its own pending flag, which deferParameter sets from any thread.
    pendingParameters = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(connectionParameters));
    for (std::int32_t i = 0; i < connectionParameters; ++i) pendingParameters[i].store(false);

    moduleFirstParam = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(numModules));
    for (std::int32_t m = 0; m < numModules; ++m) moduleFirstParam[m] = -1;
    numMetaParams = 0;
    // The walk runs backward, so the last write for each module is its lowest index: a module with
    // parameters 10 to 14 records 10, which is where findParameter starts.
    for (std::int32_t i = connectionParameters - 1; i >= 0; --i) {
        const GS_parameter* record = getParamInfo(i, false);
        if (record == nullptr) continue;
        if (record->moduleID >= 0 && record->moduleID < numModules) moduleFirstParam[record->moduleID] = i;
        if ((record->type & 0xFF) == 2) ++numMetaParams;
    }

    // Slots are counted only when meta parameters exist: "MT11", "MT12" and so on, stopping at the
    // first missing one and at 16 at most.
    if (numMetaParams > 0) {
        numModSlots = 0;
        for (std::int32_t s = 1; s <= 16; ++s) {
            char slotName[16];
            GS_STD::sprintf(slotName, "MT1%d", s);
            if (findParameter("PCore", slotName) == nullptr) break;
            ++numModSlots;
        }
    }
    // A parameter that is not found leaves its id as it was before.
    if (const GS_parameter* r = findParameter("PCore", "ModU1")) modUsageParam1 = r->ParamID;
    if (const GS_parameter* r = findParameter("PCore", "ModU2")) modUsageParam2 = r->ParamID;
    if (const GS_parameter* r = findParameter("PCore", "LED")) LEDParam = r->ParamID;
    if (const GS_parameter* r = findParameter("PCore", "PAGE")) PAGEParam = r->ParamID;
    if (const GS_parameter* r = findParameter("PCore", "PagesOn")) PagesOn = r->ParamID;
}

bool GS_View_Interface::connect(GS_ViewControl_PortInstance* port, std::int32_t index, bool attach)
{
    if (port == nullptr || !connections) return false;
    // The port is first removed from the entries of the parameter it was last given, so each port
    // sits in one parameter's list.
    if (port->ParamInfo != nullptr) {
        const std::int32_t old = port->ParamInfo->ParamID;
        if (old >= 0 && old < connectionParameters) {
            for (std::int32_t e = 0; e < kPerParameter; ++e) {
                GS_ViewControl_PortInstance*& entry = connections[old * kPerParameter + e];
                if (entry == port) {
                    entry = nullptr;
                    break;
                }
            }
        }
    }
    // With attach false the call only detaches the port.
    if (!attach) return true;
    // The table was sized when the interface was bound; a parameter beyond it has no entries.
    if (index < 0 || index >= connectionParameters) {
        GS_STD::printf("Error: GS_View_Interface::connect, parameter %d outside the connection table (%d)", index,
                       connectionParameters);
        return false;
    }
    GS_ViewControl_PortInstance** entries = &connections[index * kPerParameter];
    // Any copy of the port is cleared before insertion, so the port is never listed twice.
    for (std::int32_t e = 0; e < kPerParameter; ++e)
        if (entries[e] == port) entries[e] = nullptr;
    // The port takes the first free entry; a full list logs an error and returns false.
    for (std::int32_t e = 0; e < kPerParameter; ++e) {
        if (entries[e] == nullptr) {
            entries[e] = port;
            return true;
        }
    }
    const GS_parameter* record = getParamInfo(index, false);
    GS_STD::printf("Error: GS_View_Interface::connect, no empty slot found to connect parameter. param: %s",
                   record != nullptr ? record->longName : "");
    return false;
}

bool GS_View_Interface::getFirstConnection(std::int32_t index)
{
    // True as soon as any entry of the parameter holds a port.
    if (!connections || index < 0 || index >= connectionParameters) return false;
    for (std::int32_t e = 0; e < kPerParameter; ++e)
        if (connections[index * kPerParameter + e] != nullptr) return true;
    return false;
}

GS_parameter* GS_View_Interface::findParameter(const char* moduleName, const char* parameterName)
{
    if (moduleName == nullptr || parameterName == nullptr) return nullptr;
    const std::int32_t m = getNumModules();
    const std::int32_t n = getNumParameters();
    for (std::int32_t k = 0; k < m; ++k) {
        const GS_parameterModuleInfo* module = getModuleInfo(k);
        if (module == nullptr || !matchesName(module->shortID, module->hasAliases != 0, moduleName)) continue;
        // The scan starts at the module's first parameter and wraps around, visiting each index
        // once: with first 10 and 20 parameters it goes 10 to 19, then 0 to 9.
        const std::int32_t first = moduleFirstParam && k < numModules ? moduleFirstParam[k] : -1;
        if (first < 0) return nullptr;
        std::int32_t i = first;
        for (std::int32_t visits = 0; visits < n; ++visits, i = (i + 1) % n) {
            GS_parameter* record = getParamInfo(i, false);
            if (record == nullptr || record->moduleID != k) continue;
            if (matchesName(record->shortName, record->hasAliases, parameterName)) return record;
        }
        // Only the first module whose name matches is searched.
        return nullptr;
    }
    return nullptr;
}

bool GS_View_Interface::acceptsValue(const GS_parameter& record, const void* value, GS_LogOnce& refusals)
{
    // A null value and complex kinds pass unchecked; NaN and infinity are refused.
    if (value == nullptr || kindOf(record) == k_complex) return true;
    float v;
    std::memcpy(&v, value, sizeof v);
    if (std::isfinite(v)) return true;
    // logDistinct keeps a repeated refusal from flooding the log.
    refusals.logDistinct("refusing non-finite value for %s", record.longName);
    return false;
}

void GS_View_Interface::view_setParameter(std::int32_t index, const void* value)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr || !acceptsValue(*record, value, valueRefusals)) return;
    // The controls are updated through the same path that host changes take.
    extern_setParameter(index, value, false);
    if (connections && index >= 0 && index < connectionParameters) {
        // Only the first connected port's owner is asked to show the value.
        GS_ViewControl_PortInstance* first = connections[index * kPerParameter];
        if (first != nullptr && first->owner != nullptr && first->descriptor != nullptr)
            first->owner->showParameterValue(first->descriptor->number, value);
    }
    // Only trigger parameters go further, and only when a view manager is bound.
    if ((record->flags & GS_ParamFlags::trigger) == 0 || viewMan == nullptr) return;
    // A parameter that reloads the others: the current preset's extension, before and after,
    // shows in the log whether the change came with a preset of another kind.
    const GS_EditorPresetList* list = findPresetList(kPresetList);
    if (list != nullptr)
        GS_STD::printf("GS_View_Interface::view_setParameter 1 currentSuffix %s\n",
                       list->getCurrentPresetExtension().c_str());
    viewMan->scheduleParameterRefresh();
    if (list != nullptr)
        GS_STD::printf("GS_View_Interface::view_setParameter 2 currentSuffix %s\n",
                       list->getCurrentPresetExtension().c_str());
}

void GS_View_Interface::deferParameter(std::int32_t index, const void* value, std::int32_t hostIndex)
{
    // No log, lock or allocation here: this may be the host's audio thread.
    if (value == nullptr || index < 0) return;
    // A nonzero hostIndex means index is a host automation index, which is mapped through
    // automatableTable; -1 there means no parameter.
    if (hostIndex != 0) {
        if (index >= static_cast<std::int32_t>(automatableTable.size())) return;
        index = automatableTable[static_cast<std::size_t>(index)];
        if (index < 0) return;
    }
    if (index >= connectionParameters || !pendingParameters) return;
    // Only the flag is stored, not the value: applyPendingParameterChanges reads the current value
    // later, so several changes to one parameter show only the latest.
    pendingParameters[index].store(true, std::memory_order_release);
    // The summary flag is set after the parameter's flag, so a reader that sees it with acquire
    // also sees the parameter flag.
    anyPending.store(true, std::memory_order_release);
}

void GS_View_Interface::extern_setParameter(std::int32_t index, const void* value, std::int32_t hostIndex)
{
    if (viewMan == nullptr) return;  // not bound: no control can show it
    // Off the editor thread the change is only marked, and it is shown on the next
    // applyPendingParameterChanges.
    if (!onEditorThread()) {
        deferParameter(index, value, hostIndex);
        return;
    }
    if (value == nullptr) {
        GS_STD::printf("extern_setParameter with NULL value");
        return;
    }
    if (index < 0) {
        GS_STD::printf("extern_setParameter with paramID %d", index);
        return;
    }
    if (hostIndex != 0) {
        if (automatableTable.empty()) return;
        const auto numAutomatable = static_cast<std::int32_t>(automatableTable.size());
        if (index >= numAutomatable) {
            GS_STD::printf("extern_setParameter with numAutomatable paramID %d (>=%d)", index, numAutomatable);
            return;
        }
        index = automatableTable[static_cast<std::size_t>(index)];
        if (index < 0) return;
    }
    if (index >= getNumParameters()) {
        GS_STD::printf("extern_setParameter with excessive paramID %d", index);
        return;
    }
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr) {
        GS_STD::printf("extern_setParameter with inParamInfo NULL %d", index);
        return;
    }
    // Changes to selectors, usage masks and flagged records schedule a refresh of modulator
    // activity.
    if (affectsModulatorActivity(record)) viewMan->scheduleModulatorActivityUpdate(false);

    if (index == LEDParam) viewMan->notifyGraphicsRoot(readFloat(value));
    if (index == PAGEParam) {
        // A PagesOn of -1 means there is no PagesOn parameter, so pages always follow; otherwise
        // its value must be exactly 1.0.
        bool pagesOn = PagesOn == -1;
        if (!pagesOn)
            if (const void* on = getParameterValuePointer(PagesOn)) pagesOn = readFloat(on) == 1.0f;
        if (pagesOn) {
            const float page = readFloat(value);
            char pageName[32];
            // A page value of 2.0 selects "#page2"; a value that is not finite or is too large
            // selects "#page0".
            GS_STD::sprintf(pageName, "#page%d",
                            std::isfinite(page) && std::fabs(page) < 1e9f ? static_cast<std::int32_t>(page) : 0);
            GS_STD::printf("touch selecting page '%s'", pageName);
            viewMan->selectPage(pageName);
        }
    }

    // The table was sized at binding; a parameter count that grew since has no entries.
    if (!connections || index >= connectionParameters) return;
    for (std::int32_t e = 0; e < kPerParameter; ++e) {
        GS_ViewControl_PortInstance* port = connections[index * kPerParameter + e];
        if (port == nullptr) continue;
        // The loop stops at a port without an owner or descriptor, and later entries are not
        // updated.
        if (port->owner == nullptr || port->descriptor == nullptr) break;
        port->owner->setParameterValue(port->descriptor->number, value);
    }
}

void GS_View_Interface::applyPendingParameterChanges()
{
    // Three flags side by side first: an idle tick reads one line and writes none.
    if (!hasPendingParameterChanges() && !presetChangePending.load(std::memory_order_acquire)) return;
    // Applying runs only on the editor thread and only while a view manager is bound.
    if (!onEditorThread() || viewMan == nullptr) return;
    // Preset changes are applied before any parameter values.
    applyPendingPresetChange();
    // A full refresh takes the place of single changes: every pending flag is cleared and all
    // values are shown again.
    if (refreshAllPending.exchange(false, std::memory_order_acq_rel)) {
        anyPending.store(false, std::memory_order_relaxed);
        for (std::int32_t i = 0; i < connectionParameters; ++i) pendingParameters[i].store(false);
        refreshAllParameters();
        return;
    }
    // The summary flag is cleared before the scan, so a flag set during the scan is either seen
    // now or raises the summary flag again for the next tick.
    if (!anyPending.exchange(false, std::memory_order_acq_rel)) return;
    for (std::int32_t i = 0; i < connectionParameters; ++i)
        if (pendingParameters[i].exchange(false, std::memory_order_acq_rel))
            extern_setParameter(i, getParameterValuePointer(i), false);
}

const std::atomic<std::uint32_t>* GS_View_Interface::engineValueCounter()
{
    GS_AudioMan* audio = getAudioMan();
    const GS_ParaMan* paraMan = audio != nullptr ? audio->getParaMan() : nullptr;
    // Null when there is no engine or no parameter manager.
    return paraMan != nullptr ? &paraMan->valueChangeCounter() : nullptr;
}

// Only marks the request; the refresh runs in applyPendingParameterChanges on the editor thread.
void GS_View_Interface::requestParameterRefresh() { refreshAllPending.store(true, std::memory_order_release); }

bool GS_View_Interface::hasPendingParameterChanges() const
{
    return anyPending.load(std::memory_order_acquire) || refreshAllPending.load(std::memory_order_acquire);
}

void GS_View_Interface::refreshAllParameters() { refreshParameter(-1); }

// A module index of -1 covers every module. Complex displays, meters, preset-only parameters and
// parameters without a control are skipped.
void GS_View_Interface::refreshParameter(std::int32_t moduleIndex)
{
    const std::int32_t n = getNumParameters();
    for (std::int32_t i = 0; i < n; ++i) {
        const GS_parameter* record = getParamInfo(i, false);
        if (record == nullptr) continue;
        if (moduleIndex >= 0 && record->moduleID != moduleIndex) continue;
        if (record->type == k_complexDisplay || kindOf(*record) == k_meter || (record->flags & GS_ParamFlags::presetOnly) != 0)
            continue;
        if (!getFirstConnection(i)) continue;
        extern_setParameter(i, getParameterValuePointer(i), false);
    }
}

void GS_View_Interface::getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity)
{
    if (out == nullptr || capacity == 0) return;
    // A null value falls back to the parameter's current value.
    if (value == nullptr) value = getParameterValuePointer(index);
    if (value == nullptr) {
        std::strncpy(out, "void", capacity - 1);
        out[capacity - 1] = '\0';
        return;
    }
    const float v = readFloat(value);
    const GS_parameter* record = getParamInfo(index, false);
    const std::int32_t kind = record != nullptr ? record->type & 0xFF : -1;
    fmt::format_to_n_result<char*> written{};
    // Unknown records and kinds 2 and 3 use two decimals (0.5 gives "0.50"). Other kinds are
    // truncated to an integer: 3.7 gives "3", NaN gives "0", and values out of range are clamped
    // to INT32_MIN or INT32_MAX.
    if (record == nullptr || kind == 2 || kind == 3) {
        written = fmt::format_to_n(out, capacity - 1, "{:.2f}", double(v));
    } else {
        const std::int32_t whole =
            std::isnan(v) ? 0 : (std::fabs(v) < 2147483520.0f ? static_cast<std::int32_t>(v) : (v < 0 ? INT32_MIN : INT32_MAX));
        written = fmt::format_to_n(out, capacity - 1, "{}", whole);
    }
    // format_to_n reports the full length even when the text was cut, so the terminator index is
    // capped at capacity - 1.
    out[written.size < capacity - 1 ? written.size : capacity - 1] = '\0';
}

void GS_View_Interface::warnUnconnectedAutomatables()
{
    const std::int32_t n = getNumParameters();
    for (std::int32_t i = 0; i < n; ++i) {
        const GS_parameter* record = getParamInfo(i, false);
        // Only automatable parameters without any connected port are reported.
        if (record == nullptr || !isAutomatable(*record) || getFirstConnection(i)) continue;
        const GS_parameterModuleInfo* module = getModuleInfo(record->moduleID);
        GS_STD::printf("WARNING: Automatable Parameter w/o UI Control: %s:%s", module != nullptr ? module->shortID : "",
                       record->shortName);
    }
}

void GS_View_Interface::setPageParameter(std::int32_t page)
{
    if (PAGEParam < 0) return;
    const float value = static_cast<float>(page);
    // Going through view_setParameter, the page change reaches extern_setParameter and from there
    // selectPage.
    view_setParameter(PAGEParam, &value);
}

std::optional<std::vector<char>> textParameterValue(const GS_parameter* record, const char* text, const char* who)
{
    if (record == nullptr) return std::nullopt;
    const float declared = record->maxValue;
    // maxValue is taken as the length in bytes and must lie between 1 and 1048576.
    if (!(declared >= 1) || declared > 1048576) {
        GS_STD::printf("%s: %s declares no usable length, nothing set", who, record->longName);
        return std::nullopt;
    }
    // The buffer is zero-filled and at most size - 1 bytes of text are copied, so it always stays
    // terminated: with maxValue 16 a 20-character text keeps at most 15 bytes. A null text gives
    // an all-zero buffer.
    std::vector<char> buffer(static_cast<std::size_t>(declared), '\0');
    if (text != nullptr) {
        // A text too long for the parameter is cut between two characters, never inside one.
        const std::size_t n = GS_STD::cutAtCharacter(std::string_view(text, strnlen(text, buffer.size())),
                                                     GS_STD::kNoNameLengthLimit, buffer.size() - 1);
        std::memcpy(buffer.data(), text, n);
    }
    return buffer;
}

void setStringParameter(GS_View_Interface* editor, const GS_parameter* record, const char* text)
{
    if (editor == nullptr) return;
    // When no buffer is made, nothing is set.
    if (std::optional<std::vector<char>> buffer = textParameterValue(record, text, "setStringParameter"))
        editor->view_setParameter(record->ParamID, buffer->data());
}

void* GS_View_Interface::engineValueAsFloat(std::int32_t index)
{
    GS_AudioMan* audio = getAudioMan();
    GS_ParaMan* paraMan = audio != nullptr ? audio->getParaMan() : nullptr;
    void* value = paraMan != nullptr ? paraMan->getValuePointer(index) : nullptr;
    // A value pointer means the index is one of the engine's records: its kind is read there,
    // not through the editor's record lookup, which every knob's value would pay twice.
    const GS_parameter* records = value != nullptr ? paraMan->getParameterRecords() : nullptr;
    // The engine's records are indexed directly by the parameter index.
    const GS_parameter* record = records != nullptr ? &records[index] : nullptr;
    if (record != nullptr && isIntegerKind(record->type)) {
        std::int32_t whole;
        std::memcpy(&whole, value, sizeof whole);
        // Integer kinds are converted into a member scratch float, so the returned pointer is
        // overwritten by the next call for an integer parameter.
        wholeValueScratch = static_cast<float>(whole);
        return &wholeValueScratch;
    }
    return value;
}
