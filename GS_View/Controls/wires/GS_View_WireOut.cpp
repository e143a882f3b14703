/*
 * Acts as the source socket of a wire: it draws itself, and a drag from it draws a cable that
 * follows the pointer and ends in one of two ways. A plain drag is a curve from the socket's
 * centre to the pointer; releasing it over a Wire In plugs that input by setting its "WireUp!"
 * property to this socket's name and its "WireColor" property to the drag's colour index. A
 * context drag is a straight line, and its release asks the host to move the wires onto the Wire
 * Out under the pointer. The static drag flag and colour counter are shared with every Wire In.
 * The edit menu and parameter reassignment rename the socket under the "Wire@" prefix.
 */
#include "GS_View/Controls/wires/GS_View_WireOut.h"

#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The three colour slots and the one graphic passed to initialize, in the order the slot indices
// below expect.
const FixedString32 kWireOutColours[] = {"Ring", "Inner", "Wire"};
const FixedString32 kWireOutGraphics[] = {"WirePlug"};
constexpr std::int32_t kRingSlot = 0, kInnerSlot = 1, kWireOutWireSlot = 2;
// "Wire@": the prefix of every wire source's name.
constexpr std::size_t kWirePrefixLength = 5;

bool hasType(GS_ViewControl* control, const char* typeName)
{
    return control != nullptr && control->isOfType(typeName);
}

}  // namespace

// Shared by every Wire Out and Wire In: the flag is set on any press that starts a wire and
// cleared on its release, and the counter steps on each new wire so that successive wires cycle
// through the six colours.
bool GS_View_WireOut::wireDragActive = false;
std::int32_t GS_View_WireOut::wireColourCounter = 0;

GS_View_WireOut::GS_View_WireOut(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Wire Out");
    factory = &GS_View_WireOut::create;
    initialize(0, 0, nullptr, 0, nullptr, 3, kWireOutColours, 1, kWireOutGraphics, false);
}

GS_View_WireOut::~GS_View_WireOut()
{
    // Leaves the top-level layer so the view manager keeps no pointer to a deleted control.
    if (viewMan != nullptr) viewMan->setTopLevelControl(this, false, false);
}

GS_ViewControl* GS_View_WireOut::create(GS_ViewMan* viewMan, GS_Rect* bounds) { return new GS_View_WireOut(viewMan, *bounds); }

const char* GS_View_WireOut::getTypeName() { return "Wire Out"; }

void GS_View_WireOut::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Every other numbered message is ignored; detaching and the links to a control that goes
    // away must still reach the base, or a clone would keep a dangling prototype.
    if (message == GS_Message::kHostGone || message == GS_Message::kControlGone) GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// Renames a clone to the prefix plus its module's short ID. For example, prototype "Wire@X" with
// module short ID "ab" gives "Wire@ab", cut to 31 characters, and the label becomes the part after
// the prefix.
void GS_View_WireOut::reassignParameters(std::int32_t moduleIndex, bool withSiblings)
{
    GS_ViewControl::reassignParameters(moduleIndex, withSiblings);
    if (prototype == nullptr) return;
    GS_STD::printf("reassigning %s", prototype->getName());
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const GS_parameterModuleInfo* module = editor != nullptr ? editor->getModuleInfo(moduleIndex) : nullptr;
    const char* prototypeName = prototype->getName();
    // Takes fewer than five characters when the prototype's name is shorter than the prefix, so
    // the copy stays within the name.
    const std::size_t prefix = std::min(std::strlen(prototypeName), kWirePrefixLength);
    std::string newName(prototypeName, prefix);
    // strnlen stops at the field's size, so a short ID that fills its array without a terminator
    // is still read only within it.
    if (module != nullptr) newName.append(module->shortID, strnlen(module->shortID, sizeof module->shortID));
    newName.resize(std::min<std::size_t>(newName.size(), 31));
    GS_STD::printf("to %s", newName.c_str());
    setName(newName.c_str());
    // The label skips the prefix, or the whole name if it is shorter, so the label never starts
    // past the end of the name.
    setLabelText(getName() + std::min(std::strlen(getName()), kWirePrefixLength));
}

void GS_View_WireOut::mouseDoubleClick(vec2*, std::uint32_t) {}

void GS_View_WireOut::timer() {}

bool GS_View_WireOut::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    wireDragActive = true;
    wireStart = centreOf(this);
    wireEnd = *where;
    if ((modifiers & kContextClick) == 0) {
        contextDrag = false;
        // Worked example: a counter of 7 gives index 1 and looks up the colour "WireC2"; the wire
        // slot keeps its old colour if no such colour exists.
        ++wireColourCounter;
        colourIndex = (wireColourCounter % 6 + 6) % 6;
        char name[16];
        GS_STD::sprintf(name, "WireC%d", colourIndex + 1);
        if (GS_Colour* colour = viewMan != nullptr ? viewMan->findColour(name) : nullptr) colours[kWireOutWireSlot] = colour;
        updateWire(true);
        invalidate();
    } else {
        std::int32_t count = 0;
        // A context press only counts the wires through the host and marks the drag as straight;
        // the colour stays unchanged.
        sendToHost(0, GS_Message::kCountWires, 0, &count);
        GS_STD::printf("numWires: %d", count);
        contextDrag = true;
    }
    // Raised to the top level for the whole drag so the cable is drawn above other controls;
    // mouseUp lowers it again.
    if (viewMan != nullptr) viewMan->setTopLevelControl(this, true, false);
    return true;
}

