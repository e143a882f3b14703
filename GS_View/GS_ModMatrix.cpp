/*
 * Reads and writes the modulation matrix's parameters through the editor interface: it finds a
 * slot's parameters by field name and slot number, lists routes by source or by target, names
 * sources, clears slots and claims a slot for a new route. Every value used as an index passes
 * through truncatedValue, so a missing parameter or a non-number reads 0, which the code takes as
 * no source or an empty slot. Lookups go from a matrix module's short ID and a field name to a
 * parameter record, then from that record's value, a parameter index, to the target record and its
 * module. The write paths add an undo record to the view manager before each write meant to be
 * undoable.
 */
#include "GS_View/GS_ModMatrix.h"

#include "GS_View/GS_UndoRecords.h"
#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

// Row r of the modulator list starts at r * 32 and is read with strnlen bounded by these 32 bytes.
constexpr std::size_t kModulatorRow = 32;  // one row of the modulator list
// The per-slot fields resetMatrixSlot clears; findModMatrixParameter appends the slot number plus
// one to each.
constexpr const char* kSlotFields[] = {"Dest", "Depth", "Qntze", "Curve", "Rect", "SH", "Slew"};

// A parameter's value truncated toward zero; a value that is no number, or none that fits,
// reads 0 so that it can name neither a source nor a target.
std::int32_t truncatedValue(GS_View_Interface& editor, const GS_parameter* record)
{
    if (record == nullptr) return 0;
    const float value = editor.getParameterValue(record->ParamID, false);
    // Example: 3.7 reads 3 and -0.9 reads 0, an empty slot; NaN, infinities and 3e9 read 0 before
    // the cast, since converting an out-of-range float to int is undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 2e9f) return 0;
    return static_cast<std::int32_t>(value);
}

void write(GS_View_Interface& editor, const GS_parameter* record, float value)
{
    // A null record, meaning a field the module lacks, is skipped, so callers can pass lookups
    // straight in.
    if (record != nullptr) editor.view_setParameter(record->ParamID, &value);
}

// The route of `slot` when its target and the target's module exist: a Dest value beyond the
// parameters, or a record without its module, is no route.
bool appendRoute(std::vector<ModulationAssignment>& routes, const GS_View_Modulation::ModMatrix& matrix,
                 std::int32_t source, std::int32_t slot, std::int32_t dest)
{
    GS_View_Interface& editor = *matrix.editor;
    // The range check comes first, so getParamInfo is never asked for an index that a preset put
    // outside the parameter list.
    GS_parameter* target = dest >= 0 && dest < editor.getNumParameters() ? editor.getParamInfo(dest, false) : nullptr;
    const GS_parameterModuleInfo* module = target != nullptr ? editor.getModuleInfo(target->moduleID) : nullptr;
    if (target == nullptr || module == nullptr) return false;
    // The route holds its own copy of the matrix; both callers ignore the return value.
    routes.push_back({source, matrix, slot, module, target});
    return true;
}

// The position of `name` in the modulator list, or 0 when it is not there.
std::int32_t resolveSource(GS_View_Interface& editor, const char* name)
{
    const char* list = editor.getModulatorList();
    if (list == nullptr || name == nullptr) return 0;
    // The name is compared on at most 31 bytes and a row must have exactly that length, so a row
    // filling all 32 bytes never matches; a match at row 0 answers the same 0 as no match.
    const std::size_t length = strnlen(name, kModulatorRow - 1);
    for (std::int32_t row = 0; row < editor.getNumModulators(); ++row) {
        const char* text = list + static_cast<std::size_t>(row) * kModulatorRow;
        if (strnlen(text, kModulatorRow) == length && std::memcmp(text, name, length) == 0) return row;
    }
    return 0;
}

bool startsWithMM(const GS_parameterModuleInfo& module)
{
    // Only the first two bytes are checked; whatever follows "MM" is not looked at.
    return module.shortID[0] == 'M' && module.shortID[1] == 'M';
}

}  // namespace

GS_parameter* findModMatrixParameter(const GS_View_Modulation::ModMatrix& matrix, const char* field,
                                     std::int32_t slot)
{
    if (matrix.editor == nullptr || matrix.module == nullptr || field == nullptr) return nullptr;
    char name[48];
    // Example: field "Depth" and slot 0 give "Depth1", because slots count from 0 and names count
    // from 1.
    GS_STD::sprintf(name, "%s%d", field, slot + 1);
    return matrix.editor->findParameter(matrix.module->shortID, name);
}

