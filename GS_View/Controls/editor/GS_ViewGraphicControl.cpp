/*
 * Edits a stack graphic on a workbench. draw paints an offscreen buffer with the background
 * colour, the backdrop graphic and the stack, then lays two strips of property cells over the
 * bounds: the control's rows at the top and the selected element's rows at the bottom. A press on
 * a cell starts dragging that property; a press elsewhere starts moving or resizing the selected
 * elements, and each drag step works on the distance from lastMousePos. A Control-click opens a
 * menu that makes stacks, folders, adjustment layers and image layers, and picks the stack to
 * edit. clientNodeView is set from the edit menu or a script, is shown the edited stack's root
 * element, and is cleared when that view goes; the script output writes blendMode and that link,
 * and setProperty reads them back.
 */
#include "GS_View/Controls/editor/GS_ViewGraphicControl.h"

#include "GS_View/Controls/common/GS_ControlTypeOffer.h"
#include "GS_View/Controls/common/GS_ScriptLinks.h"
#include "GS_View/Controls/shapes/GS_View_StackBlur.h"
#include "GS_View/Controls/shapes/GS_View_StackElement.h"
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackHSV.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Marks the menu entry of the stack being edited as checked.
constexpr std::uint32_t kStackChecked = GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag;
// Shrinking stops when the smallest selected element reaches this width or height.
constexpr float kSmallestSide = 10;

// Colour slot 0 fills the picture and graphic slot 0 backs it in draw, through getColour(0) and
// getGraphic(0).
const FixedString32 kGraphicControlColours[] = {"Background"};
const FixedString32 kGraphicControlGraphics[] = {"GraphicControlBackground", "EditImage"};

// Picks stacks by type name; a null graphic is not a stack.
bool isStackGraphic(GS_Graphic* graphic) { return graphic != nullptr && std::strcmp(graphic->getTypeName(), "stack") == 0; }

}  // namespace

// The empty last name ends the list for the "Add New..." loop in mouseDown.
const FixedString32 GS_ViewGraphicControl::kAdjustmentLayerNames[11] = {
    "blur", "hsv", "gamma", "noise", "b+c", "turbulence", "gradient", "mask", "glow", "texture", ""};

GS_ViewGraphicControl::GS_ViewGraphicControl(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("GraphicControl");
    factory = &GS_ViewGraphicControl::create;
    // No listeners, one colour slot and two graphic slots.
    initialize(0, 0, nullptr, 0, nullptr, 1, kGraphicControlColours, 2, kGraphicControlGraphics, false);
}

// The offscreen context is made by draw on first use and owned by this view.
GS_ViewGraphicControl::~GS_ViewGraphicControl() { delete offscreenContext; }

GS_ViewControl* GS_ViewGraphicControl::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_ViewGraphicControl(owner, *rect);
}

const char* GS_ViewGraphicControl::getTypeName() { return "GraphicControl"; }

void GS_ViewGraphicControl::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Any graphic change redraws, whoever sent it.
    if (message == GS_Message::kGraphicChanged) invalidate();
    // When the attached node view goes, the link is dropped so that it is not used afterwards; the
    // base still sees every message.
    if (message == GS_Message::kControlGone && sender != nullptr && sender == static_cast<GS_Object*>(clientNodeView))
        clientNodeView = nullptr;
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_ViewGraphicControl::controlDestroyed(GS_ViewControl* control)
{
    // Drops the link as the kControlGone message does, for the other path by which a control's end
    // is reported.
    if (control != nullptr && control == static_cast<GS_ViewControl*>(clientNodeView)) clientNodeView = nullptr;
}

void GS_ViewGraphicControl::StackHasChanged(GS_ViewNode*)
{
    // changeLog logs once until mouseUp ends its run, so a drag that changes the stack many times
    // logs once.
    changeLog.log("GS_ViewGraphicControl::StackHasChanged()");
    invalidate();
}

// --- property cells ------------------------------------------------------------------------------------

std::int32_t GS_ViewGraphicControl::cellAt(const vec2& point, std::int32_t count, bool top) const
{
    if (count <= 0) return -1;
    // The top strip begins at the top of the bounds, the bottom strip kStripHeight above the
    // bottom edge.
    const float y0 = top ? bounds.y : bounds.y + bounds.height - kStripHeight;
    // The negation also rejects a NaN y.
    if (!(point.y >= y0 && point.y <= y0 + kStripHeight)) return -1;
    // Cells share the width evenly: width 300 with 5 cells gives 60 each, and x = bounds.x + 130
    // falls in cell 2; edges are inclusive, so a shared edge goes to the lower index.
    const float w = bounds.width / static_cast<float>(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const float x0 = bounds.x + static_cast<float>(i) * w;
        if (point.x >= x0 && point.x <= x0 + w) return i;
    }
    return -1;
}

