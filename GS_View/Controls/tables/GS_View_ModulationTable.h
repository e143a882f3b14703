#pragma once
// GS_View_ModulationTable: the table of one modulation source ("ModulationTable" in GUI
// Scripts). It lists every parameter whose own source selector (a parameter with the flag
// GS_ParamFlags::sourceSelector) selects the watched source, with the depth of that
// modulation: the selector's companion depth parameter, named by the selector record's
// pairedName, in the same module.
//
// The watched source is set by the script key "watchedModSource" (the source's name, compared
// whole) or the edit menu's "Mod Source"; values are the selector's values, names their value
// texts as the widest selector gives them. Columns: the parameter, the depth as a bar and as a
// number (dragged: a quarter of the depth's range per 100 points, a hundredth of that with
// Shift), and a delete trigger that sets the selector back to 0. The tool-bar button "Add"
// shows a line whose parameter cell offers every selector that can take the source, those on
// another source disabled. Every write is one "Change Parameter" undo step.
//
// Tables can be chained ("masterTable"): the master holds the candidates and the watched
// source, which a slave takes when it is attached. The rows are read again on every 16th tick
// while the table is visible, after a choice and after a delete; a redraw only on a change.
//
// Source values that have no name (outside the widest selector's range, a table without
// selectors) show as their number; a range over 4,096 values gets no names (one log line).
//
// THREADS: the editor's thread only. Compiled into gs_view_controls with the table base.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GS_View_Interface;
struct GS_parameter;
struct GS_parameterModuleInfo;

// One listed modulation: a source selector, its depth (none when the module has no parameter of
// the paired name) and its module (none when the record is missing).
struct ModulationTableRow {
    GS_parameter* selector = nullptr;
    GS_parameter* depth = nullptr;
    GS_parameterModuleInfo* module = nullptr;
    float cachedDepth = 0;
};

class GS_View_ModulationTable : public GS_View_AbstractTableControl {
public:
    enum ColumnId : std::int32_t { kParameterColumn = 0, kDepthColumn, kDepthTextColumn, kDeleteColumn };
    // Menu item ids: a source of "Mod Source", a selector of the add menu.
    static constexpr GS_MenuItemId kSourceItem = ownCommand(1);
    static constexpr GS_MenuItemId kAddItem = ownCommand(2);
    // Ticks between two readings of the rows while visible.
    static constexpr std::int32_t kRefreshInterval = 16;
    // The widest range of source values that gets names.
    static constexpr std::int32_t kMaxSourceNames = 4096;
    static constexpr std::size_t kWatchedNameLength = 31;

    // The undo label of every write the table and its cells make.
    static constexpr const char* kChangeParameter = "Change Parameter";

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    ~GS_View_ModulationTable() override;
    // `table` as a modulation table, or null for another table.
    static GS_View_ModulationTable* asModulationTable(GS_View_AbstractTableControl* table);
    // A parameter value as the whole number the selectors compare; 0 when it is no number.
    static std::int32_t selectorValue(GS_View_Interface* view, const GS_parameter* p);

    const char* getTypeName() override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    // Also hands the slave this table's watched source.
    void setSlaveTable(GS_View_AbstractTableControl* table) override;
    std::int32_t getNumRows() override;
    void updateRows() override;
    // A clone takes none of the table's settings.
    void copySettingsTo(GS_ViewControl*) override {}

    // Every source selector into `target` (none: the candidates), those that can hold the
    // watched source when one is watched.
    void parseParameterList(std::vector<ModulationTableRow>* target);
    // The name of source value `value`: its entry of the names (value − minimum), else its number.
    std::string sourceNameOf(std::int32_t value) const;
    // The row `row` of the shown rows; none beyond them.
    ModulationTableRow* rowAt(std::int32_t row);
    // The first table of the chain, where the candidates live.
    GS_View_ModulationTable* masterTable();

    std::int32_t getWatchedSource() const { return watchedSource; }
    std::int32_t getSourceNameCount() const { return sourceNameCount; }
    // Entry `i` of the names (0 ≤ i ≤ count, the last one empty); null beyond.
    const char* getSourceName(std::int32_t i) const;
    std::int32_t getMinSourceValue() const { return minSourceValue; }
    std::int32_t getMaxSourceValue() const { return maxSourceValue; }
    const std::vector<ModulationTableRow>& getRows() const { return rows; }
    const std::vector<ModulationTableRow>& getCandidateRows() const { return candidateRows; }
    std::int32_t getTickCount() const { return tickCount; }
    // Live tables in the process.
    static std::int32_t getInstanceCount();

protected:
    GS_View_ModulationTable(GS_ViewMan* viewMan, const GS_Rect* bounds, std::vector<AbstractTableColumn*> columns,
                            std::vector<TableToolbarButton*> buttons);

private:
    void buildSourceNames();
    // Sets `selector` to `value` as one undo step.
    void writeSelector(GS_parameter* selector, float value);

    std::int32_t watchedSource = -1;
    FixedString32* sourceNames = nullptr;  // sourceNameCount + 1 entries, from GS_MemoryRecord
    std::int32_t sourceNameCount = 0;
    std::int32_t minSourceValue = 0;
    std::int32_t maxSourceValue = 0;
    std::vector<ModulationTableRow> candidateRows;
    std::vector<ModulationTableRow> rows;
    std::int32_t tickCount = 0;
    // The tool-bar button does not own its interaction: the table does.
    std::unique_ptr<AbstractTriggerColumnInteraction> addInteraction;
};