std::vector<ModulationAssignment> collectSourceAssignments(const GS_View_Modulation::Interface& model,
                                                           std::int32_t source)
{
    std::vector<ModulationAssignment> routes;
    for (const GS_View_Modulation::ModMatrix& matrix : model.matrices) {
        if (matrix.editor == nullptr || matrix.destinations < 1) continue;
        GS_View_Interface& editor = *matrix.editor;
        // A matrix whose Source differs is skipped whole; a missing Source reads 0, so source 0
        // also picks matrices that lack one.
        if (truncatedValue(editor, editor.findParameter(matrix.module->shortID, "Source")) != source) continue;
        for (std::int32_t slot = 0; slot < matrix.destinations; ++slot) {
            const std::int32_t dest = truncatedValue(editor, findModMatrixParameter(matrix, "Dest", slot));
            // Only a Dest above 0 counts; appendRoute then drops values beyond the parameter list
            // and targets without a module.
            if (dest > 0) appendRoute(routes, matrix, source, slot, dest);
        }
    }
    return routes;
}

std::vector<ModulationAssignment> collectTargetAssignments(const GS_View_Modulation::Interface& model,
                                                           std::int32_t target)
{
    std::vector<ModulationAssignment> routes;
    // 0 and below mark empty slots: they route to nothing, not to the first parameter.
    if (target <= 0) return routes;
    for (const GS_View_Modulation::ModMatrix& matrix : model.matrices) {
        if (matrix.editor == nullptr || matrix.destinations < 1) continue;
        GS_View_Interface& editor = *matrix.editor;
        for (std::int32_t slot = 0; slot < matrix.destinations; ++slot) {
            if (truncatedValue(editor, findModMatrixParameter(matrix, "Dest", slot)) != target) continue;
            // The Source is read for each matching slot and reported as it is, 0 included.
            const std::int32_t source = truncatedValue(editor, editor.findParameter(matrix.module->shortID, "Source"));
            appendRoute(routes, matrix, source, slot, target);
        }
    }
    return routes;
}

std::string modulationSourceName(const GS_View_Modulation::Interface& model, std::int32_t source)
{
    if (model.editor == nullptr) return {};
    GS_View_Interface& editor = *model.editor;
    if (GS_ViewMan* viewMan = editor.getViewMan()) {
        // The value menu takes precedence over the list: its first entry whose value equals
        // `source` supplies the name.
        if (const GS_ValueMenu* menu = viewMan->findValueMenu("Modulation")) {
            for (std::int32_t i = 0; i < menu->count; ++i)
                if (menu->entries[i].value == source) return menu->entries[i].name.c_str();
        }
    }
    // Source values come from presets and states: one beyond the list names nothing.
    const char* list = editor.getModulatorList();
    if (list == nullptr || source < 0 || source >= editor.getNumModulators()) return {};
    const char* row = list + static_cast<std::size_t>(source) * kModulatorRow;
    // The row is cut at its first zero byte or at 32 bytes, whichever comes first.
    return std::string(row, strnlen(row, kModulatorRow));
}

void resetMatrixSlot(const GS_View_Modulation::ModMatrix& matrix, std::int32_t slot)
{
    if (matrix.editor == nullptr) return;
    GS_View_Interface& editor = *matrix.editor;
    GS_ViewMan* viewMan = editor.getViewMan();
    for (const char* field : kSlotFields) {
        GS_parameter* record = findModMatrixParameter(matrix, field, slot);
        // Fields the module lacks are skipped, so a matrix without Qntze or Slew still resets the
        // rest.
        if (record == nullptr) continue;
        // The record takes the value before the write.
        if (viewMan != nullptr)
            viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, nullptr));
        // Without a view manager the defaults are still written, only without undo records.
        write(editor, record, record->defaultValue);
    }
}