void GS_ViewGraphicControl::valueText(const GS_PropertyDescriptor& row, char* out, std::size_t capacity)
{
    if (out == nullptr || capacity == 0) return;
    // Every path leaves a terminated text, even one that writes nothing.
    out[0] = '\0';
    if (row.member == nullptr) {
        GS_STD::cFormat(out, capacity, "%s", "n/a");
        return;
    }
    switch (row.kind) {
    case GS_PropertyKind::kFloat: GS_STD::cFormat(out, capacity, "%f", *static_cast<const float*>(row.member)); break;
    case GS_PropertyKind::kInteger: {
        const std::int32_t v = *static_cast<const std::int32_t*>(row.member);
        // Only an index that lies inside the names table reads it.
        const char* name = nullptr;
        // The loop stops at the empty name that ends the table: v = 2 with names "a", "b", "c", ""
        // shows "c", while v = 5 or -1 shows the number.
        for (std::int32_t k = 0; row.enumerationNames != nullptr && v >= 0 && row.enumerationNames[k].text[0] != '\0'; ++k)
            if (k == v) name = row.enumerationNames[k].text;
        if (name != nullptr) GS_STD::cFormat(out, capacity, "%s", name);
        else GS_STD::cFormat(out, capacity, "%d", v);
        break;
    }
    // A string member is read as a terminated char array.
    case GS_PropertyKind::kString: GS_STD::cFormat(out, capacity, "%s", static_cast<const char*>(row.member)); break;
    case GS_PropertyKind::kBool: GS_STD::cFormat(out, capacity, "%s", *static_cast<const bool*>(row.member) ? "On" : "Off"); break;
    default: GS_STD::cFormat(out, capacity, "%s", "n/a"); break;
    }
}

void GS_ViewGraphicControl::changeValue(const GS_PropertyDescriptor& row, float movement)
{
    if (row.member == nullptr || !std::isfinite(movement)) return;
    switch (row.kind) {
    // Any positive movement turns a flag on; zero or a negative movement turns it off.
    case GS_PropertyKind::kBool: *static_cast<bool*>(row.member) = movement > 0; break;
    case GS_PropertyKind::kInteger: {
        auto* v = static_cast<std::int32_t*>(row.member);
        // The movement times the step is truncated before it is added: movement -3, step 1 and
        // value 5 give 2, while a movement of 0.4 gives no change.
        const float moved = std::trunc(movement * row.step) + static_cast<float>(*v);
        // Held between the truncated limits, so a range of 0.5 to 9.7 allows 0 to 9.
        const float limited = std::max(std::min(moved, std::trunc(row.maximum)), std::trunc(row.minimum));
        // A non-finite result leaves the value as it was.
        if (std::isfinite(limited)) *v = static_cast<std::int32_t>(limited);
        break;
    }
    case GS_PropertyKind::kFloat: {
        auto* v = static_cast<float*>(row.member);
        const float moved = *v + movement * row.step;
        // Example: value 50, movement -2 and step 1 give 48, which is then held to the row's
        // limits; a non-finite result is dropped.
        if (std::isfinite(moved)) *v = std::max(std::min(moved, row.maximum), row.minimum);
        break;
    }
    default: break;
    }
}

