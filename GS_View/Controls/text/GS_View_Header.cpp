/*
 * A collapsible section header: it draws a title row with an optional background graphic or
 * colour, text, an expand/collapse triangle and an underline, and stacks one content control
 * directly below that row. A click on the triangle square toggles `collapsed`, asks the parent
 * layout to lay out again and notifies an enflate listener. The listener and its headers point at
 * each other, and either side clears the link when it is destroyed. fitToContent makes the header
 * headerHeight tall when it is collapsed or empty, and otherwise headerHeight plus the content's
 * height. Alignment menu items, font-size keys and script keys come from GS_TextControlEditing
 * helpers that work on any GS_FontControl.
 */
#include "GS_View/Controls/text/GS_View_Header.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cstring>

namespace {

// Six colour slots and four graphic slots, handed with their counts to initialize in the
// constructor.
const FixedString32 kHeaderColourSlots[] = {"Background", "Background disabled", "Text",
                                            "Text disabled", "Triangle", "Line"};
const FixedString32 kHeaderGraphicSlots[] = {"Background", "Background disabled", "Triangle enflated",
                                             "Triangle deflated"};
// "undeline" is the name scripts have always carried; it is read back as written.
const FixedString32 kRenderStyleNames[] = {"none", "undeline", ""};
// The empty string ends the list; the property row allows values 0 through 2.
const FixedString32 kTrianglePositionNames[] = {"none", "left", "right", ""};

constexpr std::uint32_t kContextClickBit = 2;  // the control key or the right button

}  // namespace

// --- what the text controls share -------------------------------------------------------------

