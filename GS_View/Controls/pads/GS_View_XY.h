#pragma once
// GS_View_XY ("XY" in GUI Scripts): a pad that sets two parameters with one pointer. Port 0
// ("X Value") takes the horizontal position, port 1 ("Y Value") the vertical one, up meaning a
// higher value; both take continuous parameters and the manager's pad axes "X_1" to "Y_4".
// Bound to an axis "X_<n>", the pad knows its pad number n.
//
// A press or drag inside the 3-pixel inset maps the pointer to both values and sends only the
// one that changed; the release applies its point once more; a double click resets both to
// their defaults; a Control press opens the standard parameter menu without moving anything.
// The pad draws a background, a border and a puck graphic (or a 6 × 6 square in "Value") at
// the values.
//
// A pad no wider or higher than its inset, or a parameter whose minimum equals its maximum,
// has no scale on that axis: the pointer then maps to the axis minimum and the marker sits at
// the low edge, so no value that is no number reaches the engine or the drawing.
//
// Setup presets that program the pad's meta targets belong to another product: this product
// offers none, and the wizard only says so in the log.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_XY : public GS_ViewControl {
public:
    enum Port : std::int32_t { kXPort = 0, kYPort };
    enum Colour : std::int32_t { kBackground = 0, kBorder, kValue };
    enum Graphic : std::int32_t { kXYBackground = 0, kXYPuck };
    // The command words of the setup presets: GS_MenuItemId::of(kFirstWizard + i, kOwnCommand).
    static constexpr std::int32_t kFirstWizard = 1000;

    GS_View_XY(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;

    // The setup-preset items of the context menu: none in this product.
    virtual void addWizardMenuItems(std::int32_t menu);
    // Runs setup preset `number` - kFirstWizard; this product has none to run.
    virtual void runWizard(std::int32_t number);

    float getXValue() const { return xValue; }
    float getYValue() const { return yValue; }
    std::int32_t getPadNumber() const { return padNumber; }

private:
    float xMin = -100;
    float xMax = 100;
    float xDefault = 0;
    float xValue = 0;
    float yMin = -100;
    float yMax = 100;
    float yDefault = 0;
    float yValue = 0;
    std::int32_t padNumber = -1;
};
