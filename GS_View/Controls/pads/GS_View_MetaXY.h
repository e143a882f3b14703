#pragma once
// GS_View_MetaXY ("MetaXY" in GUI Scripts): a small pad that moves up to four parameters with
// the horizontal drag (ports "MetaX Value1" to "MetaX Value4") and up to four with the vertical
// one ("MetaY Value1" to "MetaY Value4"), all relative to where they stood at the press. It has
// no position of its own: each drag step sends the values captured at the press plus the
// scaled movement, each held to its own range, so ports of different ranges move together
// and come back in step. The scale per pixel follows the last bound parameter's range
// ("controlSensitivityX/Y" multiply it); Shift moves a hundredth; Command at the press in mode 0
// moves the even-numbered ports the other way; the wheel moves the Y ports only.
//
// Display modes: 0 nothing, 1 the stereo image of a pan (X) and a width (Y) parameter, 2 a
// grab handle with four quadrant indicators (a press beyond the handle's radius starts no
// drag; after a release the handle fades in on the timer). A double click sends the defaults
// (mode 1: the width toggles between full and none). In the GUI editor its menu chooses the
// mode, assigns the parameters of the selected controls to its X or Y ports and chooses a
// value formatter per axis.
//
// A parameter whose minimum equals its maximum shows at the centre in the displays.
//
// THREADS: the editor's thread only; the assignment axis is process-wide and set only around
// one synchronous broadcast there.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_MetaXY : public GS_ViewControl {
public:
    static constexpr std::int32_t kPortsPerAxis = 4;
    static constexpr std::int32_t kFirstYPort = 4;
    enum Graphic : std::int32_t {
        kMetaXYBackground = 0,
        kMetaXYActiveState,
        kMetaXYGrabFeedback,
        kMetaXYIndicator1,
    };
    enum DisplayMode : std::int32_t { kNoDisplay = 0, kPanWidth, kGrabFeedback };
    // Command words of the editor menu.
    static constexpr GS_MenuItemId kAssignX = ownCommand(1);
    static constexpr GS_MenuItemId kAssignY = ownCommand(2);
    static constexpr std::int32_t kFirstModeItem = 3;  // menuCommand(3 + mode, kOfferCommand)
    static constexpr GS_MenuItemId kFormatterX = menuCommand(7, kOfferCommand);
    static constexpr GS_MenuItemId kFormatterY = menuCommand(11, kOfferCommand);
    // Context-menu commands (tag 0): MIDI learn of port 0's parameter, and its removal.
    static constexpr GS_MenuItemId kLearn = ownCommand(200);
    static constexpr GS_MenuItemId kUnlearn = ownCommand(201);

    GS_View_MetaXY(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Asks the selected controls for their parameters and binds them to the X (axis 1) or Y
    // (axis 2) ports, which it unbinds first.
    void assignFromSelection(std::int32_t axis);
    // The left and right edge of the pan-width image as shares 0..1 of the display.
    void panWidthEdges(float& left, float& right);

    float getXStepScale() const { return xStepScale; }
    float getYStepScale() const { return yStepScale; }
    float getSensitivityX() const { return sensitivityX; }
    float getSensitivityY() const { return sensitivityY; }
    float getGrabFeedback() const { return grabFeedback; }
    std::int32_t getDisplayMode() const { return displayMode; }
    bool isDragging() const { return dragging; }
    static std::int32_t assignAxis() { return metaXYAssignAxis; }

private:
    static bool isYPort(std::int32_t i) { return i >= kFirstYPort; }
    bool bound(std::int32_t i) const { return ports[i].ParamInfo != nullptr; }
    // The engine's value of port `i`'s parameter in the port's position domain.
    float positionOf(std::int32_t i);
    void capture(std::int32_t i);
    void sendHeld(std::int32_t i, float v);
    void showAxisValue(std::int32_t i, float v);
    // The share of port `i`'s value in its range, -1..1 centred on 0, for the grab display.
    float signedShare(std::int32_t i);

    static std::int32_t metaXYAssignAxis;

    float portValue[8] = {};
    float portMin[8] = {-100, -100, -100, -100, -100, -100, -100, -100};
    float portMax[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    vec2 pressPoint{};
    vec2 mousePoint{};
    float xStepScale = 1;
    float yStepScale = 1;
    float sensitivityX = 1;
    float sensitivityY = 1;
    std::int32_t fineDrag = 0;
    std::int32_t invertOddPorts = 0;
    bool dragging = false;
    float grabFeedback = 0;
    std::int32_t displayMode = kNoDisplay;
    float displayLineWidth = 1.5f;
    float displayPaddingSides = 0;
    float displayPaddingHigh = 0;
    // The fill of the pan-width image taken from a gradient, kept so that painting makes none.
    GS_Colour gradientFill;
};
