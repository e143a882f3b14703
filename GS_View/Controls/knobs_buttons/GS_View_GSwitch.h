#pragma once
// GS_View_GSwitch: the editor's appearance switch ("GSwitch"). A press anywhere opens one menu
// with the known GUI Scripts (skins), "make default", the fourteen editor sizes, the text
// antialiasing switch and the graphics gamma levels.
//
// A skin choice is kept in "PCore"/"GFile" and loaded by the view manager's next tick, which
// rebuilds the whole control tree, this switch included: nothing may touch the switch after
// the tick. A size choice is kept in "PCore"/"GScale" (entry e of the size list as e - 4) and
// rescales the editor at once. Both are parameters of the core module, so they travel with the
// plug-in's state and the editor reopens with them. The switch connects its two ports itself,
// whatever a GUI Script says; it keeps no state of its own and reads every check mark from the
// view manager each time the menu opens.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_GSwitch : public GS_ViewControl {
public:
    GS_View_GSwitch(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // Opens the appearance menu at the point, for every button and modifier; true when the
    // menu run reports a choice.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
};