void GS_ViewGraphicControl::buildControlProperties()
{
    // Stays all zero when no image element is selected.
    selectionBounds = {0, 0, 0, 0};
    bool first = true;
    forEachSelected([&](GS_View_StackElement* element) {
        // Only image elements count toward the union.
        if (!element->isImage()) return;
        const GS_Rect b = element->getBounds();
        if (first) {
            selectionBounds = b;
            first = false;
            return;
        }
        // The union's corners: (10, 10, 20, 20) with (40, 0, 10, 10) gives left 10, top 0, right
        // 50 and bottom 30, so (10, 0, 40, 30).
        const float left = std::min(selectionBounds.x, b.x);
        const float top = std::min(selectionBounds.y, b.y);
        const float right = std::max(selectionBounds.x + selectionBounds.width, b.x + b.width);
        const float bottom = std::max(selectionBounds.y + selectionBounds.height, b.y + b.height);
        selectionBounds = {left, top, right - left, bottom - top};
    });
    // The x, y, w and h rows point into selectionBounds, a copy rebuilt at each draw, so writes to
    // them do not reach the elements; for these rows mouseDrag moves and resizes the elements
    // instead.
    controlProperties[kRowX] = propertyRow(GS_PropertyKind::kFloat, "x", nullptr, &selectionBounds.x, -1000, 2000, 0,
                                           1);
    controlProperties[kRowY] = propertyRow(GS_PropertyKind::kFloat, "y", nullptr, &selectionBounds.y, -1000, 2000, 0,
                                           1);
    controlProperties[kRowW] = propertyRow(GS_PropertyKind::kFloat, "w", nullptr, &selectionBounds.width, 8, 2000, 100,
                                           1);
    controlProperties[kRowH] = propertyRow(GS_PropertyKind::kFloat, "h", nullptr, &selectionBounds.height, 8, 2000, 100,
                                           1);
    // The value row points at value itself, so a change to it lasts, and draw hands the stack
    // value / 100.
    controlProperties[kRowValue] = propertyRow(GS_PropertyKind::kFloat, "value", nullptr, &value, 0, 100, 0, 1);
    controlPropertyCount = kControlRowCount;
}

void GS_ViewGraphicControl::refreshElementProperties()
{
    GS_View_StackElement* selected = stackGraphic != nullptr ? stackGraphic->getSelectedElement() : nullptr;
    if (selected == nullptr) {
        propertiesElement = nullptr;
        elementPropertyCount = 0;
        return;
    }
    // The same selected element keeps its cached rows; only a new selection reads them again.
    if (selected == propertiesElement) return;
    // The answered count is held to 0 through kMaxProperties, so a larger answer cannot index past
    // the array.
    elementPropertyCount = std::clamp(selected->getProperties(elementProperties), 0, iView_PropertyInterface::kMaxProperties);
    propertiesElement = selected;
}

// --- the selected elements ---------------------------------------------------------------------------

template <typename Visit>
void GS_ViewGraphicControl::forEachSelected(Visit&& visit)
{
    // Needs a stack with a root element; the root itself is never visited.
    if (stackGraphic == nullptr || stackGraphic->rootElement == nullptr) return;
    // Walks depth first, parent before children, and descends into every node's children whether
    // or not the node is selected; the lambda passes itself in order to recurse.
    auto walk = [&](auto&& self, GS_Tree* first) -> void {
        for (GS_Tree* t = first; t != nullptr; t = t->nextSibling) {
            if (auto* element = dynamic_cast<GS_View_StackElement*>(t); element != nullptr && element->isSelected())
                visit(element);
            self(self, t->firstChild);
        }
    };
    walk(walk, stackGraphic->rootElement->firstChild);
}

void GS_ViewGraphicControl::moveSelected(float dx, float dy)
{
    forEachSelected([&](GS_View_StackElement* element) { element->moveBy(dx, dy); });
}

void GS_ViewGraphicControl::resizeSelected(float dw, float dh, bool centred)
{
    // The smallest sides start at 1000, so the limit is worked out from 1000 when nothing smaller
    // is selected.
    float smallestWidth = 1000;
    float smallestHeight = 1000;
    forEachSelected([&](GS_View_StackElement* element) {
        const GS_Rect b = element->getBounds();
        smallestWidth = std::min(smallestWidth, b.width);
        smallestHeight = std::min(smallestHeight, b.height);
    });
    // A shrink stops at the smallest side; an element already below it is not grown by one.
    if (dw < 0 && dw + smallestWidth < kSmallestSide) dw = std::min(0.0f, kSmallestSide - smallestWidth);
    // Example: a smallest width of 14 with dw -6 would reach 8, so dw becomes -4 and the width
    // stops at 10; a smallest width of 8 with dw -3 gives min(0, 2) = 0, so no change.
    if (dh < 0 && dh + smallestHeight < kSmallestSide) dh = std::min(0.0f, kSmallestSide - smallestHeight);
    forEachSelected([&](GS_View_StackElement* element) {
        element->resizeBy(dw, dh);
        // Moving back by half the change keeps the element's centre in place.
        if (centred) element->moveBy(-dw / 2, -dh / 2);
    });
}

