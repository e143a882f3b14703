#pragma once
// The columns, tool-bar buttons and cell interactions the MIDI assignment table is built from.
//
// Rows are addressed as the table addresses them: a row below the editor-side map's entry
// count is that map entry; the row equal to the count is the add-new-row line, whose values are
// the table's pending entry.
//
// - Value interactions (channel, controller, mode, type, parameter) read and write one field of
//   the row's entry. Channel and controller change by dragging (one step per 8.5 points of
//   vertical travel, up raises); mode, type and parameter open a menu whose choice the table
//   applies.
// - The delete trigger lowers the map's count (the engine's reload moves the entries) and tells
//   the engine; on the add-new-row line it only hides that line.
// - "Add" shows the add-new-row line; "Delete All" opens the table's delete-all pane.
//
// Every value that has no name (a channel outside 1..16, a controller 0 or above 127 outside
// the fourteen-bit pairs, a mode or type beyond its name list) is shown as its number; a
// parameter the provider does not know is shown as "none". Nothing is read outside a name list.
//
// THREADS: the editor's thread only. The editor-side map is used without its mutex but for
// the count changes, which take it (uncontended: the audio thread never sees this copy).

#include "GS_View/Controls/tables/GS_TableElements.h"
#include "GlimmersetFrame/GS_NameTables.h"

#include <cstdint>
#include <optional>
#include <string>

class GS_ViewControl;
class GS_View_MidiAssignMenu;
class MidiAssignMap;
struct MidiAssignEntry;

// Writes `value` in decimal into `text` (at least 12 bytes); no allocation.
void midiAssignNumberText(char* text, std::int32_t value);

// Reads the file revision a "MIDI_ASSIGN_MAP_CHANGED" message carries: blanks, then a whole
// number with at least one digit. False for a text without one (the framework's scanner would
// count a conversion that read no digit).
bool readMidiAssignRevision(const char* text, std::int32_t& revision);

// What a view showing the MIDI assignments knows of the assignment file's revision. The
// engine's "MIDI_ASSIGN_MAP_CHANGED" message brings it up to date, and so does a poll of the
// file's write counter while the view shows, should a message go astray.
struct MidiAssignRevisionWatch {
    static constexpr std::int32_t kPollInterval = 25;  // ticks

    // The revision the message carries when `subject` is "MIDI_ASSIGN_MAP_CHANGED"; every
    // message is logged under `who`. None for another subject, and for a text without a number
    // (logged).
    static std::optional<std::int32_t> revisionOf(const char* who, const char* subject, const char* text);
    // Has the editor read the assignment file again and remembers `revision` as seen.
    void reload(GS_ViewMan* viewMan, std::int32_t revision);
    // One timer tick of `view`: every kPollInterval ticks, when the view is visible and its
    // revision is behind the file's, reads it again (the visibility is asked only then). True
    // when it did.
    bool tick(GS_ViewMan* viewMan, GS_ViewControl& view);

    std::int32_t lastSeen = -1;
    std::int32_t pollCounter = 0;
};

// --- interaction families -------------------------------------------------------------------

// An interaction over one whole-number field of a row.
class IntValueInteraction : public IndexDisplayInteraction {
public:
    virtual std::int32_t getValue(std::int32_t row) = 0;
    virtual void setValue(std::int32_t row, std::int32_t value) = 0;
    // The value itself unless a subclass maps it to a name index.
    std::int32_t getDisplayValue(std::int32_t row) override { return getValue(row); }
};

// Opens a menu on the press; never active, so it gets no drags.
class ValueChooserMenuInteraction : public IntValueInteraction {
public:
    bool onMouseDrag(const vec2*, const vec2*) override { return false; }
    void onMouseUp(const vec2*) override {}
    bool isActive() override { return false; }
};

// Changes the value by vertical travel: one step per 1 / sensitivity points, clamped to
// minimum..maximum. Travel below one step adds up (the table measures from the last change).
class DragIntValueInteraction : public IntValueInteraction {
public:
    DragIntValueInteraction(float dragSensitivity, std::int32_t lo, std::int32_t hi)
        : sensitivity(dragSensitivity), minimum(lo), maximum(hi)
    {
    }
    bool onMouseDown(const vec2*, std::uint32_t, std::int32_t) override { return true; }
    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2*) override {}

    const float sensitivity;
    const std::int32_t minimum;
    const std::int32_t maximum;
};

// What every MIDI interaction shares: the table and the editor-side map (made when missing).
class MidiAssignAccess {
protected:
    // Fetches the map from the table's view manager; false without one.
    bool attachMap(GS_View_AbstractTableControl* table);
    // The map, fetched on first use: the table attaches its elements while its base is being
    // built, before it can answer for the map.
    MidiAssignMap* mapOf(GS_View_AbstractTableControl* table);
    // The row's entry: the pending entry on the add-new-row line, the map's below it, none
    // beyond.
    MidiAssignEntry* entryOf(GS_View_AbstractTableControl* table, std::int32_t row);
    // One byte field of the row's entry: read as 0 without an entry, written clamped to a byte.
    std::int32_t byteField(GS_View_AbstractTableControl* table, std::int32_t row, std::uint8_t MidiAssignEntry::*field);
    void setByteField(GS_View_AbstractTableControl* table, std::int32_t row, std::uint8_t MidiAssignEntry::*field,
                      std::int32_t value);

