// The editor interface's side of the preset lists: the tuning list made on first use, the
// preset the host announces without a usable name, the state a preset list saves, and the
// export of parameter values as an XML patch document.

#include "GS_View/GS_View_Interface.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Gives the editor interface the preset-list pieces that need its parameters: a tuning list made
// on first request and bound to the tuning parameter, a deferred reaction to a preset change whose
// list shows only a placeholder name, a snapshot of the engine's state taken with one module
// selected, and an XML patch of mapped parameter values. A preset change that arrives off the
// editor thread only sets presetChangePending. applyPendingPresetChange, run from the editor's
// tick, clears the flag and runs presentPresetChanged again on the editor thread. setModuleSelect
// relies on selectModuleForState to point PCore/SelMod at a module before the state is read, and
// sets it back to 0 afterwards.
constexpr const char* kTuningList = "Tuning";
// Passed by address to getStateInfo, so 1000 is only the size asked for; whatever the call leaves
// in it is how many bytes are copied.
constexpr std::int32_t kStateSizeAsked = 1000;

// The device that receives the patch export.
constexpr const char* kJukeboxDeviceName = "Quorivane";
constexpr const char* kJukeboxProductId = "com.nolt.Quorivane";
constexpr GS_JukeboxMappingRow kJukeboxMapping[] = {
    {"FDN", "FB", "feedback"},
    {"FDN", "Dry", "dry"},
    {"FDN", "Wet", "wet"},
    {"FDN", "Freq", "frequency"},
    {"", "", ""},
};

// Reads a float's worth of bytes with memcpy, so the pointer needs no float alignment; a null
// pointer reads as 0.
float valueOf(const void* value)
{
    float v = 0.0f;
    if (value != nullptr) std::memcpy(&v, value, sizeof v);
    return v;
}

// The C library's printf would follow the host's locale, so numbers go through fmt.
void printToStandardOutput(const std::string& line) { GS_STD::printOut(line.c_str()); }

}  // namespace

std::string GS_View_Interface::getModulePresetList(const GS_parameter* tuning)
{
    // A list made earlier is reused as it stands: a later call with another tuning record neither
    // rebinds it nor changes its extra value.
    if (GS_EditorPresetList* list = findPresetList(kTuningList)) return list->getModuleName();
    // The list's extra value is the record's maximum as an unsigned number; a range that is no
    // such number (negative, not finite, too large) passes 0.
    std::uint64_t extra = 0;
    // Example: a maximum of 127.0 passes 127; -1, NaN or any value at 2^64 or above passes 0,
    // which keeps the cast to an unsigned 64-bit value defined.
    if (tuning != nullptr && std::isfinite(tuning->maxValue) && tuning->maxValue >= 0.0f &&
        tuning->maxValue < 18446744073709551616.0f)
        extra = static_cast<std::uint64_t>(tuning->maxValue);
    GS_EditorPresetList* list = makePresetList(kTuningList, kTuningList, GS_EditorPresetList::kTuningKind, extra);
    // Creation can fail; the caller then gets the text "not applicable" in place of a module name.
    if (list == nullptr) return "not applicable";
    if (tuning != nullptr) list->bindParameter(tuning->ParamID);
    return list->getModuleName();
}

