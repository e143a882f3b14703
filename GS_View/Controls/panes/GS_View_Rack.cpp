/*
 * A container that gives each child a unit (one bit of its layer mask) and stacks the children of
 * the shown units vertically, scrolled by a vertical offset. shownUnits picks which units are laid
 * out. The timer calls layoutUnits, which moves each child toward its slot, gliding by scrollSpeed
 * when the gap is large. Messages show, hide or select units by name and bring the selection into
 * view. Dragging in the scroll strip and the mouse wheel change scrollOffset, which
 * clampScrollOffset keeps in range. Unit names and flags are read from and written to the GUI
 * script as properties.
 */
#include "GS_View/Controls/panes/GS_View_Rack.h"

#include "GS_View/Controls/common/GS_ScriptIds.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// These are the four colour slots in the order initialize receives them. draw reads them through
// kBackground, kBorder, kScrollBorder and kScrollBar.
const FixedString32 kRackColours[] = {"Background", "Border", "ScrollBorder", "ScrollBar"};
// This single graphic is graphics[0], which draw paints under the colours.
const FixedString32 kRackGraphics[] = {"RackBackground"};
// Ctrl-clicking opens the popup under this menu value, which keeps its items apart from the edit
// menu's.
constexpr std::int32_t kRackPopupMenu = 0;
// The edit menu's items (kind 5).
constexpr std::int32_t kMovableItem = 1;
// These use the same numbers as the pane's own edit entries for movable, embed, hideOnInit and
// rename.
constexpr std::int32_t kEmbedItem = 2;
constexpr std::int32_t kHideOnInitItem = 3;
constexpr std::int32_t kRenameItem = 4;
// The popup's items switch to these modes.
constexpr std::int32_t kAutoScrollItem = 1;
// handleMenuCommand stores the item number itself as scrollMode. These numbers are therefore the
// mode values that the popup's check marks compare with.
constexpr std::int32_t kSelectedOnTopItem = 2;
// While the stack fits, children sit this far in from the left edge. The indent goes once the
// content overflows and the scroll strip is needed.
constexpr float kFitMargin = 6;
// A gap larger than this, in either direction, is covered a fraction at a time. A smaller gap is
// closed in one step.
constexpr float kGlideThreshold = 10;
// At rest 0.35 of a gap is covered per step: 100 pixels away moves 35.
constexpr float kSpeedAtRest = 0.35f;
// setUnitState raises the speed so units move faster after a show, hide or select.
constexpr float kSpeedAfterChange = 0.75f;
// While scrolling, every child jumps straight to its slot.
constexpr float kSpeedScrolling = 1;

// The bit for a unit index. A unit's children carry this bit in their layer mask.
std::uint32_t unitBit(std::int32_t unit) { return 1u << static_cast<std::uint32_t>(unit); }

// A name from a message: bounded, so that a text without end is never read past its slot.
bool isUnitName(const void* data)
{
    // A name that fills every byte of the slot without a terminator is rejected. So is a null
    // pointer.
    return data != nullptr && strnlen(static_cast<const char*>(data), sizeof(FixedString32)) < sizeof(FixedString32);
}

}  // namespace

GS_View_Rack::GS_View_Rack(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Rack");
    factory = &GS_View_Rack::create;
    initialize(0, 0, nullptr, 0, nullptr, 4, kRackColours, 1, kRackGraphics, true);
    container = true;
    // The rack starts with no units. addLayer and the script's layer properties add them, and the
    // names default to "RackUnit 1" onward.
    numLayers = 0;
    for (std::int32_t i = 0; i < kMaxUnits; ++i)
        unitNames[i] = FixedString32(GS_STD::cFormat("RackUnit %d", i + 1).c_str());
}

GS_View_Rack::~GS_View_Rack() = default;

GS_ViewControl* GS_View_Rack::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Rack(owner, *rect); }

const char* GS_View_Rack::getTypeName() { return "Rack"; }

// --- units ---------------------------------------------------------------------------------------------

const char* GS_View_Rack::getLayerName(std::int32_t layer)
{
    // An index outside the unit range gives no name rather than reading past unitNames.
    return layer >= 0 && layer < kMaxUnits ? unitNames[layer].c_str() : nullptr;
}

void GS_View_Rack::setLayer(std::int32_t layer)
{
    // An id that acceptScriptId refuses leaves the current unit and the host untouched.
    if (!acceptScriptId(getName(), "unit", layer, kMaxUnits)) return;
    currentLayer = static_cast<std::uint8_t>(layer);
    sendToHost(kControlBit, GS_Message::kVisibilityChanged, layer, nullptr);
    invalidate();
}

