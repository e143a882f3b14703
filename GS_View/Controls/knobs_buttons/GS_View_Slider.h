#pragma once
// GS_View_Slider: the linear control of GUI Scripts, horizontal or vertical, optionally upside
// down. It shows port 0's parameter by a handle graphic, a value graphic and a value bar that
// grows from the zero line, and changes it by dragging (relative to the press, or jumping to
// the pressed place), fine dragging, the wheel, double clicks and menu entries that set named
// snap positions.
//
// Port 1 ("Feedback", a meter) is polled by the timer while the slider is visible and drawn as
// the bar; with "feedbackIsValue" it is also the value shown and the start of every gesture.
// Port 2 ("Snapping", a complex record of at most 16 named positions) is read at every press.
//
// An integer parameter on port 0 makes the slider a stepped selector: it reports its value
// name in the display record, selects a layer of its attached client panes, and under the
// editor preference "Iterative Mode" (group "Slider") steps through its values on each click.
//
// The slider keeps its own value as a position, as the knob does: an engine value e is shown
// as applyParameterCurve(0, 1, e), and a position goes back through changeParameterValue.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_LayerSelectionExtension.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PreferenceRecord;

class GS_View_Slider : public GS_View_ModClient, public LayerSelector {
public:
    // One named position of the "Snapping" record: 0 .. 1 along the range.
    struct SnapEntry {
        float position;
        char name[20];  // zero-terminated in a well-formed record; read with this bound
    };
    static_assert(sizeof(SnapEntry) == 24);
    static constexpr std::int32_t kMaxSnapEntries = 16;
    // The edit menu's own items.
    static constexpr GS_MenuItemId kVerticalItem = ownCommand(1);
    static constexpr GS_MenuItemId kUpsideDownItem = ownCommand(2);
    // The "Snapping" parameter's value: the entries, then a 64-bit count at byte 384.
    static constexpr std::size_t kSnapCountOffset = kMaxSnapEntries * sizeof(SnapEntry);
    static constexpr std::size_t kSnapRecordBytes = kSnapCountOffset + sizeof(std::uint64_t);

    GS_View_Slider(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Slider() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Message kCandidateMenu offers the slider in the asker's submenu; 45 from a client pane redraws it;
    // 38 from a client pane that goes away detaches it.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // The position, whichever port is asked.
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // Clamps the value, selects the client panes' layer, hands the value on, and in integer
    // mode names it in the display record 0.
    void changeParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void copySettingsTo(GS_ViewControl* other) override;
    void outputControl(std::FILE* file) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;
    // The "Iterative Mode" record: the slider follows it per control type.
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    // A change while the editor runs: the same as when the editor applies the stored value.
    void preferenceChanged(const char* key, const char* value) override;
    bool listensToPreference(const char* group, const char* key) override;
    // A vertical beam from the handle's centre over depth percent of the track.
    void drawModulation(GS_Context* context, std::int32_t reserved, GS_Colour* colour, GS_Colour* highlight,
                        float depth) override;

    // The value the pointer at `point` stands for.
    float valueAtPoint(const vec2& point);
    // 0 at the track's start, 1 at its end (reversed upside down).
    float getNormalizedPosition() const;
    // The value one pixel of a relative drag moves: 1, 2, 2.5 or 5 times a power of ten, or
    // its inverse.
    float getValuePerPixel();
    // Places the handle rectangle on the track for the position.
    void layoutHandle();
    // Whether `point` lies in the laid-out handle (edges included); never without a handle
    // graphic.
    bool isInHandle(const vec2& point);
    // `v` moved to the nearest snap position while this gesture snaps.
    float snapValue(float v) const;

    // Range, default and resolution set by another control that binds the slider to a value of
    // its own; a parameter connected later sets range and default again. A drag on a slider
    // with at least one pixel per resolution step (0.01 while the resolution is 0) jumps to
    // the pointer, rounded to hundredths.
    void setValueRange(float minimum, float maximum, float defaultValue, float resolution);
    float getMinimum() const { return valueMin; }
    float getMaximum() const { return valueMax; }
    float getDefault() const { return valueDefault; }
    float getResolution() const { return resolution; }

    // The editor preference record "Iterative Mode" of group "Slider".
    static const PreferenceRecord& iterativeModePreference();

    float getPosition() const { return position; }
    float getFeedbackValue() const { return feedbackValue; }
    bool isVertical() const { return vertical; }
    bool isUpsideDown() const { return upsideDown; }
    bool isIntegerMode() const { return integerMode; }
    std::int32_t getIterativeMode() const { return iterativeMode; }
    const GS_Rect& getHandleRect() const { return handleRect; }
    std::size_t getSnapCount() const { return snapCount; }
    const SnapEntry& getSnapEntry(std::size_t i) const { return snapTable[i]; }
    const char* getValueTextTable() const { return valueTexts.data(); }
    LayerSelectionExtension& getLayerSelection() override { return layerSelection; }

private:
    GS_Rect track() const;
    float range() const { return valueMax - valueMin; }
    // In integer mode, with iterative mode 2, or 1 on a two-state range.
    bool iterativeStepping() const;
    // The next value of an iterative click, applied.
    void stepIteratively();
    // The snap entries of port 2's parameter, sorted largest position first (none without it).
    void refreshSnapTable();
    // With "feedbackIsValue" and a meter on port 1: the position becomes the meter's value.
    void takeFeedbackAsValue();
    void applyValue(float v);
    void showIntegerValue();

    float valueMin = 0, valueMax = 1, valueDefault = 0;
    float resolution = 0;
    float position = 0;
    float feedbackValue = 0;
    float dragStartValue = 0;
    vec2 dragStartPoint{};
    bool feedbackIsValue = false;
    bool returnToDefault = false;
    bool vertical = false;
    bool upsideDown = false;
    bool fine = false;
    bool relativeEnabled = true;
    bool relativeDrag = false;
    bool integerMode = false;
    bool jump = false;
    std::int32_t iterativeMode = 0;
    float handleLength = 0;
    GS_Rect handleRect{};
    float leftInset = 0, topInset = 0, rightInset = 0, bottomInset = 0;
    GS_ValueNameTable valueTexts;
    LayerSelectionExtension layerSelection;
    LayerClientWatch clientWatch{viewMan, layerSelection};
    SnapEntry snapTable[kMaxSnapEntries] = {};
    std::size_t snapCount = 0;
    bool snapping = false;
};
