// The editor interface's modulation side: the modulator list, assigning sources to targets
// through the slot parameters of "PCore" ("MT", "ML", "MR" + source + slot), the modulator
// activity that follows the usage masks "ModU1" and "ModU2", the walk over meta parameters,
// locking, the modulation-matrix model, and modules found, flagged and selected by name or
// path.

#include "GS_View/GS_ModMatrix.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Row r of a table holds the text for value minimum + r and starts at byte r * 32, so the
// modulator name for bit b of the first usage mask sits at byte (1 + b) * 32.
constexpr std::size_t kRow = 32;                      // one row of a value text table
// Passing this target to getModulationSlotText writes -1 into the slot's MT parameter, the same
// value a toggled-off assignment gets.
constexpr std::int32_t kUnassign = 65535;             // the target that clears a slot
// Only this many low bits of each usage mask are followed: the first mask covers table rows 1 to
// 23, the second rows 24 to 46.
constexpr std::int32_t kSourcesPerMask = 23;
// Passed as the first argument of every modulator-usage message that updateModulationDisplay sends
// to the host.
constexpr std::uint32_t kControlKind = 0x800;
constexpr std::uint32_t kLocked = GS_ParamFlags::locked;

// The base name of a module path: the text before its first '/'.
std::string_view baseName(const char* path)
{
    // A path without '/' makes find return npos, so the whole text is the base name: "Osc/Freq"
    // gives "Osc" and "Osc" gives "Osc".
    std::string_view p(path);
    return p.substr(0, p.find('/'));
}

