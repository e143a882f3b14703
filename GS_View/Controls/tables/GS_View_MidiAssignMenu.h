#pragma once
// GS_View_MidiAssignMenu: the editor's table of MIDI controller assignments.
//
// One row per entry of the editor-side MIDI assignment map (held by the product's
// GS_PreferencesView, shared by every editor of the product), plus the add-new-row line on
// request. Columns: parameter, channel, controller, mode, type and a delete trigger; tool-bar
// buttons "Add" and "Delete All".
//
// The table edits the editor's copy and reports every change to the engine as an InterCom
// message to "Preferences" ("SINGLE_MIDI_ASSIGN_CHANGED" "row->line", "ADD_MIDI_ASSIGN" "line",
// "SINGLE_MIDI_ASSIGN_DELETED" "row"). The engine rewrites the assignment file and announces
// the new file revision ("MIDI_ASSIGN_MAP_CHANGED", addressed to a control named exactly
// "MidiAssignMenu"); the table then reloads the file. Additions appear, and deletions are
// completed, only with that reload. A visible table of any name also polls the revision every
// 25 ticks.
//
// While shown, the table hides the editor's overlay panes (hideOverlayPanes) and shows them
// again when hidden.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignRevisionWatch.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GS_parameter;

class GS_View_MidiAssignMenu : public GS_View_AbstractTableControl {
public:
    // Column ids, left to right.
    enum ColumnId : std::int32_t { kParameterColumn = 0, kChannelColumn, kControllerColumn, kModeColumn, kTypeColumn, kDeleteColumn };
    // Menu item codes (the high 16 bits of an item id).
    static constexpr std::int32_t kModeMenuCode = 3;
    static constexpr std::int32_t kTypeMenuCode = 4;
    static constexpr std::int32_t kLastClickedCode = 5;
    static constexpr std::int32_t kLastClickedFineCode = 6;
    // The command of a parameter item, whose argument is the parameter index.
    static constexpr std::int32_t kParameterItemKind = 6;
    // Ticks between two polls of the file revision.
    static constexpr std::int32_t kPollInterval = MidiAssignRevisionWatch::kPollInterval;
    // Modes that follow the engine's selected parameter.
    static constexpr std::uint8_t kSelectedMode = 6;
    static constexpr std::uint8_t kFineSelectedMode = 7;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    ~GS_View_MidiAssignMenu() override;

    const char* getTypeName() override;
    void receiveCom(const char* subject, const char* text) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // The revision poll and the delete-all pane's state; a hidden table takes part in the
    // ticks only while that pane is noted open, and showing it brings it back.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // A clone takes none of the table's settings.
    void copySettingsTo(GS_ViewControl*) override {}
    // A pending "selected" mode becomes "normal", then the base.
    void setShowAddRow(bool shown) override;
    // The editor-side map's entry count.
    std::int32_t getNumRows() override;
    void updateRows() override {}

    // Reports the selected row's entry to the engine.
    void sendSingleAssignChanged();
    // Hides the add-new-row line without the base's relayout, and redraws.
    void hideAddRow();
    // Opens the delete-all pane when there is one, it is hidden and there are rows.
    void deleteAllMidiAssigns();

    // The editor-side map of the view manager's preference store, made when missing; null
    // without a store.
    MidiAssignMap* getMap();
    MidiAssignEntry& getPendingEntry() { return pending; }
    // The row of the selected line, or -1.
    std::int32_t getSelectedRowOfLine();
    const std::vector<GS_parameter*>& getAssignableParameters() const { return assignable; }
    const std::vector<std::string>& getModuleNames() const { return moduleNames; }
    const std::vector<std::string>& getHiddenModuleNames() const { return hiddenModuleNames; }
    bool isHiddenModuleName(const char* name) const;
    std::int32_t getFirstMode() const { return firstMode; }
    std::int32_t getLastMode() const { return lastMode; }
    std::int32_t getFirstType() const { return firstType; }
    std::int32_t getLastType() const { return lastType; }
    std::int32_t getLastSeenRevision() const { return revisionWatch.lastSeen; }
    bool isDeleteAllPaneNotedOpen() const { return deleteAllPaneShown; }

    // The module-name order of the parameter menu: equal lengths byte by byte; a name that the
    // other continues past its last character comes first (Osc 2 before Osc 10); otherwise
    // byte order, a proper prefix first.
    static bool moduleNameBefore(const std::string& a, const std::string& b);

protected:
    GS_View_MidiAssignMenu(GS_ViewMan* viewMan, const GS_Rect* bounds, std::vector<AbstractTableColumn*> columns,
                           std::vector<TableToolbarButton*> buttons);

private:
    void buildAssignableParameters();
    // Sends the pending entry as an addition and hides the add-new-row line.
    void sendAddition();

    MidiAssignEntry pending{};
    bool valueChanged = false;
    std::vector<GS_parameter*> assignable;
    std::vector<std::string> moduleNames;
    std::vector<std::string> hiddenModuleNames;
    std::int32_t firstMode = 1;
    std::int32_t lastMode = 3;
    std::int32_t firstType = 0;
    std::int32_t lastType = 3;
    MidiAssignRevisionWatch revisionWatch;
    std::uint8_t overlayState[3] = {};
    // The tool-bar buttons do not own their interactions: the table does.
    std::unique_ptr<AbstractTriggerColumnInteraction> addInteraction;
    std::unique_ptr<AbstractTriggerColumnInteraction> deleteAllInteraction;
};