// The name argument is ignored. The new unit becomes current, so a child added next joins it.
void GS_View_Rack::addLayer(const char*)
{
    if (numLayers >= kMaxUnits) {
        GS_STD::printf("%s: all %d units are in use", getName(), kMaxUnits);
        return;
    }
    ++numLayers;
    setLayer(numLayers - 1);
}

// This returns the first unit with that exact name, or -1 for a rejected or unknown name.
std::int32_t GS_View_Rack::findUnit(const char* unitName) const
{
    if (!isUnitName(unitName)) return -1;
    for (std::int32_t i = 0; i < kMaxUnits; ++i)
        if (std::strcmp(unitNames[i].c_str(), unitName) == 0) return i;
    return -1;
}

void GS_View_Rack::addChildControl(GS_ViewControl* child, std::uint32_t mask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    // A child offered for all layers gets a unit of its own. When every unit is taken, it shares
    // the current one.
    if (mask == kAllLayers) {
        if (numLayers >= kMaxUnits)
            GS_STD::printf("%s: no unit left for %s, it joins unit %d", getName(), child->getName(), currentLayer);
        else
            addLayer(nullptr);
        mask = unitBit(currentLayer);
    }
    GS_ViewControl::addChildControl(child, mask, offsetByOrigin);
    // Only a child of a shown unit in a visible rack triggers a relayout. Any other child is
    // hidden at once.
    if (visible && (mask & shownUnits) != 0) layoutUnits();
    else child->setVisible(false, kAllLayers, false);
}

void GS_View_Rack::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    // When the view manager refuses the setup work, nothing changes.
    if (viewMan != nullptr && !viewMan->chargeSetupWork(1)) return;
    // The rack's own flag changes only when its layer mask meets the given layers, and a change
    // clears its selection.
    if ((layerMask & layers) != 0) {
        if (visible && !show) invalidate();
        visible = show;
        editState &= ~kSelectedBit;
    }
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        // Each child is first hidden on every unit that is not shown. It is then shown or hidden
        // on the shown units to match the rack.
        child->setVisible(false, ~shownUnits, false);
        child->setVisible(visible, shownUnits, false);
    }
    if (withSiblings)
        for (GS_ViewControl* next = nextSiblingControl(); next != nullptr; next = next->nextSiblingControl())
            next->setVisible(show, layers, false);
    invalidate();
}

// Type 0 hides the unit, 1 shows it, and 2 selects it. Unknown names and other types change only
// the speed.
void GS_View_Rack::setUnitState(const char* unitName, std::int32_t type)
{
    scrollSpeed = kSpeedAfterChange;
    const std::int32_t unit = findUnit(unitName);
    if (unit < 0) return;
    switch (type) {
    case 0:
        shownUnits &= ~unitBit(unit);
        invalidate();
        break;
    case 1:
        shownUnits |= unitBit(unit);
        invalidate();
        break;
    case 2:
        // The host is told the old page is deselected (0) through a copy of its name, then the new
        // one is selected (1). The copy keeps the old name intact while selectedUnit is
        // overwritten.
        if (std::strcmp(unitName, selectedUnit) != 0) {
            if (selectedUnit[0] != '\0') {
                char old[sizeof selectedUnit];
                std::memcpy(old, selectedUnit, sizeof old);
                sendToHost(kControlBit, GS_Message::kSelectPage, 0, old);
            }
            std::memcpy(selectedUnit, unitNames[unit].c_str(), sizeof selectedUnit);
            sendToHost(kControlBit, GS_Message::kSelectPage, 1, selectedUnit);
        }
        // Selecting the unit that is already selected still scrolls it into view.
        if (scrollMode != kNoScroll) bringIntoView(unit);
        break;
    default: break;
    }
}

void GS_View_Rack::clampScrollOffset()
{
    // The offset stays within the range from h - contentHeight to 0. With h 200 and content 500,
    // that range is -300 to 0. Content that fits always gives 0.
    scrollOffset = std::min(0.0f, std::max(bounds.height - contentHeight, scrollOffset));
}

void GS_View_Rack::bringIntoView(std::int32_t unit)
{
    const float y0 = bounds.y;
    const float h = bounds.height;
    GS_ViewControl* next = nullptr;
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = next) {
        // The next sibling is read before restackControl, which may reorder the chain.
        next = child->nextSiblingControl();
        if ((child->getLayerMask() & unitBit(unit)) == 0) continue;
        const GS_Rect* b = child->getBounds();
        if (scrollMode == kSelectedOnTop) {
            scrollOffset = 0;
            // In selected-on-top mode every child of the unit is restacked and the offset is reset
            // to 0.
            restackControl(*child, true);
            invalidate();
        } else if (scrollMode == kAutoScroll) {
            // A child already wholly inside the view is left alone.
            if (b->y >= y0 && b->y + b->height <= y0 + h) continue;
            if (contentHeight > h) {
                // This centres the child. With y0 0, h 200 and a child at y 350 of height 100, the
                // offset changes by -300, putting the child's top at 50.
                scrollOffset += (y0 - b->y) + (h - b->height) / 2;
                clampScrollOffset();
                invalidate();
            }
        }
    }
}