void GS_View_WireOut::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // The old area is invalidated before the end moves and the new area after, so both the former
    // and the current cable are repainted.
    if (!contextDrag) {
        updateWire(false);
        wireEnd = *where;
        updateWire(true);
        return;
    }
    // A context drag repaints only the straight line's box, as drawOnTop draws a line and not the
    // curve during such a drag.
    invalidateStraightLine();
    wireEnd = *where;
    updateWire(true);
    invalidateStraightLine();
}

void GS_View_WireOut::mouseUp(vec2* where, std::uint32_t)
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    GS_ViewControl* over = root != nullptr && where != nullptr ? root->getControlInPoint(where, false, nullptr) : nullptr;
    if (contextDrag) {
        invalidateStraightLine();
        // The host receives the name of the Wire Out under the pointer, or null when the release
        // lands anywhere else.
        sendToHost(0, GS_Message::kMoveWires, 0, hasType(over, "Wire Out") ? const_cast<char*>(over->getName()) : nullptr);
    } else {
        updateWire(true);
        if (hasType(over, "Wire In")) {
            // Plugging is done through the input's properties: "WireUp!" matches this name against
            // its value names, and "WireColor" carries the index as decimal text.
            over->setProperty("WireUp!", 0, getName());
            char index[16];
            GS_STD::sprintf(index, "%d", colourIndex);
            over->setProperty("WireColor", 0, index);
        }
    }
    wireDragActive = false;
    if (viewMan != nullptr) viewMan->setTopLevelControl(this, false, false);
    contextDrag = false;
}

// --- the edit menu -------------------------------------------------------------------------------

bool GS_View_WireOut::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // The value names come from whichever Wire In is held in the static sourceMenuWireIn; with
    // none, or one without a wire parameter or names, only the base items are offered.
    GS_View_WireIn* lister = GS_View_WireIn::sourceMenuWireIn;
    if (lister != nullptr && lister->hasWireParameter() &&
        lister->getValueNames().exists()) {
        const GS_ValueNameTable& names = lister->getValueNames();
        for (std::int32_t row = 0; row < names.rows(); ++row) {
            const char* text = names.row(static_cast<float>(row));
            // The row is copied into a zeroed buffer one byte longer than a row, so the text is
            // terminated even when a row fills all its bytes.
            char value[GS_ValueNameTable::kRowBytes + 1] = {};
            std::memcpy(value, text, GS_ValueNameTable::kRowBytes);
            char name[64];
            GS_STD::sprintf(name, "Wire@%s", value);
            // Names already taken by a control are left out, so the rename below cannot make two
            // sockets share a name.
            if (findControlNamed(viewMan, name) != nullptr) {
                GS_STD::printf("%s already exists", name);
                continue;
            }
            // The item keeps a pointer to the row itself as user data; handleMenuCommand copies it
            // again when the item is chosen.
            viewMan->addMenuItem(0, kRenameCommand, value, nullptr, GS_Menu::kCopiedTitleFlag, const_cast<char*>(text));
        }
    }
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_WireOut::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is taken as handled with no further action, and the base class never sees it.
    if (index == 0) return true;
    if (menuValue == kEditMenuValue && item != nullptr && item->id == kRenameCommand && item->userData != nullptr) {
        char value[GS_ValueNameTable::kRowBytes + 1] = {};
        std::memcpy(value, item->userData, GS_ValueNameTable::kRowBytes);
        char name[64];
        GS_STD::sprintf(name, "Wire@%s", value);
        GS_STD::printf("%s", name);
        setName(name);
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- the socket and the cable --------------------------------------------------------------------

void GS_View_WireOut::setWireColour(GS_Colour* colour) { colours[kWireOutWireSlot] = colour; }

GS_Colour* GS_View_WireOut::getWireColour() { return colours[kWireOutWireSlot]; }

// When recompute is false, only the box of the current curve is invalidated, which is how a drag
// clears the cable's old position before moving its end.
void GS_View_WireOut::updateWire(bool recompute)
{
    if (recompute) computeWireCurve(wirePoints, wireStart, wireEnd, numWirePoints);
    if (viewMan == nullptr || numWirePoints < 1) return;
    // Padded by 8 so the stroke's width around the points is repainted too.
    const GS_Rect box = wirePointsBox(wirePoints, numWirePoints, 8);
    viewMan->invalidateRect(&box);
}

void GS_View_WireOut::invalidateStraightLine()
{
    if (viewMan == nullptr) return;
    const vec2 ends[2] = {wireStart, wireEnd};
    const GS_Rect box = wirePointsBox(ends, 2, 8);
    viewMan->invalidateRect(&box);
}

void GS_View_WireOut::draw(GS_Context* context)
{
    drawWireSocket(context, bounds, graphics[0], colours[kRingSlot], colours[kInnerSlot]);
}

void GS_View_WireOut::drawOnTop(GS_Context* context, const GS_Rect& dirty)
{
    if (context == nullptr) return;
    if (colours[kWireOutWireSlot] != nullptr) context->setColour(colours[kWireOutWireSlot]);
    // The straight line is drawn 5 units wide during a context drag, or before any curve has been
    // computed.
    if (contextDrag || numWirePoints == 0) {
        context->drawLine(wireStart, wireEnd, 5.0f);
        return;
    }
    paintWire(dirty, context, wirePoints, numWirePoints, colours[kWireOutWireSlot]);
}

void GS_View_WireOut::getRect(GS_Rect* out)
{
    if (out == nullptr) {
        GS_STD::printf("Not funny! Do not pass NULL please!");
        return;
    }
    // With no curve the socket's own bounds are the extent; otherwise the curve's box is used,
    // without the padding that invalidation uses.
    if (numWirePoints == 0) {
        *out = bounds;
        return;
    }
    *out = wirePointsBox(wirePoints, numWirePoints, 0);
}
