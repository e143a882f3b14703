#pragma once
// A port-true stand-in of a basic control the product skin uses: the on-off button. It
// carries its real class's port, colour-slot and graphic-slot
// tables and the few operations the control base and the skin rely on; drawing, events and
// properties come with the basic controls themselves.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/GS_View_Label.h"
#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_Button : public GS_ViewControl, public View_ButtonActionClient {
public:
    GS_View_Button(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;

    void setButtonText(const char* text);
    const char* getButtonText() const { return buttonText; }
    void setActionID(std::uint32_t code) { actionID = code; }
    std::uint32_t getActionID() const { return actionID; }
    GS_ViewControl* getOwnerControl() override { return this; }
    // A press toggles port 0 between its parameter's minimum and the on value, runs the
    // button's action code, when it has one, through the view manager's executeCommand, then
    // its attached button actions in order.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;
    // "ActionID" takes the action code as eight hexadecimal digits ("6D6D4343" is 'mmCC');
    // a value that is not one leaves the code as it was.
    void setProperty(const char* name, std::int32_t index, const char* value) override;

private:
    char buttonText[128] = "On";
    std::uint32_t actionID = 0;
};