// The update rectangle is limited to the rack's bounds while the child moves, then cleared.
void GS_View_Rack::moveUnit(GS_ViewControl* unit, float dx, float dy)
{
    if (viewMan != nullptr) viewMan->setUpdateRect(&bounds);
    unit->moveBy(false, false, dx, dy);
    if (viewMan != nullptr) viewMan->setUpdateRect(nullptr);
}

void GS_View_Rack::layoutUnits()
{
    const float x0 = bounds.x;
    const float y0 = bounds.y;
    const float h = bounds.height;
    const float before = contentHeight;
    // The margin depends on whether the previous content height fit. A change of fit is corrected
    // after the loop.
    const float margin = before <= h ? kFitMargin : 0;
    float y = y0 + scrollOffset;
    bool moved = false;
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        if ((child->getLayerMask() & shownUnits) == 0) {
            if (child->isVisible(false)) child->setVisible(false, kAllLayers, false);
            continue;
        }
        const GS_Rect* b = child->getBounds();
        const float dx = x0 + margin - b->x;
        float dy = y - b->y;
        // Truncation keeps positions whole. At speed 0.35, a gap of 12 moves 4, and a gap of 2.5
        // moves 2.
        if (dy > kGlideThreshold || dy < -kGlideThreshold) dy *= scrollSpeed;
        dy = std::trunc(dy);
        if (dx != 0 || dy != 0) {
            moveUnit(child, dx, dy);
            moved = true;
        }
        // A child's visibility follows whether it overlaps the rack's visible height.
        const bool overlapping = b->y <= y0 + h && b->y + b->height >= y0;
        if (child->isVisible(false) != overlapping) {
            if (viewMan != nullptr) viewMan->setUpdateRect(&bounds);
            child->setVisible(overlapping, kAllLayers, false);
            if (viewMan != nullptr) viewMan->setUpdateRect(nullptr);
        }
        // Each child's slot starts below the previous child's height. Children of hidden units
        // take no room.
        y += b->height;
    }
    // When nothing moved, the glide falls back to the resting speed.
    if (!moved) scrollSpeed = kSpeedAtRest;
    contentHeight = y - (y0 + scrollOffset);
    if (contentHeight <= h) scrollOffset = 0;
    else scrollOffset = std::max(scrollOffset, h - contentHeight);
    const bool fitted = before <= h;
    const bool fits = contentHeight <= h;
    // When the stack starts or stops fitting, every child shifts by the margin, because this pass
    // laid them out with the old margin.
    if (fitted != fits) {
        const float shift = fits ? kFitMargin : -kFitMargin;
        for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
            moveUnit(child, shift, 0);
        const bool changed = contentFits != fits;
        contentFits = fits;
        if (changed) invalidate();
    }
}

// Layout is stepped by the timer, so units glide over several ticks rather than jumping at once.
void GS_View_Rack::timer()
{
    if (isVisible(false)) layoutUnits();
}

void GS_View_Rack::embed(GS_ViewControl* control, std::uint32_t mask)
{
    GS_STD::printf("GS_Message_PaneEmbedToLayerReply from %s", control->getName());
    // The rack never embeds itself, and never embeds anything while it is itself selected.
    if (control == this || (editState & kSelectedBit) != 0) return;
    // A control that contains the rack would become its own descendant, so it is refused.
    if (GS_View_Pane::holdsContainer(control, this)) {
        GS_STD::printf("%s: %s holds the rack and cannot join it", getName(), control->getName());
        return;
    }
    const float before = control->getBounds()->x;
    control->invalidate();
    // The control leaves its old parent first. The mask from the reply then decides its unit here.
    control->detach();
    addChildControl(control, mask, false);
    GS_STD::printf("GS_Message_PaneEmbedToLayerReply %s - %f %f", control->getName(), before, control->getBounds()->x);
}

// --- messages and menus --------------------------------------------------------------------------------