void GS_View_Interface::presentPresetChanged()
{
    // A MIDI program change reaches this on the audio thread: it only raises a flag there,
    // and the editor's next tick follows the change (applyPendingParameterChanges).
    if (!onEditorThread()) {
        presetChangePending.store(true, std::memory_order_release);
        return;
    }
    GS_EditorPresetList* list = findPresetList(kPresetList);
    const std::string current = list != nullptr ? list->getCurrentPresetName() : std::string();
    if (current.empty()) {
        GS_STD::printf("GS_View_Interface::presentPresetChanged - NULL");
        return;
    }
    // Only the placeholder names "..." and "initialize" go on to read the stored name; a list
    // already showing a real preset is left alone.
    if (current != "..." && current != "initialize") return;

    char stored[256] = {};
    getPresetnameFromState(viewMan, stored, sizeof stored, false);
    if (stored[0] == '\0') return;
    if (current == "initialize") {
        GS_STD::printf("would normally return here... wrong?");
        return;
    }
    const char* name = stored;
    // Keeps what follows the last slash or backslash, so "a/b\c" hands over "c"; a name without
    // separators is handed over whole.
    for (const char* c = stored; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    list->setPendingPreset(name, ".qvp");
}

void GS_View_Interface::applyPendingPresetChange()
{
    // exchange clears the flag in the same step that reads it, so a change raised again on the
    // audio thread while this runs sets the flag anew and is handled on a later tick.
    if (presetChangePending.exchange(false, std::memory_order_acq_rel)) presentPresetChanged();
}

GS_parameter* GS_View_Interface::selectModuleForState(const char* listName, bool verbose)
{
    GS_EditorPresetList* list = findPresetList(listName);
    if (list == nullptr || list->getKind() != GS_EditorPresetList::kModuleStateKind) return nullptr;
    GS_parameter* select = findParameter("PCore", "SelMod");
    // The list's name is also the module path it is looked up by.
    const GS_parameterModuleInfo* module = findModuleInfoByPath(listName);
    if (module == nullptr) {
        if (verbose) printToStandardOutput(fmt::format("getStateInfo Module not found: {}/n", listName));
        // Without a module the selector is still returned, unchanged, so setModuleSelect still
        // sets it back to 0 after reading the state.
        return select;
    }
    const float index = static_cast<float>(module->moduleID);
    if (select == nullptr) {
        if (verbose) printToStandardOutput("findParameter ( PCore, SelMod ) FAILED");
        return nullptr;
    }
    if (verbose) printToStandardOutput(fmt::format("setting ModuleSelect {:f} - {}\n", index, listName));
    // The module's ID goes in as a float, the value form view_setParameter is given here.
    view_setParameter(select->ParamID, &index);
    return select;
}

std::vector<std::uint8_t> GS_View_Interface::setModuleSelect(const char* listName)
{
    GS_parameter* select = selectModuleForState(listName, true);

    GS_AudioMan* audio = getAudioMan();
    std::int32_t size = kStateSizeAsked;
    const char* state = audio != nullptr ? audio->getStateInfo(&size, 0, nullptr) : nullptr;
    if (state == nullptr || size <= 0) return {};
    std::vector<std::uint8_t> bytes(state, state + size);
    // Set back to 0 only after the bytes are copied, so the state is read while the module is
    // still selected.
    if (select != nullptr) {
        const float none = 0.0f;
        view_setParameter(select->ParamID, &none);
    }
    return bytes;
}

std::vector<std::uint8_t> GS_View_Interface::exportJukeboxPatch()
{
    return exportJukeboxPatch(kJukeboxMapping, std::size(kJukeboxMapping));
}

std::vector<std::uint8_t> GS_View_Interface::exportJukeboxPatch(const GS_JukeboxMappingRow* rows, std::size_t count)
{
    const std::int32_t n = getNumParameters();
    // The document grows as it is written: long property names need no fixed buffer.
    std::string document;
    // About 1000 bytes per parameter plus 4000 for the frame is only a starting capacity; longer
    // output grows the string.
    document.reserve(static_cast<std::size_t>(std::max(n, 0)) * 1000 + 4000);
    fmt::format_to(std::back_inserter(document),
                   "<?xml version=\"1.0\"?>\n<JukeboxPatch version=\"1.0\" >\n\t<DeviceNameInEnglish>\n\t\t{}\n"
                   "\t</DeviceNameInEnglish>\n\t<Properties deviceProductID=\"{}\"  deviceVersion=\"0.0\" >\n"
                   "\t\t<Object name=\"custom_properties\" >\n",
                   kJukeboxDeviceName, kJukeboxProductId);
    // Rows stop at the end of the table, at the first row with an empty module name, or once as
    // many rows as the engine has parameters are done.
    for (std::size_t i = 0; rows != nullptr && i < count && static_cast<std::int64_t>(i) < n; ++i) {
        const GS_JukeboxMappingRow& row = rows[i];
        const std::string module(GS_STD::fieldText(row.moduleName, sizeof row.moduleName));
        if (module.empty()) break;
        const std::string parameter(GS_STD::fieldText(row.parameterName, sizeof row.parameterName));
        const GS_parameter* record = findParameter(module.c_str(), parameter.c_str());
        if (record == nullptr) {
            GS_STD::printf("can't find %s:%s", module.c_str(), parameter.c_str());
            // One row that names no parameter discards the whole document: the result is then
            // empty, not a partial patch.
            return {};
        }
        const std::string property(GS_STD::fieldText(row.propertyName, sizeof row.propertyName));
        const float value = valueOf(getParameterValuePointer(record->ParamID));
        const std::int32_t kind = kindOf(*record);
        // Integer parameters are written as whole steps above their minimum and float parameters
        // as a fraction of their range; any other kind writes no Value element.
        if (kind == k_int) {
            // Truncated towards zero; a value that is no number of int range writes 0.
            const double shifted = static_cast<double>(value) - record->minValue + 0.1;
            const std::int32_t steps =
                std::isfinite(shifted) && std::fabs(shifted) < 2147483647.0 ? static_cast<std::int32_t>(shifted) : 0;
            fmt::format_to(std::back_inserter(document),
                           "\t\t\t<Value property=\"{}\"  type=\"number\" >\n\t\t\t\t{}\n\t\t\t</Value>\n", property,
                           steps);
        } else if (kind == k_float) {
            const float range = record->maxValue - record->minValue;
            // Example: min 20, max 20000 and value 10010 give 0.5; a zero range writes 0, and a
            // result outside 0..1 is clamped into it.
            float normalised = range != 0.0f ? (value - record->minValue) / range : 0.0f;
            normalised = std::isfinite(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
            fmt::format_to(std::back_inserter(document),
                           "\t\t\t<Value property=\"{}\"  type=\"number\" >\n\t\t\t\t{:.6f}\n\t\t\t</Value>\n",
                           property, normalised);
        }
    }
    document += "\t\t</Object>\n\t</Properties>\n</JukeboxPatch>";
    // The finished document also goes to the log before it is returned as bytes, without a
    // terminating zero.
    GS_STD::printf("%s", document.c_str());
    return {document.begin(), document.end()};
}
