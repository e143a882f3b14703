#pragma once
// What every editor bridge (Audio Unit, VST 2, VST 3) has in common, between the editor's
// interface and the bridge of one host format: the instance tag that untyped callbacks check,
// the module and parameter tables a bridge fills when a view manager binds it, records by
// parameter index or automation index, the value cell handed out for plain values, the
// hand-over of a preset file name to the "Presets" list, the program-file image the VST
// bridges save as a preset, and the choice of the modulation-selector parameter.
//
// Tables: a bridge either keeps copies of the instance's records (adoptRecords, the Audio Unit
// and VST 3 bridges) or reads the engine's records each time (VST 2, nothing adopted). Every
// index that reaches the tables is range-checked: one outside them names no record. The
// automation table is filled with -1 and an entry names a parameter only when one published
// that id; an id outside the table is skipped with a log line.
//
// THREADS: the editor's thread (the host's main thread). The bridge takes no lock of its own;
// the preset-name hand-over takes the preset list's mutex (ModulePresetList::setPendingPreset).

#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GS_Bridge_View_Interface : public GS_View_Interface {
public:
    // The four characters "auVI": what a live bridge carries in instanceTag.
    static constexpr std::uint32_t kInstanceTag = 0x61755649;
    // Program names of the program-file image: at most this many bytes, zero-filled to 28.
    static constexpr std::size_t kProgramNameLength = 27;

    // A bridge over `engine` (none for a bridge that reaches its instance only through the
    // host), tagged live. [editor thread]
    explicit GS_Bridge_View_Interface(GS_AudioMan* engine);
    // Clears the tag first, so that a late callback holding the address refuses it.
    ~GS_Bridge_View_Interface() override;

    // Whether the bridge is live (tagged, not detached). Callbacks that receive the bridge as
    // an untyped pointer check it before use.
    bool isLive() const noexcept { return instanceTag == kInstanceTag; }
    // The bridge detached from its instance: callbacks are refused from now on.
    void clearInstanceTag() noexcept { instanceTag = 0; }

    // --- parameter provider over the tables ------------------------------------------------
    // Without `automationIndex`: the record of parameter `index`; with it: the record that the
    // automation table names at `index`. None for an index outside the tables, an automation
    // entry that names no parameter, or without records.
    GS_parameter* getParamInfo(std::int32_t index, bool automationIndex) override;
    // The parameter count (the engine's while nothing was adopted).
    std::int32_t getNumParameters() override;
    // Kind 0: every parameter; any other kind: the automatable ones (numAutomatable).
    std::int32_t getNumParametersOfKind(std::int32_t kind) override;
    std::int32_t getNumModules() override;
    // Complex parameters: the engine's bytes. Every other parameter: valueCell, set to the
    // engine's value (0 without one), so that the value read before is overwritten: a caller
    // copies it before the next read. None for an index that names no record.
    void* getParameterValuePointer(std::int32_t index) override;
    // The bridge binds: its tables are filled from the engine (when it has one and nothing was
    // adopted), then bindTables.
    void buildParameterConnections(GS_ViewMan* owner) override;

    // --- filling the tables ----------------------------------------------------------------
    // Copies `moduleCount` module records and `parameterCount` parameter records (in parameter
    // order) into the tables, replacing earlier ones. numAutomatable counts the records with
    // the automatable flag; with `countComplexAutomatable` false, complex ones are left out of
    // the count (the Audio Unit rule). Negative counts or missing records count as none.
    void adoptRecords(const GS_parameterModuleInfo* modules, std::int32_t moduleCount, const GS_parameter* parameters,
                      std::int32_t parameterCount, bool countComplexAutomatable);
    // Binds the view manager with the tables in place: the base binding (connection table,
    // module flags), then the automation table, then the modulation selector, handed to
    // createModulatorList when there is one.
    void bindTables(GS_ViewMan* owner);
    // The automation table for the records 0 .. numParams - 1 (buildAutomationTable).
    void rebuildAutomationTable();
    // The modulation-selector parameter among the records, or none. The VST rule here; the
    // Audio Unit bridge replaces it by its own.
    virtual const GS_parameter* chooseModulationSelector();

    // --- presets ---------------------------------------------------------------------------
    // Hands the preset file name `fileName` to the "Presets" list as its pending preset (name
    // and extension, splitPresetFileName). False, with nothing handed over, when the name is
    // too short to split or there is no such list.
    bool handOverPresetFileName(const char* fileName);
    // The program-file image of the instance's state under the "Presets" list's current name;
    // empty without engine or state.
    std::vector<std::uint8_t> makeProgramFileImage();

    std::int32_t getNumAutomatable() const { return numAutomatable; }

protected:
    std::uint32_t instanceTag = kInstanceTag;
    std::int32_t numParams = 0;
    // Copies of the instance's records; empty for a bridge that reads the engine's records.
    std::vector<GS_parameter> ParamInfo;
    std::int32_t numAutomatable = 0;
    // The plain value last read for a caller (getParameterValuePointer).
    float valueCell = 0;

private:
    // Records and counts were adopted (or read from the engine at binding).
    bool tablesFilled = false;
};

// The automation table of `count` records read through `provider`: `numAutomatable` entries of
// -1; every record, in order, that is automatable and not complex writes its index into the
// entry at its published id. An id outside 0 .. numAutomatable - 1 is skipped and logged.
std::vector<std::int32_t> buildAutomationTable(GS_IParameterProvider& provider, std::int32_t count,
                                               std::int32_t numAutomatable);

// The VST rule for the modulation selector: among the records of kind 0 with the
// source-selector flag, the one with the largest span (maximum - minimum) above 0, the first
// on ties; none when no record qualifies.
const GS_parameter* widestSourceSelector(GS_IParameterProvider& provider, std::int32_t count);

// The fxProgram record of the VST 2 program file format with an opaque chunk, integers
// big-endian: "CcnK", byte size (state size + 52), "FPCh", version 1, `pluginId`, version 1,
// `numParameters`, the program name in 28 bytes (at most 27, cut on a character boundary,
// zero-filled; "init" when empty), the state size, the state. Empty for no state or a state
// too large for the format.
std::vector<std::uint8_t> programFileImage(std::uint32_t pluginId, std::int32_t numParameters,
                                           const std::string& programName, const void* state, std::size_t size);