void GS_View_Rack::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only data that passes the bound check is read as a unit name.
    const char* named = isUnitName(data) ? static_cast<const char*>(data) : nullptr;
    switch (message) {
    case GS_Message::kModSourceUsage:
        // The argument is passed on as setUnitState's type: 0 hide, 1 show, 2 select.
        if (named != nullptr && findUnit(named) >= 0) setUnitState(named, argument);
        break;
    case GS_Message::kEmbedToLayerReply:
        if (auto* from = dynamic_cast<GS_ViewControl*>(sender)) embed(from, static_cast<std::uint32_t>(argument));
        break;
    case GS_Message::kTextInputEnded: invalidate(); break;
    case GS_Message::kViewInitialized:
        if (hideOnInit) setVisible(false, kAllLayers, false);
        break;
    case GS_Message::kSelectPage:
        // Only a selection (argument above 0) scrolls, and only when a scroll mode is on.
        if (argument > 0 && scrollMode != kNoScroll && named != nullptr)
            if (const std::int32_t unit = findUnit(named); unit >= 0) bringIntoView(unit);
        break;
    case GS_Message::kRackMemberReassigned:
        if (auto* from = dynamic_cast<GS_ViewControl*>(sender); from != nullptr && named != nullptr)
            if (const std::int32_t unit = findUnit(named); unit >= 0) from->setLayerMask(unitBit(unit));
        break;
    default: break;
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

bool GS_View_Rack::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    if (viewMan->getSelection() != nullptr) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        const std::int32_t selection = viewMan->addSubMenu(0, "Selection", nullptr, false);
        viewMan->addMenuItem(selection, ownCommand(kEmbedItem), "embed to Layer", nullptr, 0, nullptr);
    }
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::string rename = GS_STD::cFormat("rename %s", unitNames[currentLayer].c_str());
    viewMan->addMenuItem(0, ownCommand(kRenameItem), rename.c_str(), nullptr, 0, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kMovableItem), "movable", nullptr, GS_Menu::checkableFlags(movable), nullptr);
    viewMan->addMenuItem(0, ownCommand(kHideOnInitItem), "hideOnInit", nullptr, GS_Menu::checkableFlags(hideOnInit),
                         nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Rack::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Header rows and missing items are reported handled without reaching the base class.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argument();
    if (kind == kOwnCommand && menuValue == kRackPopupMenu &&
        (number == kAutoScrollItem || number == kSelectedOnTopItem)) {
        // Choosing the mode that is already active turns scrolling off.
        scrollMode = scrollMode == number ? kNoScroll : number;
        return true;
    }
    if (kind == kOwnCommand && menuValue == kEditMenuValue) {
        switch (number) {
        case kMovableItem: movable = !movable; return true;
        case kHideOnInitItem: hideOnInit = !hideOnInit; return true;
        case kEmbedItem:
            if (GS_ViewControl* first = viewMan != nullptr ? viewMan->getSelection() : nullptr)
                first->selectionMessage(this, GS_Message::kEmbedToLayerReply,
                                        static_cast<std::int32_t>(unitBit(currentLayer)), nullptr);
            return true;
        case kRenameItem:
            if (viewMan != nullptr)
                viewMan->openTextInput(this, static_cast<std::int32_t>(sizeof(FixedString32)),
                                       unitNames[currentLayer].text, unitNames[currentLayer].text, false);
            return true;
        default: break;
        }
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_Rack::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, kRackPopupMenu);
        viewMan->addMenuItem(0, ownCommand(kAutoScrollItem), "auto scroll", nullptr,
                             GS_Menu::checkableFlags(scrollMode == kAutoScroll), nullptr);
        viewMan->addMenuItem(0, ownCommand(kSelectedOnTopItem), "selected on top", nullptr,
                             GS_Menu::checkableFlags(scrollMode == kSelectedOnTop), nullptr);
        viewMan->runMenu(0, 0);
        return true;
    }
    lastMouse = *where;
    // A press in the right-hand scroll strip, while the content overflows, is taken for scrolling.
    if (where->x > bounds.x + bounds.width - kScrollStrip && contentHeight > bounds.height) {
        scrollSpeed = kSpeedScrolling;
        return true;
    }
    return false;
}

void GS_View_Rack::mouseDrag(vec2* where, std::uint32_t)
{
    // A rack without height has no stack to scroll (and no ratio to scroll it by).
    if (where == nullptr || !(bounds.height > 0) || contentHeight <= bounds.height) return;
    // Drag distance is scaled by content height over view height, as a scroll bar thumb would be.
    // With content 600 and height 200, dragging down 10 pixels moves the offset by -30.
    scrollOffset = std::trunc(scrollOffset - contentHeight / bounds.height * (where->y - lastMouse.y));
    clampScrollOffset();
    invalidate();
    scrollSpeed = kSpeedScrolling;
    lastMouse = *where;
}

