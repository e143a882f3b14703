#pragma once
// GS_View_FaderBox: sixteen parameters as a row of vertical faders (or a column of horizontal
// ones) in one control, for step sequences and similar sets of values ("FaderBox16" in GUI
// Scripts). The user paints values: every press, drag and release event sets the fader under
// the pointer to the value of the pointer's place, so one sweep sets every fader it crosses.
// The last pixel of each cell is a gap that changes nothing.
//
// Port 0 ("Hilite Step", a meter or an integer) is read on the editor timer: its value modulo
// 16 names the highlighted fader, drawn in the "Hilite" colour.
//
// A fader whose range is nothing (minimum equal to maximum) has no place for its value: its
// graphics get frame value 0 and its bar is not drawn.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_FaderBox : public GS_ViewControl {
public:
    static constexpr std::int32_t kFaderCount = 16;
    static constexpr std::int32_t kHilitePort = 0;
    // The edit menu's "vertical" item.
    static constexpr GS_MenuItemId kVerticalItem = ownCommand(1);

    GS_View_FaderBox(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // Ports 1 to 16 take their fader's range and default from the parameter.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // The first fader's value, whichever port is asked.
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // A context click is left to the base; any other press paints the fader under it.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // The fader whose cell holds `point` (its gap pixel excluded), or -1.
    std::int32_t faderAtPoint(const vec2& point) const;
    // The cell of fader `i` as it is drawn.
    GS_Rect cellRect(std::int32_t i) const;

    bool isVertical() const { return vertical; }
    std::int32_t getHiliteStep() const { return hiliteStep; }
    float getFaderValue(std::int32_t i) const { return values[i]; }
    float getFaderMinimum(std::int32_t i) const { return minimums[i]; }
    float getFaderMaximum(std::int32_t i) const { return maximums[i]; }

private:
    GS_Rect inner() const;
    float cellSize() const;

    float minimums[kFaderCount] = {};
    float maximums[kFaderCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float defaults[kFaderCount] = {};
    float values[kFaderCount] = {};
    float workingValue = 0;
    bool vertical = true;
    std::int32_t hiliteStep = -1;
};