// --- mouse ---------------------------------------------------------------------------------------------

void GS_ViewGraphicControl::addStackMenuItems(GS_Graphic* first)
{
    // Lists every stack in the whole graphics tree, depth first, with the graphic as the item's
    // userData for kChooseStack.
    auto walk = [&](auto&& self, GS_Tree* node) -> void {
        for (GS_Tree* t = node; t != nullptr; t = t->nextSibling) {
            auto* graphic = dynamic_cast<GS_Graphic*>(t);
            if (isStackGraphic(graphic))
                viewMan->addMenuItem(0, ownCommand(kChooseStack), graphic->getName(), nullptr,
                                     graphic == static_cast<GS_Graphic*>(stackGraphic) ? kStackChecked : 0, graphic);
            self(self, t->firstChild);
        }
    };
    walk(walk, first);
}

bool GS_ViewGraphicControl::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // A press is always consumed, even when it does nothing.
    if (where == nullptr || viewMan == nullptr) return true;
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        viewMan->beginMenu(this, where, 0);
        // Layer items are offered only while a stack is being edited.
        if (stackGraphic != nullptr) {
            const std::int32_t adjustments = viewMan->addSubMenu(0, "Add New...", nullptr, false);
            for (const FixedString32* n = kAdjustmentLayerNames; n->text[0] != '\0'; ++n)
                viewMan->addMenuItem(adjustments, ownCommand(kAddAdjustment), n->text, nullptr, 0, nullptr);
            viewMan->addMenuItem(0, ownCommand(kNewFolder), "New Folder", nullptr, 0, nullptr);
            const std::int32_t graphics = viewMan->addSubMenu(0, "Add Graphic", nullptr, false);
            // Items of this submenu come back as kSetGraphicCommand with argument 1;
            // handleMenuCommand then adds an image layer or, without a stack, hands the argument
            // to setGraphic.
            viewMan->addGraphicsMenu(graphics, menuCommand(1, kSetGraphicCommand));
        }
        viewMan->addMenuItem(0, ownCommand(kNewStack), "New Stack", nullptr, 0, nullptr);
        addStackMenuItems(viewMan->getGraphicsRoot());
        viewMan->runMenu(0, 0);
        return true;
    }
    dragControlProperty = -1;
    // The top strip is tested first, so a press there never reaches the element cells.
    if (const std::int32_t cell = cellAt(*where, controlPropertyCount, true); cell >= 0) {
        GS_STD::printf("DragProperty %d", cell);
        dragMode = k_GraphicDragMode_ControlProperty;
        dragControlProperty = cell;
    } else {
        dragElementProperty = -1;
        // Refreshed first so that elementPropertyCount matches the selected element before its
        // cells are tested.
        refreshElementProperties();
        const std::int32_t elementCell = stackGraphic != nullptr ? cellAt(*where, elementPropertyCount, false) : -1;
        if (elementCell >= 0) {
            dragMode = k_GraphicDragMode_ElementProperty;
            dragElementProperty = elementCell;
        } else {
            invalidate();
            const bool option = (modifiers & GS_Modifiers::kOption) != 0;
            const bool shift = (modifiers & GS_Modifiers::kShift) != 0;
            // No Option moves; Option resizes; Option with Shift resizes both sides by the
            // vertical motion.
            dragMode = !option ? k_GraphicDragMode_Move
                               : (shift ? k_GraphicDragMode_ResizeUniform : k_GraphicDragMode_Resize);
        }
    }
    // The baseline for the deltas in mouseDrag.
    lastMousePos = *where;
    return true;
}

