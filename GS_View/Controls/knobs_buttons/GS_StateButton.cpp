/*
 * Implements the state button: a control whose looks come entirely from whichever of its states is
 * current, and whose presses go to delegates rather than to a parameter. The building view first
 * sizes the state list and fills each state's graphic and colours, then picks the current state,
 * label, margins and graphic placement; each setter stores the value and invalidates. draw reads
 * only the current state, so it relies on currentState staying inside the list, which
 * setStateCount and setCurrentState both keep.
 */
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

namespace GS_StateButton {

namespace {

// The label's clip reaches half a line below its rectangle, for descenders.
constexpr float kTextClipGrowth = 1.5f;

}  // namespace

Control::Control(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("StateButton");
    factory = &Control::create;
    // No ports, colour slots or graphic slots: the states carry the looks.
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* Control::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle gives a button with an empty rectangle instead of a failed read.
    return new Control(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* Control::getTypeName() { return "StateButton"; }

std::int32_t Control::getProperties(GS_PropertyDescriptor* table)
{
    // Without a table there is nothing to fill, so no rows are counted.
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    // The resize rows are written straight after the font control's rows, and the total of both is
    // returned.
    return n + getResizeProperties(table + n);
}

// --- what the building view sets ----------------------------------------------------------------

void Control::setStateCount(std::int32_t count)
{
    // A count below 1 still leaves one state; shrinking pulls the current index back to the last
    // state. Example: with three states and state 2 shown, setStateCount(2) shows state 1, and
    // setStateCount(0) keeps one state with state 0 shown.
    states.resize(static_cast<std::size_t>(std::max(count, 1)));
    if (currentState >= getStateCount()) currentState = getStateCount() - 1;
    invalidate();
}

State* Control::getState(std::int32_t i)
{
    if (i < 0 || i >= getStateCount()) return nullptr;
    return &states[static_cast<std::size_t>(i)];
}

void Control::setCurrentState(std::int32_t i)
{
    // A refused index leaves the shown state unchanged and does not redraw.
    if (i < 0 || i >= getStateCount()) {
        GS_STD::printf("StateButton %s: no state %d (of %d)", getName(), i, getStateCount());
        return;
    }
    currentState = i;
    invalidate();
}

void Control::setLabel(const char* text)
{
    // A null text clears the label, so draw then skips the text.
    label = text != nullptr ? text : "";
    invalidate();
}

void Control::setMargins(float x, float y)
{
    marginX = x;
    marginY = y;
    invalidate();
}

void Control::setGraphicPlacement(std::int32_t placement)
{
    graphicPlacement = placement;
    invalidate();
}

// --- the mouse ----------------------------------------------------------------------------------

void Control::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    if (mouseDelegate != nullptr && where != nullptr) mouseDelegate->mouseDoubleClick(this, *where, modifiers);
}

bool Control::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Only a press with the Control modifier is offered to the menu delegate; an unhandled answer
    // falls through to the mouse delegate like any other press.
    if ((modifiers & GS_Modifiers::kControl) != 0 && menuDelegate != nullptr) {
        const GS_View_MenuDelegate::Answer answer = menuDelegate->performMenu(this, *where, modifiers);
        if (answer.handled) return answer.result;
    }
    return mouseDelegate != nullptr && mouseDelegate->mouseDown(this, *where, modifiers);
}

void Control::mouseDrag(vec2* where, std::uint32_t)
{
    if (mouseDelegate != nullptr && where != nullptr) mouseDelegate->mouseDrag(this, *where);
}

void Control::mouseUp(vec2* where, std::uint32_t)
{
    if (mouseDelegate != nullptr && where != nullptr) mouseDelegate->mouseUp(this, *where);
}

// --- drawing ------------------------------------------------------------------------------------

void Control::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const GS_Rect clip = context->getClipRect();
    // Fills and the border use only the visible part of the bounds; the icon and label below are
    // laid out from the full bounds.
    if (!meets(bounds, clip)) return;
    const GS_Rect visible = intersectionOf(bounds, clip);
    const State& state = states[static_cast<std::size_t>(currentState)];
    GS_Graphic* graphic = state.graphics[0];
    GS_Colour* fill = state.colours[State::kFill];
    GS_Colour* progress = state.colours[State::kProgress];

    if (graphicPlacement == kGraphicBehind && graphic != nullptr) graphic->drawSimple(context, visible, 1);

    if (progress != nullptr && progressDelegate != nullptr) {
        const float done = progressDelegate->getProgress(this);
        // A report of 1 or more fills the whole visible part with the progress colour, and the
        // fill colour is not drawn.
        if (done >= 1) {
            context->setColour(progress);
            context->fillRect(visible);
        } else {
            // A report that is not a number, or below 0, counts as nothing done.
            const float part = done > 0 ? done : 0;
            // The split is rounded down to a whole pixel. Example: 0.5 done over a visible width
            // of 101 gives a 50-pixel progress part, and the remaining 51 pixels get the fill
            // colour.
            const float cut = std::floor(part * visible.width);
            if (fill != nullptr) {
                context->setColour(fill);
                context->fillRect({visible.x + cut, visible.y, visible.width - cut, visible.height});
            }
            context->setColour(progress);
            context->fillRect({visible.x, visible.y, cut, visible.height});
        }
    } else if (fill != nullptr) {
        context->setColour(fill);
        context->fillRect(visible);
    }

    GS_Colour* border = state.colours[State::kBorder];
    // The border is stroked 1 pixel inside the visible part, which needs at least 2 × 2 pixels to
    // have any size.
    if (border != nullptr && visible.width >= 2 && visible.height >= 2) {
        context->setColour(border);
        context->strokeRect({visible.x + 1, visible.y + 1, visible.width - 2, visible.height - 2}, 1.0f);
    }

    float labelX = bounds.x;
    float labelWidth = bounds.width;
    if (graphicPlacement == kGraphicIcon && graphic != nullptr) {
        // The icon is a square as tall as the button less a 2-pixel inset on each side, and the
        // label area is moved right and narrowed by the button's height.
        graphic->drawSimple(context, {bounds.x + 2, bounds.y + 2, bounds.height - 4, bounds.height - 4}, 1);
        labelX += bounds.height;
        labelWidth -= bounds.height;
    }

    if (label.empty()) return;
    if (GS_Colour* text = state.colours[State::kText]) context->setColour(text);
    else context->setColourPacked(GS_Colour::kOpaqueBlack);
    const GS_Rect textRect{labelX + marginX, bounds.y + marginY + verticalOffset, labelWidth - 2 * marginX,
                           bounds.height - 2 * marginY};
    const GS_Rect textClip{textRect.x, textRect.y, textRect.width, textRect.height * kTextClipGrowth};
    // The font, size and clip are set inside a saved state, so whatever draws after the button
    // keeps its own clip and font.
    context->saveState();
    context->setFont(font);
    context->setFontSize(size);
    context->setClipRect(textClip);
    context->drawText(label.c_str(), textRect, horizontalAlignment, verticalAlignment);
    context->restoreState();
}

}  // namespace GS_StateButton
