/*
 * Shows one graphic of the view manager's list at a time and edits its adjustments through the
 * controls that listen to it. Every change of the shown graphic goes through selectGraphic, which
 * pushes the new graphic's accumulated values, or each binding's default when none is shown, back
 * to the listeners through applyAdjustmentBindings. Listener values, clicks, arrow keys and menu
 * commands all end in stepping the list, picking a graphic or writing adjustments. A written
 * adjustment makes the graphic unload its images so they are made again. The adjustment clipboard
 * is a static member, so every instance copies into and pastes from the same values.
 */
#include "GS_View/Controls/editor/GS_CompositeView.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>

namespace {

// Command kind of the graphics menu's items; handleMenuCommand matches it and takes the chosen
// graphic from the item's userData.
constexpr std::int32_t kChooseGraphicCommand = 4;
// A listener takes plain values and a button's or selector's whole ones.
constexpr std::int32_t kCompositeListenerKinds[] = {k_float, k_int};

// Slot numbers follow the Listener enum, so the j handed to listenerValueChanged names the same
// slot; each slot accepts both kinds above.
const GS_ViewControl_PortDescriptor kCompositeListeners[GS_CompositeView::kListenerCount] = {
    {0, "Prev Graphic", 2, kCompositeListenerKinds}, {1, "Next Graphic", 2, kCompositeListenerKinds},
    {2, "Background", 2, kCompositeListenerKinds},   {3, "Value", 2, kCompositeListenerKinds},
    {4, "Exposure", 2, kCompositeListenerKinds},     {5, "Offset", 2, kCompositeListenerKinds},
    {6, "Gamma", 2, kCompositeListenerKinds},        {7, "Hue", 2, kCompositeListenerKinds},
    {8, "Saturation", 2, kCompositeListenerKinds},   {9, "Brightness", 2, kCompositeListenerKinds},
};
const FixedString32 kCompositeColours[] = {"CompositeViewBackground", "Text", "Highlight"};
const FixedString32 kCompositeGraphics[] = {"Alpha", "Shape"};

}  // namespace

// One row per adjustment in listener order, since listenerValueChanged picks row j - kExposure:
// "Gamma" is listener 6, row 2, and its slider gets -2 to 2 in steps of 0.01. The "Brightness"
// listener drives GS_Graphic::kValueShift.
const GS_CompositeView::Binding GS_CompositeView::kBindings[GS_Graphic::kAdjustmentCount] = {
    {kExposure, GS_Graphic::kExposure, -12, 12, 0, 0.01f},
    {kOffset, GS_Graphic::kOffset, -50, 50, 0, 1},
    {kGamma, GS_Graphic::kGamma, -2, 2, 0, 0.01f},
    {kHue, GS_Graphic::kHue, 0, 360, 0, 1},
    {kSaturation, GS_Graphic::kSaturation, -100, 100, 0, 1},
    {kBrightness, GS_Graphic::kValueShift, -100, 100, 0, 1},
};

// Starts empty, with filled false, and is shared by all instances.
GS_CompositeView::Clipboard GS_CompositeView::adjustmentClipboard;

GS_CompositeView::GS_CompositeView(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("CompositeView");
    factory = &GS_CompositeView::create;
    // Registers the ten listener slots, three colour slots and two graphic slots named above; the
    // counts passed must match the tables' lengths.
    initialize(0, 0, nullptr, kListenerCount, kCompositeListeners, 3, kCompositeColours, 2, kCompositeGraphics, true);
}

GS_CompositeView::~GS_CompositeView() = default;

// The rect is dereferenced, so it must not be null.
GS_ViewControl* GS_CompositeView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_CompositeView(owner, *rect); }

const char* GS_CompositeView::getTypeName() { return "CompositeView"; }

// --- the graphic list ----------------------------------------------------------------------------------

GS_Graphic* GS_CompositeView::firstGraphic() { return viewMan != nullptr ? viewMan->getGraphicsRoot() : nullptr; }

// A null graphic is allowed: nothing is drawn, the listeners get each binding's default, and the
// label keeps its old text.
void GS_CompositeView::selectGraphic(GS_Graphic* graphic)
{
    EditGraphic = graphic;
    applyAdjustmentBindings();
    if (graphic != nullptr) setLabelText(graphic->getName());
    invalidate();
}