void GS_ViewGraphicControl::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const float dx = where->x - lastMousePos.x;
    const float dy = where->y - lastMousePos.y;
    // Each step works on the distance since the previous one, so the baseline moves on every call.
    lastMousePos = *where;
    const bool stack = stackGraphic != nullptr;
    switch (dragMode) {
    case k_GraphicDragMode_ElementProperty:
        if (dragElementProperty < 0 || dragElementProperty >= elementPropertyCount) return;
        // Dragging up raises a value: a drag 5 pixels up gives dy = -5 and a movement of +5.
        changeValue(elementProperties[dragElementProperty], -dy);
        break;
    case k_GraphicDragMode_Move:
        if (!stack) return;
        moveSelected(dx, dy);
        break;
    case k_GraphicDragMode_Resize:
        if (!stack) return;
        // Width follows the pointer across and height grows as it goes up, with the element kept
        // centred.
        resizeSelected(dx, -dy, true);
        break;
    case k_GraphicDragMode_ResizeUniform:
        if (!stack) return;
        // Only vertical motion counts, and it is added to both sides.
        resizeSelected(-dy, -dy, true);
        break;
    case k_GraphicDragMode_ControlProperty:
        if (dragControlProperty < 0 || dragControlProperty >= controlPropertyCount) return;
        switch (dragControlProperty) {
        // The cells take no horizontal motion: in the x cell dragging up moves the selection
        // right, and in the y cell dragging down moves it down.
        case kRowX: if (stack) moveSelected(-dy, 0); break;
        case kRowY: if (stack) moveSelected(0, dy); break;
        // Width and height grow as the pointer goes up, keeping the left and top edges in place.
        case kRowW: if (stack) resizeSelected(-dy, 0, false); break;
        case kRowH: if (stack) resizeSelected(0, -dy, false); break;
        // The value row, and any other row, changes through its member.
        default: changeValue(controlProperties[dragControlProperty], -dy); break;
        }
        break;
    // No press set a known mode, so nothing is redrawn.
    default: return;
    }
    invalidate();
}

// Ends the changeLog run begun during the drag.
void GS_ViewGraphicControl::mouseUp(vec2*, std::uint32_t) { changeLog.end(); }

void GS_ViewGraphicControl::mouseWheel(std::int32_t steps, std::uint32_t)
{
    if (viewMan == nullptr) return;
    // A wheel event carries no position, so the view manager's pointer position picks the cell.
    const vec2 at = viewMan->getMousePosition();
    const float amount = static_cast<float>(steps);
    if (const std::int32_t cell = cellAt(at, controlPropertyCount, true); cell >= 0) {
        // The x, y, w and h cells show a copy of the selection, which the next drawing reads
        // anew from the elements.
        changeValue(controlProperties[cell], amount);
    } else if (stackGraphic != nullptr) {
        // Refreshed so that the element cells match the selection before the test.
        refreshElementProperties();
        if (const std::int32_t elementCell = cellAt(at, elementPropertyCount, false); elementCell >= 0)
            changeValue(elementProperties[elementCell], amount);
    }
    invalidate();
}

// --- menus ---------------------------------------------------------------------------------------------

void GS_ViewGraphicControl::editStack(GS_View_StackGraphic* stack)
{
    stackGraphic = stack;
    // Cached element rows belong to the previous stack and are dropped.
    propertiesElement = nullptr;
    elementPropertyCount = 0;
    // A null stack ends the editing but leaves the node view as it was.
    if (stack != nullptr) {
        // The stack takes the control's bounds.
        stack->setBounds(bounds);
        if (clientNodeView != nullptr) clientNodeView->setRootNode(stack->rootElement);
    }
    invalidate();
}

void GS_ViewGraphicControl::addNewElement(GS_View_StackElement* element)
{
    // The element is owned from here on: with no stack or root it is deleted.
    if (stackGraphic == nullptr || stackGraphic->rootElement == nullptr) {
        delete element;
        return;
    }
    stackGraphic->addElement(element);
    if (clientNodeView != nullptr) clientNodeView->invalidate();
    element->setListener(this);
    // The selection becomes only the new element.
    stackGraphic->rootElement->deselectAll();
    element->setSelected(true);
    invalidate();
}

void GS_ViewGraphicControl::addImageLayer(GS_Graphic* graphic)
{
    // A new image element that draws the graphic, placed with the control's bounds.
    auto* image = new GS_View_StackImage;
    image->setGraphic(graphic, &bounds);
    addNewElement(image);
}