// A modulation-matrix module's name: "MM" and one or more digits, nothing else.
bool isMatrixName(const char* name)
{
    // The scan is bounded by the 32-byte field, so a field without a terminator is not read past
    // it. "MM" alone and "MMa" are refused; "MM12" is accepted.
    const std::size_t n = strnlen(name, 32);
    if (n < 3 || name[0] != 'M' || name[1] != 'M') return false;
    for (std::size_t i = 2; i < n; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// At most 31 bytes are copied and the field is always terminated, so a 40-character text keeps
// only its first 31 characters.
void copyCut(char (&field)[32], const char* text)
{
    const std::size_t n = strnlen(text, sizeof field - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

std::uint32_t maskOf(GS_View_Interface& editor, std::int32_t index)
{
    // The mask's 32-bit pattern is kept in the float value; without the parameter (no id;
    // 0 is the engine's first parameter) every source of that half counts as used.
    if (index < 0) return 0xFFFFFFFFu;
    // With no value pointer the mask reads as 0, so every source of that half counts as unused.
    const void* value = editor.getParameterValuePointer(index);
    std::uint32_t bits = 0;
    // memcpy takes the stored bits as they are, with no float-to-integer conversion.
    if (value != nullptr) std::memcpy(&bits, value, sizeof bits);
    return bits;
}

}  // namespace

// --- modules ---------------------------------------------------------------------------------

GS_parameterModuleInfo* GS_View_Interface::findModuleInfoByPath(const char* path)
{
    if (path == nullptr) return nullptr;
    // Records are compared by displayName and the first match wins. The comparison is bounded by
    // the field size, so a full field without a terminator still compares correctly.
    const std::string_view base = baseName(path);
    for (GS_parameterModuleInfo& record : ModuleInfo)
        if (std::string_view(record.displayName, strnlen(record.displayName, sizeof record.displayName)) == base)
            return &record;
    return nullptr;
}

namespace {

// Maps a record to its flag by its position in records, so record must point into that vector's
// storage. The returned pointer stays valid only until a later call grows flags.
std::uint32_t* flagsOf(std::vector<GS_parameterModuleInfo>& records, std::vector<std::uint32_t>& flags,
                       const GS_parameterModuleInfo* record)
{
    if (record == nullptr || records.empty()) return nullptr;
    const auto at = static_cast<std::size_t>(record - records.data());
    // Offsets at or past the end give no flag, so the caller's setFlag or read does nothing.
    if (at >= records.size()) return nullptr;
    // Records added after binding start active, as the bound ones did.
    if (flags.size() < records.size()) flags.resize(records.size(), GS_View_Interface::kModuleActive);
    return &flags[at];
}

void setFlag(std::uint32_t* flags, bool on)
{
    // An unknown module gives a null pointer and is ignored. Only the active bit changes; the
    // other bits of the flag word are kept.
    if (flags == nullptr) return;
    *flags = on ? (*flags | GS_View_Interface::kModuleActive) : (*flags & ~GS_View_Interface::kModuleActive);
}

}  // namespace

void GS_View_Interface::setModuleFlag(const char* moduleName, bool on)
{
    // Looks the module up by shortID and its aliases, whereas setModuleFlagByPath goes by
    // displayName.
    setFlag(flagsOf(ModuleInfo, moduleFlags, findModuleInfo(moduleName)), on);
}

void GS_View_Interface::setModuleFlagByPath(const char* path, bool on)
{
    setFlag(flagsOf(ModuleInfo, moduleFlags, findModuleInfoByPath(path)), on);
}

bool GS_View_Interface::isModuleFlagSet(const char* moduleName)
{
    const std::uint32_t* flags = flagsOf(ModuleInfo, moduleFlags, findModuleInfo(moduleName));
    // A module that cannot be found reads as not set.
    return flags != nullptr && (*flags & kModuleActive) != 0;
}

void GS_View_Interface::selectModuleAs(const char* modulePath, std::uint64_t value)
{
    // A null path clears both the name and the value; selectedModuleIndex keeps its last module.
    if (modulePath == nullptr) {
        selectedModuleName.clear();
        selectedModuleValue = 0;
        return;
    }
    // The value is stored before the lookup, so an unknown path keeps the new value but clears the
    // name and leaves the index unchanged.
    selectedModuleValue = value;
    const GS_parameterModuleInfo* module = findModuleInfoByPath(modulePath);
    if (module == nullptr) {
        selectedModuleName.clear();
        return;
    }
    // Stores the part before '/' as the name and the module's moduleID as the index.
    selectedModuleName = baseName(modulePath);
    GS_STD::printf("module selected: %s as %s", modulePath, selectedModuleName.c_str());
    selectedModuleIndex = module->moduleID;
}

// --- value texts and the modulator list ------------------------------------------------------

char* GS_View_Interface::makeValueTextTable(const GS_parameter* record)
{
    if (record == nullptr) return nullptr;
    const float minimum = record->minValue;
    const float maximum = record->maxValue;
    // The range comes from the instance, whose records outside input may shape: it is checked
    // before anything is allocated.
    float rows = 0.0f;
    const bool finite = std::isfinite(minimum) && std::isfinite(maximum) && std::fabs(maximum) < 1e9f &&
                        std::fabs(minimum) < 1e9f;
    // The maximum is truncated to an integer first: a range of 0 to 46 gives 47 rows, and 0 to 2.7
    // gives 3 rows.
    if (finite) rows = std::trunc(static_cast<float>(static_cast<std::int32_t>(maximum)) - minimum + 1.0f);
    if (!finite || rows > static_cast<float>(kMaxValueRows)) {
        GS_STD::printf("makeValueTextTable: %s has more than %d values or no finite range, no value texts made",
                       record->longName, kMaxValueRows);
        return nullptr;
    }
    // A maximum below the minimum gives zero rows; a table is still made, holding only the end
    // row.
    const std::int32_t count = rows >= 1.0f ? static_cast<std::int32_t>(rows) : 0;
    // Adds one row for the end marker: 47 rows take 48 * 32 = 1536 bytes.
    const std::uint64_t size = static_cast<std::uint64_t>(count) * kRow + kRow;
    auto* table = static_cast<char*>(GS_MemoryRecord::tryAllocate(size, "GS_View/GS_View_InterfaceModulation", 1));
    if (table == nullptr) return nullptr;
    // Zero-filling leaves a row as an empty string whenever the text call writes nothing into it.
    std::memset(table, 0, size);
    // The value names are the bridge's: ask the interface the view manager holds.
    GS_View_Interface* texts = viewMan != nullptr && viewMan->getEditorInterface() != nullptr
                                   ? viewMan->getEditorInterface()
                                   : this;
    for (std::int32_t r = 0; r < count; ++r) {
        const float value = minimum + static_cast<float>(r);
        texts->getParameterValueText(record->ParamID, &value, table + static_cast<std::size_t>(r) * kRow, kRow);
    }
    // The row after the last value starts with a terminator, which marks the end of the table.
    table[static_cast<std::size_t>(count) * kRow] = '\0';
    return table;
}

char* GS_View_Interface::createModulatorList(const GS_parameter* record)
{
    if (record == nullptr) return nullptr;
    // The earlier table is released first, so a repeated call leaves only one table allocated.
    if (ModSourceString != nullptr) {
        GS_STD::printf("Warning: GS_View_Interface::createModulatorList probably called multiple times ( "
                       "ModSourceString != nullptr )");
        GS_MemoryRecord::release(ModSourceString, "GS_View/GS_View_InterfaceModulation", 2);
        ModSourceString = nullptr;
        numModulators = 0;
    }
    ModSourceString = makeValueTextTable(record);
    // The count runs from zero up to the integer part of maxValue, whatever the minimum: a
    // maxValue of 46 gives 47 modulators.
    numModulators = ModSourceString != nullptr ? static_cast<std::int32_t>(record->maxValue) + 1 : 0;
    return ModSourceString;
}

// The interface keeps ownership of the table; the next createModulatorList releases it.
char* GS_View_Interface::getModulatorList() { return ModSourceString; }

// --- slots and assignments -------------------------------------------------------------------

std::int32_t GS_View_Interface::resetModulationCounter()
{
    // getMetaName advances the cursor before reading, so after a reset the walk reads index 1
    // first and index 0 last.
    metaCursor = 0;
    return numMetaParams;
}

std::int32_t GS_View_Interface::getNumModulationSources() { return numModSlots; }

// source and slot count from zero while the names count from one: source 0, slot 2 reads "MT13". A
// missing parameter, or a value that is not finite or is too large, gives -1; other values are
// truncated toward zero.
std::int32_t GS_View_Interface::getModulationTarget(std::int32_t source, std::int32_t slot)
{
    char name[32];
    GS_STD::sprintf(name, "MT%d%d", source + 1, slot + 1);
    const GS_parameter* record = findParameter("PCore", name);
    if (record == nullptr) return -1;
    const float value = getParameterValue(record->ParamID, false);
    return std::isfinite(value) && std::fabs(value) < 2e9f ? static_cast<std::int32_t>(value) : -1;
}

void GS_View_Interface::setModulationRange(const GS_parameter* record, float width)
{
    // In process the engine's own range call changes its record; a bridge's records are the
    // interface's copies, which it answers from getParamInfo.
    GS_AudioMan* audioMan = getAudioMan();
    const GS_parameterModuleInfo* module = getModuleInfo(record->moduleID);
    // The engine path needs both the audio manager and the record's module; with either missing,
    // the interface's own copy of the record is changed instead.
    if (audioMan != nullptr && module != nullptr) {
        audioMan->setParameterRange(module->shortID, record->shortName, -width, width, 0.0f);
        return;
    }
    if (GS_parameter* copy = getParamInfo(record->ParamID, false)) {
        copy->minValue = -width;
        copy->maxValue = width;
        copy->defaultValue = 0.0f;
    }
}

void GS_View_Interface::getModulationSlotText(std::int32_t source, std::int32_t target, std::int32_t slot)
{
    // When slot is -1 and a real target is given, the slot is chosen here. A slot already holding
    // the target is taken and the assignment toggles off. Otherwise the lowest-numbered empty slot
    // wins, because the downward loop keeps overwriting slot: with targets [5, -1, -1, 7] and
    // target 9, slot 1 is chosen.
    if (target >= 1 && target <= 65534 && slot == -1) {
        for (std::int32_t k = numModSlots - 1; k >= 0; --k) {
            const std::int32_t current = getModulationTarget(source, k);
            if (current == target) {
                slot = k;
                target = -1;  // the same assignment again removes it
                break;
            }
            if (current == -1) slot = k;
        }
    }
    char name[32];
    GS_STD::sprintf(name, "MT%d%d", source + 1, slot + 1);
    const GS_parameter* slotTarget = findParameter("PCore", name);
    if (slotTarget == nullptr) return;
    GS_STD::sprintf(name, "ML%d%d", source + 1, slot + 1);
    const GS_parameter* upper = findParameter("PCore", name);
    GS_STD::sprintf(name, "MR%d%d", source + 1, slot + 1);
    const GS_parameter* lower = findParameter("PCore", name);

    const GS_parameter* targetRecord = nullptr;
    // Target -1 (a toggle-off) and kUnassign need no target record. An unknown target index
    // returns before any parameter is written.
    if (target >= 0 && target != kUnassign) {
        targetRecord = getParamInfo(target, false);
        if (targetRecord == nullptr) return;
    }
    // A toggled-off assignment also writes -1, because its target was set to -1 above.
    const float value = target == kUnassign ? -1.0f : static_cast<float>(target);
    view_setParameter(slotTarget->ParamID, &value);

    if (viewMan != nullptr) {
        // Display info 0 shows "slot -> target" or "slot unassigned"; the 160-byte text is cut to
        // the field's 31 characters.
        if (GS_displayInfo* info = viewMan->getDisplayInfo(0)) {
            info->object = getModuleInfo(slotTarget->moduleID);
            copyCut(info->name, slotTarget->longName);
            char text[160];
            if (value >= 0 && targetRecord != nullptr)
                GS_STD::sprintf(text, "%s -> %s", slotTarget->longName, targetRecord->longName);
            else
                GS_STD::sprintf(text, "%s unassigned", slotTarget->longName);
            copyCut(info->text, text);
            viewMan->setDisplayInfoState(0, true);
        }
    }

    // An unassigned slot gets a placeholder range of -100 to 100 with the current value at 0.
    float minimum = -100.0f;
    float maximum = 100.0f;
    float current = 0.0f;
    if (value >= 0 && targetRecord != nullptr) {
        minimum = targetRecord->minValue;
        maximum = targetRecord->maxValue;
        current = getParameterValue(target, false);
    }
    // With a target range of 0 to 10 and a current value of 3, the width is 10: ML is ranged to
    // ±10 and set to 7, MR is ranged the same and set to -3. Unassigned, ML becomes 100 and MR
    // -100.
    const float width = maximum - minimum;
    if (upper != nullptr) {
        // The range is set before the value, so the value falls inside the new range.
        setModulationRange(upper, width);
        const float up = maximum - current;
        view_setParameter(upper->ParamID, &up);
    }
    if (lower != nullptr) {
        setModulationRange(lower, width);
        const float down = minimum - current;
        view_setParameter(lower->ParamID, &down);
    }
}

// --- modulator activity ----------------------------------------------------------------------

bool GS_View_Interface::affectsModulatorActivity(const GS_parameter* record)
{
    if (record == nullptr) return false;
    if (record->type == k_int && (record->flags & GS_ParamFlags::sourceSelector) != 0) return true;
    // Any record with flag bit 0x40 also counts as affecting modulator activity.
    if ((record->flags & 0x40u) != 0) return true;
    // The two usage-mask parameters themselves count too, so a change to either one refreshes the
    // display.
    return record->ParamID == modUsageParam1 || record->ParamID == modUsageParam2;
}

void GS_View_Interface::updateModulationDisplay(bool force)
{
    // Nothing is done until modules are bound and the modulator list exists, because the row names
    // come from that list.
    if (numModules == 0 || ModuleInfo.empty() || ModSourceString == nullptr) return;
    const std::uint32_t mask1 = maskOf(*this, modUsageParam1);
    const std::uint32_t mask2 = maskOf(*this, modUsageParam2);
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;

    // Bit b of the mask maps to row firstRow + b of the modulator table. Without force, only bits
    // that differ from the last call are handled.
    const auto follow = [&](std::int32_t firstRow, std::int32_t sources, std::uint32_t mask, std::uint32_t last) {
        for (std::int32_t b = 0; b < sources; ++b) {
            const bool on = ((mask >> b) & 1u) != 0;
            if (!force && on == (((last >> b) & 1u) != 0)) continue;
            char* name = ModSourceString + static_cast<std::size_t>(firstRow + b) * kRow;
            // The row text serves as a module path, so its part before '/' is matched against the
            // modules' displayName.
            setModuleFlagByPath(name, on);
            if (root != nullptr) root->sendToHost(kControlKind, GS_Message::kModSourceUsage, on ? 1 : 0, name);
        }
    };
    // Row 0 is not followed. With 47 modulators each mask covers 23 sources; with 30 modulators
    // the second mask covers only rows 24 to 29, and with 24 or fewer its count is not positive
    // and its loop is skipped.
    follow(1, std::min(numModulators - 1, kSourcesPerMask), mask1, lastModUsage1);
    follow(24, std::min(numModulators - 24, kSourcesPerMask), mask2, lastModUsage2);
    // Stored only after both passes, so the next call without force compares against these masks.
    lastModUsage1 = mask1;
    lastModUsage2 = mask2;
}

// --- meta parameters and locking -------------------------------------------------------------

const char* GS_View_Interface::getMetaName()
{
    const std::int32_t n = getNumParameters();
    if (n <= 0) return "NoMeta";
    for (std::int32_t step = 0; step < n; ++step) {
        // The cursor wraps to 0 after the last index, and any out-of-range cursor restarts at 0.
        // Because of the n-step limit, each call returns the next type-2 record after the cursor,
        // or "NoMeta" if none exists.
        metaCursor = metaCursor >= 0 && metaCursor < n - 1 ? metaCursor + 1 : 0;
        const GS_parameter* record = getParamInfo(metaCursor, false);
        if (record != nullptr && record->type == 2) return record->longName;
    }
    return "NoMeta";
}

void GS_View_Interface::lockParameter(GS_parameter* record, bool lock)
{
    if (record == nullptr) return;
    const bool locked = (record->flags & kLocked) != 0;
    // Nothing is sent when the flag already matches, so a message goes out only on a real change.
    if (locked == lock) return;
    record->flags = lock ? (record->flags | kLocked) : (record->flags & ~kLocked);
    char index[16];
    GS_STD::sprintf(index, "%d", record->ParamID);
    // The parameter is named by its ParamID in decimal.
    sendInterComMessage("PCore,GC1", lock ? "lock Parameter" : "unlock Parameter", index);
}

// --- the modulation-matrix model -------------------------------------------------------------

GS_View_Modulation::Interface& GS_View_Interface::getModulationInterface()
{
    // The model is built once on first use and cached; later calls return it unchanged.
    if (modulation) return *modulation;
    auto model = std::make_unique<GS_View_Modulation::Interface>();
    model->editor = this;
    const std::int32_t modules = getNumModules();
    const std::int32_t parameters = getNumParameters();
    for (std::int32_t k = 0; k < modules; ++k) {
        const GS_parameterModuleInfo* record = getModuleInfo(k);
        // Only modules whose shortID is "MM" followed by digits are considered.
        if (record == nullptr || !isMatrixName(record->shortID)) continue;
        GS_View_Modulation::ModMatrix matrix{this, record, 0};
        // Counts destinations upward from 0 for as long as findModMatrixParameter finds a "Dest"
        // parameter at the current count. It stops at the first gap or at the parameter count.
        while (matrix.destinations < parameters && findModMatrixParameter(matrix, "Dest", matrix.destinations) != nullptr)
            ++matrix.destinations;
        // A matrix is kept only if it has at least one destination and both a "Source" and a "Via"
        // parameter.
        if (matrix.destinations == 0 || findParameter(record->shortID, "Source") == nullptr ||
            findParameter(record->shortID, "Via") == nullptr)
            continue;
        model->matrices.push_back(matrix);
    }
    modulation = std::move(model);
    return *modulation;
}