namespace GS_TextControlEditing {

// Without a view manager nothing is built. With withHeader it opens the menu, runs menu 0 and
// reports whether an item was chosen; without it, it only appends items and returns true so the
// caller can add more and run the menu itself.
bool buildEditMenu(GS_FontControl& control, vec2* where, bool withHeader)
{
    GS_ViewMan* viewMan = control.getViewMan();
    if (viewMan == nullptr) return false;
    if (withHeader) control.beginEditMenu(where);
    control.GS_FontControl::buildEditMenu(where, false);
    const struct {
        GS_MenuItemId id;
        const char* title;
    } items[] = {{kAlignLeftItem, "align left"}, {kAlignCenterItem, "align center"}, {kAlignRightItem, "align right"}};
    const std::int32_t current = control.getFontAlignment();
    // The loop index doubles as the alignment number (0 left, 1 center, 2 right), so the entry
    // equal to getFontAlignment is checked.
    for (std::int32_t a = 0; a < 3; ++a)
        viewMan->addMenuItem(0, items[a].id, items[a].title, nullptr,
                             GS_Menu::checkableFlags(a == current), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool handleMenuCommand(GS_FontControl& control, vec2* where, std::int32_t menuValue, std::int32_t index,
                       GS_MenuItem* item)
{
    // Only own-command items of the edit menu at a non-zero index are handled here. An own-command
    // argument that is not an alignment is still swallowed: the control is invalidated and true is
    // returned.
    if (menuValue != kEditMenuValue || item == nullptr || index == 0 ||
        item->id.command() != GS_ViewControl::kOwnCommand)
        return control.GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    switch (item->id.argument()) {
    case kAlignLeftItem.argument(): control.setFontAlignment(0); break;
    case kAlignCenterItem.argument(): control.setFontAlignment(1); break;
    case kAlignRightItem.argument(): control.setFontAlignment(2); break;
    default: break;
    }
    control.invalidate();
    return true;
}

bool stepFontSize(GS_FontControl& control, std::int32_t character)
{
    // '+' grows the size without bound, while '-' shrinks only while the size is above 3, so 4
    // becomes 3 and 3 stays. The key counts as handled even when the size does not change.
    if ((control.getEditState() & GS_ViewControl::kEditModeBit) == 0 || (character != '+' && character != '-'))
        return false;
    const float size = control.getFontSize();
    if (character == '+')
        control.setFontSize(size + 1);
    else if (size > 3)
        control.setFontSize(size - 1);
    control.invalidate();
    return true;
}

bool readTextScriptKey(GS_FontControl& control, const char* name, const char* value)
{
    return control.readTextLayoutKey(name, value, "label");
}

void writeTruncationNone(std::FILE* file, const char* controlName, std::int32_t truncation)
{
    // Only truncation 0 produces a record here, written as "none"; any other value writes nothing
    // from this helper.
    if (file == nullptr || truncation != 0) return;
    std::fputs(propertyRecord(controlName, "text truncation", 0, "none").c_str(), file);
}

}  // namespace GS_TextControlEditing

// --- the listener's side --------------------------------------------------------------------------

GS_EnflateListener::~GS_EnflateListener()
{
    // Clears each header's back pointer so a header destroyed later does not erase itself from a
    // listener that no longer exists.
    for (GS_View_Header* header : headers) header->enflateListener = nullptr;
}

void GS_View_Header::setEnflateListener(GS_EnflateListener* listener)
{
    // Setting the same listener twice is a no-op, which keeps duplicates out of `headers`. The old
    // link is removed before the new one is added, so a header sits in at most one listener's
    // list.
    if (listener == enflateListener) return;
    if (enflateListener != nullptr) std::erase(enflateListener->headers, this);
    enflateListener = listener;
    if (listener != nullptr) listener->headers.push_back(this);
}

// --- construction ---------------------------------------------------------------------------------

GS_View_Header::GS_View_Header(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("Header");
    factory = &GS_View_Header::create;
    initialize(0, 0, nullptr, 0, nullptr, 6, kHeaderColourSlots, 4, kHeaderGraphicSlots, false);
    // A skin's default text colour only says the header's text has a colour of its own: it is
    // drawn in black.
    if (colours[kTextColour] != nullptr && viewMan != nullptr) colours[kTextColour] = viewMan->findColour("black");
}

// Unlinks from the listener so its `headers` list keeps no dangling pointer.
GS_View_Header::~GS_View_Header() { setEnflateListener(nullptr); }

GS_ViewControl* GS_View_Header::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Header(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Header::getTypeName() { return "Header"; }

// --- text -------------------------------------------------------------------------------------------

void GS_View_Header::setText(const char* newText)
{
    // The cached truncation is dropped so draw fits the new text again; null is stored as the
    // empty string.
    truncatedText.drop();
    text = newText != nullptr ? newText : "";
    invalidate();
}

void GS_View_Header::clearText()
{
    truncatedText.drop();
    text.clear();
    invalidate();
}

// --- layout -----------------------------------------------------------------------------------------

void GS_View_Header::fitToContent()
{
    // The content is moved only when its x, y or width differs, so a container is not marked for
    // layout on every call. Example: y 100, headerHeight 20, content height 80 puts the content at
    // y 120 and makes the header 100 tall.
    GS_ViewControl* inside = content();
    if (collapsed || inside == nullptr) {
        bounds.height = headerHeight;
        return;
    }
    GS_Rect& place = inside->placementBounds();
    const float top = bounds.y + headerHeight;
    if (place.x != bounds.x || place.width != bounds.width || place.y != top) {
        place.x = bounds.x;
        place.y = top;
        place.width = bounds.width;
        if (auto* container = dynamic_cast<GS_Layout::Base*>(inside)) container->setNeedsLayout();
    }
    bounds.height = headerHeight + place.height;
}

bool GS_View_Header::layoutContent(GS_Context* context, const GS_Rect& clip)
{
    // Nested layouts run first so the content's height is current when fitToContent reads it.
    if (auto* nested = dynamic_cast<GS_Layout::ILayouter*>(content())) nested->layout(context, clip);
    fitToContent();
    return true;
}

void GS_View_Header::placeContent()
{
    // Unlike fitToContent, this sets only x and y and leaves the content's width alone.
    GS_ViewControl* inside = content();
    if (inside == nullptr) return;
    GS_Rect& place = inside->placementBounds();
    place.x = bounds.x;
    place.y = bounds.y + headerHeight;
    if (auto* nested = dynamic_cast<GS_Layout::ILayouter*>(inside)) nested->moveContentToOrigin();
}

void GS_View_Header::markParentLayout()
{
    if (auto* container = dynamic_cast<GS_Layout::Base*>(parent)) container->setNeedsLayout();
}

// --- events -----------------------------------------------------------------------------------------

bool GS_View_Header::triangleSquare(float& left) const
{
    // The square is headerHeight on each side. For the right side with x 0, width 200 and
    // headerHeight 20, its left edge is 180. With no triangle, false means no hit test and no
    // triangle drawing.
    switch (trianglePosition) {
    case kTriangleLeft: left = bounds.x; return true;
    case kTriangleRight: left = bounds.x + bounds.width - headerHeight; return true;
    default: return false;
    }
}

void GS_View_Header::mouseDoubleClick(vec2*, std::uint32_t) {}

bool GS_View_Header::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // A context click is first offered to the menu delegate; if the delegate handles it, its
    // result is returned and nothing toggles.
    if ((modifiers & kContextClickBit) != 0 && menuDelegate != nullptr) {
        const GS_View_MenuDelegate::Answer answer = menuDelegate->performMenu(this, *where, modifiers);
        if (answer.handled) return answer.result;
    }
    float left = 0;
    if (!triangleSquare(left)) return false;
    // Only a press inside the triangle square, edges included, toggles the header.
    if (where->x < left || where->x > left + headerHeight || where->y < bounds.y || where->y > bounds.y + headerHeight)
        return false;

    // The parent is marked for layout both before and after the listener is told. The call returns
    // false even after a toggle.
    collapsed = !collapsed;
    markParentLayout();
    if (enflateListener != nullptr) enflateListener->enflateChanged(this);
    invalidate();
    markParentLayout();
    if (auto* above = dynamic_cast<GS_Layout::Base*>(parent)) above->invalidate();
    return false;
}

void GS_View_Header::mouseDrag(vec2*, std::uint32_t) {}

void GS_View_Header::mouseUp(vec2*, std::uint32_t) {}

bool GS_View_Header::keyPressed(std::int32_t character, std::uint32_t)
{
    // The truncated text depends on the font size, so it is dropped whenever the size changes.
    if (!GS_TextControlEditing::stepFontSize(*this, character)) return false;
    truncatedText.drop();
    return true;
}

void GS_View_Header::timer() {}

// --- edit menu ----------------------------------------------------------------------------------------

bool GS_View_Header::buildEditMenu(vec2* where, bool withHeader)
{
    return GS_TextControlEditing::buildEditMenu(*this, where, withHeader);
}

bool GS_View_Header::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    return GS_TextControlEditing::handleMenuCommand(*this, where, menuValue, index, item);
}

// --- drawing --------------------------------------------------------------------------------------------

void GS_View_Header::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The height is refitted on every draw, so it follows the collapsed state even without a
    // layout pass.
    fitToContent();
    context->setFont(font);
    context->setFontSize(size);

