#pragma once
// Port-true stand-ins of the basic controls the product skin uses: the label and the on-off
// button. They carry their real classes' port, colour-slot and graphic-slot
// tables and the few operations the control base and the skin rely on; drawing, events and
// properties come with the basic controls themselves. The label is already a font control.
//
// THREADS: the editor's thread.

#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>

// A label takes part in layout containers: it carries the resize modes and weights a stack
// reads, as four property rows after the font control's.
class GS_View_Label : public GS_FontControl, public GS_Layout::ResizeSetable {
public:
    GS_View_Label(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;

    // Keeps at most 254 characters and redraws.
    void setText(const char* text) override;
    const char* getText() const { return text; }
    const char* getLabelText() override;
    // A text parameter's value arrives as its bytes.
    void setParameterValue(std::int32_t i, const void* value) override;
    // The font control's rows, then the resize rows.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Its background colour, when one is set, then its text in the text colour with its font,
    // size and alignments, moved down by the vertical offset and clipped to the bounds made
    // half as high again (so a line may reach a little below the bounds, never above them).
    void draw(GS_Context* context) override;

private:
    char text[255] = {};
};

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