// Takes the next sibling that is a graphic; at the end of the list, at a sibling of another type,
// or with nothing shown, it wraps to the first graphic.
void GS_CompositeView::nextGraphic()
{
    auto* next = EditGraphic != nullptr ? dynamic_cast<GS_Graphic*>(EditGraphic->nextSibling) : nullptr;
    selectGraphic(next != nullptr ? next : firstGraphic());
}

// Without a previous sibling graphic it walks the whole list from the first graphic and keeps the
// last one found, wrapping to the end; an empty list selects nothing.
void GS_CompositeView::previousGraphic()
{
    auto* previous = EditGraphic != nullptr ? dynamic_cast<GS_Graphic*>(EditGraphic->previousSibling) : nullptr;
    if (previous == nullptr) {
        for (GS_Tree* t = firstGraphic(); t != nullptr; t = t->nextSibling)
            if (auto* graphic = dynamic_cast<GS_Graphic*>(t)) previous = graphic;
    }
    selectGraphic(previous);
}

void GS_CompositeView::applyAdjustmentBindings()
{
    for (const Binding& row : kBindings) {
        // A binding whose listener slot lies past the registered slots, or whose slot is empty, is
        // skipped.
        GS_ViewControl_PortInstance* port = row.listener < numListeners ? listeners[row.listener] : nullptr;
        if (port == nullptr || port->owner == nullptr || port->descriptor == nullptr) continue;
        if (auto* slider = dynamic_cast<GS_View_Slider*>(port->owner))
            slider->setValueRange(row.minimum, row.maximum, row.defaultValue, row.resolution);
        // The accumulated value is sent, not the graphic's own adjustment; the listening control's
        // parameter is the port descriptor's number.
        const float v = EditGraphic != nullptr ? EditGraphic->getAccumulatedAdjustment(row.adjustment) : row.defaultValue;
        port->owner->setParameterValue(port->descriptor->number, &v);
    }
}

// Callers check that EditGraphic is not null first. Copying reads accumulated values while this
// writes the graphic's own, so a paste makes the copied totals the target's own adjustments.
void GS_CompositeView::writeAdjustments(const float (&values)[GS_Graphic::kAdjustmentCount])
{
    for (std::int32_t i = 0; i < GS_Graphic::kAdjustmentCount; ++i) EditGraphic->adjustments[i] = values[i];
    // The cached images hold the old adjustments, so they are unloaded to be made again.
    EditGraphic->unloadImages(false);
    applyAdjustmentBindings();
    invalidate();
}

// --- listeners, mouse and keys -------------------------------------------------------------------------

void GS_CompositeView::listenerValueChanged(std::int32_t j, const void* value)
{
    if (value == nullptr) return;
    const float v = readFloat(value);
    GS_STD::printf("GS_CompositeView::listenerValueChanged %d %f", j, v);
    switch (j) {
    case kPrevGraphic:
        // A value of 0 is a button's release, so one press and release steps once.
        if (v == 0) return;
        GS_STD::printf("PREVIOUS Graphic");
        previousGraphic();
        return;
    case kNextGraphic:
        if (v == 0) return;
        GS_STD::printf("NEXT Graphic");
        nextGraphic();
        return;
    // Used for red, green and blue alike in draw.
    case kBackground: backgroundGrey = v; break;
    case kValue: drawValue = v; break;
    default:
        // Only slots kExposure to kBrightness get past this; any other slot, or no graphic shown,
        // returns without a redraw.
        if (j < kExposure || j > kBrightness || EditGraphic == nullptr) return;
        // Example: j = kHue (7) picks row 3, GS_Graphic::kHue. The value becomes the graphic's own
        // adjustment without being held to the binding's range.
        EditGraphic->adjustments[kBindings[j - kExposure].adjustment] = v;
        EditGraphic->unloadImages(false);
        break;
    }
    invalidate();
}

void GS_CompositeView::mouseDoubleClick(vec2*, std::uint32_t) { nextGraphic(); }