void GS_View_Rack::mouseUp(vec2*, std::uint32_t) {}

void GS_View_Rack::mouseWheel(std::int32_t steps, std::uint32_t)
{
    if (contentHeight <= bounds.height) return;
    scrollOffset += kWheelStep * static_cast<float>(steps);
    clampScrollOffset();
    invalidate();
    scrollSpeed = kSpeedScrolling;
    // The view manager is asked to end the wheel gesture for this rack.
    if (viewMan != nullptr) viewMan->scheduleGestureEnd(this);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_Rack::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The clip is saved once per paint. Either postDraw or paint restores it, and clipSaved keeps
    // the restore from happening twice.
    if (!clipSaved) {
        context->saveState();
        context->setClipRect(bounds);
        clipSaved = true;
    }
    const float right = bounds.x + bounds.width;
    const float h = bounds.height;
    if (GS_Graphic* back = graphics[0]) back->drawSimple(context, bounds, 1);
    if (GS_Colour* background = colours[kBackground]) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (GS_Colour* border = colours[kBorder]) {
        context->setColour(border);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, h - 1}, 0.8f);
    }
    if (GS_Colour* strip = colours[kScrollBorder]) {
        context->setColour(strip);
        context->strokeRect({right - 11.5f, bounds.y + 0.5f, kScrollStrip, h - 1}, 0.8f);
    }
    if (GS_Colour* bar = colours[kScrollBar]; bar != nullptr && contentHeight > h) {
        context->setColour(bar);
        // The thumb's top moves by -offset times h / content, and its length is (h - 3) times h /
        // content. With h 200, content 400 and offset -100, it starts 51.5 below the top and is
        // 98.5 long.
        context->fillRect(
            {right - 10.5f, bounds.y + 1.5f - h / contentHeight * scrollOffset, 10, (h - 3) * h / contentHeight});
    }
}

void GS_View_Rack::postDraw(GS_Context* context)
{
    if (clipSaved && context != nullptr) {
        context->restoreState();
        clipSaved = false;
    }
    GS_ViewControl::postDraw(context);
}

void GS_View_Rack::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    // Children paint inside the rack's clip. The clip is restored before the siblings paint, so
    // they are not cut to the rack.
    GS_ViewControl::paint(context, clip, drawIt, overlays, false);
    if (clipSaved) {
        context->restoreState();
        clipSaved = false;
    }
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paint(context, clip, drawIt, overlays, true);
}

void GS_View_Rack::drawOverlay(GS_Context* context)
{
    GS_ViewControl::drawOverlay(context);
    if (context == nullptr || (editState & kEditModeBit) == 0) return;
    context->setFontSize(12);
    context->setColourRGBA(0, 0, 0.4f, 0.2f);
    const std::string label = GS_STD::cFormat("%s - Layer %d", getName(), currentLayer + 1);
    context->drawText(label.c_str(), bounds, 1, 0);
}

// --- GUI Script ----------------------------------------------------------------------------------------

void GS_View_Rack::setProperty(const char* key, std::int32_t index, const char* text)
{
    GS_ViewControl::setProperty(key, index, text);
    if (key == nullptr || text == nullptr) return;
    if (std::strcmp(key, "layer") == 0) {
        // A layer property names that unit and raises numLayers to cover it, so index 5 makes at
        // least six units.
        if (!acceptScriptId(getName(), "layer", index, kMaxUnits)) return;
        unitNames[index] = FixedString32(text);
        if (numLayers < index + 1) numLayers = static_cast<std::uint8_t>(index + 1);
    } else if (std::strcmp(key, "movable") == 0) {
        // Only a yes sets the flag. Any other text leaves it as it was.
        if (scriptSaysYes(text)) movable = true;
    } else if (std::strcmp(key, "hideOnInit") == 0) {
        if (scriptSaysYes(text)) hideOnInit = true;
    } else if (std::strcmp(key, "allowSwapping") == 0) {
        if (scriptSaysNo(text)) allowSwapping = false;
    }
}

void GS_View_Rack::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const char* own = getName();
    std::string records;
    // Unit names up to numLayers are written back. Each flag is written only when it differs from
    // its default.
    for (std::int32_t i = 0; i < numLayers; ++i)
        records += propertyRecord(own, "layer", i, unitNames[i].c_str());
    if (movable) records += propertyRecord(own, "movable", 0, "YES");
    if (hideOnInit) records += propertyRecord(own, "hideOnInit", 0, "YES");
    if (!allowSwapping) records += propertyRecord(own, "allowSwapping", 0, "NO");
    putScriptText(file, records);
}
