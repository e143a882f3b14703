#pragma once
// GS_View_SnapshotDial: a round dial whose positions are snapshots ("SnapshotDial"). A
// snapshot set is n copies of some parameters laid out at a fixed distance from each other in
// the parameter list; each snapshot entry names one parameter by its copy in snapshot 0
// (`firstParameter`) and its copy in snapshot 1 (`aliasParameter`), so that its copy in
// snapshot k is first + k × (alias − first). The dial holds at most 64 entries.
//
// The dial does three things:
// - It sets its value parameter (port 0, "SnapshotDial Value", 0 up to n; its maximum is n):
//   a drag inside the ring turns it (336 pixels upwards are one turn, wrapping round), the
//   wheel turns it one snapshot per step (1/336 of a turn with Shift), a double click on the
//   ring jumps to that ring snapshot. Snapshot 0 lies at the top and the numbers grow
//   clockwise; each snapshot owns the sector centred on its direction.
// - It selects which snapshot the panel's other controls edit: a click on the ring (or, with
//   "AutoSelect", turning the dial) selects snapshot k and re-targets every control bound to a
//   snapshot-0 parameter to that parameter's copy in snapshot k, through the parameter-offset
//   message kPortOffsetMoved.
// - It edits snapshots as a whole from the ring's context menu: "Copy" and "Paste" the values
//   of one snapshot, and "Interpolate <-" / "Interpolate ->" fill the snapshots between the
//   selected one and the one clicked with blends of the two. Each value written is an undo
//   record of its own, all of one menu choice in one change.
//
// The entries are written to GUI Scripts ("s_parameter" and "s_offset" records, by module and
// parameter short names) and edited in the GUI editor's menu. A snapshot count below 1 (or not
// a number) is taken as 8; "no parameter" is -1 wherever a parameter index is kept; script ids
// outside 0..63 and a 65th entry are refused with a log line.
//
// Port 1 ("Snapshot Meter") is a meter polled on the tick and drawn with "DialMeter".
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_SnapshotDial : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxEntries = 64;
    // Units of one full turn: one pixel of a drag each.
    static constexpr float kTurn = 336;
    // What a count below 1 becomes.
    static constexpr float kFallbackCount = 8;
    // The most snapshots the ring is divided into and drawn, whatever the value's maximum.
    static constexpr std::int32_t kMaxSnapshots = 1024;
    enum Port : std::int32_t { kValuePort, kMeterPort, kPortCount };
    enum ColourSlot : std::int32_t { kBackground, kBorder, kValueColour, kColourCount };
    enum GraphicSlot : std::int32_t {
        kDialBackground,
        kDialValue,
        kSelectCirc,
        kDialCirc,
        kDialHighlite,
        kDialDownlite,
        kDialMeter,
        kGraphicCount
    };
    // Own menu commands (the upper half of a command word of kind 5).
    enum Command : std::int32_t {
        kAutoSelect = 1,
        kInterpolateBack = 20,
        kInterpolateForward = 21,
        kCopy = 30,
        kPaste = 31,
    };
    enum EditCommand : std::int32_t { kAddEntry = 1, kRemoveEntry = 2, kSetAlias = 3 };

    GS_View_SnapshotDial(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // The parameter index of entry `entry` in snapshot `snapshot`; -1 (no parameter) for an
    // entry outside the list, an entry without its first parameter, or an index that falls
    // below 0 or beyond the integers (as every snapshot after 0 of an entry without alias).
    virtual std::int32_t getSnapshotParameter(std::int32_t entry, std::int32_t snapshot);

    const char* getTypeName() override;
    // With a parameter on port 0 that the port takes, the snapshot count becomes its maximum.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // On the ring: selects its snapshot, or with Control opens the ring menu. Inside it: starts
    // a drag, or with Control opens the dial menu. True only for a drag.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    bool isRound() override;
    // The base records, then one "s_parameter" (and "s_offset") record per entry with a
    // parameter.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;

    // Whether `where` lies on the ring (beyond 0.65 of the radius), and the ring snapshot there.
    bool isOnRing(const vec2& where) const;
    std::int32_t ringSnapshot(const vec2& where);
    // Selects snapshot `k`: the controls on the entries' snapshot-0 parameters move to their
    // copies in snapshot k. Nothing when k is already selected.
    void selectSnapshot(std::int32_t k);

    std::int32_t getSelectedSnapshot() const { return selectedSnapshot; }
    std::int32_t getOtherSnapshot() const { return otherSnapshot; }
    bool isAutoSelect() const { return autoSelect != 0; }
    float getSnapshotCount() const { return snapshotCount; }
    float getDialValue() const { return value; }
    float getMeter() const { return meter; }
    std::int32_t getEntryCount() const { return entryCount; }
    std::int32_t getFirstParameter(std::int32_t entry) const;
    std::int32_t getAliasParameter(std::int32_t entry) const;
    bool isScrapBookFilled() const { return scrapBookFilled; }
    float getScrapBook(std::int32_t entry) const;
    // Appends an entry for `parameter` without alias; false (with a log line) when the list is
    // full.
    bool addEntry(std::int32_t parameter);

private:
    // n for turning and the ring: a count below 1 becomes 8 for good, with a log line.
    float usableCount();
    // n for drawing, without changing anything.
    float drawnCount() const;
    // The whole snapshots of a count: its integer part, at least 1 and at most kMaxSnapshots.
    static std::int32_t wholeSnapshots(float n);
    // Turns the dial to `units` of a turn (wrapped into 0..336), selects the nearest snapshot
    // with AutoSelect and sends the value.
    void turnTo(float units, float n);
    // The parameter record of `index` when it may be read and written here: it exists and its
    // kind is a value kind (below 4).
    GS_parameter* writableParameter(std::int32_t index);
    // Its current value through the editor interface; 0 when there is none.
    float currentValue(const GS_parameter& record);
    // Writes `v` to `record` with an undo record of its own.
    void writeParameter(GS_parameter& record, float v);
    void copySnapshot();
    void pasteSnapshot();
    void interpolate(bool clockwise);
    void openRingMenu(vec2* where, std::int32_t k);
    void openDialMenu(vec2* where);
    bool handleEditCommand(std::int32_t number, GS_MenuItem* item);
    void removeEntry(std::int32_t parameter);

    std::int32_t selectedSnapshot = 0;
    std::int32_t otherSnapshot = 0;
    std::int32_t autoSelect = 1;
    float snapshotCount = kFallbackCount;
    float value = 0;
    float meter = 0;
    std::int32_t entryCount = 0;
    std::array<std::int32_t, kMaxEntries> firstParameter;
    std::array<std::int32_t, kMaxEntries> aliasParameter;
    std::int32_t menuSnapshot = 0;
    std::array<float, kMaxEntries> scrapBook{};
    bool scrapBookFilled = false;
    float lastY = 0;
};
