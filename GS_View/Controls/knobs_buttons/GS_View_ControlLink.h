#pragma once
// GS_View_ControlLink: a handle laid over or beside two other controls (usually knobs, rotary
// switches or sliders) so that one gesture moves both. Every mouse event that reaches the link
// goes on to its two linked controls; with "switchProportionalCtrl" (or the command key held
// at the press, which swaps that setting for the gesture) the drags reach the first control
// mirrored about the press point, so the two move in opposite directions. The wheel is
// reversed for the first control whenever the setting is on.
//
// A press on the modulation spot of a linked knob or slider that shows a depth reaches that
// control only, for the whole gesture. The context menu and MIDI learning cover the
// parameters of both linked controls. The link shows a background graphic and, while used and
// for three timer ticks after the last event, an active-state graphic.
//
// The linked controls are not owned: a link without them draws, offers its edit menu and
// otherwise does nothing, and a linked control that is deleted is forgotten.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <vector>

class GS_View_ControlLink : public GS_ViewControl {
public:
    // Timer ticks the active graphic stays after the last event.
    static constexpr std::int32_t kActiveTicks = 3;

    GS_View_ControlLink(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // 38 from a linked control: it is being deleted.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // "isMidiLearnable", "switchProportionalCtrl" and "forwardRightClick".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // The link's own port is a placeholder: its values are ignored.
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseExit() override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // After the base's items: the submenus "Linked Control 1" and "Linked Control 2", filled
    // by the knobs, rotary switches and sliders that offer themselves (message kCandidateMenu).
    bool buildEditMenu(vec2* where, bool withHeader) override;
    // The port-0 parameters of the linked knobs and sliders, in ascending order of their long
    // names, with the standard parameter items.
    void addParameterMenuItems(std::int32_t menu) override;
    void draw(GS_Context* context) override;
    void drawMidiLearnState(GS_Context* context) override;
    // The base search, except that the link is not found while it looks through itself.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    // After the base's records: "linkedControl1", "linkedControl2" and "isMidiLearnable" 'no'.
    void outputProperties(std::FILE* file) override;
    // The linked controls by name (they must stand earlier in the script), then the base.
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;
    void getMidiLearnableParameters(std::vector<GS_parameter*>& list) override;

    // The topmost control at the link's centre other than the link itself.
    virtual GS_ViewControl* findControlBelow();

    // Links `control` as linked control `which` (1 or 2); none unlinks. The link itself, or a
    // control that would forward events back to it, is refused with a log line.
    bool setLinkedControl(std::int32_t which, GS_ViewControl* control);
    GS_ViewControl* getLinkedControl(std::int32_t which) const;

    bool isPressed() const { return pressed; }
    bool isRightGesture() const { return rightGesture; }
    bool mirrorsGesture() const { return mirrorGesture; }
    std::int32_t getActiveCountdown() const { return activeCountdown; }
    bool skipsControl(std::int32_t which) const { return which == 1 ? skip[0] : which == 2 && skip[1]; }

private:
    struct Skips {
        bool first = false, second = false;
    };
    // Which linked control sits out an event at `point`: the other one, when the point lies on
    // the shown modulation spot of a linked knob or slider.
    Skips routeEvent(const vec2& point) const;
    // Whether forwarding from `control` could come back to this link.
    bool leadsBackHere(const GS_ViewControl* control, std::int32_t depth) const;
    void endGesture();

    GS_ViewControl* linked[2] = {};
    vec2 pressPoint{};
    bool rightGesture = false;
    bool pressed = false;
    std::int32_t activeCountdown = 0;
    std::int32_t submenuNumber[2] = {};
    bool mirrorGesture = false;
    bool lookingThrough = false;
    bool midiLearnable = true;
    bool switchProportional = false;
    bool forwardRightClick = false;
    bool skip[2] = {};
};