bool GS_CompositeView::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Without Control a press steps forward and is not consumed; with Control it opens the menu
    // and answers true.
    if ((modifiers & GS_Modifiers::kControl) == 0) {
        nextGraphic();
        return false;
    }
    if (viewMan == nullptr) return false;
    viewMan->beginMenu(this, where, 0);
    if (EditGraphic != nullptr) {
        // Copy and Reset are disabled while the graphic has no adjustments, and Paste while the
        // clipboard is empty.
        const std::uint32_t adjusted = EditGraphic->hasAdjustments() ? 0 : GS_Menu::kDisabledFlag;
        viewMan->addMenuItem(0, ownCommand(kCopyGraphic), "Copy Graphic", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, ownCommand(kEditCopied), "Edit Copied", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, ownCommand(kCopyAdjustments), "Copy Adjustments", nullptr, adjusted, nullptr);
        viewMan->addMenuItem(0, ownCommand(kPasteAdjustments), "Paste Adjustments", nullptr,
                             adjustmentClipboard.filled ? 0 : GS_Menu::kDisabledFlag, nullptr);
        viewMan->addMenuItem(0, ownCommand(kResetAdjustments), "Reset Adjustments", nullptr, adjusted, nullptr);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    }
    // The graphics list comes last, after a separator when a graphic is shown; its items carry
    // kChooseGraphicCommand.
    viewMan->addGraphicsMenu(0, GS_MenuItemId::of(0, kChooseGraphicCommand));
    viewMan->runMenu(0, 0);
    return true;
}

bool GS_CompositeView::keyPressed(std::int32_t key, std::uint32_t)
{
    // Only the two arrow keys are consumed.
    if (key == GS_Keys::kLeft) previousGraphic();
    else if (key == GS_Keys::kRight) nextGraphic();
    else return false;
    return true;
}

bool GS_CompositeView::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 or a missing item counts as handled and does nothing.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    if (menuValue != 0) {
        // In the edit menu this view's own commands are swallowed; every other case goes to the
        // base.
        if (kind == kOwnCommand && menuValue == kEditMenuValue) return true;
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    if (kind == kChooseGraphicCommand) {
        if (auto* graphic = static_cast<GS_Graphic*>(item->userData)) {
            GS_STD::printf("setting EditGraphic: %s", graphic->getName());
            selectGraphic(graphic);
        }
        return true;
    }
    if (kind != kOwnCommand) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    switch (item->id.argument()) {
    case kCopyAdjustments:
        if (EditGraphic == nullptr) break;
        // Accumulated values are copied, so a graphic's total adjustment travels to the target.
        for (std::int32_t i = 0; i < GS_Graphic::kAdjustmentCount; ++i)
            adjustmentClipboard.values[i] = EditGraphic->getAccumulatedAdjustment(i);
        adjustmentClipboard.filled = true;
        break;
    case kPasteAdjustments:
        if (EditGraphic != nullptr && adjustmentClipboard.filled) writeAdjustments(adjustmentClipboard.values);
        break;
    case kResetAdjustments:
        // All zeros, which equals each binding's default.
        if (EditGraphic != nullptr) writeAdjustments({});
        break;
    case kCopyGraphic:
        // A null EditGraphic is passed on as it is.
        if (viewMan != nullptr) viewMan->setCopiedGraphic(EditGraphic);
        break;
    case kEditCopied:
        if (viewMan != nullptr && viewMan->getCopiedGraphic() != nullptr) selectGraphic(viewMan->getCopiedGraphic());
        break;
    default: break;
    }
    return true;
}

// --- drawing -------------------------------------------------------------------------------------------

GS_Rect GS_CompositeView::graphicRect()
{
    if (EditGraphic == nullptr) return {};
    float w = EditGraphic->getWidth();
    float h = EditGraphic->getHeight();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return {};
    // Scales down only, keeping the aspect: a 400 x 100 graphic in 200 x 200 bounds becomes 200 x
    // 50, while a smaller graphic keeps its size.
    if (w > bounds.width) {
        h *= bounds.width / w;
        w = bounds.width;
    }
    if (h > bounds.height) {
        w *= bounds.height / h;
        h = bounds.height;
    }
    // Rounds to whole pixels; in the example x becomes bounds.x and y becomes floor(75 + bounds.y
    // + 0.5), centring the 50-pixel height.
    w = std::floor(w + 0.5f);
    h = std::floor(h + 0.5f);
    return {std::floor((bounds.width - w) * 0.5f + bounds.x + 0.5f), std::floor((bounds.height - h) * 0.5f + bounds.y + 0.5f),
            w, h};
}

void GS_CompositeView::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The grey background is filled even when no graphic is shown.
    context->setColourRGBA(backgroundGrey, backgroundGrey, backgroundGrey, 1.0f);
    context->fillRect(bounds);
    if (EditGraphic == nullptr) return;
    const GS_Rect target = graphicRect();
    if (target.width > 0 && target.height > 0) EditGraphic->drawSimple(context, target, drawValue);
}