GS_parameter* claimMatrixSlot(GS_ViewMan* viewMan, const char* sourceName, std::int32_t& sourceIndex,
                              GS_parameter* target, GS_ViewControl* caller)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr || target == nullptr) return nullptr;
    // A null name becomes "", so the log line and resolveSource always get a string.
    if (sourceName == nullptr) sourceName = "";
    const GS_parameterModuleInfo* targetModule = editor->getModuleInfo(target->moduleID);
    GS_STD::printf("setting up Matrix for %s on %s:%s", sourceName,
                   targetModule != nullptr ? targetModule->displayName : "", target->longName);
    // With no modules there is nothing to walk, so this returns early with the same log line as a
    // failed claim.
    if (editor->getNumModules() < 1) {
        GS_STD::printf("MatrixTarget is nullptr :-(");
        return nullptr;
    }

    const GS_parameterModuleInfo* candidate = nullptr;
    GS_parameter* chosen = nullptr;
    GS_parameter* chosenDepth = nullptr;
    // The number of modules is asked again after each one.
    for (std::int32_t i = 0; i < editor->getNumModules() && chosen == nullptr; ++i) {
        const GS_parameterModuleInfo* module = editor->getModuleInfo(i);
        if (module == nullptr || !startsWithMM(*module)) continue;
        const char* id = module->shortID;
        GS_parameter* source = editor->findParameter(id, "Source");
        GS_parameter* via = editor->findParameter(id, "Via");
        // Modules without Source or Via are passed over entirely: they can be neither the
        // candidate nor reused.
        if (source == nullptr || via == nullptr) continue;
        GS_parameter* dest1 = editor->findParameter(id, "Dest1");
        GS_parameter* dest2 = editor->findParameter(id, "Dest2");
        const std::int32_t d1 = truncatedValue(*editor, dest1);
        const std::int32_t d2 = truncatedValue(*editor, dest2);
        const std::int32_t carried = truncatedValue(*editor, source);

        // Free means no source set, or Dest1 empty and Dest2 absent or empty. Example: Source 4,
        // Dest1 -1 and no Dest2 is free; Source 4 with Dest1 12 is not. Only the first free module
        // is kept as the candidate.
        const bool free = carried == 0 || (d1 <= 0 && (dest2 == nullptr || d2 <= 0));
        if (candidate == nullptr) {
            if (free)
                candidate = module;
            else
                GS_STD::printf("not free");
        }
        // The index is resolved lazily, on the first module that has Source and Via; a caller's
        // index of 1 or more is used as it is. Example: a name on row 3 sets sourceIndex to 3.
        if (sourceIndex < 1) sourceIndex = resolveSource(*editor, sourceName);
        // Reuse needs Via 0 and the same Source. A module that carries the source with both slots
        // taken lets the walk go on to the next module.
        if (truncatedValue(*editor, via) != 0 || carried != sourceIndex) continue;
        // The module carries this source already: its first free slot takes the route.
        if (d1 < 1) {
            chosenDepth = editor->findParameter(id, "Depth1");
            chosen = dest1;
            // A module that carries the source but lacks Dest1 reads d1 as 0, arrives here and
            // ends the whole claim with null.
            if (chosen == nullptr) {
                GS_STD::printf("MatrixTarget is nullptr :-(");
                return nullptr;
            }
        } else if (dest2 != nullptr && d2 < 1) {
            chosenDepth = editor->findParameter(id, "Depth2");
            chosen = dest2;
        }
    }

    if (chosen != nullptr) {
        // Reusing a slot only zeroes its Depth and leaves the module's other settings alone.
        write(*editor, chosenDepth, 0.0f);
    } else if (candidate != nullptr) {
        const char* id = candidate->shortID;
        write(*editor, editor->findParameter(id, "Via"), 0.0f);
        write(*editor, editor->findParameter(id, "Dest1"), -1.0f);
        write(*editor, editor->findParameter(id, "Dest2"), -1.0f);
        write(*editor, editor->findParameter(id, "Depth1"), 0.0f);
        write(*editor, editor->findParameter(id, "Depth2"), 0.0f);
        if (sourceIndex < 1) sourceIndex = resolveSource(*editor, sourceName);
        write(*editor, editor->findParameter(id, "Source"), static_cast<float>(sourceIndex));
        // The prepared module's route goes to Dest1, which was just set to -1.
        chosen = editor->findParameter(id, "Dest1");
    }
    if (chosen == nullptr) {
        GS_STD::printf("MatrixTarget is nullptr :-(");
        return nullptr;
    }
    // The undo record is made before the Dest write, so it holds the slot's previous value.
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Modulation Dest", chosen, caller));
    // The Dest stores the target's ParamID as a float; the collect functions read it back by
    // truncation.
    write(*editor, chosen, static_cast<float>(target->ParamID));
    return chosen;
}