    MidiAssignMap* map = nullptr;
    MidiAssignEntry* entries = nullptr;
};

// The sensitivity of channel and controller drags: one step per 8.5 points.
inline constexpr float kMidiAssignDragSensitivity = 2.0f / 17.0f;

class MidiAssignMenu_ChannelInteraction : public DragIntValueInteraction, private MidiAssignAccess {
public:
    MidiAssignMenu_ChannelInteraction() : DragIntValueInteraction(kMidiAssignDragSensitivity, 1, 16) {}
    void onAttached() override { attachMap(table); }
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
    std::int32_t getDisplayValue(std::int32_t row) override { return getValue(row) - 1; }
};

class MidiAssignMenu_ControllerInteraction : public DragIntValueInteraction, private MidiAssignAccess {
public:
    MidiAssignMenu_ControllerInteraction() : DragIntValueInteraction(kMidiAssignDragSensitivity, 1, 127) {}
    void onAttached() override { attachMap(table); }
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
    // A fourteen-bit pair (type 3, controller below 32) names the pair; otherwise value - 1.
    std::int32_t getDisplayValue(std::int32_t row) override;
};

class MidiAssignMenu_ModeInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The mode menu (code 3): the table's mode range, or the one "selected" mode alone.
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};

class MidiAssignMenu_TypeInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The type menu (code 4): the table's type range.
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};

class MidiAssignMenuTable_ParameterInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The parameter menu: a submenu per module (or the items themselves for a hidden module
    // name), then "Last Clicked Control" and "Last Clicked Control Fine".
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};

class MidiAssignMenuTable_DeleteInteraction : public AbstractTriggerColumnInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};

class MidiAssignMenuTable_AddNewRowInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};

class MidiAssignMenuTable_DeleteAllInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};

// --- columns -----------------------------------------------------------------------------------

// A trigger column without a header line.
class GenericTableColumn_NoHeaderTrigger : public GenericTableColumn_Trigger {
public:
    using GenericTableColumn_Trigger::GenericTableColumn_Trigger;
    const char* getHeaderText() override { return ""; }
};

// A centred column of names; a value without a name shows its number.
class MidiAssignMenuTableColumn_Enum : public GenericTableColumn_Enum {
public:
    MidiAssignMenuTableColumn_Enum(const char* name, std::int32_t columnId, const char* widthProperty,
                                   const FixedString32* names, std::int32_t count, IntValueInteraction* interaction);
    std::string getWidthPropertyName() override { return widthPropertyName; }
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

private:
    std::string widthPropertyName;
    const FixedString32* nameList;
    std::int32_t nameCount;
    char numberText[16] = {};
};

// The parameter a row drives: "Module:Parameter", the parameter alone for a hidden module
// name, "Last Clicked Control" (Fine) for the selected modes, " -not assigned- " on the
// add-new-row line.
class MidiAssignMenuTableColumn_Parameter : public AbstractTableColumn, private MidiAssignAccess {
public:
    explicit MidiAssignMenuTableColumn_Parameter(MidiAssignMenuTable_ParameterInteraction* interaction);
    std::string getWidthPropertyName() override { return "widthParamName"; }
    void onAttachedToTable() override { attachMap(table); }
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;
    // The text the cell of `row` shows (kept until the next call).
    const char* cellText(std::int32_t row);

private:
    char text[128] = {};
};

// --- tool-bar buttons --------------------------------------------------------------------------

// Drawn inactive while the add-new-row line is shown.
class TableToolbarAddRowButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(GS_Context* context, std::int32_t state) override;
};

// Drawn inactive without a delete-all pane, while that pane is visible, or without rows.
class TableToolbarDeleteAllButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(GS_Context* context, std::int32_t state) override;
};

class MidiTableAddRowButton : public TableToolbarAddRowButton {
public:
    MidiTableAddRowButton(const char* name, AbstractTriggerColumnInteraction* interaction, std::int32_t kind,
                          const char* widthProperty, const char* offsetProperty)
        : TableToolbarAddRowButton(name, interaction, kind != 0), widthName(widthProperty), offsetName(offsetProperty)
    {
    }
    std::string getWidthPropertyName() override { return widthName; }
    std::string getOffsetXPropertyName() override { return offsetName; }

private:
    std::string widthName;
    std::string offsetName;
};

class MidiTableDeleteAllButton : public TableToolbarDeleteAllButton {
public:
    MidiTableDeleteAllButton(const char* name, AbstractTriggerColumnInteraction* interaction, std::int32_t kind,
                             const char* widthProperty, const char* offsetProperty)
        : TableToolbarDeleteAllButton(name, interaction, kind != 0), widthName(widthProperty), offsetName(offsetProperty)
    {
    }
    std::string getWidthPropertyName() override { return widthName; }
    std::string getOffsetXPropertyName() override { return offsetName; }

private:
    std::string widthName;
    std::string offsetName;
};
