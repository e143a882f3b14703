/*
 * Turns pointer positions inside the pad into a pair of parameter values, and draws those values
 * back as a marker. connectParameterPort supplies each axis's range and default, and
 * setParameterValue stores the current values. The mouse handlers map the pointer through the
 * bounds and send new values with changeParameterValue. draw reads the same ranges and values, so
 * the pointer and the marker share one mapping. The X port also gives the pad its number.
 */
#include "GS_View/Controls/pads/GS_View_XY.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

namespace {

constexpr std::int32_t kPadValueKinds[] = {k_float, k_xy};
constexpr GS_ViewControl_PortDescriptor kXYPorts[] = {
    {0, "X Value", 2, kPadValueKinds},
    {1, "Y Value", 2, kPadValueKinds},
};
const FixedString32 kXYColours[] = {"Background", "Border", "Value"};
const FixedString32 kXYGraphics[] = {"XYBackground", "XYPuck"};

// The pointer's inset from each edge, and the room it leaves across (3 on one side, 4 on the
// other, as the marker square of 6 plus its half-pixel stroke needs).
constexpr float kPadInset = 3;
// Example: a pad 107 wide leaves 100 pixels of travel, from bounds.x + 3 to bounds.x + 103.
constexpr float kPadInsetSpan = 7;

}  // namespace

GS_View_XY::GS_View_XY(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_XY::create;
    // Each table follows its count: two ports, no listeners, three colours and two graphics, so
    // each count must match the size of its table above.
    initialize(0, 2, kXYPorts, 0, nullptr, 3, kXYColours, 2, kXYGraphics, false);
}

GS_ViewControl* GS_View_XY::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_XY(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_XY::getTypeName() { return "XY"; }

void GS_View_XY::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the pad's ranges.
    if (record != nullptr && i >= 0 && i < numPorts && portAccepts(i, *record)) {
        if (i == kXPort) {
            xMin = record->minValue;
            xMax = record->maxValue;
            xDefault = record->defaultValue;
            std::int32_t pad = 0;
            // A short name "X_3" sets pad 3. When nothing is read, pad stays 0, so padNumber keeps
            // its earlier value (-1 until set).
            GS_STD::SScanf(record->shortName, "X_%d", &pad);
            if (pad != 0) padNumber = pad;
        } else if (i == kYPort) {
            yMin = record->minValue;
            yMax = record->maxValue;
            yDefault = record->defaultValue;
        }
    }
    // The base is told even when the port refused the record; only the pad's own ranges are
    // guarded.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_XY::setParameterValue(std::int32_t i, const void* value)
{
    // Only the two ports carry a float, and a value for any other port is dropped before the base
    // sees it.
    if (value == nullptr || (i != kXPort && i != kYPort)) return;
    (i == kXPort ? xValue : yValue) = readFloat(value);
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_XY::mouseDoubleClick(vec2*, std::uint32_t)
{
    // Both ports are sent, even when a value already equals its default.
    changeParameterValue(kXPort, &xDefault);
    changeParameterValue(kYPort, &yDefault);
}

bool GS_View_XY::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // A press without Control jumps straight to the pointer's point and returns true, so the drag
    // and release that follow keep moving it.
    if ((modifiers & GS_Modifiers::kControl) == 0) {
        mouseDrag(where, modifiers);
        return true;
    }
    if (viewMan == nullptr) return false;
    viewMan->beginMenu(this, where, 0);
    addParameterMenuItems(0);
    addWizardMenuItems(0);
    // True only when an item of the menu was chosen.
    return viewMan->runMenu(0, 0) != 0;
}

void GS_View_XY::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Example with the default range -100..100 and a pad 107 wide: a pointer 53 pixels right of
    // bounds.x is 50 pixels into the 100-pixel span, fraction 0.5, so x = -100 + 0.5 × 200 = 0.
    // The clamp pins points outside the inset to the ends of the range.
    const float fx =
        std::clamp(spanFraction(where->x - (bounds.x + kPadInset), bounds.width - kPadInsetSpan), 0.0f, 1.0f);
    // Screen y grows downward, so the fraction is flipped and the top edge gives yMax.
    const float fy =
        std::clamp(1 - spanFraction(where->y - (bounds.y + kPadInset), bounds.height - kPadInsetSpan), 0.0f, 1.0f);
    float x = xMin + fx * (xMax - xMin);
    float y = yMin + fy * (yMax - yMin);
    // Comparing with the last received value keeps an unchanged axis silent during a drag.
    if (x != xValue) changeParameterValue(kXPort, &x);
    if (y != yValue) changeParameterValue(kYPort, &y);
}

void GS_View_XY::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

bool GS_View_XY::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    if (index == 0) return true;
    // Wizard items are recognised by their argument alone; own commands with a lower argument fall
    // through to the base.
    if (item != nullptr && menuValue == 0 && item->id.command() == kOwnCommand &&
        item->id.argument() >= kFirstWizard) {
        runWizard(item->id.argument());
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_XY::addWizardMenuItems(std::int32_t) {}

void GS_View_XY::runWizard(std::int32_t) { GS_STD::printOut("NO WIZARD SELECTED\n"); }

void GS_View_XY::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    if (GS_Colour* background = colours[kBackground]) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (GS_Colour* border = colours[kBorder]) {
        context->setColour(border);
        context->strokeRect({x + 0.5f, y + 0.5f, w - 1, h - 1}, 0.8f);
    }
    if (GS_Graphic* background = graphics[kXYBackground]) background->drawSimple(context, bounds, 1);
    // These are the same fractions as the mouse mapping, read from the values instead of the
    // pointer.
    const float fx = spanFraction(xValue - xMin, xMax - xMin);
    const float fy = spanFraction(yValue - yMin, yMax - yMin);
    if (GS_Graphic* puck = graphics[kXYPuck]) {
        const float gw = puck->getWidth(), gh = puck->getHeight();
        // The puck travels over the width minus its own size, so at fraction 1 its right edge
        // meets the pad's. With w 100, a puck 20 wide and fx 0.5, it sits at x + 40.
        puck->drawSimple(context, {x + fx * (w - gw), y + (1 - fy) * (h - gh), gw, gh}, 1);
    } else if (GS_Colour* value = colours[kValue]) {
        context->setColour(value);
        // Without a puck graphic, the 6 × 6 square travels over w − 7, the same span the pointer
        // uses, offset by half a pixel for its 0.8 stroke.
        context->strokeRect({x + fx * (w - kPadInsetSpan) + 0.5f, y + (1 - fy) * (h - kPadInsetSpan) + 0.5f, 6, 6},
                            0.8f);
    }
}

void GS_View_XY::addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool)
{
    // Children of a pad are always placed relative to it, whatever the script says.
    GS_ViewControl::addChildControl(child, layerMask, true);
}