bool GS_ViewGraphicControl::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    if (index == 0 || item == nullptr) return true;
    // The command kind is read as 16 bits.
    const auto kind = static_cast<std::int16_t>(item->id.command());
    const std::int32_t argument = item->id.argument();
    GS_STD::printf("command %d %d", static_cast<std::int32_t>(kind), argument);
    if (menuValue == kEditMenuValue) {
        // In the edit menu this view's own commands are swallowed, and kOfferCommand attaches a
        // picked node view.
        if (kind == kOwnCommand) return true;
        if (kind == kOfferCommand) {
            // A control that is not a NodeView leaves the link null; other arguments only redraw.
            if (argument == 0) {
                clientNodeView = dynamic_cast<GS_View_NodeView*>(static_cast<GS_ViewControl*>(item->userData));
                GS_STD::printf("Yay! clientNodeView = (GS_View_NodeView*) inGS_MenuItem->data;");
            }
            invalidate();
            return true;
        }
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    // Menus other than the edit menu and this view's own go to the base.
    if (menuValue != 0) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    if (kind == kSetGraphicCommand) {
        auto* graphic = static_cast<GS_Graphic*>(item->userData);
        if (graphic == nullptr) return true;
        GS_STD::printf("setting EditGraphic: %s", graphic->getName());
        // With a stack, the chosen graphic becomes an image layer; without one, the item's
        // argument goes to setGraphic.
        if (stackGraphic != nullptr) addImageLayer(graphic);
        else setGraphic(graphic, argument);
        return true;
    }
    if (kind != kOwnCommand) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    switch (argument) {
    case kNewStack: {
        GS_STD::printf("creating new StackGraphic");
        // The new stack starts with an empty folder as its root, which editStack hands to the node
        // view, and then joins the view manager's graphics.
        auto* stack = new GS_View_StackGraphic(viewMan, 0);
        stack->rootElement = new GS_View_StackFolder;
        editStack(stack);
        if (viewMan != nullptr) viewMan->addGraphic(stack);
        break;
    }
    case kNewFolder: {
        GS_STD::printf("creating new Folder");
        if (stackGraphic == nullptr) break;
        auto* folder = new GS_View_StackFolder;
        // The folder covers the control's bounds.
        folder->setBounds(viewMan, bounds);
        addNewElement(folder);
        break;
    }
    case kChooseStack:
        // The userData is checked to be a stack before it is edited.
        if (auto* stack = dynamic_cast<GS_View_StackGraphic*>(static_cast<GS_Graphic*>(item->userData)))
            editStack(stack);
        break;
    case kAddAdjustment: {
        if (stackGraphic == nullptr || item->title == nullptr) break;
        GS_Graphic* layer = nullptr;
        // The layer kind is chosen by the item's title; only "blur" and "hsv" make a layer, and
        // other titles add nothing.
        if (std::strcmp(item->title, "blur") == 0) {
            layer = new GS_View_StackBlur(viewMan);
        } else if (std::strcmp(item->title, "hsv") == 0) {
            layer = new GS_View_StackHSV(viewMan);
        }
        if (layer == nullptr) break;
        // The layer joins the view manager's graphics and is then drawn through a new image
        // element.
        if (viewMan != nullptr) viewMan->addGraphic(layer);
        addImageLayer(layer);
        break;
    }
    default: break;
    }
    return true;
}

bool GS_ViewGraphicControl::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With the header, the whole menu is built and run here; without it, the items are added to a
    // menu another caller is building.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t nodeViews = viewMan->addSubMenu(0, "Attach NodeView", nullptr, false);
    // The current link is passed along with the offered node views; a pick comes back through
    // handleMenuCommand.
    offerControlsOfType(*this, nodeViews, "NodeView", clientNodeView);
    if (withHeader) viewMan->runMenu(0, 0);
    return true;
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_ViewGraphicControl::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const auto start = std::chrono::steady_clock::now();
    // The buffer holds only the control's area, so drawing into it starts at the origin.
    const GS_Rect own{0, 0, bounds.width, bounds.height};
    // Made on the first draw and kept; boundsChanged resizes it.
    if (offscreenContext == nullptr && viewMan != nullptr) offscreenContext = viewMan->createContext(&own);
    // A buffer the view manager could not give leaves the picture out; the strips still show.
    if (offscreenContext != nullptr && offscreenContext->getBuffer() != nullptr) {
        // Cleared on each draw so that nothing of the previous frame remains.
        offscreenContext->setBlendMode(1);
        offscreenContext->clear();
        if (GS_Colour* background = getColour(0)) {
            offscreenContext->setColour(background);
            offscreenContext->fillRect(own);
        }
        if (GS_Graphic* backdrop = getGraphic(0)) backdrop->drawSimple(offscreenContext, own, 1);
        // The buffer holds the control's own area, so the stack paints at its origin.
        if (stackGraphic != nullptr) stackGraphic->paintWorkbench(offscreenContext, own, value / 100);
        // Composited at the bounds with the target's own blend mode.
        offscreenContext->drawContext(context, bounds, context->getBlendMode());
    }
    // The strips go straight into the target, over the picture, even when there is no buffer.
    drawControlProperties(context);
    drawElementProperties(context);
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    // Nanoseconds divided by 1000 give the logged microseconds.
    drawLog.log("GraphicControl::draw took %d Microseconds\n", static_cast<std::int32_t>(took.count() / 1000));
}