    const bool on = isEnabled();
    // A disabled slot left empty falls back to its enabled one.
    auto graphicFor = [&](std::int32_t slot, std::int32_t disabledSlot) {
        GS_Graphic* chosen = on ? nullptr : getGraphic(disabledSlot);
        return chosen != nullptr ? chosen : getGraphic(slot);
    };
    auto colourFor = [&](std::int32_t slot, std::int32_t disabledSlot) {
        GS_Colour* chosen = on ? nullptr : getColour(disabledSlot);
        return chosen != nullptr ? chosen : getColour(slot);
    };
    if (GS_Graphic* background = graphicFor(kBackgroundGraphic, kBackgroundDisabledGraphic))
        background->drawSimple(context, bounds, 1.0f);
    if (GS_Colour* background = colourFor(kBackgroundColour, kBackgroundDisabledColour)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    // With neither text slot set, the text is drawn in opaque black.
    if (GS_Colour* paint = colourFor(kTextColour, kTextDisabledColour))
        context->setColour(paint);
    else
        context->setColourPacked(GS_Colour::kOpaqueBlack);

    // Unlike fitToContent, this places the content and marks a container for layout on every draw,
    // changed or not.
    if (GS_ViewControl* inside = content()) {
        GS_Rect& place = inside->placementBounds();
        place.x = bounds.x;
        place.y = bounds.y + headerHeight;
        if (auto* container = dynamic_cast<GS_Layout::Base*>(inside)) container->setNeedsLayout();
    }

    // The title row is the top headerHeight strip, minus the triangle square on whichever side has
    // it.
    GS_Rect row{bounds.x, bounds.y, bounds.width, headerHeight};
    if (trianglePosition == kTriangleLeft)
        row.x += headerHeight;
    else if (trianglePosition == kTriangleRight)
        row.width -= headerHeight;
    // The clip is 1.5 times headerHeight tall (30 for a headerHeight of 20), so text may reach
    // half a row below the title row.
    const GS_Rect clip{row.x, row.y, row.width, headerHeight * 1.5f};

    const char* shown = text.c_str();
    // Truncation mode 1 fits the text to 90% of the row width in device pixels, cut to an integer:
    // width 200 at scale 2 gives 360. An empty result falls back to the full text.
    if (textTruncation == 1) {
        const auto limit = static_cast<float>(static_cast<std::int32_t>(row.width * context->getScale() * 0.9f));
        const std::string& shortened = truncatedText.fit(context, text.c_str(), limit);
        if (!shortened.empty()) shown = shortened.c_str();
    }
    // verticalOffset moves the text but not the clip.
    const GS_Rect textRect{row.x, row.y + verticalOffset, row.width, row.height};
    context->saveState();
    context->setClipRect(clip);
    context->drawText(shown, textRect, horizontalAlignment, verticalAlignment);
    context->restoreState();

    float left = 0;
    // The graphic is chosen by state: deflated when collapsed, enflated when open.
    if (triangleSquare(left))
        if (GS_Graphic* triangle = getGraphic(collapsed ? kTriangleDeflatedGraphic : kTriangleEnflatedGraphic))
            triangle->drawSimple(context, GS_Rect{left, bounds.y, headerHeight, headerHeight}, 1.0f);

    if (GS_Colour* line = getColour(kLineColour)) {
        context->setColour(line);
        // The underline spans the full width, 3 units above the bottom of the title row.
        const float y = bounds.y + headerHeight - 3;
        context->drawLine(vec2{bounds.x, y}, vec2{bounds.x + bounds.width, y}, 1);
    }
}

// --- properties and the GUI Script ------------------------------------------------------------------------

std::int32_t GS_View_Header::getProperties(GS_PropertyDescriptor* table)
{
    // A null table reports no rows. Otherwise three rows are written, then the resize rows, and
    // the total count is returned.
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "text truncation", kTruncationNames, &textTruncation, 0, 1, 0);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "render style", kRenderStyleNames, &renderStyle, 0, 1, 0);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "triangle position", kTrianglePositionNames, &trianglePosition,
                             0, 2, 0);
    return n + getResizeProperties(table + n);
}

void GS_View_Header::propertyChanged(const char*) {}

void GS_View_Header::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    GS_TextControlEditing::writeTruncationNone(file, getName(), textTruncation);
}

void GS_View_Header::setProperty(const char* name, std::int32_t index, const char* value)
{
    GS_FontControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    // The font control sees every key first; then "labeltext" sets the text and any other key goes
    // to the label layout reader.
    if (std::strcmp(name, "labeltext") == 0)
        setText(value);
    else
        GS_TextControlEditing::readTextScriptKey(*this, name, value);
}