void GS_ViewGraphicControl::drawStrip(GS_Context* context, const GS_PropertyDescriptor* rows, std::int32_t count,
                                      float top)
{
    if (count <= 0) return;
    // Cells share the width evenly, as cellAt reads them.
    const float w = bounds.width / static_cast<float>(count);
    char text[64];
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = bounds.x + static_cast<float>(i) * w;
        // The name goes in the upper half of the cell and the value text in the lower half.
        context->drawText(rows[i].name, {x, top, w, kStripHeight / 2}, 1, 1);
        // Longer values are cut to fit the 64-character buffer.
        valueText(rows[i], text, sizeof text);
        context->drawText(text, {x, top + kStripHeight / 2, w, kStripHeight / 2}, 1, 1);
    }
}

void GS_ViewGraphicControl::drawControlProperties(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFontSize(10);
    // Rebuilt on each draw so that the x, y, w and h cells show the current selection.
    buildControlProperties();
    drawStrip(context, controlProperties, controlPropertyCount, bounds.y);
}

void GS_ViewGraphicControl::drawElementProperties(GS_Context* context)
{
    if (context == nullptr) return;
    refreshElementProperties();
    drawStrip(context, elementProperties, elementPropertyCount, bounds.y + bounds.height - kStripHeight);
}

void GS_ViewGraphicControl::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    if (offscreenContext != nullptr) {
        // The buffer is resized to the new pixel size; a size of zero or less keeps the old
        // buffer.
        const std::int32_t w = GS_ViewMan::offscreenPixels(bounds.width);
        const std::int32_t h = GS_ViewMan::offscreenPixels(bounds.height);
        if (w > 0 && h > 0) offscreenContext->setSize(w, h);
    }
    // The stack follows the control's bounds.
    if (stackGraphic != nullptr) stackGraphic->setBounds(bounds);
    invalidate();
}

// --- GUI Script ----------------------------------------------------------------------------------------

void GS_ViewGraphicControl::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    // Mode 0 writes nothing.
    if (file == nullptr || blendMode == 0) return;
    // A mode outside the names table is written as its number, which reads back the same.
    const std::string mode = blendMode > 0 && blendMode < blendModeNameCount ? std::string(blendModeNames[blendMode].text)
                                                                              : std::to_string(blendMode);
    putScriptText(file, propertyRecord(getName(), "blendMode", 0, mode.c_str()));
}

void GS_ViewGraphicControl::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    // Writes the node view link, which setProperty reads back under the "clientNodeView" key.
    putLinkRecord(file, this, "clientNodeView", clientNodeView);
}

void GS_ViewGraphicControl::setProperty(const char* key, std::int32_t index, const char* text)
{
    // The base reads its own keys first; these two are handled after it.
    GS_ViewControl::setProperty(key, index, text);
    if (key == nullptr || text == nullptr) return;
    if (std::strcmp(key, "blendMode") == 0) {
        // Stays -1 when the text is neither a name nor a number.
        blendMode = -1;
        for (std::int32_t i = 0; i < blendModeNameCount; ++i)
            if (std::strcmp(blendModeNames[i].text, text) == 0) {
                blendMode = i;
                return;
            }
        // Otherwise a text that is wholly a decimal number (no blanks, no plus sign), within the
        // field's range.
        const char* digits = text[0] == '-' ? text + 1 : text;
        // Examples: "12" reads 12 and "-7" reads -7, while " 12", "+3" and "12x" leave -1.
        if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(text, &end, 10);
        // Where long is wider than 32 bits, numbers outside the int range are turned away here.
        if (*end == '\0' && errno == 0 && number >= INT_MIN && number <= INT_MAX)
            blendMode = static_cast<std::int32_t>(number);
    } else if (std::strcmp(key, "clientNodeView") == 0) {
        auto* found = dynamic_cast<GS_View_NodeView*>(findControlNamed(viewMan, text));
        // A name that finds no NodeView is reported and clears the link.
        if (found == nullptr) printMissingClient(getName(), "clientNodeView", text);
        clientNodeView = found;
    }
}
